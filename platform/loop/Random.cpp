#include "platform/loop/Random.h"

namespace platform {

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) {
        return min;
    }
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    // Rejection keeps every value equally likely: draws at or above the largest multiple of
    // span are thrown away.
    const uint64_t range = uint64_t{1} << 32;
    const uint64_t limit = range - range % span;
    uint64_t r;
    do {
        r = m_gen();
    } while (r >= limit);
    return static_cast<int>(min + static_cast<int64_t>(r % span));
}

float Random::Value() {
    return static_cast<float>(m_gen() >> 8) / static_cast<float>(1u << 24);
}

} // namespace platform
