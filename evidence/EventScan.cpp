/*
 * Finds events in dashcam recordings by reading only their text records. ReadRecordingTelemetry
 * gets the chunk map and picture rate from a per-thread AVI reader, times each text chunk by the
 * front picture before it, and batches the reads of unread records. It then turns them into
 * G-sensor samples and GPS fixes, stopping at the first record that could not be read. FindEvents
 * adds impact runs, braking runs between valid fixes and one event for a saved recording, then
 * sorts them by time. ForEachRecordingGroupInParallel hands out index groups through an atomic
 * counter, and CEventScanner runs a whole scan on its own thread, collecting results under a mutex
 * for the window to poll.
 */
#include "evidence/EventScan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "evidence/ClipExport.h"
#include "evidence/Track.h"
#include "media/AVIExtractor.h"
#include "media/HeaderPrefetch.h"
#include "media/PositionedRead.h"

namespace {

// Samples past the threshold this close together are one impact.
constexpr std::int64_t kImpactJoinMs = 2000;
// No text record comes near this; a larger "text" chunk is damage and not read.
constexpr std::uint32_t kMaxTextChunk = 4096;
// Text records this close are read together, up to this much in one read.
constexpr std::int64_t kJoinGap = 512;
// A group's read covers at most this many bytes, from the start of its first record to the end of
// its last.
constexpr std::int64_t kMaxSpan = 65536;


// The map's ids all start with two digits, so stream 0 is "00" (no number parsing per chunk).
bool IsFrontPicture(const char* id) { return id[0] == '0' && id[1] == '0' && id[2] == 'd' && id[3] == 'c'; }
// Only the last two characters are checked, so a text chunk of any stream counts.
bool IsText(const char* id) { return id[2] == 't' && id[3] == 'x'; }

// Owns a read-only descriptor and closes it when destroyed; Fd is negative when open failed, and
// errno then holds the reason.
class CFile {
public:
    explicit CFile(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~CFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Each char is cast to unsigned char before std::toupper, because a negative value other than EOF
// is undefined for it.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsRecordingName(const std::string& name)
{
    const std::string upper = Upper(name);
    // The size test turns away a bare ".AVI"; "a.mp4" is accepted.
    return upper.size() > 4 && (upper.ends_with(".AVI") || upper.ends_with(".MP4"));
}

// The folder decides first, and a name prefix counts only when the folder is not the other kind.
// "DRIVING/EVENT_1.AVI" is camera-saved and "USER/EVENT_1.AVI" is driver-saved. Otherwise saved is
// false and the kind returned has no meaning.
EEventKind SavedKind(const std::string& path, bool* saved)
{
    const std::filesystem::path p(path);
    const std::string folder = Upper(p.parent_path().filename().string());
    const std::string name = Upper(p.filename().string());
    *saved = true;
    if (folder == "EVENT" || (folder != "USER" && name.starts_with("EVENT_")))
        return EVENT_KIND_CAMERA_SAVED;
    if (folder == "USER" || name.starts_with("USER_"))
        return EVENT_KIND_DRIVER_SAVED;
    *saved = false;
    return EVENT_KIND_IMPACT;
}

// Computed in double so that squaring large counts cannot overflow int.
double Length(int x, int y, int z) { return std::sqrt(double(x) * x + double(y) * y + double(z) * z); }

double Change(const CGSensorData& a, const CGSensorData& b)
{
    return Length(b.m_nX - a.m_nX, b.m_nY - a.m_nY, b.m_nZ - a.m_nZ);
}

// Speeds around and position nearest to timeMs, from the valid fixes.
void AddFixFacts(const std::vector<CTimedFix>& fixes, std::int64_t timeMs, CFoundEvent* event)
{
    // The fixes come in nondecreasing time, so before ends as the last valid fix at or before
    // timeMs and after is the first valid one later. With only one of them, both speeds come from
    // it. For fixes at 1000 and 3000 ms and a time of 2000, nearest stays on the 1000 ms fix,
    // because a tie does not replace it.
    const CTimedFix* before = nullptr;
    const CTimedFix* after = nullptr;
    const CTimedFix* nearest = nullptr;
    for (const CTimedFix& f : fixes) {
        if (f.m_fix.m_bValid != 1)
            continue;
        if (f.m_llTimeMs <= timeMs)
            before = &f;
        else if (!after)
            after = &f;
        if (!nearest || std::llabs(f.m_llTimeMs - timeMs) < std::llabs(nearest->m_llTimeMs - timeMs))
            nearest = &f;
    }
    if (before || after) {
        event->m_bHasSpeed = true;
        event->m_dSpeedBefore = (before ? before : after)->m_fix.GetSpeed();
        event->m_dSpeedAfter = (after ? after : before)->m_fix.GetSpeed();
    }
    if (nearest) {
        event->m_bHasPosition = true;
        event->m_dLatitude = nearest->m_fix.GetLatitude();
        event->m_dLongitude = nearest->m_fix.GetLongitude();
    }
}

// The picture's date and time: the camera's time in the file name, or else a valid fix's own.
void AddUtc(const CRecordingTelemetry& telemetry, CFoundEvent* event)
{
    // With a time in the name, the event's offset in the recording is added to it. Otherwise the
    // first valid fix with a UTC time is used: for a fix at 5000 ms reading 1000000 s, an event at
    // 8000 ms gets 1000000 * 1000 + 3000.
    std::int64_t seconds = 0;
    if (RecordingNameUtc(telemetry.m_strPath, &seconds)) {
        event->m_bHasUtc = true;
        event->m_llUtcMs = seconds * 1000 + event->m_llTimeMs;
        return;
    }
    for (const CTimedFix& f : telemetry.m_arrFixes) {
        if (f.m_fix.m_bValid == 1 && FixUtcSeconds(f.m_fix, &seconds)) {
            event->m_bHasUtc = true;
            event->m_llUtcMs = seconds * 1000 + event->m_llTimeMs - f.m_llTimeMs;
            return;
        }
    }
}

CFoundEvent MakeEvent(const CRecordingTelemetry& telemetry, EEventKind kind, std::int64_t timeMs, double peak)
{
    CFoundEvent event;
    event.m_eKind = kind;
    event.m_strPath = telemetry.m_strPath;
    event.m_llTimeMs = timeMs;
    event.m_dPeak = peak;
    AddFixFacts(telemetry.m_arrFixes, timeMs, &event);
    AddUtc(telemetry, &event);
    return event;
}

// A sample passes when its change from the previous sample or its own magnitude exceeds the
// threshold. Passing samples no more than kImpactJoinMs after the last passing one join its run,
// even with quiet samples between them. With passing samples at 1000, 2500 and 5000 ms, the first
// two form one run and 5000 starts a new one (2500 > 2000). Each run gives one event at its sample
// of largest change, with the largest change or magnitude as its peak.
void FindImpacts(const CRecordingTelemetry& t, double threshold, std::vector<CFoundEvent>* out)
{
    const std::vector<CTimedSample>& s = t.m_arrSamples;
    std::size_t runBest = 0;
    double runBestChange = -1, runPeak = 0;
    std::int64_t runLastMs = 0;
    bool inRun = false;
    auto close = [&] {
        if (inRun)
            out->push_back(MakeEvent(t, EVENT_KIND_IMPACT, s[runBest].m_llTimeMs, runPeak));
        inRun = false;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const CGSensorData& v = s[i].m_sample;
        const double change = i > 0 ? Change(s[i - 1].m_sample, v) : 0;
        const double magnitude = Length(v.m_nX, v.m_nY, v.m_nZ);
        if (!(change > threshold || magnitude > threshold))
            continue;
        if (inRun && s[i].m_llTimeMs - runLastMs > kImpactJoinMs)
            close();
        if (!inRun) {
            inRun = true;
            // Starting at -1 means the run's first sample is always taken as its best, even when
            // its change is 0 (sample 0 has none).
            runBestChange = -1;
            runPeak = 0;
        }
        if (change > runBestChange) {
            runBestChange = change;
            runBest = i;
        }
        runPeak = std::max({runPeak, change, magnitude});
        runLastMs = s[i].m_llTimeMs;
    }
    // Emits the run still open when the samples end.
    close();
}

void FindBraking(const CRecordingTelemetry& t, double threshold, std::vector<CFoundEvent>* out)
{
    std::vector<const CTimedFix*> valid;
    for (const CTimedFix& f : t.m_arrFixes) {
        if (f.m_fix.m_bValid == 1)
            valid.push_back(&f);
    }
    std::size_t i = 0;
    while (i + 1 < valid.size()) {
        auto rate = [&](std::size_t k) {
            const std::int64_t dt = valid[k + 1]->m_llTimeMs - valid[k]->m_llTimeMs;
            // Speed lost per second between valid fixes k and k+1. Two fixes at the same time give
            // 0 rather than a division by zero.
            return dt > 0 ? (valid[k]->m_fix.GetSpeed() - valid[k + 1]->m_fix.GetSpeed()) * 1000.0 / double(dt) : 0.0;
        };
        if (!(rate(i) > threshold)) {
            ++i;
            continue;
        }
        // One stop: from the first pair that brakes that hard on while the speed still falls.
        const std::size_t first = i;
        double peak = 0;
        // After this loop, i is the fix where the speed stopped falling, and the outer loop goes
        // on from there. For speeds 60, 45, 30, 30 one second apart with a threshold of 12, the
        // rates are 15, 15 and 0, giving one event with peak 15, a speed of 60 before and 30
        // after.
        while (i + 1 < valid.size() && rate(i) > 0) {
            peak = std::max(peak, rate(i));
            ++i;
        }
        CFoundEvent event = MakeEvent(t, EVENT_KIND_BRAKE, valid[first]->m_llTimeMs, peak);
        // Replaces the speeds and position that MakeEvent took around the time with those of the
        // stop's own first and last fixes.
        event.m_bHasSpeed = true;
        event.m_dSpeedBefore = valid[first]->m_fix.GetSpeed();
        event.m_dSpeedAfter = valid[i]->m_fix.GetSpeed();
        event.m_bHasPosition = true;
        event.m_dLatitude = valid[first]->m_fix.GetLatitude();
        event.m_dLongitude = valid[first]->m_fix.GetLongitude();
        out->push_back(event);
    }
}

// Events with a UTC time come before those without. Ties are then broken by UTC time, path, time
// in the recording and kind.
bool EarlierPicture(const CFoundEvent& a, const CFoundEvent& b)
{
    if (a.m_bHasUtc != b.m_bHasUtc)
        return a.m_bHasUtc;
    if (a.m_bHasUtc && a.m_llUtcMs != b.m_llUtcMs)
        return a.m_llUtcMs < b.m_llUtcMs;
    if (a.m_strPath != b.m_strPath)
        return a.m_strPath < b.m_strPath;
    if (a.m_llTimeMs != b.m_llTimeMs)
        return a.m_llTimeMs < b.m_llTimeMs;
    return a.m_eKind < b.m_eKind;
}

} // namespace

const char* EventKindName(EEventKind kind)
{
    switch (kind) {
    case EVENT_KIND_IMPACT: return "impact";
    case EVENT_KIND_BRAKE: return "brake";
    case EVENT_KIND_CAMERA_SAVED: return "event";
    case EVENT_KIND_DRIVER_SAVED: return "user";
    }
    // A value outside the enum is named as an impact.
    return "impact";
}

bool ReadRecordingTelemetry(const std::string& path, CRecordingTelemetry* out, std::string* error,
                            const CChunkHeaderCache* headers)
{
    *out = CRecordingTelemetry{};
    out->m_strPath = path;
    // The reader's map of the file: every whole chunk in file order, from the index where it can
    // be used, else from the chunk headers, with damage skipped.
    // One reader per thread: its read buffer and map outlive the recording, so a card's scan does
    // not make them afresh for every file.
    thread_local CAVIExtractor reader;
    // The reader is reused across calls on this thread, so the cache for this recording is set on
    // every call, before Open.
    reader.UseHeaderCache(headers);
    if (reader.Open(path.c_str(), nullptr) == 0) {
        *error = path + ": not a recording (no readable AVI headers)";
        return false;
    }
    out->m_nFrameRate = reader.GetFrameRate(0);
    out->m_bIndexUsed = !reader.WasIndexRecovered();
    // The reader is closed here, but its chunk map is still used below; it stays valid only until
    // this thread's next Open.
    reader.Close();
    const std::vector<CChunkEntry>& chunks = reader.GetChunkMap(); // kept until the next Open
    // A rate of zero or less is rejected here because every time below is divided by it.
    if (out->m_nFrameRate <= 0) {
        *error = path + ": not a recording (no picture rate)";
        return false;
    }
    CFile file(path);
    if (file.Fd() < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }

    // The text chunks with the time of the picture before each.
    struct CTextAt {
        std::int64_t position; // of the payload
        std::uint32_t size;
        std::int64_t timeMs;
        const char* data; // once read
    };
    std::vector<CTextAt> texts;
    std::int64_t pictures = 0;
    // A text chunk is timed by the count of front pictures before it: at rate 30, a record after
    // the 31st picture is at 30 * 1000 / 30 = 1000 ms. One before any picture is at 0. The payload
    // starts 8 bytes past the chunk, after its id and size, and is taken from the header cache
    // when it holds it.
    for (const CChunkEntry& chunk : chunks) {
        if (IsFrontPicture(chunk.id))
            ++pictures;
        else if (IsText(chunk.id) && chunk.size > 0 && chunk.size <= kMaxTextChunk)
            texts.push_back({chunk.position + 8, chunk.size,
                             std::max<std::int64_t>(pictures - 1, 0) * 1000 / out->m_nFrameRate,
                             headers ? headers->FindText(chunk.position + 8, chunk.size) : nullptr});
    }
    // The records not read with the headers. Those that lie close together (a fix and the sample of
    // the same moment) share a read; all reads go to the kernel in batches: here a system call
    // costs more than a record's copy.
    struct CGroup {
        std::size_t first, end; // texts[first, end)
    };
    std::vector<CGroup> groups;
    std::vector<CFileSpan> spans;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < texts.size();) {
        if (texts[i].data) {
            ++i;
            continue;
        }
        const std::int64_t start = texts[i].position;
        std::int64_t end = start + texts[i].size;
        std::size_t next = i + 1;
        // A group grows while the next record is unread, starts at or after the current end, is at
        // most kJoinGap past it, and keeps the span within kMaxSpan. Records of 100 bytes at 1000
        // and 50 bytes at 1300 share the read of 1000 to 1350. A record already in the cache ends
        // the group.
        while (next < texts.size() && !texts[next].data && texts[next].position >= end && texts[next].position - end <= kJoinGap
               && texts[next].position + texts[next].size - start <= kMaxSpan) {
            end = texts[next].position + texts[next].size;
            ++next;
        }
        groups.push_back({i, next});
        spans.push_back(CFileSpan{start, static_cast<std::size_t>(end - start), nullptr, false});
        bytes += static_cast<std::size_t>(end - start);
        i = next;
    }
    // All spans lie back to back in one buffer, which lives until the function returns, as long as
    // the data pointers into it are used.
    std::vector<char> buffer(bytes);
    for (std::size_t g = 0, at = 0; g < spans.size(); at += spans[g].m_nLength, ++g)
        spans[g].m_pBuffer = buffer.data() + at;
    if (!spans.empty()) {
        // Only the scattered records are wanted: no read-ahead of the pictures around them.
        posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_RANDOM);
        // Its result is not looked at; each span's m_bRead tells below whether it was read.
        ReadFileSpans(file.Fd(), &spans);
    }
    // The records of a span that was not read keep a null data pointer.
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t i = groups[g].first; spans[g].m_bRead && i < groups[g].end; ++i)
            texts[i].data = spans[g].m_pBuffer + (texts[i].position - spans[g].m_llPosition);
    // In file order, up to the first record that could not be read.
    for (const CTextAt& t : texts) {
        // Records after the first unread one are dropped even when their own read succeeded, so
        // the samples and fixes are a prefix of the file.
        if (!t.data)
            break;
        const int length = static_cast<int>(t.size);
        switch (ClassifyTextRecord(t.data, length)) {
        case TEXT_RECORD_GSENSOR: {
            const auto* b = reinterpret_cast<const unsigned char*>(t.data);
            // Bytes 1, 2 and 3 of the record are passed as the sample's three values.
            out->m_arrSamples.push_back(CTimedSample{t.timeMs, CGSensorData(b[1], b[2], b[3])});
            break;
        }
        case TEXT_RECORD_GPS: {
            CTimedFix fix;
            fix.m_llTimeMs = t.timeMs;
            // A record that does not parse as a fix is left out.
            if (fix.m_fix.Parse(t.data, t.size))
                out->m_arrFixes.push_back(fix);
            break;
        }
        default: break;
        }
    }
    // Counts every front picture in the map, including those past an unread record.
    out->m_llDurationMs = pictures * 1000 / out->m_nFrameRate;
    return true;
}

