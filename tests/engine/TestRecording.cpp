/*
 * Builds a test recording in two passes: each camera's pictures are first drawn and encoded into
 * memory, one H.264 unit per picture, then written as AVI chunks in time order. The stream list is
 * fixed before the writer opens: front first, then the optional rear, sound and text streams. Each
 * stream's index is its position in that list. The frame loop interleaves sound up to the frame's
 * time, text records, the caller's hooks, then the front and rear units. The remaining sound and
 * Close come last.
 */
#include "tests/engine/TestRecording.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "media/AVIWriter.h"
#include "tools/FrameMarker.h"
#include "tools/H264Encoder.h"
#include "tools/SampleContent.h"

namespace {

// Must run after BeginPicture, since it fills the encoder's current planes. The chroma planes are
// half width and half height, and the U level (110 front, 150 rear) keeps the two cameras'
// pictures apart.
void DrawPicture(CH264Encoder& encoder, int width, int height, int frame, int channel)
{
    std::uint8_t* y = encoder.Plane(0);
    std::uint8_t* u = encoder.Plane(1);
    std::uint8_t* v = encoder.Plane(2);
    // A moving gradient, so the pictures are not all alike.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            y[row * encoder.Stride(0) + col] = static_cast<std::uint8_t>(60 + ((col + row + frame * 4) % 120));
    for (int row = 0; row < height / 2; ++row) {
        std::memset(u + row * encoder.Stride(1), channel ? 150 : 110, static_cast<size_t>(width / 2));
        std::memset(v + row * encoder.Stride(2), 128, static_cast<size_t>(width / 2));
    }
    DrawFrameMarker(y, encoder.Stride(0), u, v, encoder.Stride(1), width, height, frame, channel);
}

// Stops at the first failing encoder step. Flush gathers units the encoder still holds after the
// last picture.
bool EncodeAll(int width, int height, int fps, int frames, int channel, const STestRecording& options,
               std::vector<std::vector<std::uint8_t>>* units, std::string* error)
{
    CH264Encoder encoder;
    CH264Encoder::COptions encoderOptions;
    encoderOptions.width = width;
    encoderOptions.height = height;
    encoderOptions.framesPerSecond = fps;
    encoderOptions.crf = options.crf;
    encoderOptions.preset = options.preset;
    if (!encoder.Open(encoderOptions, error))
        return false;
    for (int frame = 0; frame < frames; ++frame) {
        if (!encoder.BeginPicture(error))
            return false;
        DrawPicture(encoder, width, height, frame, channel);
        if (!encoder.Encode(frame, units, error))
            return false;
    }
    if (!encoder.Flush(units, error))
        return false;
    // The writer takes units by frame number, so a missing or extra unit would misplace every
    // later picture.
    if (static_cast<int>(units->size()) != frames) {
        *error = "the encoder gave " + std::to_string(units->size()) + " units for " + std::to_string(frames) + " pictures";
        return false;
    }
    return true;
}

} // namespace

