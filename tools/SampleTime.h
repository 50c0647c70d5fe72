// Calendar times of the sample card, computed without the machine's time zone so that a card
// comes out the same everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct CSampleTime {
    int year = 2024, month = 3, day = 9, hour = 7, minute = 5, second = 3;

    // Seconds since 1970-01-01 00:00:00 of this time taken as a zone-less calendar time.
    std::int64_t ToSeconds() const
    {
        const int y = year - (month <= 2 ? 1 : 0);
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int mp = (month + 9) % 12;
        const int doy = (153 * mp + 2) / 5 + day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
        return days * 86400 + hour * 3600 + minute * 60 + second;
    }

    static CSampleTime FromSeconds(std::int64_t s)
    {
        std::int64_t days = s / 86400;
        std::int64_t rem = s % 86400;
        if (rem < 0) {
            rem += 86400;
            --days;
        }
        days += 719468;
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const int doe = static_cast<int>(days - era * 146097);
        const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int mp = (5 * doy + 2) / 153;
        CSampleTime t;
        t.day = doy - (153 * mp + 2) / 5 + 1;
        t.month = mp < 10 ? mp + 3 : mp - 9;
        t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
        t.hour = static_cast<int>(rem / 3600);
        t.minute = static_cast<int>(rem / 60 % 60);
        t.second = static_cast<int>(rem % 60);
        return t;
    }

    CSampleTime Plus(std::int64_t seconds) const { return FromSeconds(ToSeconds() + seconds); }

    // "YYYYMMDD_HHMMSS", as in the camera's file names.
    std::string Format() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
        return text;
    }

    // Reads "YYYYMMDD_HHMMSS"; false when the text is not a valid time of that form.
    static bool Parse(const std::string& text, CSampleTime* out)
    {
        if (text.size() != 15 || text[8] != '_')
            return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i != 8 && (text[i] < '0' || text[i] > '9'))
                return false;
        }
        auto num = [&](std::size_t pos, std::size_t len) { return std::stoi(text.substr(pos, len)); };
        CSampleTime t;
        t.year = num(0, 4);
        t.month = num(4, 2);
        t.day = num(6, 2);
        t.hour = num(9, 2);
        t.minute = num(11, 2);
        t.second = num(13, 2);
        if (t.year < 2000 || t.year > 2069 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23
            || t.minute > 59 || t.second > 59)
            return false;
        // Rejects days past the end of the month.
        if (FromSeconds(t.ToSeconds()).day != t.day)
            return false;
        *out = t;
        return true;
    }
};