std::vector<CFoundEvent> FindEvents(const CRecordingTelemetry& telemetry, const CEventThresholds& thresholds)
{
    std::vector<CFoundEvent> events;
    FindImpacts(telemetry, thresholds.m_dGChange, &events);
    FindBraking(telemetry, thresholds.m_dBrakeKmhPerS, &events);
    bool saved = false;
    const EEventKind kind = SavedKind(telemetry.m_strPath, &saved);
    // A saved recording gets one event at the largest change between consecutive samples. With no
    // samples it is at 0 ms with peak 0. When no change is above 0, it falls on the first sample.
    if (saved) {
        const std::vector<CTimedSample>& s = telemetry.m_arrSamples;
        std::size_t best = 0;
        double bestChange = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            const double change = Change(s[i - 1].m_sample, s[i].m_sample);
            if (change > bestChange) {
                bestChange = change;
                best = i;
            }
        }
        events.push_back(MakeEvent(telemetry, kind, s.empty() ? 0 : s[best].m_llTimeMs, bestChange));
    }
    SortEventsByTime(&events);
    return events;
}

std::vector<std::string> ListCardRecordings(const std::string& cardOrFile)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Anything that is not a directory, including a path that cannot be checked, comes back as
    // itself.
    if (!fs::is_directory(cardOrFile, ec))
        return {cardOrFile};
    auto listFolder = [](const fs::path& folder, std::vector<std::string>* out) {
        std::error_code e;
        std::vector<std::string> names;
        // An error stops the listing of that folder without a report, and only regular files with
        // a recording's name are kept.
        for (fs::directory_iterator it(folder, e), end; !e && it != end; it.increment(e)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError) && IsRecordingName(it->path().filename().string()))
                names.push_back(it->path().string());
        }
        std::sort(names.begin(), names.end());
        out->insert(out->end(), names.begin(), names.end());
    };
    std::vector<std::string> paths;
    bool card = false;
    // Folders are added in this fixed order, each sorted by path on its own.
    for (const char* sub : {"DRIVING", "EVENT", "PARKING", "USER"}) {
        const fs::path folder = fs::path(cardOrFile) / sub;
        if (fs::is_directory(folder, ec)) {
            card = true;
            listFolder(folder, &paths);
        }
    }
    if (!card)
        listFolder(cardOrFile, &paths); // a folder of recordings, such as one copied off the card
    return paths;
}

