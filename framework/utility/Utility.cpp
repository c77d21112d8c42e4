/*
 * Converts timestamps to calendar fields and amounts and durations to short text, keeps the game
 * clock, and projects world positions onto UI planes. Game time adds a real-time reading to the
 * timestamp that StartGameTime stored, so before that call it is just the reading. The reading
 * comes from one replaceable source shared by the whole program, with the engine's clock and then
 * a local steady clock as fallbacks. The two projection helpers need a current engine; the clock
 * can do without one.
 */
#include "framework/utility/Utility.h"

#include "platform/loop/Engine.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace Vornhale {
namespace {

using namespace std::chrono;

// A local static is built on first use, so a source can be installed even during static
// initialization. Returning a reference lets SetRealTimeSource replace it.
std::function<double()>& RealTimeSource() {
    static std::function<double()> source;
    return source;
}

// The engine's real-time clock counts from the app's start; without an engine (tools), a
// clock of our own.
double DefaultRealTime() {
    if (const platform::Engine* engine = platform::Engine::Current()) {
        return engine->realTime();
    }
    // Set once, by the first call that gets this far. A steady clock does not jump when the system
    // time is changed.
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

// Groups of three digits after the leading group that the suffix table covers: 2054 groups,
// that is amounts of up to 6165 digits.
constexpr int kLastSuffixGroup = 26 + 3 * 676;

// Expects a group from 1 to kLastSuffixGroup; CalculateMoneyToString keeps to that range.
std::string Suffix(int group) {
    const auto letter = [](int i) { return Utility::NumberChar[static_cast<std::size_t>(i)]; };
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    if (group <= 26) {
        return fmt::format("{0}", letter(group - 1));
    }
    // Three blocks of 676 two-letter suffixes: aa..zz, Aa..Zz, AA..ZZ.
    const int block = (group - 27) / 676;
    // The place within the block, 1 to 676. Group 27 gives 1 in block 0, "aa"; group 703 gives 1
    // in block 1, "Aa"; group 2054 gives 676 in block 2, "ZZ".
    const int k = group - 26 - block * 676;
    char first = letter((k - 1) / 26);
    char second = letter((k - 1) % 26);
    if (block >= 1) {
        first = upper(first);
    }
    if (block >= 2) {
        second = upper(second);
    }
    return fmt::format("{0}{1}", first, second);
}

struct Duration {
    int days, hours, minutes, seconds;
};

// Components truncate toward zero, so a negative duration has negative (or zero) parts.
Duration Split(int seconds) {
    // Days are not wrapped, the other parts are remainders: 90061 seconds split into 1, 1, 1 and
    // 1.
    return {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
}

} // namespace

DateTime DateTime::UtcNow() {
    return {time_point_cast<Seconds>(system_clock::now()), DateTimeKind::Utc};
}

DateTime DateTime::FromUtc(int year, int month, int day, int hour, int minute, double second) {
    // The conversion to days counts on from the first of the month, so April 31 becomes May 1.
    const sys_days date = std::chrono::year{year} / month / day;
    const TimePoint point = TimePoint(date) + hours{hour} + minutes{minute} + Seconds{second};
    return {point, DateTimeKind::Utc};
}

DateTime::CalendarFields DateTime::Fields() const {
    // Rounds down rather than toward zero, so half a second before the epoch reads as 23:59:59 of
    // the day before.
    const sys_seconds whole = floor<seconds>(m_point);
    if (m_kind == DateTimeKind::Local) {
        const std::time_t t = static_cast<std::time_t>(whole.time_since_epoch().count());
        std::tm tm{};
        // Uses the process's time zone and fills our own buffer, not the shared one of localtime.
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    // Rounding down here too keeps the time of day between 0 and 86399 seconds for dates before
    // 1970.
    const sys_days midnight = floor<days>(whole);
    const year_month_day date{midnight};
    const hh_mm_ss<seconds> time{whole - midnight};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

DateTime Utility::ConvertFromUnixTimestamp(double timestamp, bool _local) {
    const DateTime utc{DateTime::TimePoint{DateTime::Seconds{timestamp}}, DateTimeKind::Utc};
    return _local ? utc.ToLocal() : utc;
}

double Utility::ConvertToUnixTimestamp(const DateTime& date) {
    // ToUtc keeps the point, so a local and a universal date of the same moment give the same
    // timestamp.
    return std::floor(date.ToUtc().SecondsSinceEpoch());
}

void Utility::StartGameTime() {
    StandardUtcTime = ConvertToUnixTimestamp(DateTime::UtcNow());
}

double Utility::GetCurTime() {
    return StandardUtcTime + RealTimeSinceStart();
}

void Utility::SetRealTimeSource(std::function<double()> source) {
    RealTimeSource() = std::move(source);
}

double Utility::RealTimeSinceStart() {
    const auto& source = RealTimeSource();
    return source ? source() : DefaultRealTime();
}

std::string Utility::CalculateMoneyToString(const BigInteger& amount) {
    if (amount.IsNegative()) {
        // Recurses once at most, since Abs is never negative.
        return "-" + CalculateMoneyToString(amount.Abs());
    }
    const std::string s = amount.ToString();
    if (s.size() <= 3) {
        return s;
    }
    // The exponent of the first digit. For 45678 it is 4, so group is 1, leading is 2 and the text
    // is "45.6a".
    const int e = static_cast<int>(s.size()) - 1;
    int group = e / 3;
    std::size_t leading = static_cast<std::size_t>(e % 3) + 1;
    if (group > kLastSuffixGroup) {
        // Past the table the suffix stays "ZZ" and the extra digits join the leading part.
        leading += static_cast<std::size_t>(3 * (group - kLastSuffixGroup));
        group = kLastSuffixGroup;
    }
    // leading + 3 * group equals the digit count, also after the cap above, and group is at least
    // 1, so s[leading] exists.
    return fmt::format("{0}.{1}{2}", s.substr(0, leading), s[leading], Suffix(group));
}

// The form follows the total, not the parts, and smaller units are dropped: 3600 gives "1h 0m" and
// 90061 gives "1d 1h".
std::string Utility::GetTimeStringFormattingShort(int seconds) {
    const Duration d = Split(seconds);
    if (seconds >= 86400) {
        return fmt::format("{0}d {1}h", d.days, d.hours);
    }
    if (seconds >= 3600) {
        return fmt::format("{0}h {1}m", d.hours, d.minutes);
    }
    return fmt::format("{0}m {1}s", d.minutes, d.seconds);
}

// Units below the largest are printed even when zero: 86400 gives "1d 0h 0m 0s".
std::string Utility::GetTimeStringFormattingLong(int seconds) {
    const Duration d = Split(seconds);
    if (seconds >= 86400) {
        return fmt::format("{0}d {1}h {2}m {3}s", d.days, d.hours, d.minutes, d.seconds);
    }
    if (seconds >= 3600) {
        return fmt::format("{0}h {1}m {2}s", d.hours, d.minutes, d.seconds);
    }
    return fmt::format("{0}m {1}s", d.minutes, d.seconds);
}

} // namespace Vornhale

namespace Vornhale {

// Requires a current engine, which is dereferenced unchecked.
platform::Vec3 Utility::worldToUISpace(const platform::Canvas& parentCanvas, platform::Vec3 worldPos) {
    platform::Engine& engine = *platform::Engine::Current();
    const platform::Vec3 screen = engine.camera().WorldToScreenPoint(worldPos);
    // A canvas drawn over the screen: its units are screen pixels scaled by the canvas scale,
    // with the screen's centre at the canvas node's position.
    const platform::Node& n = parentCanvas.node();
    const float s = engine.screen().CanvasScale();
    // On a screen 1080 wide with a scale of 2, pixel x 740 becomes (740 - 540) / 2 = 100.
    const platform::Vec3 world{(screen.x - engine.screen().width * 0.5f) / s,
                               (screen.y - engine.screen().height * 0.5f) / s, n.position().z};
    // Going through local space with z set to 0 puts the point on the canvas's own plane, even if
    // the node is rotated.
    const platform::Vec3 local = n.InverseTransformPoint(world);
    return n.TransformPoint({local.x, local.y, 0});
}

// Requires a current engine and a non-null parentT. The depth of the screen point is dropped.
platform::Vec2 Utility::worldToLocalUISpace(const platform::Node* parentT, platform::Vec3 worldPos) {
    platform::Engine& engine = *platform::Engine::Current();
    const platform::Vec3 screen = engine.camera().WorldToScreenPoint(worldPos);
    return engine.camera().ScreenPointToLocalPoint(*parentT, {screen.x, screen.y});
}

} // namespace Vornhale
