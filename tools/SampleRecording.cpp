/*
 * Writes one sample dash-camera AVI recording, and a whole sample card of them, from
 * CSampleRecordingOptions. CRecordingMaker checks the options, opens one H.264 encoder per camera,
 * lists every chunk (pictures, sound packets, GPS fixes and G-sensor records) as a timed event,
 * sorts the list by time and then walks it, drawing and encoding a picture only when its chunk
 * comes up and handing each chunk to CAVIWriter. WriteSampleRecording deletes the file again when
 * making fails after the file was created. WriteSampleCard writes the settings file and plans the
 * four folders' recordings on one shared timeline, making each with WriteSampleRecording.
 */
#include "tools/SampleRecording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "media/AVIWriter.h"
#include "tools/H264Encoder.h"
#include "tools/SampleContent.h"
#include "tools/SampleScene.h"
#include "tools/SampleTelemetry.h"

using namespace SampleContent;

namespace {

// One camera: its encoder, the access units it has finished and the next frame to draw.
struct CCamera {
    int channel = 0;
    // Index of this camera's video stream in the writer's stream list; the front camera is 0 and
    // the rear, when there is one, is 1.
    int stream = 0;
    CH264Encoder encoder;
    // Access units the encoder has finished but that have not been written yet; the encoder may
    // hand back several at once, or none for a given picture.
    std::deque<std::vector<std::uint8_t>> ready;
    int nextFrame = 0;
    // Distance driven when the next picture is drawn; the scene uses it to place the lane marks,
    // and it stays 0 in a parking recording.
    double metres = 0;
    // Set once Flush has been called, so that a further request for a unit is reported as an error
    // instead of flushing again.
    bool flushed = false;
};

// The order of these values is the order in which chunks of the same time are written, because
// Earlier breaks ties by it.
enum EEventKind { EVENT_FRONT, EVENT_REAR, EVENT_AUDIO, EVENT_GPS, EVENT_GSENSOR };

// A chunk to write at the time num / den seconds.
struct CEvent {
    // num / den is kept as a fraction so that picture, sound and text times compare exactly, with
    // no rounding.
    std::int64_t num;
    std::int64_t den;
    EEventKind kind;
    // The frame, sound packet, GPS second or G-sensor record number, depending on kind.
    int index;
};

// Compares num/den by cross-multiplying. For example, at 30 fps picture 30 (30/30), GPS second 1
// (1/1) and G-sensor record 10 (10/10) are all at 1 s, so they go front, rear, GPS, G-sensor. The
// products stay small: at most 216000 frames times a denominator of 8000.
bool Earlier(const CEvent& a, const CEvent& b)
{
    const std::int64_t l = a.num * b.den, r = b.num * a.den;
    if (l != r)
        return l < r;
    return a.kind < b.kind;
}

// The camera clock drawn at the bottom of each picture. For example, year 2024, month 3, day 9 at
// 7:05:03 gives "2024/03/09 07:05:03".
std::string ClockText(const CSampleTime& t)
{
    char text[80];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Makes one recording. Make must run before Created means anything.
class CRecordingMaker {
public:
    CRecordingMaker(const CSampleRecordingOptions& options) : m_opt(options) {}

    bool Make(const std::string& path, std::string* error);
    bool Created() const { return m_bCreated; }

private:
    bool Check(std::string* error) const;
    bool NextUnit(CCamera& camera, std::vector<std::uint8_t>* unit, std::string* error);

    // A reference, so the options passed to the constructor must outlive the maker.
    const CSampleRecordingOptions& m_opt;
    // Set by Make from the duration and frame rate, before any picture is drawn.
    int m_nFrames = 0;
    // Becomes true once the writer has opened the file, so that a caller knows a failed Make left
    // a file behind.
    bool m_bCreated = false;
};

// Repeats the limits that the command line enforces, because WriteSampleRecording and
// WriteSampleCard can be called without it. A rear width of 0 means one camera and skips the rear
// check. A crf of 0 or more skips the front bitrate check, and a rear bitrate of 0 means the rate
// is derived in Make.
bool CRecordingMaker::Check(std::string* error) const
{
    auto sizeOk = [](int w, int h) { return w >= 128 && h >= 64 && w <= 4096 && h <= 2304 && w % 2 == 0 && h % 2 == 0; };
    if (!sizeOk(m_opt.frontWidth, m_opt.frontHeight)) {
        *error = "front picture size must be even, from 128x64 to 4096x2304";
        return false;
    }
    if (m_opt.rearWidth && !sizeOk(m_opt.rearWidth, m_opt.rearHeight)) {
        *error = "rear picture size must be even, from 128x64 to 4096x2304";
        return false;
    }
    if (m_opt.framesPerSecond < 1 || m_opt.framesPerSecond > 60) {
        *error = "frame rate must be 1 to 60";
        return false;
    }
    if (!(m_opt.seconds > 0) || m_opt.seconds > 3600) {
        *error = "seconds must be more than 0 and at most 3600";
        return false;
    }
    if (m_opt.grain < 0 || m_opt.grain > 50) {
        *error = "grain must be 0 to 50";
        return false;
    }
    if (m_opt.crf > 51 || (m_opt.crf < 0 && (m_opt.frontKbps < 10 || m_opt.frontKbps > 200000))
        || m_opt.rearKbps < 0 || m_opt.rearKbps > 200000) {
        *error = "bitrate must be 10 to 200000 kbit/s, quality 0 to 51";
        return false;
    }
    return true;
}

// Hands back the camera's next access unit in order. It draws and encodes further pictures only
// while none is queued, flushes once all m_nFrames pictures are in, and fails if even the flush
// leaves the queue empty.
bool CRecordingMaker::NextUnit(CCamera& camera, std::vector<std::uint8_t>* unit, std::string* error)
{
    while (camera.ready.empty()) {
        std::vector<std::vector<std::uint8_t>> out;
        if (camera.nextFrame < m_nFrames) {
            const int f = camera.nextFrame++;
            if (!camera.encoder.BeginPicture(error))
                return false;
            const double t = static_cast<double>(f) / m_opt.framesPerSecond;
            // Integer division, so the clock moves in whole seconds: at 30 fps, frames 30 to 59
            // show the start plus one second.
            const std::string clock = ClockText(m_opt.start.Plus(f / m_opt.framesPerSecond));
            CScenePicture picture{camera.encoder.Plane(0), camera.encoder.Plane(1), camera.encoder.Plane(2),
                                  camera.encoder.Stride(0), camera.encoder.Stride(1),
                                  camera.channel ? m_opt.rearWidth : m_opt.frontWidth,
                                  camera.channel ? m_opt.rearHeight : m_opt.frontHeight};
            CSceneState state;
            state.channel = camera.channel;
            state.frameNumber = f;
            state.seconds = t;
            state.metres = camera.metres;
            state.clock = clock.c_str();
            state.grain = m_opt.grain;
            DrawSamplePicture(picture, state);
            // Advances by the route's speed over one frame's time: at 45 km/h and 30 fps that is
            // 45 / 3.6 / 30, about 0.42 m per picture.
            if (m_opt.kind != SAMPLE_PARKING)
                camera.metres += SampleRouteSpeedAt(static_cast<double>(m_opt.routeSecond) + t) / 3.6 / m_opt.framesPerSecond;
            if (!camera.encoder.Encode(f, &out, error))
                return false;
        } else if (!camera.flushed) {
            camera.flushed = true;
            if (!camera.encoder.Flush(&out, error))
                return false;
        } else {
            *error = "the H.264 encoder gave fewer pictures than it was given";
            return false;
        }
        for (auto& u : out)
            camera.ready.push_back(std::move(u));
    }
    *unit = std::move(camera.ready.front());
    camera.ready.pop_front();
    return true;
}

bool CRecordingMaker::Make(const std::string& path, std::string* error)
{
    if (!Check(error))
        return false;
    const int fps = m_opt.framesPerSecond;
    // Rounded to whole pictures, and at least one: 3 s at 30 fps gives 90 frames, and 0.01 s at 30
    // fps gives lround(0.3) = 0, raised to 1.
    m_nFrames = std::max(1, static_cast<int>(std::lround(m_opt.seconds * fps)));
    const bool twoCameras = m_opt.rearWidth > 0;

    std::vector<std::unique_ptr<CCamera>> cameras;
    std::vector<CAVIWriter::CStream> streams;
    for (int channel = 0; channel < (twoCameras ? 2 : 1); ++channel) {
        auto camera = std::make_unique<CCamera>();
        camera->channel = channel;
        camera->stream = static_cast<int>(streams.size());
        CH264Encoder::COptions enc;
        enc.width = channel ? m_opt.rearWidth : m_opt.frontWidth;
        enc.height = channel ? m_opt.rearHeight : m_opt.frontHeight;
        enc.framesPerSecond = fps;
        enc.crf = m_opt.crf;
        enc.preset = m_opt.preset;
        enc.kbps = m_opt.frontKbps;
        if (channel) {
            // Without --rear-bitrate, the rear rate follows the ratio of the picture areas, with a
            // floor of 50 kbit/s. A 640x360 rear behind a 1280x720 front is 0.25 of the area, so
            // 1200 kbit/s becomes 300.
            const double area = static_cast<double>(m_opt.rearWidth) * m_opt.rearHeight
                                / (static_cast<double>(m_opt.frontWidth) * m_opt.frontHeight);
            enc.kbps = m_opt.rearKbps ? m_opt.rearKbps : std::max(50, static_cast<int>(m_opt.frontKbps * area));
        }
        if (!camera->encoder.Open(enc, error))
            return false;
        streams.push_back(CAVIWriter::CStream::Video(enc.width, enc.height, fps));
        cameras.push_back(std::move(camera));
    }
    // A stream index of -1 marks a stream that is left out; no event of that kind is listed, so it
    // is never written to.
    const int audioStream = m_opt.audio ? static_cast<int>(streams.size()) : -1;
    if (m_opt.audio)
        streams.push_back(CAVIWriter::CStream::Audio(kSampleRate, kBitsPerSample, kChannels));
    const int textStream = m_opt.text ? static_cast<int>(streams.size()) : -1;
    if (m_opt.text)
        streams.push_back(CAVIWriter::CStream::Text());

    // Every chunk in time order, as the camera writes them.
    std::vector<CEvent> events;
    // A picture's chunk is listed for every frame even though the unit is made only when the event
    // is reached, so the encoder runs in write order.
    for (int f = 0; f < m_nFrames; ++f) {
        events.push_back(CEvent{f, fps, EVENT_FRONT, f});
        if (twoCameras)
            events.push_back(CEvent{f, fps, EVENT_REAR, f});
    }
    if (m_opt.audio) {
        // Whole packets covering the video; the last one may run a little past its end.
        const std::int64_t samples = static_cast<std::int64_t>(m_nFrames) * kSampleRate / fps;
        const std::int64_t packets = (samples + kAudioPacketSamples - 1) / kAudioPacketSamples;
        for (std::int64_t p = 0; p < packets; ++p)
            events.push_back(CEvent{p * kAudioPacketSamples, kSampleRate, EVENT_AUDIO, static_cast<int>(p)});
    }
    if (m_opt.text) {
        // One fix for each whole second that begins before the video ends: 90 frames at 30 fps
        // gives seconds 0 to 2, and 91 frames also gives second 3.
        for (int s = 0; static_cast<std::int64_t>(s) * fps < m_nFrames; ++s)
            events.push_back(CEvent{s, 1, EVENT_GPS, s});
        // k / 10 seconds must lie before the video's end, which is checked here without division:
        // 90 frames at 30 fps allows k*30 < 900, that is records 0 to 29.
        for (int k = 0; static_cast<std::int64_t>(k) * fps < static_cast<std::int64_t>(m_nFrames) * kGSensorRecordsPerSecond; ++k)
            events.push_back(CEvent{k, kGSensorRecordsPerSecond, EVENT_GSENSOR, k});
    }
    // stable_sort keeps the listed order among events of equal time and kind.
    std::stable_sort(events.begin(), events.end(), Earlier);

    CAVIWriter::COptions writerOptions;
    // An unfinished recording never gets an index, whatever --no-index says.
    writerOptions.writeIndex = m_opt.index && !m_opt.unfinished;
    writerOptions.leaveSizesZero = m_opt.unfinished;
    writerOptions.cutPercent = m_opt.cutPercent;
    CAVIWriter writer;
    if (!writer.Open(path, streams, writerOptions)) {
        *error = writer.GetError();
        return false;
    }
    // From here on the file exists, so every failure below closes the writer and leaves the
    // removal to WriteSampleRecording.
    m_bCreated = true;

    const double duration = static_cast<double>(m_nFrames) / fps;
    // An EVENT recording bumps at the whole second at or before half its length (3 s gives 1.5,
    // truncated to 1000 ms); --impact-at overrides this for any kind. -1 means no bump.
    int bumpAtMs = m_opt.kind == SAMPLE_EVENT ? static_cast<int>(duration / 2) * 1000 : -1;
    if (m_opt.impactAtMs >= 0)
        bumpAtMs = m_opt.impactAtMs;
    // Mixes the start time with the kind, so recordings of different times or kinds get different
    // sensor noise, while the same options always give the same bytes.
    const std::uint32_t seed = static_cast<std::uint32_t>(m_opt.start.ToSeconds()) ^ static_cast<std::uint32_t>(m_opt.kind);
    // A parking recording repeats this one position in every fix, with speed 0.
    const CSampleFix parked = SampleRouteAt(m_opt.routeSecond);
    std::vector<std::uint8_t> unit;
    std::vector<unsigned char> pcm(kAudioPacketBytes);
    bool ok = true;
    for (const CEvent& e : events) {
        switch (e.kind) {
        case EVENT_FRONT:
        case EVENT_REAR: {
            CCamera& camera = *cameras[e.kind == EVENT_FRONT ? 0 : 1];
            if (!NextUnit(camera, &unit, error)) {
                writer.Close();
                return false;
            }
            // Key pictures are the frames at whole seconds, matching the IDR pictures the encoder
            // was asked for.
            const bool key = e.index % fps == 0;
            // The first NAL unit's header byte follows the four-byte start code. A key picture
            // must not have the value 0x41 there and every other picture must, so the AVI key
            // flags match the stream.
            if (unit.size() < 5 || (unit[4] != 0x41) != key) {
                *error = "the H.264 encoder did not put key pictures where they belong";
                writer.Close();
                return false;
            }
            ok = writer.WriteVideo(camera.stream, unit.data(), static_cast<std::uint32_t>(unit.size()), key);
            break;
        }
        case EVENT_AUDIO: {
            const std::int64_t first = static_cast<std::int64_t>(e.index) * kAudioPacketSamples;
            for (int i = 0; i < kAudioPacketSamples; ++i) {
                // 16-bit samples are stored low byte first, as little-endian PCM.
                const auto v = static_cast<std::uint16_t>(AudioSample(first + i));
                pcm[2 * static_cast<std::size_t>(i)] = static_cast<unsigned char>(v);
                pcm[2 * static_cast<std::size_t>(i) + 1] = static_cast<unsigned char>(v >> 8);
            }
            ok = writer.WriteAudio(audioStream, pcm.data(), kAudioPacketBytes);
            break;
        }
        case EVENT_GPS: {
            // File names and the clock use camera time, and the GPS record uses UTC, so the offset
            // is subtracted in seconds.
            const CSampleTime utc = m_opt.start.Plus(e.index - kLocalUtcOffsetHours * 3600);
            CSampleFix fix = SampleRouteAt(m_opt.routeSecond + e.index);
            if (m_opt.kind == SAMPLE_PARKING) {
                fix = parked;
                fix.speedKmh = 0;
            }
            // Only the fixes after the stop second change: each is 25 km/h below the route's speed
            // at that second, clamped at 0. For example, starting from 45 km/h, the next two fixes
            // show 20 and then 0.
            if (m_opt.hardStopAtSecond >= 0 && e.index > m_opt.hardStopAtSecond) {
                const double from = SampleRouteSpeedAt(static_cast<double>(m_opt.routeSecond + m_opt.hardStopAtSecond));
                fix.speedKmh = std::max(0.0, from - kHardStopKmhPerSecond * (e.index - m_opt.hardStopAtSecond));
            }
            const std::string record = MakeGpsRecord(utc, fix);
            ok = writer.WriteText(textStream, record.data(), static_cast<std::uint32_t>(record.size()));
            break;
        }
        case EVENT_GSENSOR: {
            // An 'M' followed by the three axis bytes that MakeGSensorBytes fills in.
            unsigned char record[4] = {'M', 0, 0, 0};
            MakeGSensorBytes(seed, e.index, bumpAtMs, record + 1);
            ok = writer.WriteText(textStream, record, sizeof record);
            break;
        }
        }
        if (!ok) {
            *error = writer.GetError();
            writer.Close();
            return false;
        }
    }
    // Closing can still fail, so it is checked before reporting success.
    if (!writer.Close()) {
        *error = writer.GetError();
        return false;
    }
    return true;
}

// The file-name prefix for each kind; driving recordings, and any kind not listed, are named REC.
const char* KindWord(ESampleKind kind)
{
    switch (kind) {
    case SAMPLE_EVENT: return "EVENT";
    case SAMPLE_PARKING: return "PARKING";
    case SAMPLE_USER: return "USER";
    default: return "REC";
    }
}

} // namespace

// Deletes a file that Make created but did not finish; a file that was never opened is left alone.
bool WriteSampleRecording(const std::string& path, const CSampleRecordingOptions& options, std::string* error)
{
    CRecordingMaker maker(options);
    if (maker.Make(path, error))
        return true;
    // A half-written recording would only mislead whoever finds it.
    if (maker.Created()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return false;
}

std::string SampleRecordingName(ESampleKind kind, const CSampleTime& start, bool twoCameras)
{
    // The kind word, the start time as CSampleTime::Format gives it, and _D for two cameras or _F
    // for front only.
    return std::string(KindWord(kind)) + "_" + start.Format() + (twoCameras ? "_D.AVI" : "_F.AVI");
}

// A fixed settings file, the same on every card.
std::string SampleSettingsText()
{
    // The camera writes the file with Windows line ends.
    return "; QT350 black box settings\r\n"
           "[capacity]\r\n"
           "const=50\r\n"
           "event=20\r\n"
           "manual=10\r\n"
           "park=15\r\n"
           "[blackbox]\r\n"
           "power_off_vlt=11800\r\n"
           "mic_in=1\r\n"
           "mic_volume=3\r\n"
           "voice_out=1\r\n"
           "voice_volume=3\r\n"
           "acc_level=3\r\n"
           "motion_level=3\r\n"
           "brightness=5\r\n"
           "contrast=5\r\n"
           "version=1.02.17\r\n"
           "model=QT350\r\n"
           "lcd_off_sec=60\r\n"
           "[time]\r\n"
           "set=0\r\n"
           "year=2024\r\n"
           "month=3\r\n"
           "day=9\r\n"
           "hour=7\r\n"
           "min=0\r\n"
           "sec=0\r\n";
}

bool WriteSampleCard(const std::string& folder, const CSampleCardOptions& options, std::string* error,
                     std::vector<std::string>* written)
{
    namespace fs = std::filesystem;
    // Checked here too because callers other than the command line may pass any count.
    if (options.recordingsPerFolder < 0 || options.recordingsPerFolder > 1000) {
        *error = "recordings per folder must be 0 to 1000";
        return false;
    }
    std::error_code ec;
    const fs::path root(folder);
    // The folders are created even when no recordings are asked for, so an empty card still has
    // its layout.
    for (const char* sub : {"DRIVING", "EVENT", "PARKING", "USER", "SETTING"}) {
        fs::create_directories(root / sub, ec);
        if (ec) {
            *error = "cannot create " + (root / sub).string() + ": " + ec.message();
            return false;
        }
    }
    {
        const std::string settings = SampleSettingsText();
        const fs::path cfg = root / "SETTING" / "blackbox.cfg";
        // Binary mode keeps the \r\n line ends as written.
        std::FILE* file = std::fopen(cfg.string().c_str(), "wb");
        if (!file || std::fwrite(settings.data(), 1, settings.size(), file) != settings.size()) {
            if (file)
                std::fclose(file);
            *error = "cannot write " + cfg.string();
            return false;
        }
        if (std::fclose(file) != 0) {
            *error = "cannot write " + cfg.string();
            return false;
        }
    }

    // Driving recordings follow one another; event and user recordings are cut during the drive,
    // one and two seconds into a driving recording's time; the car then parks and the parking
    // recordings follow ten minutes later.
    const std::int64_t step = static_cast<std::int64_t>(std::ceil(options.recording.seconds));
    // step is the recording length rounded up to whole seconds, so with --seconds 2.5 recordings
    // start 3 s apart. With n = 2 and 3 s: driving at 0 and 3, event at 1 and 4, user at 2 and 5,
    // and parking at 606 and 609 at the route position of second 6.
    const int n = options.recordingsPerFolder;
    struct CPlan {
        ESampleKind kind;
        const char* sub;
        std::int64_t offset;
        std::int64_t route;
    };
    std::vector<CPlan> plans;
    // The driving plans come first, so plan index i below equals the driving recording's number
    // and n - 1 is the newest one.
    for (int i = 0; i < n; ++i)
        plans.push_back({SAMPLE_DRIVING, "DRIVING", i * step, i * step});
    for (int i = 0; i < n; ++i)
        plans.push_back({SAMPLE_EVENT, "EVENT", i * step + 1, i * step + 1});
    for (int i = 0; i < n; ++i)
        plans.push_back({SAMPLE_PARKING, "PARKING", n * step + 600 + i * step, n * step});
    for (int i = 0; i < n; ++i)
        plans.push_back({SAMPLE_USER, "USER", i * step + 2, i * step + 2});

    for (std::size_t i = 0; i < plans.size(); ++i) {
        const CPlan& plan = plans[i];
        CSampleRecordingOptions rec = options.recording;
        // On a card the damage goes to the newest driving recording alone: the one a camera was
        // writing when the power went.
        if (!(plan.kind == SAMPLE_DRIVING && static_cast<int>(i) == n - 1)) {
            rec.cutPercent = 0;
            rec.unfinished = false;
        }
        // The bump and the hard stop stay only on plan 0, the oldest driving recording.
        if (!(plan.kind == SAMPLE_DRIVING && i == 0)) {
            rec.impactAtMs = -1;
            rec.hardStopAtSecond = -1;
        }
        rec.kind = plan.kind;
        rec.start = options.start.Plus(plan.offset);
        rec.routeSecond = plan.route;
        // Parking recordings have the front camera only, which also gives them the _F name.
        if (plan.kind == SAMPLE_PARKING)
            rec.rearWidth = rec.rearHeight = 0;
        const fs::path path = root / plan.sub / SampleRecordingName(plan.kind, rec.start, rec.rearWidth > 0);
        if (!WriteSampleRecording(path.string(), rec, error)) {
            *error = path.string() + ": " + *error;
            return false;
        }
        if (written)
            written->push_back(path.string());
    }
    return true;
}
