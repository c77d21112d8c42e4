/*
 * Compares big-number results as decimal text, so expected values can be larger than a built-in
 * integer holds. Most operands enter through Num and most results leave through Str, which puts
 * parsing and printing inside nearly all arithmetic checks. When many tests fail together, look at
 * the parse round trip first.
 */
#include "framework/utility/BigInteger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using Vornhale::BigInteger;

namespace {

std::string Str(const BigInteger& value) {
    return value.ToString();
}

// Bad text is reported as a non-fatal failure and zero is returned, so a mistyped literal fails
// its test without reading an empty optional.
BigInteger Num(const std::string& text) {
    auto value = BigInteger::Parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(BigInteger{});
}

TEST(BigInteger, ParseRoundTripsAndNormalizes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"-0", "0"},
        {"+0", "0"},
        {"000", "0"},
        {"007", "7"},
        {"+42", "42"},
        {"-42", "-42"},
        {"999999999", "999999999"},
        {"1000000000", "1000000000"},
        {"-000000001000000000000000000", "-1000000000000000000"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Str(Num(text)), expected) << text;
    }
    // The sign is asked for directly because a zero that kept its minus could still print as "0"
    // and yet differ from a default BigInteger.
    EXPECT_FALSE(Num("-0").IsNegative());
    EXPECT_EQ(Num("-0"), BigInteger{});
}

TEST(BigInteger, ParseRejectsAnythingButDigits) {
    for (const char* text : {"", "-", "+", "--1", "+-1", " 1", "1 ", "12a", "0x10", "1e5", "1.0", "1,000"}) {
        EXPECT_FALSE(BigInteger::Parse(text).has_value()) << '"' << text << '"';
    }
}

TEST(BigInteger, FromInt64) {
    // The minimum is the hard case: its magnitude, 9223372036854775808, does not fit in int64_t,
    // so simply negating it would overflow.
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{999999999},
                           std::int64_t{1000000000}, std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(Str(BigInteger{v}), std::to_string(v));
        EXPECT_EQ(BigInteger{v}, Num(std::to_string(v)));
    }
}

TEST(BigInteger, Pow10) {
    EXPECT_EQ(Str(BigInteger::Pow10(0)), "1");
    EXPECT_EQ(Str(BigInteger::Pow10(8)), "100000000");
    EXPECT_EQ(Str(BigInteger::Pow10(9)), "1000000000");
    EXPECT_EQ(Str(BigInteger::Pow10(10)), "10000000000");
    EXPECT_EQ(Str(BigInteger::Pow10(100)), "1" + std::string(100, '0'));
    // A negative exponent gives zero, as 0.1 cut to a whole number would.
    EXPECT_EQ(Str(BigInteger::Pow10(-1)), "0");
}

TEST(BigInteger, AddCarriesAndBorrowsAcrossLimbs) {
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
    };
    // Mixed signs turn addition into subtraction, and the larger magnitude decides the sign: 5 +
    // -7 is -2. The rows of nines carry or borrow through all their digits.
    const std::vector<Case> cases = {
        {"999999999", "1", "1000000000"},
        {"999999999999999999", "1", "1000000000000000000"},
        {"1000000000000000000", "-1", "999999999999999999"},
        {"-1", "1000000000000000000", "999999999999999999"},
        {"5", "-7", "-2"},
        {"-5", "7", "2"},
        {"-5", "-7", "-12"},
        {"-5", "5", "0"},
        {"123456789123456789", "-123456789123456789", "0"},
        {"0", "-3", "-3"},
        {"1000000000000000000000000000", "-999999999999999999999999999", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(Num(c.a) + Num(c.b)), c.sum) << c.a << " + " << c.b;
        // Swapping the operands puts the larger magnitude on the other side, which must not change
        // the sum.
        EXPECT_EQ(Str(Num(c.b) + Num(c.a)), c.sum) << c.b << " + " << c.a;
    }
    EXPECT_FALSE((Num("-5") + Num("5")).IsNegative());
}

TEST(BigInteger, MultiplyBySmallFactor) {
    struct Case {
        const char* a;
        std::int32_t factor;
        const char* product;
    };
    // The two-nines row is (10^18 - 1)(10^9 - 1) = 10^27 - 10^18 - 10^9 + 1. The int32_t minimum
    // has no positive counterpart in its own type, so its magnitude needs a wider one.
    const std::vector<Case> cases = {
        {"123", 0, "0"},
        {"-123", 0, "0"},
        {"0", -5, "0"},
        {"999999999", 10, "9999999990"},
        {"999999999999999999", 999999999, "999999998999999999000000001"},
        {"-12", 3, "-36"},
        {"-12", -3, "36"},
        {"12", -3, "-36"},
        {"1000000000", std::numeric_limits<std::int32_t>::max(), "2147483647000000000"},
        {"1000000000", std::numeric_limits<std::int32_t>::min(), "-2147483648000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(Num(c.a) * c.factor), c.product) << c.a << " * " << c.factor;
    }
    EXPECT_FALSE((Num("-123") * 0).IsNegative());
}

TEST(BigInteger, BuildsLargeNumbersFromDigits) {
    // Horner's rule over a long digit string exercises add and multiply together.
    const std::string digits = "31415926535897932384626433832795028841971693993751058209749445923078164";
    // Starts from the default value, zero: 3, then 3 * 10 + 1 = 31, then 314, and so on.
    BigInteger value;
    for (char c : digits) {
        value = value * 10 + BigInteger{c - '0'};
    }
    EXPECT_EQ(Str(value), digits);
}

} // namespace