void SortEventsByTime(std::vector<CFoundEvent>* events)
{
    std::stable_sort(events->begin(), events->end(), EarlierPicture);
}

void SortEventsByStrength(std::vector<CFoundEvent>* events)
{
    std::stable_sort(events->begin(), events->end(), [](const CFoundEvent& a, const CFoundEvent& b) {
        const bool aBrake = a.m_eKind == EVENT_KIND_BRAKE, bBrake = b.m_eKind == EVENT_KIND_BRAKE;
        if (aBrake != bBrake)
            return !aBrake;
        if (a.m_dPeak != b.m_dPeak)
            return a.m_dPeak > b.m_dPeak;
        return EarlierPicture(a, b);
    });
}

namespace {

std::size_t ScanThreads(std::size_t count)
{
    // hardware_concurrency may return 0, so the core count is at least 1. The result is the least
    // of cores, 4 and count, but never below 1.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min<std::size_t>({cores, 4, count}));
}

} // namespace

void ForEachRecordingGroupInParallel(std::size_t count, std::size_t group,
                                     const std::function<void(std::size_t, std::size_t)>& work,
                                     const std::atomic<bool>* stop)
{
    // A group of at least 1 makes each fetch_add move on. For count 10 and group 4, the groups are
    // [0,4), [4,8) and [8,10).
    group = std::max<std::size_t>(group, 1);
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next.fetch_add(group); i < count && !(stop && stop->load()); i = next.fetch_add(group))
            work(i, std::min(count, i + group));
    };
    // The calling thread runs too, so one fewer helper is started; with count 0 none are started
    // and run returns at once.
    const std::size_t helpers = count > 0 ? ScanThreads(count) - 1 : 0;
    std::vector<std::thread> threads;
    try {
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(run);
    } catch (const std::system_error&) {
        // No thread to spare: the ones started, and this one, do it all.
    }
    // Runs even when no helper could be started, so the work is still done on this thread.
    run();
    for (std::thread& thread : threads)
        thread.join();
}

