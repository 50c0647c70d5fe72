// The player: a reader thread pulls a recording's chunks in file order, holds video back for a
// fixed pre-buffer, shows it paced by the sound (decoding the next pictures while each one waits
// for its time), queues sound and hands out text.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/MediaSync.h"
#include "engine/SingleThread.h"
#include "engine/Sync.h"
#include "media/MediaInfo.h"
#include "media/SharedArray.h"

class VMediaParser;
class VMediaDecoder;
class VAudio;
class VPictureWindow;

// Called on the reader thread, with the player lock held, for every text chunk read. text is
// NUL-terminated at text[size]; timeMs is the time of the picture on screen (for text read ahead
// from the next recording of a trip, its time in that recording: see IsReadingNext).
typedef void (*PFN_TEXT_CALLBACK)(void* user, const char* text, int size, int timeMs);
// Called on the reader thread with code 1 when playback reaches the end of a recording.
typedef void (*PFN_EVENT_CALLBACK)(void* user, int code, int value1, int value2);
// Called on the reader thread after each picture drawn.
typedef void (*PFN_PICTURE_CALLBACK)(void* user, VPictureWindow* window, int channel, int positionMs, int durationMs);

class CESVMediaPlayer {
public:
    static constexpr int kBufferSize = 1048576;
    static constexpr int kPreBufferMs = 700;
    static constexpr int kStateOpen = 0;
    static constexpr int kStateStopped = 2;
    // The longest the reader waits for the sound before one front picture. Calls from the window
    // never wait for it: they end the wait at once.
    static constexpr int kSoundWaitMs = 1000;
    // While it waits, the reader looks at the sound's progress at least this often.
    static constexpr int kSoundLookMs = 50;
    // While a picture waits for its time the reader decodes the pictures stored after it, at most
    // this many of each camera and about this many bytes of pictures, and only when the time left
    // is twice what a decode has been taking.
    static constexpr int kAheadPictures = 2;
    static constexpr size_t kAheadBytes = 16 * 1048576;

    CESVMediaPlayer();
    virtual ~CESVMediaPlayer();
    CESVMediaPlayer(const CESVMediaPlayer&) = delete;
    CESVMediaPlayer& operator=(const CESVMediaPlayer&) = delete;

    bool Start(VPictureWindow* front, VPictureWindow* rear);
    void Stop();
    bool Open(const char* path, int reserved);
    void Close();
    // Reads path's summary through the shared parser; a recording that is open plays on from
    // where it stood.
    bool ParseMedia(const char* path, CMediaInfo* info);
    void Pause();
    void Play();
    void JumpBackward(int seconds);
    void JumpForward(int seconds);
    // Seeks to the picture whose time is ms; paused (or after the end), that picture is shown in
    // both panes and the player stays paused.
    bool SeekToMs(int ms);
    // The time of the front picture on screen: its frame number x 1000 / rate from the
    // recording's start (media/PictureTime.h); before the first picture after a seek, that of
    // the picture the seek goes to.
    int GetPositionMs();
    // The frame number of the picture on screen in pane channel (0 front, 1 rear; -1: none yet).
    int GetShownFrame(int channel) const;
    // Whether a picture of the open recording is on screen, also after its end.
    bool HasPicture() const;
    // Whether the recording opened last needed repair to be read, and the bytes it skipped.
    bool WasRepaired() const { return m_bRepaired.load(); }
    std::int64_t GetDamagedBytes() const { return m_llDamagedBytes.load(); }
    // A step, seek or jump asked for and not yet made.
    bool HasPendingRequest() const
    {
        // The requests first: the reader counts itself in before it takes one.
        return m_nStepRequest.load() != 0 || m_nSeekRequest.load() != 0 || m_nJumpRequest.load() != 0 ||
               m_nRequestsInHand.load() != 0;
    }
    int GetChannelCount();
    // The path of the recording opened last.
    std::string GetPath();
    bool Capture(int channel, const char* path);
    void SetBrightness(int channel, int value);
    void SetFlipMode(int channel, int mode);

