#pragma once
// A small arbitrary-precision signed integer: just enough arithmetic to build and print the
// very large amounts that the money text form has to handle.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vornhale {

class BigInteger {
public:
    BigInteger() = default; // zero
    // Implicit, so that amounts can be written as plain numbers.
    BigInteger(std::int64_t value);

    // Decimal digits with an optional leading '+' or '-'; nothing else (no spaces, no
    // prefixes, at least one digit). Leading zeros are allowed.
    static std::optional<BigInteger> Parse(std::string_view text);
    // floor(10^exponent), so 0 for a negative exponent.
    static BigInteger Pow10(int exponent);

    bool IsNegative() const { return m_negative; }
    bool IsZero() const { return m_limbs.empty(); }
    BigInteger Abs() const;

    BigInteger operator+(const BigInteger& other) const;
    BigInteger operator*(std::int32_t factor) const;
    BigInteger& operator+=(const BigInteger& other) { return *this = *this + other; }
    BigInteger& operator*=(std::int32_t factor) { return *this = *this * factor; }

    // Plain decimal, '-' for negatives, no leading zeros ("0" for zero).
    std::string ToString() const;

    friend bool operator==(const BigInteger&, const BigInteger&) = default;

private:
    // Base 10^9 limbs, least significant first; no zero limbs at the top, so zero is an
    // empty vector and never negative. This keeps the defaulted equality exact.
    static constexpr std::uint32_t kBase = 1'000'000'000;
    static constexpr int kLimbDigits = 9;

    void Normalize();
    static int CompareMagnitude(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

    std::vector<std::uint32_t> m_limbs;
    bool m_negative = false;
};

} // namespace Vornhale
