#pragma once
// The daily challenge's calendar: dates as the player's local calendar has them, the seed
// each date gives (the same for every player), the day of the week that sets how hard it is,
// and the streak of consecutive days cleared. Pure: no clock, no settings object.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Daily {

struct Date {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to the month's length
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// Days in `month` of `year`, leap years counted (Gregorian calendar).
int DaysInMonth(int year, int month);
// A date written YYYY-MM-DD (years 1970 to 9999); nullopt and *problem saying what is wrong
// ("2026-02-30: February 2026 has 28 days") for anything else.
std::optional<Date> Parse(std::string_view text, std::string* problem);
// YYYY-MM-DD.
std::string ToString(const Date& date);
// Days since 1970-01-01.
int64_t DayNumber(const Date& date);
Date FromDayNumber(int64_t days);
// 0 for Monday up to 6 for Sunday.
int Weekday(const Date& date);
// The seed of the date's stage: from the date alone.
uint32_t Seed(const Date& date);
// The date as a stored setting (20261226) and back; nullopt for a value that is no date.
int ToSetting(const Date& date);
std::optional<Date> FromSetting(int value);
// Today on the player's local calendar.
Date Today();

// Settings keys.
constexpr const char* kStreakKey = "daily_streak";
constexpr const char* kLastKey = "daily_last";
constexpr const char* kBestKey = "daily_best";

struct Streak {
    int streak = 0; // consecutive days cleared, up to `last`
    int last = 0;   // the last date cleared (ToSetting), 0 for none
    int best = 0;   // the longest streak so far
    friend bool operator==(const Streak&, const Streak&) = default;
};

// The streak after clearing the daily of `date`: the day after the last one cleared adds one,
// the same day again changes nothing, a later day after a gap starts again at 1. An earlier
// date (an old daily played again) changes nothing either.
Streak AfterClear(const Streak& before, const Date& date);

} // namespace Daily
