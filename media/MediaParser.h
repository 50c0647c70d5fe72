// The reader interface through which the player reads a recording chunk by chunk.
#pragma once

#include <cstdint>

#include "media/MediaInfo.h"

// What ReadPacket reports a chunk to be.
enum EPacketKind {
    PACKET_FRONT_VIDEO = 0,
    PACKET_REAR_VIDEO = 1,
    PACKET_AUDIO = 2,
    PACKET_TEXT = 3,
    PACKET_OTHER = 5,
};

class VMediaParser {
public:
    virtual ~VMediaParser() = default;

    virtual bool Initialize() = 0;
    virtual void Uninitialize() = 0;
    // Opens a recording and stands at its first movie chunk; with info, reads the index first.
    // Returns the movie list size, or 0 on failure.
    virtual int Open(const char* path, CMediaInfo* info) = 0;
    virtual void Close() = 0;
    // Reads the next chunk like ReadChunk and returns its EPacketKind.
    virtual int ReadPacket(void* buffer, int* size) = 0;
    // Reads the next chunk into buffer. On entry *size is the buffer's capacity; on return the
    // chunk's declared size. Returns the file position of the chunk header, or -1.
    virtual std::int64_t ReadChunk(char id[4], void* buffer, int* size) = 0;
    virtual bool ParseMedia(const char* path, CMediaInfo* info) = 0;
    virtual void GetVideoSize(int size[2], int stream) = 0;
    // Frames per second of video stream 0 or 1, capped at 30.
    virtual int GetFrameRate(int stream) = 0;
    virtual void GetAudioFormat(int* bitsPerSample, int* samplesPerSecond) = 0;
    virtual int Read(void* buffer, int length) = 0;
    virtual int Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
    // Moves to the front video chunk at seconds × the stream's rate; -1 when outside the index.
    virtual int SeekToTime(float seconds) = 0;
};
