#pragma once
// The one seedable random source. The range reduction is our own so that a seed deals the
// same boards with every standard library.

#include <cstdint>
#include <random>

namespace platform {

class Random {
public:
    explicit Random(uint32_t seed = 1) : m_gen(seed) {}
    void Seed(uint32_t seed) { m_gen.seed(seed); }
    // A uniform integer in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // A uniform float in [0, 1).
    float Value();

private:
    std::mt19937 m_gen;
};

} // namespace platform