void ReadTelemetryInParallel(const std::vector<std::string>& paths, const TelemetryDone& done,
                             const std::atomic<bool>* stop)
{
    // Groups big enough that the kernel gets several walks' headers per call, small enough that
    // the threads still share a small card and a stop is not kept waiting by a long read ahead.
    constexpr std::size_t kMostInGroup = 16;
    const std::size_t threads = ScanThreads(paths.size());
    // Spreads the paths evenly over the threads, with at most kMostInGroup in a group. For 10
    // paths on 4 threads each group is 3; for 200 paths it is 16.
    const std::size_t group = std::clamp<std::size_t>((paths.size() + threads - 1) / threads, 1, kMostInGroup);
    ForEachRecordingGroupInParallel(paths.size(), group, [&](std::size_t first, std::size_t end) {
        const std::vector<std::string> grouped(paths.begin() + first, paths.begin() + end);
        std::vector<CChunkHeaderCache> headers;
        PrefetchChunkHeaders(grouped, &headers, stop);
        // After a stop, the group's remaining recordings are skipped, and done is never called for
        // them.
        for (std::size_t i = first; i < end && !(stop && stop->load()); ++i) {
            CRecordingTelemetry telemetry;
            std::string error;
            // headers holds one cache per recording of the group, in the group's order, hence the
            // index i - first.
            const bool read = ReadRecordingTelemetry(paths[i], &telemetry, &error, &headers[i - first]);
            done(i, read ? &telemetry : nullptr, error);
        }
    }, stop);
}

