#pragma once
// Static helpers of the framework: Unix timestamps and calendar dates, the game-time origin,
// the compact text form of large amounts and the text forms of a duration.

#include "framework/utility/BigInteger.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>

namespace Vornhale {

enum class DateTimeKind { Utc, Local };

// A point in time with the kind in which its calendar fields are read. The point itself is
// absolute, so changing the kind never moves it; only Year() .. Second() change.
class DateTime {
public:
    using Seconds = std::chrono::duration<double>;
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, Seconds>;

    DateTime() = default; // the Unix epoch, universal time
    DateTime(TimePoint point, DateTimeKind kind) : m_point(point), m_kind(kind) {}

    static DateTime UtcNow();
    // A universal-time date; month 1..12, day 1..31 (later fields may run over and carry).
    static DateTime FromUtc(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

    TimePoint Point() const { return m_point; }
    DateTimeKind Kind() const { return m_kind; }
    double SecondsSinceEpoch() const { return m_point.time_since_epoch().count(); }
    DateTime ToUtc() const { return {m_point, DateTimeKind::Utc}; }
    DateTime ToLocal() const { return {m_point, DateTimeKind::Local}; }

    // Calendar fields in this date's kind; Second() is the whole second (0..60).
    int Year() const { return Fields().year; }
    int Month() const { return Fields().month; }
    int Day() const { return Fields().day; }
    int Hour() const { return Fields().hour; }
    int Minute() const { return Fields().minute; }
    int Second() const { return Fields().second; }

    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    struct CalendarFields {
        int year, month, day, hour, minute, second;
    };
    CalendarFields Fields() const;

    TimePoint m_point{};
    DateTimeKind m_kind = DateTimeKind::Utc;
};

class Utility {
public:
    Utility() = default;

    // Seconds since the Unix epoch when StartGameTime ran; 0 before.
    static inline double StandardUtcTime = 0;
    static constexpr std::array<char, 26> NumberChar = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',
                                                        'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
                                                        's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};

    // A world position on the plane of a canvas drawn over the screen.
    static platform::Vec3 worldToUISpace(const platform::Canvas& parentCanvas, platform::Vec3 worldPos);
    // A world position in the local coordinates of a rectangle node, through the main camera.
    static platform::Vec2 worldToLocalUISpace(const platform::Node* parentT, platform::Vec3 worldPos);

    static DateTime ConvertFromUnixTimestamp(double timestamp, bool _local);
    // Whole seconds since the epoch, rounded down (so 0.1 s before the epoch is -1).
    static double ConvertToUnixTimestamp(const DateTime& date);

    static void StartGameTime();
    // StandardUtcTime plus the real time since the app started (never slowed or paused).
    static double GetCurTime();

    // Where "real time since the app started" comes from. The default is a steady clock that
    // starts on its first reading; the engine or a test may install its own. An empty
    // function goes back to the default.
    static void SetRealTimeSource(std::function<double()> source);
    static double RealTimeSinceStart();

    // 1234 -> "1.2a", 3456789 -> "3.4b", up to "ZZ" for 6165 digits; digits are cut, never
    // rounded. Negative amounts get a '-' before the form of their absolute value. Amounts
    // beyond 6165 digits keep the last suffix "ZZ" and let the leading part grow instead
    // (10^6165 -> "1000.0ZZ"), so the text still grows with the amount.
    static std::string CalculateMoneyToString(const BigInteger& amount);

    // "1d 1h", "1h 1m" or "1m 1s"; negative durations use the minutes form.
    static std::string GetTimeStringFormattingShort(int seconds);
    // "1d 1h 1m 1s", "1h 1m 1s" or "1m 1s".
    static std::string GetTimeStringFormattingLong(int seconds);
};

} // namespace Vornhale
