/*
 * Signed decimal arithmetic on blocks of nine digits. Values built from an integer, text or a
 * power of ten go through the operators, which work limb by limb from the low end and carry or
 * borrow upwards. Steps that can leave zero limbs on top finish with Normalize, because sign,
 * equality and size comparison all rely on zero being empty and on a nonzero top limb. As the base
 * is a power of ten, text conversion only cuts and pads digits.
 */
#include "framework/utility/BigInteger.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

namespace Vornhale {

BigInteger::BigInteger(std::int64_t value) {
    m_negative = value < 0;
    // Work in unsigned so that the most negative int64 has a magnitude too.
    std::uint64_t magnitude =
        m_negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Zero never enters the loop and stays empty. Otherwise the last limb pushed is nonzero, so
    // Normalize is not needed: 1234567890 gives the limbs 234567890 and 1.
    while (magnitude != 0) {
        m_limbs.push_back(static_cast<std::uint32_t>(magnitude % kBase));
        magnitude /= kBase;
    }
}

std::optional<BigInteger> BigInteger::Parse(std::string_view text) {
    BigInteger result;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Cut the digits into limbs from the least significant end.
    for (std::size_t end = text.size(); end > 0;) {
        // Only the top block may be shorter than nine digits: for 12345678901, end goes 11, 2, 0
        // and the limbs are 345678901 and 12.
        const std::size_t begin = end > kLimbDigits ? end - kLimbDigits : 0;
        std::uint32_t limb = 0;
        for (std::size_t i = begin; i < end; ++i) {
            limb = limb * 10 + static_cast<std::uint32_t>(text[i] - '0');
        }
        result.m_limbs.push_back(limb);
        end = begin;
    }
    result.m_negative = negative;
    // Leading zeros can leave zero limbs on top, and "-0" a negative zero; both are removed here.
    result.Normalize();
    return result;
}

BigInteger BigInteger::Pow10(int exponent) {
    BigInteger result;
    if (exponent < 0) {
        return result;
    }
    // Each full nine places become a zero limb and the rest goes into the top one: exponent 11
    // gives one zero limb below 100.
    result.m_limbs.assign(static_cast<std::size_t>(exponent / kLimbDigits), 0);
    std::uint32_t top = 1;
    for (int i = 0; i < exponent % kLimbDigits; ++i) {
        top *= 10;
    }
    result.m_limbs.push_back(top);
    return result;
}

BigInteger BigInteger::Abs() const {
    BigInteger result = *this;
    result.m_negative = false;
    return result;
}

BigInteger BigInteger::operator+(const BigInteger& other) const {
    BigInteger result;
    if (m_negative == other.m_negative) {
        const std::size_t n = std::max(m_limbs.size(), other.m_limbs.size());
        result.m_limbs.reserve(n + 1);
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Two limbs and a carry reach at most 1999999999, which fits 32 bits and never carries
            // more than 1.
            std::uint32_t sum = carry;
            sum += i < m_limbs.size() ? m_limbs[i] : 0;
            sum += i < other.m_limbs.size() ? other.m_limbs[i] : 0;
            carry = sum >= kBase ? 1 : 0;
            result.m_limbs.push_back(sum - carry * kBase);
        }
        if (carry != 0) {
            result.m_limbs.push_back(carry);
        }
        result.m_negative = m_negative;
    } else {
        // Opposite signs: subtract the smaller magnitude from the larger one, which keeps its sign.
        const int cmp = CompareMagnitude(m_limbs, other.m_limbs);
        if (cmp == 0) {
            return result;
        }
        const BigInteger& big = cmp > 0 ? *this : other;
        const BigInteger& small = cmp > 0 ? other : *this;
        result.m_limbs.reserve(big.m_limbs.size());
        std::uint32_t borrow = 0;
        // big is strictly larger here, so no borrow remains after its top limb.
        for (std::size_t i = 0; i < big.m_limbs.size(); ++i) {
            const std::uint32_t sub = borrow + (i < small.m_limbs.size() ? small.m_limbs[i] : 0);
            if (big.m_limbs[i] >= sub) {
                result.m_limbs.push_back(big.m_limbs[i] - sub);
                borrow = 0;
            } else {
                // Borrowing takes one from the next limb: 5 - 7 leaves 999999998 here and a borrow
                // of 1.
                result.m_limbs.push_back(big.m_limbs[i] + kBase - sub);
                borrow = 1;
            }
        }
        result.m_negative = big.m_negative;
    }
    // Subtraction can clear the top limbs: 1000000000 - 1 leaves 999999999 below a zero limb.
    result.Normalize();
    return result;
}

BigInteger BigInteger::operator*(std::int32_t factor) const {
    BigInteger result;
    // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
    const std::uint64_t magnitude = factor < 0
                                        ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(factor))
                                        : static_cast<std::uint64_t>(factor);
    if (magnitude == 0 || IsZero()) {
        return result;
    }
    result.m_limbs.reserve(m_limbs.size() + 2);
    // A limb (< 10^9) times a factor (<= 2^31) plus a carry stays far below 2^64.
    std::uint64_t carry = 0;
    for (std::uint32_t limb : m_limbs) {
        const std::uint64_t product = limb * magnitude + carry;
        result.m_limbs.push_back(static_cast<std::uint32_t>(product % kBase));
        carry = product / kBase;
    }
    // The final carry can reach 2147483647, more than one limb holds, hence a loop and two
    // reserved extra limbs.
    while (carry != 0) {
        result.m_limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
        carry /= kBase;
    }
    result.m_negative = m_negative != (factor < 0);
    result.Normalize();
    return result;
}

std::string BigInteger::ToString() const {
    if (IsZero()) {
        return "0";
    }
    std::string text = m_negative ? "-" : "";
    text.reserve(m_limbs.size() * kLimbDigits + 1);
    fmt::format_to(std::back_inserter(text), "{}", m_limbs.back());
    // Lower limbs are padded to nine digits so that their inner zeros survive: the limbs 5 and 1
    // print as 1000000005.
    for (auto it = m_limbs.rbegin() + 1; it != m_limbs.rend(); ++it) {
        fmt::format_to(std::back_inserter(text), "{:09}", *it);
    }
    return text;
}

void BigInteger::Normalize() {
    while (!m_limbs.empty() && m_limbs.back() == 0) {
        m_limbs.pop_back();
    }
    if (m_limbs.empty()) {
        m_negative = false;
    }
}

// Ignores signs and returns -1, 0 or 1. Deciding by limb count first is right only for normalized
// operands.
int BigInteger::CompareMagnitude(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

} // namespace Vornhale
