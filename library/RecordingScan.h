// The rows of the recording list: one per recording file of a card folder, newest first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One row of the list, by column: file name, kind code, date and time, rear mark, size in KiB,
// full path.
struct CRecordingRow {
    std::string name;
    std::string kind;
    std::string date;
    std::string rear;
    std::string size;
    std::string path;
};

// True for a name ending in ".AVI" or ".MP4" in any case.
bool IsRecordingName(const std::string& name);
// A row for a recording file from its name, size and folder, by the camera's naming fields
// (KIND_YYYYMMDD_HHMMSS_C.AVI); names that do not follow them give what the fields give.
CRecordingRow MakeRecordingRow(const std::string& folder, const std::string& name, std::uint64_t bytes);
// "%d" of KiB below 1,000 KiB, else thousands and the rest as "%d,%03d".
std::string SizeText(std::uint64_t bytes);

// Appends the recordings of folder to rows, sorted by name in descending byte order (newest
// first for names of one kind). Reads the folder once. False when the folder cannot be read.
bool ScanRecordingFolder(const std::string& folder, std::vector<CRecordingRow>* rows);
