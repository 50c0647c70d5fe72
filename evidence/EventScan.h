// Finds the moments a driver looks for after a collision: impacts in the G-sensor samples, hard
// braking between GPS fixes, and the recordings the camera (EVENT) or the driver (USER) saved.
//
// Only the text records are read: their chunks are found through the reader's map of the file
// (from the index, or, when it is missing or broken, from the chunk headers) and read in batches;
// the pictures are never read. A text record's time is that of the front picture before it in the file
// (picture n is at n x 1000 / rate ms), the time the player gives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/TextData.h"

class CChunkHeaderCache;

// Defaults: the sample card's G-sensor rests within 3 counts of 0 on every axis, so a change
// between two samples stays under 11 counts, while its event recordings jump by about 120; and a
// car on its route slows by at most 3.4 km/h a second, while hard braking is 0.4 g or more
// (about 14 km/h a second).
constexpr double kDefaultGEventThreshold = 50;    // G-sensor counts, change or magnitude
constexpr double kDefaultBrakeKmhPerSecond = 12;  // km/h lost per second between fixes

struct CEventThresholds {
    double m_dGChange = kDefaultGEventThreshold;
    double m_dBrakeKmhPerS = kDefaultBrakeKmhPerSecond;
};

enum EEventKind {
    EVENT_KIND_IMPACT = 0,  // a G-sensor sample past the threshold
    EVENT_KIND_BRAKE,       // the speed fell faster than the threshold
    EVENT_KIND_CAMERA_SAVED, // a recording of the EVENT folder, at its largest G change
    EVENT_KIND_DRIVER_SAVED, // a recording of the USER folder, at its largest G change
};

// "impact", "brake", "event", "user".
const char* EventKindName(EEventKind kind);

struct CTimedSample {
    std::int64_t m_llTimeMs = 0;
    CGSensorData m_sample;
};

struct CTimedFix {
    std::int64_t m_llTimeMs = 0;
    CGPSData m_fix; // complete sentences only; m_bValid tells whether it is a valid fix
};

// Every G-sensor sample and GPS fix of one recording, each at its time in the recording.
struct CRecordingTelemetry {
    std::string m_strPath;
    int m_nFrameRate = 0;
    std::int64_t m_llDurationMs = 0; // front pictures x 1000 / rate, as far as the file holds
    bool m_bIndexUsed = false;       // false: the chunks were found by walking their headers
    std::vector<CTimedSample> m_arrSamples;
    std::vector<CTimedFix> m_arrFixes;
};

// Reads the telemetry of a recording. False with a reason when it cannot be opened as one; a
// damaged recording gives what it holds up to the damage.
// headers: chunk headers read ahead for this recording (see media/HeaderPrefetch.h), or null.
bool ReadRecordingTelemetry(const std::string& path, CRecordingTelemetry* out, std::string* error,
                            const CChunkHeaderCache* headers = nullptr);

struct CFoundEvent {
    EEventKind m_eKind = EVENT_KIND_IMPACT;
    std::string m_strPath;
    std::int64_t m_llTimeMs = 0;      // in the recording
    bool m_bHasUtc = false;
    std::int64_t m_llUtcMs = 0;       // the picture's date and time, ms since 1970 (UTC)
    double m_dPeak = 0;               // G-sensor counts, or km/h per second for braking
    bool m_bHasSpeed = false;
    double m_dSpeedBefore = 0;        // km/h of the last valid fix at or before the event
    double m_dSpeedAfter = 0;         // km/h of the first valid fix after it (braking: where it stopped falling)
    bool m_bHasPosition = false;
    double m_dLatitude = 0;           // decimal degrees of the nearest valid fix
    double m_dLongitude = 0;
};

// The events of one recording's telemetry. The recording's kind comes from its folder (or, for a
// file outside a card, the kind word of its name).
std::vector<CFoundEvent> FindEvents(const CRecordingTelemetry& telemetry, const CEventThresholds& thresholds);

// The recordings of a card folder (DRIVING, EVENT, PARKING, USER; .AVI and .MP4), or the path
// itself when it is a file. Sorted by path within each folder.
std::vector<std::string> ListCardRecordings(const std::string& cardOrFile);

// Events ordered by the picture's date and time (then recording and time in it).
void SortEventsByTime(std::vector<CFoundEvent>* events);
// Strongest first within each kind's unit: impacts and saved recordings by G, braking by km/h/s.
void SortEventsByStrength(std::vector<CFoundEvent>* events);

// Calls work(first, end) for groups [first, end) of at most group indices that together cover
// every i below count once, on one thread per processor core (at most four, this one among them),
// in no set order; after stop is set no new group is begun (work looks at stop itself between the
// indices of its group). A card's recordings are read this way: a scan is mostly waits for the
// card or the kernel, per record.
void ForEachRecordingGroupInParallel(std::size_t count, std::size_t group,
                                     const std::function<void(std::size_t, std::size_t)>& work,
                                     const std::atomic<bool>* stop = nullptr);

// Reads the telemetry of every recording of paths as ForEachRecordingGroupInParallel shares them out,
// and calls done(i, telemetry, error) on the thread that read paths[i]: telemetry is null, with
// the reason in error, for a recording that could not be read. Each thread takes its recordings
// in groups, and reads the chunk headers of a group's recordings without an index together.
using TelemetryDone = std::function<void(std::size_t, const CRecordingTelemetry*, const std::string&)>;
void ReadTelemetryInParallel(const std::vector<std::string>& paths, const TelemetryDone& done,
                             const std::atomic<bool>* stop = nullptr);

// Scans recordings on a thread of its own; the window polls it and never waits for it.
class CEventScanner {
public:
    CEventScanner() = default;
    ~CEventScanner();
    CEventScanner(const CEventScanner&) = delete;
    CEventScanner& operator=(const CEventScanner&) = delete;

    // Starts a scan of paths, stopping any scan still running.
    void Start(std::vector<std::string> paths, const CEventThresholds& thresholds);
    // Asks the scan to stop after the recordings it reads and waits for them (one recording's text
    // on each of its threads).
    void Stop();

    bool IsRunning() const { return m_bRunning.load(); }
    // Recordings done and in all.
    std::size_t GetDone() const { return m_nDone.load(); }
    std::size_t GetTotal() const { return m_nTotal.load(); }
    // The events found so far, each handed out once.
    std::vector<CFoundEvent> TakeEvents();
    // Recordings that could not be read, with the reason.
    std::vector<std::string> TakeErrors();

private:
    void Run(std::vector<std::string> paths, CEventThresholds thresholds);

    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<std::size_t> m_nDone{0};
    std::atomic<std::size_t> m_nTotal{0};
    std::mutex m_lock;
    std::vector<CFoundEvent> m_arrEvents;
    std::vector<std::string> m_arrErrors;
};
