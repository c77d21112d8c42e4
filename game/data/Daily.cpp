/*
 * Turns dates into text, day counts, weekdays, seeds and stored integers, and advances the streak
 * of daily clears. Text and stored settings both become dates through Parse, so the calendar
 * checks stand in one place. Day gaps and weekdays rest on DayNumber, which makes month and year
 * ends plain subtraction. The functions share no state, and the clock is read in Today alone.
 */
#include "game/data/Daily.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>

namespace Daily {
namespace {

bool Digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !s.empty();
}

// Checks nothing itself: the caller must have passed the text through Digits. Parse hands it four
// digits at most, so the sum cannot overflow.
int Number(std::string_view s) {
    int v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
    }
    return v;
}

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

} // namespace

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<Date> Parse(std::string_view text, std::string* problem) {
    const auto fail = [&](const std::string& why) -> std::optional<Date> {
        if (problem) {
            *problem = why;
        }
        return std::nullopt;
    };
    const std::string quoted = "\"" + std::string(text.substr(0, 40)) + "\"";
    // The length is tested first, so the fixed positions and slices after it are in range.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text.substr(0, 4)) ||
        !Digits(text.substr(5, 2)) || !Digits(text.substr(8, 2))) {
        return fail(quoted + " is not a date written YYYY-MM-DD");
    }
    const Date d{Number(text.substr(0, 4)), Number(text.substr(5, 2)), Number(text.substr(8, 2))};
    if (d.year < 1970) {
        return fail(quoted + ": the year must be 1970 or later");
    }
    if (d.month < 1 || d.month > 12) {
        return fail(quoted + ": the month must be 01 to 12");
    }
    const int days = DaysInMonth(d.year, d.month);
    if (d.day < 1 || d.day > days) {
        return fail(fmt::format("{}: {} {} has {} days", quoted, kMonthNames[d.month - 1], d.year, days));
    }
    return d;
}

std::string ToString(const Date& date) {
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// Worked for 1970-01-01: y is 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080, so 584388 +
// 135080 - 719468 gives 0.
int64_t DayNumber(const Date& date) {
    // Days from civil (proleptic Gregorian), with March as the first month of the year.
    const int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (date.month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date FromDayNumber(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing. The last day of an era, doe 146096,
    // gives 145999 / 365 = 399, where plain division would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

int Weekday(const Date& date) {
    // 1970-01-01 was a Thursday (3 from Monday).
    const int64_t w = (DayNumber(date) + 3) % 7;
    // The remainder keeps the sign of a negative day count: 1969-12-28 is day -4, which gives -1
    // and then 6, a Sunday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

uint32_t Seed(const Date& date) {
    // FNV-1a over the written date: the same on every machine and standard library.
    uint32_t h = 2166136261u;
    for (char c : ToString(date)) {
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return h;
}

int ToSetting(const Date& date) {
    return date.year * 10000 + date.month * 100 + date.day;
}

// Splits the decimal digits and lets Parse judge the result: 20261226 becomes 2026, 12 and 26,
// while 20260230 is refused because February 2026 has 28 days.
std::optional<Date> FromSetting(int value) {
    if (value <= 0) {
        return std::nullopt;
    }
    const Date d{value / 10000, value / 100 % 100, value % 100};
    return Parse(ToString(d), nullptr);
}

Date Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Streak AfterClear(const Streak& before, const Date& date) {
    Streak after = before;
    const int64_t day = DayNumber(date);
    const std::optional<Date> last = FromSetting(before.last);
    if (last && DayNumber(*last) >= day) {
        return after; // that day, or a later one, is counted already
    }
    // Consecutive means one apart in day numbers, so 2027-01-01 follows 2026-12-31. A negative
    // stored count is taken as 0 before the one is added.
    after.streak = last && DayNumber(*last) == day - 1 ? std::max(before.streak, 0) + 1 : 1;
    after.last = ToSetting(date);
    after.best = std::max(before.best, after.streak);
    return after;
}

} // namespace Daily
