// Exports a span of one or more consecutive recordings as a clip that others can check: an MP4
// with the front and rear H.264 pictures copied unchanged (only the framing of their NAL units
// changes from start codes to lengths), the sound encoded as AAC, and the time of the first
// picture as the file's creation time; beside it a GPX of the span's GPS fixes, a KML if asked
// for, the SHA-256 of the files written (checkable with sha256sum -c in their folder) and of the
// recordings with the paths they were read from.
//
// The shared form is a video anyone can watch: both cameras in one picture (the rear set into
// the front, or the two side by side) with each picture's date and time, speed and position
// burnt in, encoded again as H.264 that every browser plays.
//
// The recordings are joined end to end on one timeline (frame numbers at the front camera's
// constant frame rate); they must follow each other in time as the camera writes a drive. The
// clip starts at the front key picture at or before the start of the span (the shared video at
// the start itself), the rear camera at its key picture at or before that time. A recording that
// ends early or cannot be read fails the export, or, when asked, ends the clip where it stopped;
// the result then says so and names the real end. Everything is written under temporary names in
// the target folder and renamed at the end, so a failed or cancelled export leaves no file behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/CameraTime.h"

enum EClipExportResult {
    CLIP_EXPORT_OK = 0,
    CLIP_EXPORT_BAD_SPAN,     // the span is empty or starts past the end of the recordings
    CLIP_EXPORT_NOT_OPENED,   // a source is missing, unreadable, not a recording, or cannot be joined
    CLIP_EXPORT_WRITE_FAILED, // an output could not be written
    CLIP_EXPORT_CANCELLED,
    CLIP_EXPORT_NOT_CONSECUTIVE, // two recordings given do not follow each other in time
    CLIP_EXPORT_PARTIAL,      // a recording ended early or failed to read; what was read is kept
};

enum EShareLayout { SHARE_LAYOUT_PIP, SHARE_LAYOUT_SIDE };

struct CClipRequest {
    std::vector<std::string> m_arrSources; // consecutive recordings, oldest first
    std::int64_t m_llFromMs = 0;           // the span [from, to) on the joined timeline
    std::int64_t m_llToMs = 0;             // past the end: to the end
    std::string m_strOutPath;              // the MP4
    bool m_bGpx = true;                    // BASE.gpx beside the MP4
    bool m_bSha256 = true;                 // BASE.sha256.txt
    bool m_bKml = false;                   // BASE.kml
    // A recording that ends early or fails to read ends the clip there (CLIP_EXPORT_PARTIAL)
    // instead of failing the export.
    bool m_bKeepRead = false;
    // The shared video instead of the clip, its captions in the viewer's time zone and unit.
    bool m_bShare = false;
    EShareLayout m_eLayout = SHARE_LAYOUT_PIP;
    int m_nUtcOffsetMinutes = kCameraUtcOffsetMinutes;
    bool m_bMph = false;
};

struct CClipResult {
    std::int64_t m_llStartMs = 0;      // the first picture on the joined timeline (at or before from)
    std::int64_t m_llEndMs = 0;        // the end of the last picture
    std::int64_t m_llStartFrame = 0;   // front frame numbers on the joined timeline: [start, end)
    std::int64_t m_llEndFrame = 0;
    bool m_bRear = false;              // the MP4 carries the rear camera
    bool m_bSound = false;             // the MP4 carries sound
    int m_nFixes = 0;                  // GPS fixes in the span
    std::string m_strCreationTime;     // UTC as written; empty when the recording's time is unknown
    std::vector<std::string> m_arrWritten; // the files written, MP4 first
    std::string m_strError;            // why, when the export did not succeed or stopped early
};

class CClipExporter {
public:
    // Called on the exporting thread with the share done, 0 to 1.
    using ProgressFn = std::function<void(double)>;

    // Runs the whole export on the calling thread (the checksums on a thread of their own). A set
    // cancel flag stops it within a chunk or a block and removes what was written.
    EClipExportResult Export(const CClipRequest& request, CClipResult* result, const ProgressFn& progress = {},
                             const std::atomic<bool>* cancel = nullptr);

    // The file beside the MP4: its name without ".mp4", plus suffix (".gpx", ".kml", ".sha256.txt",
    // ".sources.sha256.txt").
    static std::string BesidePath(const std::string& outPath, const char* suffix);
};
