// The solver's speed on 150-tile deals: with 12 or more tiles per icon, and with 7 or 8.
// Each iteration solves the same 101 seeded deals; the counters give the median and largest
// time per deal and the positions searched per second.

#include "game/data/DataMgr.h"
#include "game/rules/Greedy.h"
#include "game/rules/Solver.h"
#include "platform/assets/Resources.h"
#include "platform/loop/Random.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// A 7-floor pyramid within 8 x 7 cells (the shipped stages' largest span), filled floor by
// floor up to 150 tiles.
StageData Pyramid150(int icons) {
    StageData s{1, icons, true, {}, {}};
    for (int f = 1; f <= 7 && s.tiles.size() < 150; ++f) {
        const int inset = (f - 1) / 2;
        const bool even = f % 2 == 0;
        const int across = 8 - (f - 1);
        const int down = 7 - (f - 1);
        for (int c = 0; c < down && s.tiles.size() < 150; ++c) {
            for (int r = 0; r < across && s.tiles.size() < 150; ++r) {
                s.tiles.push_back({r + inset, c + inset + (even ? 0 : 0), f});
            }
        }
    }
    return s;
}

void SolveDeals(benchmark::State& state) {
    const int icons = static_cast<int>(state.range(0));
    const StageData stage = Pyramid150(icons);
    rules::BoardModel model;
    model.Lay(stage, rules::BoardModel::DealtIcons(stage));
    rules::CompactBoard board;
    board.Load(model, 7);
    std::vector<std::vector<int>> deals;
    for (uint32_t seed = 1; seed <= 101; ++seed) {
        platform::Random random(seed);
        deals.push_back(rules::BoardModel::DealIcons(stage, random));
    }
    rules::Solver solver;
    std::vector<double> times;
    int64_t nodes = 0;
    double seconds = 0;
    int unknown = 0;
    board.SetIcons(deals.front());
    solver.Solve(board, rules::Solver::kToolBudget); // the table's first allocation
    for (auto _ : state) {
        times.clear();
        for (const std::vector<int>& icons : deals) {
            board.SetIcons(icons);
            const auto start = std::chrono::steady_clock::now();
            const rules::SolveResult r = solver.Solve(board, rules::Solver::kToolBudget);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(r.moves.data());
            times.push_back(s);
            nodes += r.nodes;
            seconds += s;
            unknown += r.outcome == rules::Outcome::Unknown ? 1 : 0;
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["tiles"] = static_cast<double>(stage.tiles.size());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["max_ms"] = times.back() * 1e3;
    state.counters["Mnodes_per_s"] = seconds > 0 ? static_cast<double>(nodes) / seconds / 1e6 : 0;
    state.counters["unknown_per_iter"] =
        static_cast<double>(unknown) / static_cast<double>(state.iterations());
}

// 12 icons: 12 or 15 tiles each. 20 icons: 6 or 9 (7.5 on average). 19: 6 or 9 (7.9).
BENCHMARK(SolveDeals)->Arg(12)->Arg(10)->Arg(19)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

// Positions per second where the search is long: 24 icons (6 tiles each), 100,000 positions
// at most per deal.
void SearchRate(benchmark::State& state) {
    const StageData stage = Pyramid150(static_cast<int>(state.range(0)));
    rules::BoardModel model;
    model.Lay(stage, rules::BoardModel::DealtIcons(stage));
    rules::CompactBoard board;
    board.Load(model, 7);
    rules::Solver solver;
    solver.Solve(board, 100'000);
    int64_t nodes = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        platform::Random random(seed++);
        board.SetIcons(rules::BoardModel::DealIcons(stage, random));
        nodes += solver.Solve(board, 100'000).nodes;
    }
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(SearchRate)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(40);

void GreedyDeals(benchmark::State& state) {
    const StageData stage = Pyramid150(static_cast<int>(state.range(0)));
    rules::BoardModel model;
    model.Lay(stage, rules::BoardModel::DealtIcons(stage));
    rules::CompactBoard board;
    board.Load(model, 7);
    uint32_t seed = 1;
    for (auto _ : state) {
        platform::Random random(seed++);
        board.SetIcons(rules::BoardModel::DealIcons(stage, random));
        benchmark::DoNotOptimize(rules::PlayGreedy(board).won);
    }
}
BENCHMARK(GreedyDeals)->Arg(20)->Unit(benchmark::kMicrosecond);

// The deal at a stage's start, guard included, on the shipped stage with the most tiles (the
// first of them): per start, the mean over 200 seeds; the counters give the largest and the
// most deals one start made.
void StageStartDeal(benchmark::State& state) {
    JsonData data;
    const auto text = platform::Resources::ReadText("Table/Stage.json", nullptr);
    if (!text || !ParseStageFile(*text, data).empty() || data.Stages.empty()) {
        state.SkipWithError("no stage file");
        return;
    }
    const StageData* largest = &data.Stages.front();
    for (const StageData& s : data.Stages) {
        if (s.tiles.size() > largest->tiles.size()) {
            largest = &s;
        }
    }
    const bool guard = state.range(0) == 1;
    rules::BoardModel model;
    double worst = 0;
    int mostDeals = 0;
    uint32_t seed = 0;
    for (auto _ : state) {
        platform::Random random(++seed % 200 + 1);
        const auto start = std::chrono::steady_clock::now();
        if (guard) {
            mostDeals = std::max(mostDeals, rules::DealWinnable(model, *largest, random, 7));
        } else {
            model.Deal(*largest, random);
        }
        worst =
            std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(model.Icon(0));
    }
    state.counters["stage"] = largest->stage;
    state.counters["tiles"] = static_cast<double>(largest->tiles.size());
    state.counters["max_ms"] = worst * 1e3;
    state.counters["most_deals"] = mostDeals;
}
BENCHMARK(StageStartDeal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
