// The interface through which the player turns a video chunk into a picture on screen.
#pragma once

class VPictureWindow;

class VMediaDecoder {
public:
    virtual bool Initialize() = 0;
    virtual void Uninitialize() = 0;
    // Decodes one chunk of channel 0 (front) or 1 (rear) and draws the channel's picture into window.
    virtual bool DecodeFrame(int channel, VPictureWindow* window, const void* data, int size) = 0;
    // Decodes one chunk without drawing it: brings a channel's decoder up to a later picture.
    virtual bool DecodeOnly(int channel, const void* data, int size) = 0;
    virtual void SetContrast(int channel, int value) = 0;
    virtual void SetBrightness(int channel, int value) = 0;
    virtual void SetFlipMode(int channel, int mode) = 0;
    // Saves the channel's last decoded picture at its recorded size, unflipped, as a JPEG file;
    // the path must name one (.jpg, .jpeg or .jpe).
    virtual bool SaveSnapshot(int channel, const char* path) = 0;

protected:
    ~VMediaDecoder() = default;
};