    // Frame by frame. Each call pauses playback and moves by one front picture, showing it and the
    // rear picture read with it; calls made before the reader gets to them add up. Forward reads
    // on; backward decodes silently from the key picture at or before the target. After a step
    // GetPositionMs is the time of the picture shown. A step beyond either end does nothing.
    void StepForward() { Step(1); }
    void StepBackward() { Step(-1); }
    void Step(int pictures);

    // Playing speed in percent: 25, 50, 100, 200 or 400; false (and unchanged) for any other.
    // At any speed but 100 the sound is left out and the pictures follow the clock alone; back
    // at 100 the sound comes back in step with the picture on screen. Kept across Open.
    static constexpr int kSpeeds[] = {25, 50, 100, 200, 400};
    bool SetSpeed(int percent);
    int GetSpeed() const { return m_nSpeedPercent.load(); }

    // Trips: the recording to go on with when the one playing reaches its end. The reader opens it
    // there and reads on without emptying the packet store, so the pictures run on without a
    // gap; the window learns of the change from GetJoinCount (GetPath, m_nDurationMs and the
    // position then belong to the new recording, from its first picture on screen). Used once;
    // empty clears it; Open and Close clear it. A path that cannot be opened ends playback there.
    void SetNextPath(const char* path);
    std::string GetNextPath();
    // Times a next recording has taken over the screen since the player was made.
    int GetJoinCount() const { return m_nJoinCount.load(); }
    // True inside the text callback while the text belongs to the next recording (read ahead of
    // its pictures); the callback's time is then counted in that recording.
    bool IsReadingNext() const { return m_bNextOpened; }

    // Pauses the reader once the front picture of time ms (frame ms × rate / 1000, counted from
    // 0) and the pictures read with it have been shown, even when it is the last; -1 for none.
    // Kept across Open until reached or until Close.
    void PauseAtMs(int ms) { m_nPauseAtMs = ms; }

    // The pacer's per-picture trace line on the standard output; on by default.
    static void SetTraceEnabled(bool enabled);

    bool IsRunning() const { return m_nRunning.load() == 1; }
    int GetFrameRate(int stream) const { return m_nFrameRate[stream ? 1 : 0].load(); }
    CMediaSync& GetMediaSync() { return m_mediaSync; }

private:
    CSingleThread m_threadReader{nullptr};

public:
    // Wiring, set by the owner before Start; none of them is owned.
    VMediaParser* m_pParser = nullptr;
    VAudio* m_pAudio = nullptr; // may stay null: the sound is then dropped
    VMediaDecoder* m_pDecoder = nullptr;

private:
    CMediaSync m_mediaSync;
    // The packet store: payloads back to back, with their sizes and channels kept in step.
    CSharedArray<std::uint8_t> m_storeBytes;
    CSharedArray<int> m_storeSizes;
    CSharedArray<int> m_storeChannels;
    CSharedArray<std::int64_t> m_storePositions; // file position of each chunk, for exact frames
    CSharedArray<int> m_storeSegments;           // which recording of a trip each chunk is from
    // Each stored chunk's decoding ahead: not yet, taken by the decoder's queue, or passed over
    // (its pane hidden). The chunks looked at are the first m_nStoreLooked, starting
    // m_nStoreLookedBytes after m_nStoreHead.
    enum EAhead { AHEAD_NOT, AHEAD_TAKEN, AHEAD_PASSED };
    CSharedArray<int> m_storeAhead;
    size_t m_nStoreLooked = 0;
    size_t m_nStoreLookedBytes = 0;
    int m_nAheadPictures[2] = {0, 0};
    bool m_bDecodeAhead = true; // false once the decoder says it does not
    double m_fAheadCostUs = 4000; // what a decode ahead has been taking, and per byte
    double m_fAheadUsPerByte = 0;
    size_t m_nStoreHead = 0; // bytes at the front of m_storeBytes already taken out
    static constexpr size_t kStoreCompactBytes = 4 * 1048576;
    bool m_bPrebuffering = true;
    std::atomic<int> m_nRunning{0};

public:
    std::atomic<int> m_nState{kStateStopped}; // 2 stopped, 0 open; polled by the window
    std::atomic<int> m_nFrameRate[2];
    std::atomic<int> m_nDurationMs{0};

private:
    std::atomic<int> m_nCurFrame{0};
    std::atomic<int> m_nJumpRequest{0};
    std::atomic<int> m_nSeekRequest{0};
    CSharedArray<std::uint32_t> m_seekTable;
    int m_nTotalFrames = 0;
    bool m_bResync = true;
    bool m_bRearWait = true;
    CSync m_syncPlayer{"none"};
    int m_nQueuedFront = 0;
    // Since the last key picture the reader started from: front pictures shown, the sound
    // queued, and where in the recording that sound began (-1: none yet).
    int m_nSyncFrontShown = 0;
    long long m_llSyncSoundBytes = 0;
    int m_nSyncSoundStartMs = -1;
    // The time of picture m_nSyncBasePicture of the count: pictures after it are timed at the
    // current frame rate from there.
    long long m_llSyncBaseMs = 0;
    int m_nSyncBasePicture = 0;
    int m_nBitsPerSample = 16;
    int m_nSamplesPerSecond = 8000;
    bool m_bSoundless = false; // the recording's sound format cannot be played: pictures only
    std::atomic<bool> m_bFileOpen{false}; // the parser's file is the recording opened last
    std::atomic<int> m_nPauseAtMs{-1};
    // Window calls waiting for the player lock, and Stop waiting for the reader: either ends the
    // reader's read step and its waits at once.
    std::atomic<int> m_nLockWanted{0};
    std::atomic<bool> m_bStopReader{false};
    // The reader's timed waits sleep here, woken by every request from the window, so they need
    // not wake up just to look.
    std::mutex m_mtxWake;
    std::condition_variable m_cvWake;
    unsigned long m_nWakeCount = 0; // under m_mtxWake
    const int m_nPreBufferMs = kPreBufferMs;

