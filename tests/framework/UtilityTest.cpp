/*
 * Checks the text Utility makes from money amounts and durations, its Unix time conversions and
 * its game clock, mostly against tables of inputs with exact results. Large amounts are built from
 * digit strings or powers of ten, as they run to thousands of digits. The local date test sets the
 * time zone of the process for its own duration. The game clock tests change static state in
 * Utility, which their fixture clears after each test.
 */
#include "framework/utility/Utility.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using Vornhale::BigInteger;
using Vornhale::DateTime;
using Vornhale::DateTimeKind;
using Vornhale::Utility;

namespace {

// A bad literal is recorded as a failure and zero is returned, so the test goes on. EXPECT is used
// because ASSERT can only appear in a function that returns void.
BigInteger Num(const std::string& digits) {
    std::optional<BigInteger> value = BigInteger::Parse(digits);
    EXPECT_TRUE(value.has_value()) << digits;
    return value.value_or(BigInteger{});
}

// The largest amount with this many digits.
BigInteger AllNines(int digits) {
    return Num(std::string(static_cast<std::size_t>(digits), '9'));
}

// A leading pattern followed by zeros, so that the leading part and the cut fraction show.
BigInteger Shifted(const std::string& head, int zeros) {
    return Num(head + std::string(static_cast<std::size_t>(zeros), '0'));
}

struct MoneyCase {
    const char* label;
    BigInteger amount;
    std::string expected;
};

// An amount of n digits belongs to group (n - 1) / 3, whose number picks the suffix; below 1000
// there is neither suffix nor fraction. 12345 has 5 digits, so it is in group 1 with suffix a: 12
// is the leading part and the next digit, 3, is the fraction. Later digits are cut, so 999999
// stays at 999.9a and does not become 1.0b.
TEST(UtilityMoney, CompactForms) {
    const std::vector<MoneyCase> cases = {
        {"zero", 0, "0"},
        {"999", 999, "999"},
        {"1000", 1000, "1.0a"},
        {"1234", 1234, "1.2a"},
        {"12345", 12345, "12.3a"},
        {"123456", 123456, "123.4a"},
        {"999999 is cut, not rounded", 999999, "999.9a"},
        {"1000000", 1000000, "1.0b"},
        {"3456789", 3456789, "3.4b"},
        {"10^78", BigInteger::Pow10(78), "1.0z"},
        {"10^80", BigInteger::Pow10(80), "100.0z"},
        {"largest 81-digit", AllNines(81), "999.9z"},
        {"10^81", BigInteger::Pow10(81), "1.0aa"},
        {"10^84", BigInteger::Pow10(84), "1.0ab"},
        {"10^156", BigInteger::Pow10(156), "1.0az"},
        {"10^159", BigInteger::Pow10(159), "1.0ba"},
        {"largest 2109-digit", AllNines(2109), "999.9zz"},
        {"smallest 2110-digit", BigInteger::Pow10(2109), "1.0Aa"},
        {"10^2187", BigInteger::Pow10(2187), "1.0Ba"},
        {"largest 4137-digit", AllNines(4137), "999.9Zz"},
        {"smallest 4138-digit", BigInteger::Pow10(4137), "1.0AA"},
        {"10^4140", BigInteger::Pow10(4140), "1.0AB"},
        {"largest 6165-digit", AllNines(6165), "999.9ZZ"},
        {"fraction digit taken after two leading digits", Shifted("4567", 2107), "45.6Aa"},
    };
    for (const MoneyCase& c : cases) {
        EXPECT_EQ(Utility::CalculateMoneyToString(c.amount), c.expected) << c.label;
    }
}

// Every two-letter suffix follows from its group count: check each block's first, last and
// the carry into the next first letter, so a slip in the index arithmetic shows.
TEST(UtilityMoney, TwoLetterSuffixBoundaries) {
    // Groups 1 to 26 take one letter; each later block has 26 x 26 = 676 pairs, and the blocks
    // start at 27 (aa), 703 (Aa) and 1379 (AA). Within a block the offset divided by 26 gives the
    // first letter and the remainder the second: 53 - 27 = 26 gives 1 and 0, so ba.
    const std::vector<std::pair<int, std::string>> groups = {
        {26, "z"},   {27, "aa"},   {52, "az"},   {53, "ba"},   {702, "zz"},  {703, "Aa"},  {728, "Az"},
        {729, "Ba"}, {1378, "Zz"}, {1379, "AA"}, {1404, "AZ"}, {1405, "BA"}, {2054, "ZZ"},
    };
    for (const auto& [group, suffix] : groups) {
        EXPECT_EQ(Utility::CalculateMoneyToString(BigInteger::Pow10(3 * group)), "1.0" + suffix) << group;
    }
}

// Group 2054 is the last with a suffix, so larger amounts are still counted in units of 10^6162.
// The last case is 123456789 x 10^6159, or 123456.789 units, which is cut to 123456.7.
TEST(UtilityMoney, BeyondTheTableKeepsZZAndGrowsTheLeadingPart) {
    EXPECT_EQ(Utility::CalculateMoneyToString(BigInteger::Pow10(6165)), "1000.0ZZ");
    EXPECT_EQ(Utility::CalculateMoneyToString(BigInteger::Pow10(6166)), "10000.0ZZ");
    EXPECT_EQ(Utility::CalculateMoneyToString(Shifted("123456789", 6159)), "123456.7ZZ");
}

TEST(UtilityMoney, NegativeAmountsPrefixTheAbsoluteForm) {
    EXPECT_EQ(Utility::CalculateMoneyToString(-1), "-1");
    EXPECT_EQ(Utility::CalculateMoneyToString(-999), "-999");
    EXPECT_EQ(Utility::CalculateMoneyToString(-1234), "-1.2a");
    EXPECT_EQ(Utility::CalculateMoneyToString(Num("-" + std::string(2109, '9'))), "-999.9zz");
}

struct TimeCase {
    int seconds;
    std::string shortForm;
    std::string longForm;
};

// From zero up, the short form keeps the two largest units and the long form goes down to seconds.
// 90061 is 86400 + 3600 + 60 + 1, so it gives 1d 1h and 1d 1h 1m 1s.
TEST(UtilityTime, ShortAndLongForms) {
    const std::vector<TimeCase> cases = {
        {0, "0m 0s", "0m 0s"},
        {59, "0m 59s", "0m 59s"},
        {307, "5m 7s", "5m 7s"},
        {3599, "59m 59s", "59m 59s"},
        {3600, "1h 0m", "1h 0m 0s"},
        {3661, "1h 1m", "1h 1m 1s"},
        {86399, "23h 59m", "23h 59m 59s"},
        {86400, "1d 0h", "1d 0h 0m 0s"},
        {90061, "1d 1h", "1d 1h 1m 1s"},
        {INT_MAX, "24855d 3h", "24855d 3h 14m 7s"},
        // Negative durations take the minutes form with parts truncated toward zero; whole
        // hours drop out of that form.
        {-1, "0m -1s", "0m -1s"},
        {-61, "-1m -1s", "-1m -1s"},
        {-3661, "-1m -1s", "-1m -1s"},
        {-90061, "-1m -1s", "-1m -1s"},
        {INT_MIN, "-14m -8s", "-14m -8s"},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(Utility::GetTimeStringFormattingShort(c.seconds), c.shortForm) << c.seconds;
        EXPECT_EQ(Utility::GetTimeStringFormattingLong(c.seconds), c.longForm) << c.seconds;
    }
}

TEST(UtilityTimestamp, ToUnixTimestampTakesTheFloor) {
    const std::vector<std::pair<double, double>> cases = {
        {0.0, 0.0}, {0.9, 0.0}, {-0.1, -1.0}, {-1.0, -1.0}, {1.0, 1.0}, {1700000000.75, 1700000000.0},
    };
    for (const auto& [seconds, expected] : cases) {
        const DateTime date{DateTime::TimePoint{DateTime::Seconds{seconds}}, DateTimeKind::Utc};
        EXPECT_EQ(Utility::ConvertToUnixTimestamp(date), expected) << seconds;
    }
    EXPECT_EQ(Utility::ConvertToUnixTimestamp(DateTime::FromUtc(1970, 1, 1, 0, 0, 0.9)), 0.0);
    EXPECT_EQ(Utility::ConvertToUnixTimestamp(DateTime::FromUtc(1969, 12, 31, 23, 59, 59.9)), -1.0);
}

TEST(UtilityTimestamp, FromZeroIsTheEpochInUniversalTime) {
    const DateTime epoch = Utility::ConvertFromUnixTimestamp(0, false);
    EXPECT_EQ(epoch.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(epoch, DateTime{});
    EXPECT_EQ(epoch.Year(), 1970);
    EXPECT_EQ(epoch.Month(), 1);
    EXPECT_EQ(epoch.Day(), 1);
    EXPECT_EQ(epoch.Hour(), 0);
    EXPECT_EQ(epoch.Minute(), 0);
    EXPECT_EQ(epoch.Second(), 0);
}

TEST(UtilityTimestamp, UniversalCalendarFields) {
    struct Case {
        double timestamp;
        int year, month, day, hour, minute, second;
    };
    const std::vector<Case> cases = {
        {-0.1, 1969, 12, 31, 23, 59, 59},
        {951782400, 2000, 2, 29, 0, 0, 0}, // leap day
        {1700000000.5, 2023, 11, 14, 22, 13, 20},
        {4102444799, 2099, 12, 31, 23, 59, 59},
    };
    for (const Case& c : cases) {
        const DateTime d = Utility::ConvertFromUnixTimestamp(c.timestamp, false);
        EXPECT_EQ(d.Year(), c.year) << c.timestamp;
        EXPECT_EQ(d.Month(), c.month) << c.timestamp;
        EXPECT_EQ(d.Day(), c.day) << c.timestamp;
        EXPECT_EQ(d.Hour(), c.hour) << c.timestamp;
        EXPECT_EQ(d.Minute(), c.minute) << c.timestamp;
        EXPECT_EQ(d.Second(), c.second) << c.timestamp;
        EXPECT_EQ(Utility::ConvertToUnixTimestamp(d), std::floor(c.timestamp)) << c.timestamp;
    }
}

// Sets the process time zone for one test and puts the old one back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The value is copied, because the pointer from getenv may no longer hold after setenv.
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", tz, 1);
        // The C library reads TZ into its own state, so tzset must follow each change of the
        // variable.
        tzset();
    }
    ~ScopedTimeZone() {
        // An empty optional means TZ was not set at all, which differs from set to an empty
        // string, so it is removed again.
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(UtilityTimestamp, LocalDatesReadTheCalendarInTheLocalZone) {
    ScopedTimeZone zone("PBF-3"); // three hours east of universal time
    // -0.1 is 23:59:59.9 on 31 December 1969 in universal time; three hours ahead, the local clock
    // shows 02:59:59.9 on 1 January 1970.
    const DateTime local = Utility::ConvertFromUnixTimestamp(-0.1, true);
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.Year(), 1970);
    EXPECT_EQ(local.Day(), 1);
    EXPECT_EQ(local.Hour(), 2);
    EXPECT_EQ(local.Minute(), 59);
    EXPECT_EQ(local.Second(), 59);
    // The same instant: converting back does not shift by the zone offset.
    EXPECT_EQ(Utility::ConvertToUnixTimestamp(local), -1.0);
    EXPECT_EQ(local.ToUtc(), Utility::ConvertFromUnixTimestamp(-0.1, false));
}

class UtilityGameTime : public ::testing::Test {
protected:
    // The source and the origin are static and would carry over into the next test. The source may
    // also hold a reference to a test's local variable, so it must not stay installed.
    void TearDown() override {
        Utility::SetRealTimeSource({});
        Utility::StandardUtcTime = 0;
    }
};

TEST_F(UtilityGameTime, CurTimeIsOriginPlusRealTime) {
    double realTime = 2.5;
    Utility::SetRealTimeSource([&] { return realTime; });
    EXPECT_EQ(Utility::GetCurTime(), 2.5); // before StartGameTime: real time alone
    Utility::StandardUtcTime = 1000;
    EXPECT_EQ(Utility::GetCurTime(), 1002.5);
    realTime = 10.25;
    EXPECT_EQ(Utility::GetCurTime(), 1010.25);
}

TEST_F(UtilityGameTime, StartGameTimeTakesTheWholeSecondsOfNow) {
    // The lower bound is floored too, since StartGameTime drops the fraction: at 100.7 it stores
    // 100, which would fall below an unfloored 100.7.
    const double before = std::floor(DateTime::UtcNow().SecondsSinceEpoch());
    Utility::StartGameTime();
    const double after = DateTime::UtcNow().SecondsSinceEpoch();
    EXPECT_EQ(Utility::StandardUtcTime, std::floor(Utility::StandardUtcTime));
    EXPECT_GE(Utility::StandardUtcTime, before);
    EXPECT_LE(Utility::StandardUtcTime, after);
}

TEST_F(UtilityGameTime, EmptySourceFallsBackToTheSteadyClock) {
    // A source that gives -5 is installed first, so a reading of 0 or more proves that the empty
    // one replaced it.
    Utility::SetRealTimeSource([] { return -5.0; });
    Utility::SetRealTimeSource({});
    const double first = Utility::RealTimeSinceStart();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(Utility::RealTimeSinceStart(), first);
}

} // namespace