std::string TestDataDir()
{
    // An error_code is passed so a failure to create the folder does not throw; it surfaces later
    // when the recording is written.
    std::string dir = std::string(QT350_TEST_DATA_DIR) + "/engine";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

bool WriteTestRecording(const std::string& path, const STestRecording& options, std::string* error)
{
    // A zero or negative fps falls back to 30; with the defaults, 5 s × 30 gives 150 frames.
    const int fps = options.fps > 0 ? options.fps : 30;
    const int frames = options.seconds * fps;
    std::vector<std::vector<std::uint8_t>> front, rear;
    if (!EncodeAll(options.width, options.height, fps, frames, 0, options, &front, error))
        return false;
    if (options.rear && !EncodeAll(options.rearWidth, options.rearHeight, fps, frames, 1, options, &rear, error))
        return false;

    std::vector<CAVIWriter::CStream> streams;
    streams.push_back(CAVIWriter::CStream::Video(options.width, options.height, fps));
    if (options.frontRate)
        streams.back().rate = options.frontRate;
    // Holds -1 when the stream is absent. With rear off and sound and text on, the indexes are
    // front 0, sound 1, text 2.
    const int rearStream = options.rear ? static_cast<int>(streams.size()) : -1;
    if (options.rear)
        streams.push_back(CAVIWriter::CStream::Video(options.rearWidth, options.rearHeight, fps));
    const int audioStream = options.audio ? static_cast<int>(streams.size()) : -1;
    if (options.audio)
        streams.push_back(CAVIWriter::CStream::Audio(options.audioHeaderRate, SampleContent::kBitsPerSample, 1));
    const int textStream = options.text ? static_cast<int>(streams.size()) : -1;
    if (options.text)
        streams.push_back(CAVIWriter::CStream::Text());

    CAVIWriter writer;
    CAVIWriter::COptions writerOptions;
    writerOptions.writeIndex = options.writeIndex;
    writerOptions.truncateAt = options.truncateAt;
    if (!writer.Open(path, streams, writerOptions)) {
        *error = writer.GetError();
        return false;
    }
    // The sample count follows the fixed sample rate, not audioHeaderRate, so only the header is
    // affected by that option.
    const std::int64_t totalSamples = static_cast<std::int64_t>(options.seconds) * SampleContent::kSampleRate;
    std::int64_t nextSample = 0;
    std::vector<std::uint8_t> packet(SampleContent::kAudioPacketBytes);
    bool ok = true;
    // Writes whole packets of at most kAudioPacketSamples, 16-bit little-endian, so the last one
    // may be short. A packet is never split at the limit, so sound can run up to one packet past
    // it. It stops once any write fails.
    auto writeSoundBefore = [&](std::int64_t limit) {
        while (audioStream >= 0 && nextSample < limit && nextSample < totalSamples && ok) {
            const int count = static_cast<int>(std::min<std::int64_t>(SampleContent::kAudioPacketSamples, totalSamples - nextSample));
            for (int i = 0; i < count; ++i) {
                const std::int16_t s = SampleContent::AudioSample(nextSample + i);
                packet[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
                packet[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
            }
            ok = writer.WriteAudio(audioStream, packet.data(), static_cast<std::uint32_t>(count * 2));
            nextSample += count;
        }
    };
    for (int frame = 0; frame < frames && ok; ++frame) {
        // Every chunk in time order, pictures before sound of the same time, as the camera does.
        writeSoundBefore(static_cast<std::int64_t>(frame) * SampleContent::kSampleRate / fps);
        // One position record per second of video, with that second in its time field.
        if (textStream >= 0 && frame % fps == 0) {
            char record[96];
            const int n = std::snprintf(record, sizeof record, "G$GPRMC,000%03d.00,A,3733.990,N,12658.680,E,20.0,80.0,090324,,,A*00",
                                        frame / fps);
            ok = ok && writer.WriteText(textStream, record, static_cast<std::uint32_t>(n));
        }
        // Frames 1, 4, 7, and so on each carry this four-byte record.
        if (textStream >= 0 && frame % 3 == 1) {
            const char record[4] = {'M', char(0x80), char(0x81), char(0x7F)};
            ok = ok && writer.WriteText(textStream, record, 4);
        }
        if (options.beforeFront)
            options.beforeFront(frame, &writer);
        std::vector<std::uint8_t>& unit = front[static_cast<size_t>(frame)];
        // The front units are local copies, so the hook changes only what is written.
        if (options.mutateFront)
            options.mutateFront(frame, &unit);
        // The first picture of each second is flagged as a key frame.
        ok = ok && writer.WriteVideo(0, unit.data(), static_cast<std::uint32_t>(unit.size()), frame % fps == 0);
        if (rearStream >= 0) {
            const std::vector<std::uint8_t>& r = rear[static_cast<size_t>(frame)];
            ok = ok && writer.WriteVideo(rearStream, r.data(), static_cast<std::uint32_t>(r.size()), frame % fps == 0);
        }
    }
    writeSoundBefore(totalSamples);
    // Close is skipped after a failed write; either way the message comes from the writer.
    if (!ok || !writer.Close()) {
        *error = writer.GetError();
        return false;
    }
    return true;
}
