// Calendar times of the sample card, computed without the machine's time zone so that a card
// comes out the same everywhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

struct CSampleTime {
    int year = 2024, month = 3, day = 9, hour = 7, minute = 5, second = 3;

    // Seconds since 1970-01-01 00:00:00 of this time taken as a zone-less calendar time.
    std::int64_t ToSeconds() const
    {
        using namespace std::chrono;
        const sys_days date = std::chrono::year{year} / static_cast<unsigned>(month) / static_cast<unsigned>(day);
        return static_cast<std::int64_t>(date.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
    }

    static CSampleTime FromSeconds(std::int64_t s)
    {
        using namespace std::chrono;
        const sys_seconds time{std::chrono::seconds{s}};
        const sys_days date = floor<days>(time);
        const year_month_day ymd{date};
        const hh_mm_ss<std::chrono::seconds> clock{time - date};
        CSampleTime t;
        t.year = static_cast<int>(ymd.year());
        t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
        t.hour = static_cast<int>(clock.hours().count());
        t.minute = static_cast<int>(clock.minutes().count());
        t.second = static_cast<int>(clock.seconds().count());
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