CEventScanner::~CEventScanner() { Stop(); }

void CEventScanner::Start(std::vector<std::string> paths, const CEventThresholds& thresholds)
{
    // The earlier scan's thread is joined before the results are cleared, so it cannot add to them
    // afterwards.
    Stop();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_arrEvents.clear();
        m_arrErrors.clear();
    }
    m_bStop = false;
    m_nDone = 0;
    m_nTotal = paths.size();
    // Set before the thread starts, so IsRunning is true as soon as Start returns.
    m_bRunning = true;
    m_thread = std::thread(&CEventScanner::Run, this, std::move(paths), thresholds);
}

void CEventScanner::Stop()
{
    // The flag stays set until the next Start. Run passes it to the parallel reader, which then
    // begins no new group or recording.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_bRunning = false;
}

std::vector<CFoundEvent> CEventScanner::TakeEvents()
{
    // Swapping under the lock hands each event out once. They come in the order the threads
    // finished them, not sorted.
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<CFoundEvent> events;
    events.swap(m_arrEvents);
    return events;
}

std::vector<std::string> CEventScanner::TakeErrors()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> errors;
    errors.swap(m_arrErrors);
    return errors;
}

void CEventScanner::Run(std::vector<std::string> paths, CEventThresholds thresholds)
{
    ReadTelemetryInParallel(paths, [&](std::size_t, const CRecordingTelemetry* telemetry, const std::string& error) {
        std::vector<CFoundEvent> events;
        // FindEvents runs outside the lock, so only the appending holds it.
        if (telemetry)
            events = FindEvents(*telemetry, thresholds);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (telemetry)
                m_arrEvents.insert(m_arrEvents.end(), events.begin(), events.end());
            else
                m_arrErrors.push_back(error);
        }
        // Counted after the results are stored, and for failed recordings too, so m_nDone reaching
        // m_nTotal means every result can be taken.
        ++m_nDone;
    }, &m_bStop);
    m_bRunning = false;
}