    // Frame steps asked for and not yet made; the seek table index of the front picture on
    // screen (-1: unknown).
    std::atomic<int> m_nStepRequest{0};
    // Requests the reader has taken and is still making: they are pending until their picture
    // is on screen.
    std::atomic<int> m_nRequestsInHand{0};
    std::atomic<int> m_nShownFrame{-1};
    std::atomic<int> m_nShownRear{-1}; // the rear table index of the rear picture on screen
    std::atomic<bool> m_bRepaired{false};
    std::atomic<std::int64_t> m_llDamagedBytes{0};
    bool m_bPauseSettled = true;        // the panes were brought to one moment since the pause
    CSharedArray<std::uint32_t> m_rearTable; // file position of each rear picture, in file order
    // Speed: as asked by the window, and as the reader last applied it. Away from 100 the pictures
    // follow their own clock: picture n of the run is due at origin + n intervals.
    std::atomic<int> m_nSpeedPercent{100};
    int m_nAppliedSpeed = 100;
    std::atomic<long long> m_llClockOriginUs{0}; // 0: starts with the next picture
    long long m_llClockPictures = 0;
    // Sound was left out (another speed, steps): before sound plays again the reader goes back
    // to the picture on screen so the sound read from there starts in step with it.
    bool m_bSoundLeftOut = false;
    // After going back to a picture: the first sound read is preceded by silence from that picture.
    bool m_bPadSound = false;

    // Trips: the next recording; once the reader has opened it, its summary waits here until its
    // first picture is shown.
    std::string m_strNextPath; // under m_mtxPath
    bool m_bNextOpened = false;
    bool m_bNextKeyWait = false; // the next recording's pictures begin at its first key picture
    int m_nReadSegment = 0;
    int m_nShownSegment = 0;
    int m_nNextReadFrames = 0;
    CSharedArray<std::uint32_t> m_nextSeekTable;
    CSharedArray<std::uint32_t> m_nextRearTable;
    int m_nNextTotalFrames = 0;
    int m_nNextDurationMs = 0;
    int m_nNextFrameRate[2] = {0, 0};
    std::atomic<int> m_nJoinCount{0};

public:
    PFN_TEXT_CALLBACK m_pfnTextCallback = nullptr;
    void* m_pTextCallbackUser = nullptr;
    PFN_EVENT_CALLBACK m_pfnEventCallback = nullptr;
    void* m_pEventCallbackUser = nullptr;
    PFN_PICTURE_CALLBACK m_pfnPictureCallback = nullptr;
    void* m_pPictureCallbackUser = nullptr;

private:
    std::unique_ptr<char[]> m_pReadBuffer;
    std::unique_ptr<char[]> m_pFrameBuffer;
    VPictureWindow* m_pFrontWindow = nullptr;
    VPictureWindow* m_pRearWindow = nullptr;
    std::string m_strPath; // stored whole, whatever its length
    std::mutex m_mtxPath;  // the path alone; the player lock may be held for a long read step
    bool m_bStarted = false;

