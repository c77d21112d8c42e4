#pragma once
// Generated stages for the benchmarks, and the default run length of benchmarks whose untimed
// set-up costs far more than what they time.

#include "game/data/DataMgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace bench {

// A stage of `tiles` tiles spread over `floors` floors, lowest floor first, each floor a
// centred rectangle of cells so that upper floors cover lower ones. Even floors sit half a
// cell right and down on 8 by 9 cells, or on the whole 9 by 10 when a floor needs more.
inline StageData MakeStage(int tiles, int floors, int icons) {
    StageData s{1, icons, true, {}};
    std::vector<int> perFloor(static_cast<size_t>(floors), tiles / floors);
    perFloor[0] += tiles - (tiles / floors) * floors;
    const bool wide = tiles / floors > 72 || perFloor[0] > 90;
    for (int f = 1; f <= floors; ++f) {
        int n = perFloor[static_cast<size_t>(f - 1)];
        const int cols = f % 2 == 0 && !wide ? 8 : 9;
        const int rows = f % 2 == 0 && !wide ? 9 : 10;
        for (int c = 0; c < rows && n > 0; ++c) {
            for (int r = 0; r < cols && n > 0; ++r, --n) {
                s.tiles.push_back({r, c, f});
            }
        }
    }
    return s;
}

// Icons for a generated stage: every icon a multiple of three times.
inline int IconsFor(int tiles) {
    return std::min(40, tiles / 6);
}

// Benchmarks that set a board up (untimed) before each timed tap. The benchmark library runs a
// case until the timed part adds up to --benchmark_min_time, which for taps of microseconds
// means hours of set-up; without the flag they run a fixed number of taps instead.
inline std::vector<benchmark::internal::Benchmark*>& CostlySetUp() {
    static std::vector<benchmark::internal::Benchmark*> list;
    return list;
}
inline void CostlySetUpCase(benchmark::internal::Benchmark* b) {
    CostlySetUp().push_back(b);
}
inline void ApplyDefaultIterations(int argc, char** argv, benchmark::IterationCount iterations) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--benchmark_min_time")) {
            return;
        }
    }
    for (auto* b : CostlySetUp()) {
        b->Iterations(iterations);
    }
}

} // namespace bench
