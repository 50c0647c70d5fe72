#include "library/RecordingTrips.h"

#include <algorithm>

#include "media/AVIExtractor.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = year - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

bool Digits(const std::string& text, std::size_t count)
{
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

bool RecordingNameTime(const std::string& name, std::int64_t* seconds)
{
    // Fields 1 and 2 between underscores: the date and the time.
    const std::size_t first = name.find('_');
    if (first == std::string::npos)
        return false;
    const std::size_t second = name.find('_', first + 1);
    if (second == std::string::npos)
        return false;
    const std::size_t third = name.find_first_of("_.", second + 1);
    const std::string date = name.substr(first + 1, second - first - 1);
    const std::string time = name.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    if (!Digits(date, 8) || !Digits(time, 6))
        return false;
    const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(4, 2)), day = std::stoi(date.substr(6, 2));
    const int hour = std::stoi(time.substr(0, 2)), minute = std::stoi(time.substr(2, 2)), sec = std::stoi(time.substr(4, 2));
    static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || hour > 23 || minute > 59 || sec > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return false;
    *seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + sec;
    return true;
}

bool ReadRecordingDurationMs(const std::string& path, int* durationMs)
{
    CAVIExtractor reader;
    CMediaInfo info;
    if (!reader.Initialize())
        return false;
    reader.ParseMedia(path.c_str(), &info); // false only says the index was rebuilt
    reader.Uninitialize();
    if (info.frameRate[0] <= 0 || info.frameCount[0] <= 0)
        return false;
    const double ms = info.frameCount[0] / static_cast<double>(info.frameRate[0]) * 1000.0;
    *durationMs = ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
    return true;
}

std::size_t CRecordingTrip::PartAt(std::int64_t tripMs, int* partMs) const
{
    std::size_t index = 0;
    while (index + 1 < m_arrParts.size() && tripMs >= m_arrParts[index + 1].m_llOffsetMs)
        ++index;
    std::int64_t inside = m_arrParts.empty() ? 0 : tripMs - m_arrParts[index].m_llOffsetMs;
    const std::int64_t length = m_arrParts.empty() ? 0 : m_arrParts[index].m_nDurationMs;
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
        if (i > 0 && !trips.empty()) {
            const CTripPart& previous = readable[i - 1];
            joins = Folder(previous.m_strPath) == Folder(readable[i].m_strPath)
                    && RecordingFollows(previous.m_llStartMs, previous.m_nDurationMs, readable[i].m_llStartMs);
        }
        if (!joins)
            trips.emplace_back();
        CRecordingTrip& trip = trips.back();
        CTripPart part = readable[i];
        part.m_llOffsetMs = trip.m_llDurationMs;
        trip.m_llDurationMs += part.m_nDurationMs;
        trip.m_arrParts.push_back(part);
    }
    std::stable_sort(trips.begin(), trips.end(), [](const CRecordingTrip& a, const CRecordingTrip& b) {
        return a.m_arrParts.front().m_llStartMs > b.m_arrParts.front().m_llStartMs;
    });
    trips.insert(trips.end(), unreadable.begin(), unreadable.end());
    return trips;
}
