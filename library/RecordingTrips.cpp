/*
 * Reads a recording's length from its AVI headers and groups listed recordings into trips that
 * play back to back. GroupRecordingTrips sets aside rows lacking a name time or a readable
 * duration, sorts the rest by folder and start, and opens a new trip wherever a recording does not
 * follow the one before. It gives each part its offset on the trip's gap-free time line, which
 * PartAt later walks to map a trip position back to a part.
 */
#include "library/RecordingTrips.h"

#include <algorithm>

#include "media/AVIExtractor.h"

namespace {

// Everything before the last '/', or empty when there is none, so bare names all count as one
// folder.
std::string Folder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

bool ReadRecordingDurationMs(const std::string& path, int* durationMs)
{
    CAVIExtractor reader;
    CMediaInfo info;
    if (!reader.Initialize())
        return false;
    reader.ParseMedia(path.c_str(), &info); // false only says the index was rebuilt
    reader.Uninitialize();
    // No front rate or no front frames gives no length; this also keeps the division below from
    // dividing by zero.
    if (info.frameRate[0] <= 0 || info.frameCount[0] <= 0)
        return false;
    // 300 front frames at 30 fps give 10000 ms; a result too large for an int is held at its
    // maximum instead of overflowing.
    const double ms = info.frameCount[0] / static_cast<double>(info.frameRate[0]) * 1000.0;
    *durationMs = ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
    return true;
}

std::size_t CRecordingTrip::PartAt(std::int64_t tripMs, int* partMs) const
{
    std::size_t index = 0;
    // Stops at the last part whose offset is at or before tripMs. With offsets 0, 60000 and
    // 120000, tripMs 90000 gives index 1 and 30000 ms inside it.
    while (index + 1 < m_arrParts.size() && tripMs >= m_arrParts[index + 1].m_llOffsetMs)
        ++index;
    std::int64_t inside = m_arrParts.empty() ? 0 : tripMs - m_arrParts[index].m_llOffsetMs;
    const std::int64_t length = m_arrParts.empty() ? 0 : m_arrParts[index].m_nDurationMs;
    // A negative position gives 0 in the first part, and one past the end gives the last part's
    // full length; an empty trip gives index 0 and 0 ms.
    inside = std::clamp<std::int64_t>(inside, 0, length);
    if (partMs)
        *partMs = static_cast<int>(inside);
    return index;
}

std::vector<CRecordingTrip> GroupRecordingTrips(const std::vector<CRecordingRow>& rows,
                                                const RecordingDurationReader& readDuration)
{
    std::vector<CTripPart> readable;
    std::vector<CRecordingTrip> unreadable;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        CTripPart part;
        part.m_nRow = row;
        part.m_strPath = rows[row].path;
        std::int64_t seconds = 0;
        const bool timed = RecordingNameTime(rows[row].name, &seconds);
        // The reader writes the duration straight into the part, so a failed or negative read is
        // reset to 0 below.
        if (timed && readDuration && readDuration(rows[row].path, &part.m_nDurationMs) && part.m_nDurationMs >= 0) {
            part.m_llStartMs = seconds * 1000;
            readable.push_back(part);
        } else {
            part.m_nDurationMs = 0;
            CRecordingTrip single;
            single.m_arrParts.push_back(part);
            unreadable.push_back(single);
        }
    }
    // By folder, then by time: the list's order by name is not time order across kind words.
    std::stable_sort(readable.begin(), readable.end(), [](const CTripPart& a, const CTripPart& b) {
        const std::string fa = Folder(a.m_strPath), fb = Folder(b.m_strPath);
        return fa != fb ? fa < fb : a.m_llStartMs < b.m_llStartMs;
    });
    std::vector<CRecordingTrip> trips;
    for (std::size_t i = 0; i < readable.size(); ++i) {
        bool joins = false;
        // The first readable part always opens a trip; a later one joins only the trip of the part
        // just before it in sorted order.
        if (i > 0 && !trips.empty()) {
            const CTripPart& previous = readable[i - 1];
            joins = Folder(previous.m_strPath) == Folder(readable[i].m_strPath)
                    && RecordingFollows(previous.m_llStartMs, previous.m_nDurationMs, readable[i].m_llStartMs);
        }
        if (!joins)
            trips.emplace_back();
        CRecordingTrip& trip = trips.back();
        CTripPart part = readable[i];
        // Parts of 60000 and 59000 ms get offsets 0 and 60000, and the trip lasts 119000 ms.
        part.m_llOffsetMs = trip.m_llDurationMs;
        trip.m_llDurationMs += part.m_nDurationMs;
        trip.m_arrParts.push_back(part);
    }
    // The stable sort keeps trips with equal starts in folder order.
    std::stable_sort(trips.begin(), trips.end(), [](const CRecordingTrip& a, const CRecordingTrip& b) {
        return a.m_arrParts.front().m_llStartMs > b.m_arrParts.front().m_llStartMs;
    });
    // Unreadable rows keep their row order and a zero duration and offset.
    trips.insert(trips.end(), unreadable.begin(), unreadable.end());
    return trips;
}
