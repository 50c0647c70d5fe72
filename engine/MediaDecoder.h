// The interface through which the player turns a video chunk into a picture on screen.
#pragma once

#include <cstddef>

class VPictureWindow;

class VMediaDecoder {
public:
    virtual bool Initialize() = 0;
    virtual void Uninitialize() = 0;
    // Decodes one chunk of channel 0 (front) or 1 (rear) and draws the channel's picture into window.
    virtual bool DecodeFrame(int channel, VPictureWindow* window, const void* data, int size) = 0;
    // Decodes one chunk without drawing it: brings a channel's decoder up to a later picture.
    virtual bool DecodeOnly(int channel, const void* data, int size) = 0;
    // Decoding ahead: pictures decoded while the one before waits for its time, kept per channel
    // and shown in order. Takes the channel's next chunk into its queue (its picture, or that it
    // gave none); false when this decoder does not decode ahead: the chunk is then not taken.
    virtual bool DecodeAhead(int /*channel*/, const void* /*data*/, int /*size*/) { return false; }
    // Shows the oldest entry of the channel's queue as DecodeFrame would have shown its chunk.
    virtual bool ShowAhead(int /*channel*/, VPictureWindow* /*window*/) { return false; }
    // Empties both queues. The decoders stand after the last chunk taken: go on from a key picture.
    virtual void DropAhead() {}
    // Bytes the pictures in the queues hold.
    virtual std::size_t GetAheadBytes() { return 0; }
    virtual void SetContrast(int channel, int value) = 0;
    virtual void SetBrightness(int channel, int value) = 0;
    virtual void SetFlipMode(int channel, int mode) = 0;
    // Saves the channel's last decoded picture at its recorded size, unflipped, as the JPEG or BMP
    // file its name asks for (.jpg, .jpeg, .jpe or .bmp).
    virtual bool SaveSnapshot(int channel, const char* path) = 0;

protected:
    ~VMediaDecoder() = default;
};