    // The player lock as the window takes it: the reader lets go at its next step.
    class CWindowLock {
    public:
        explicit CWindowLock(CESVMediaPlayer& player);
        ~CWindowLock();
        CWindowLock(const CWindowLock&) = delete;
        CWindowLock& operator=(const CWindowLock&) = delete;

    private:
        CESVMediaPlayer& m_player;
    };

    static bool ReaderRoutine(void* argument);
    bool WaitEnds() const;
    // Ends the reader's current timed wait, if any; called after each request is recorded.
    void WakeReader();
    // Sleeps until due, or less: until a request ends the wait (WaitEnds) or another wakes it.
    // Decodes stored pictures ahead first, as far as the time left allows.
    void WaitReader(std::chrono::steady_clock::time_point due);
    // Decodes the next stored chunk not yet looked at, when the queue has room and it can be done
    // before due; true when one was looked at.
    bool DecodeAheadBefore(std::chrono::steady_clock::time_point due);
    // Draws the channel's picture of a stored chunk just taken from the store's head.
    bool DrawStored(int channel, VPictureWindow* window, int ahead, int size);
    // Applies the window's seek and jump requests; paused, the target picture is shown. True
    // when the recording moved.
    bool ApplyRequests(bool paused);
    bool MoveTo(int target, bool paused);
    int ShownFrameOrNext() const;
    void SettlePause();
    void ReaderStep();
    bool ReadStep();
    void ResetForSeek();
    void SeekToFrame(int target);
    void EmptyStore();
    void PaceFrame(int frameRate);
    void HoldForSound(int picture);
    int FrontRateOr30() const;

    enum EChunk { CHUNK_END, CHUNK_NONE, CHUNK_FRONT, CHUNK_REAR, CHUNK_SOUND, CHUNK_TEXT, CHUNK_DROPPED, CHUNK_OTHER };
    // Reads one chunk: video into the store, sound to the clock (or left out when muted), text to
    // the callback.
    EChunk ReadNextChunk(bool muted);
    void StoreVideo(const char* data, int size, int channel, std::int64_t position);
    void QueueSound(const char* data, int size, bool muted);
    // Shows the oldest stored picture; paced pictures wait for the sound or the speed's clock.
    void ShowStoreHead(bool paced);
    int StoredFrontCount() const;
    // The time the stored front pictures cover, each at its own recording's frame rate.
    long long StoredAheadMs() const;
    void ResetSoundClock();
    bool SoundPaces();
    void ApplySpeed();
    void PaceAtSpeed(int speedPercent, int frameRate);
    void MakeSteps(int steps);
    bool StepForwardOnce();
    // Shows (or with show false, only decodes) front picture target and the rear picture read
    // with it, decoding from the key picture at or before it; the store then holds what follows.
    bool GoToFrame(int target, bool show);
    int FindKeyAtOrBefore(int target);
    int FrameAtPosition(std::int64_t position) const;
    int RearFrameAtPosition(std::int64_t position) const;
    // Whether the video chunk at position holds a key picture (its first NAL unit is not a
    // non-IDR slice); false where it cannot be read.
    bool IsKeyPictureAt(std::int64_t position);
    // Where to start reading for the front key picture at frontPosition: there, or at the rear
    // key picture before it when the rear pictures of that moment start earlier.
    std::int64_t StartWithRearKey(std::int64_t frontPosition);
    bool OpenNextRecording();
    void TakeOverNextRecording();
    void ReturnToShownRecording();
};
