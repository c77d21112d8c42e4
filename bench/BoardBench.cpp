// Costs of the board: the free test over the whole board, one tap from OnClick through
// landing and match, and a whole stage played by a simple player, in the game and on the
// rules model alone. Boards of 30 to 1,440 tiles on 1 to 16 floors, laid out from generated
// stages (no drawing).
//
// The taps set a board up untimed before each timed tap; without --benchmark_min_time they
// run a fixed number of taps (see bench::CostlySetUp), so that the file runs in minutes.

#include "bench/BenchStages.h"
#include "framework/sound/SoundPlayer.h"
#include "game/GameSession.h"
#include "game/core/GameBoard.h"
#include "platform/assets/Resources.h"
#include "platform/loop/Random.h"
#include "platform/services/Log.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kLandFrames = 26;

// Manual timing: the set-up of each iteration (a new layout) is not part of the figure.
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Simple player: complete what the bar holds, else the icon most common among free tiles.
int ChooseOnModel(const rules::BoardModel& m) {
    std::map<int, int> inBar;
    for (int id : m.Bar()) {
        ++inBar[m.Icon(id)];
    }
    std::map<int, int> freeCount;
    for (int id = 0; id < m.TileCount(); ++id) {
        if (m.IsFree(id)) {
            ++freeCount[m.Icon(id)];
        }
    }
    int best = -1;
    int bestScore = -1;
    for (int id = 0; id < m.TileCount(); ++id) {
        if (!m.IsFree(id)) {
            continue;
        }
        const int score = inBar[m.Icon(id)] * 10 + freeCount[m.Icon(id)];
        if (score > bestScore) {
            bestScore = score;
            best = id;
        }
    }
    return best;
}

class BenchGame {
public:
    BenchGame(int tiles, int floors) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
        m_dir = fs::temp_directory_path() / ("pf_bench_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(tiles) + "_" + std::to_string(floors));
        fs::create_directories(m_dir);
        std::ofstream(m_dir / "Stage.json")
            << StageFileText(JsonData{{bench::MakeStage(tiles, floors, bench::IconsFor(tiles))}});
        SessionOptions opt;
        opt.dataDir = m_dir / "data";
        session = std::make_unique<GameSession>(opt);
        std::string error;
        session->Boot(&error);
        root()->dataMgr.sourcePath = m_dir / "Stage.json";
        session->RunUntilPlaying();
        // The board's own costs: the store of the stage in progress is measured on its own
        // (BM_SaveAfterMove), a frame with a move pays it once.
        root()->stageKeeper = nullptr;
    }
    ~BenchGame() {
        session.reset();
        fs::remove_all(m_dir);
    }
    GameRoot* root() { return session->root(); }

    // A new layout for the next iteration.
    void Reset() {
        StopEffects();
        root()->StartGame(1);
    }
    // Effects still sounding are stopped between taps: iterations come far faster than a
    // player taps, and a pool of sources all busy would grow.
    void StopEffects() {
        for (auto& source : Vornhale::SoundPlayer::Instance()->cachedSources) {
            if (source && source != Vornhale::SoundPlayer::Instance()->BGMSource) {
                source->Stop();
            }
        }
    }

    Tile* AnyFreeTile() {
        for (auto& t : root()->InBoardTiles) {
            if (t->isFree()) {
                return t.get();
            }
        }
        return nullptr;
    }

    Tile* Choose() { return root()->TileById(ChooseOnModel(root()->model)); }

    std::unique_ptr<GameSession> session;

private:
    fs::path m_dir;
};

void Configs(benchmark::internal::Benchmark* b) {
    for (auto [tiles, floors] : std::initializer_list<std::pair<int, int>>{
             {30, 1}, {30, 4}, {150, 2}, {150, 4}, {150, 8}, {600, 8}, {1440, 16}}) {
        b->Args({tiles, floors});
    }
    b->ArgNames({"tiles", "floors"});
}

void BM_RefreshClickAble(benchmark::State& state) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        g.root()->RefreshClickAble();
    }
    state.counters["tiles"] = static_cast<double>(g.root()->InBoardTiles.size());
}
BENCHMARK(BM_RefreshClickAble)->Apply(Configs)->Unit(benchmark::kMicrosecond);

// The timed part of a tap, out of line so that a profiler can single it out.
[[gnu::noinline]] void TimedTap(Tile* t, GameSession& session, bool withItsFrame) {
    t->OnClick();
    if (withItsFrame) {
        session.Step(GameSession::kFixedStep);
    }
}

// One tap on a fresh layout each iteration: OnClick alone, or with the end of its frame (the
// move's second step and the free test), never the frames of the flight.
void TimeTap(benchmark::State& state, bool withItsFrame) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        g.Reset();
        Tile* t = g.AnyFreeTile();
        const auto start = Clock::now();
        TimedTap(t, *g.session, withItsFrame);
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
}

void BM_TapFrame(benchmark::State& state) {
    TimeTap(state, true);
}
BENCHMARK(BM_TapFrame)
    ->Apply(Configs)
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_OnClick(benchmark::State& state) {
    TimeTap(state, false);
}
BENCHMARK(BM_OnClick)
    ->Apply(Configs)
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same tap once the deal has settled, as a player's first tap comes: the tiles take taps
// only after the drop-in. The frames of the drop-in (every tile animating, the deal's new
// components starting, caches cold from the deal's solver) are the deal's and any frame after
// it pays them, tap or not; BM_TapFrame and BM_OnClick keep timing the tap in the first one.
// One board serves many taps: each tap is taken back with the undo booster (untimed) and the
// board settles again; it is dealt afresh only when that did not restore it.
void TimeSettledTap(benchmark::State& state, bool withItsFrame) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    constexpr int kMaxDropInFrames = 120;
    GameRoot* root = g.root();
    const size_t dealt = [&] {
        g.Reset();
        return root->InBoardTiles.size();
    }();
    bool fresh = true;
    for (auto _ : state) {
        if (!fresh &&
            (root->InBoardTiles.size() != dealt || !root->model.Playing() || !root->model.Bar().empty())) {
            g.Reset();
        }
        fresh = false;
        for (int k = 0; k < kMaxDropInFrames && root->board->IsDroppingIn(); ++k) {
            g.session->Step(GameSession::kFixedStep);
        }
        g.session->Step(GameSession::kFixedStep); // one settled frame
        Tile* t = g.AnyFreeTile();
        const auto start = Clock::now();
        TimedTap(t, *g.session, withItsFrame);
        state.SetIterationTime(Seconds(Clock::now() - start));
        // Landed, taken back, and back on the board.
        g.session->RunFrames(kLandFrames);
        g.session->settings().SetInt(Vornhale::Config::UNDO_KEY, 10);
        root->UseUndo();
        g.session->RunFrames(kLandFrames);
        g.StopEffects();
    }
}

void BM_TapFrameSettled(benchmark::State& state) {
    TimeSettledTap(state, true);
}
BENCHMARK(BM_TapFrameSettled)
    ->Apply(Configs)
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_OnClickSettled(benchmark::State& state) {
    TimeSettledTap(state, false);
}
BENCHMARK(BM_OnClickSettled)
    ->Apply(Configs)
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Taps in play, as a player makes them: a few taps on a board already in play, a frame
// between them, each tap timed alone (its frame not counted). The first tap after a deal
// (BM_OnClick) finds the caches cold from the deal's solver.
void BM_TapInPlay(benchmark::State& state) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    constexpr int kTaps = 6;
    for (auto _ : state) {
        g.Reset();
        g.session->RunFrames(2);
        Clock::duration spent{};
        int taps = 0;
        for (int k = 0; k < kTaps && g.root()->model.Playing(); ++k) {
            Tile* t = g.Choose();
            if (!t) {
                break;
            }
            const auto start = Clock::now();
            t->OnClick();
            spent += Clock::now() - start;
            ++taps;
            g.session->Step(GameSession::kFixedStep);
        }
        state.SetIterationTime(Seconds(spent) / std::max(1, taps));
    }
}
BENCHMARK(BM_TapInPlay)
    ->Apply(Configs)
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A frame in which nothing is tapped: what every frame of the engine costs on this board.
void BM_QuietFrame(benchmark::State& state) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        g.session->Step(GameSession::kFixedStep);
    }
}
BENCHMARK(BM_QuietFrame)->Apply(Configs)->Unit(benchmark::kMicrosecond);

// A tap that completes a triple: OnClick, the flight's frames, the landing and the match.
void BM_TapThroughMatch(benchmark::State& state) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    GameRoot* root = g.root();
    for (auto _ : state) {
        g.Reset();
        // Two of an icon in the bar, landed; then time the third.
        Tile* first = g.AnyFreeTile();
        const int icon = first->TileInfo.tileIdx;
        int taken = 0;
        for (auto& t : root->InBoardTiles) {
            if (t->TileInfo.tileIdx == icon && taken < 3) {
                t->ChangeIdx(icon);
                ++taken;
            }
        }
        std::vector<Tile*> same;
        for (auto& t : root->InBoardTiles) {
            if (t->TileInfo.tileIdx == icon) {
                same.push_back(t.get());
            }
        }
        same[0]->OnClick();
        same[1]->OnClick();
        g.session->RunFrames(kLandFrames);
        const auto start = Clock::now();
        same[2]->OnClick();
        g.session->RunFrames(kLandFrames);
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
}
BENCHMARK(BM_TapThroughMatch)
    ->Apply(Configs)
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_WholeStage(benchmark::State& state) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    GameRoot* root = g.root();
    int64_t taps = 0;
    int64_t cleared = 0;
    for (auto _ : state) {
        g.session->engine().random().Seed(1);
        g.Reset();
        const auto start = Clock::now();
        while (root->isStartGame) {
            // Quick taps: a move is settled when it is made, so they need not wait.
            if (Tile* t = root->model.Playing() ? g.Choose() : nullptr) {
                t->OnClick();
                ++taps;
            }
            g.session->RunFrames(3);
        }
        g.session->RunFrames(kLandFrames);
        state.SetIterationTime(Seconds(Clock::now() - start));
        cleared += root->InBoardTiles.empty() ? 1 : 0;
    }
    state.counters["taps_per_stage"] =
        benchmark::Counter(static_cast<double>(taps), benchmark::Counter::kAvgIterations);
    state.counters["cleared"] =
        benchmark::Counter(static_cast<double>(cleared), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeStage)->Apply(Configs)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stage in progress stored after a move (what every tap, undo, hint and shuffle pays):
// the text alone, and the text written over stage.json as the game writes it, or flushed to
// the disk as settings are.
void TimeSave(benchmark::State& state, int mode) {
    BenchGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    GameRoot* root = g.root();
    g.Reset();
    for (int k = 0; k < 6; ++k) {
        if (Tile* t = g.Choose()) {
            t->OnClick();
        }
    }
    StageKeeper keeper(g.session->stageKeeper().file(),
                       mode == 2 ? platform::Durability::Disk : platform::Durability::Process);
    size_t bytes = 0;
    for (auto _ : state) {
        if (mode == 0) {
            bytes = rules::StageSave::Write(root->CurStage, root->model).size();
        } else {
            keeper.Save(root->CurStage, root->model);
            bytes = keeper.lastBytes();
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_StageText(benchmark::State& state) {
    TimeSave(state, 0);
}
BENCHMARK(BM_StageText)->Apply(Configs)->Unit(benchmark::kMicrosecond);
// Timed by the clock on the wall: a write waits for the file system, which the process's
// processor time leaves out (and counting that, a default run took minutes).
void BM_SaveAfterMove(benchmark::State& state) {
    TimeSave(state, 1);
}
BENCHMARK(BM_SaveAfterMove)->Apply(Configs)->UseRealTime()->Unit(benchmark::kMicrosecond);
void BM_SaveAfterMoveToDisk(benchmark::State& state) {
    TimeSave(state, 2);
}
BENCHMARK(BM_SaveAfterMoveToDisk)->Apply(Configs)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Presses of the hint button without a frame between (a key held down, a script): the cost of
// one press must not grow with the presses before it.
void BM_HintPressesInOneFrame(benchmark::State& state) {
    BenchGame g(150, 4);
    GameRoot* root = g.root();
    const int presses = static_cast<int>(state.range(0));
    for (auto _ : state) {
        g.Reset();
        g.session->settings().SetInt(Vornhale::Config::HINT_KEY, presses + 1);
        const auto start = Clock::now();
        for (int k = 0; k < presses; ++k) {
            root->board->OnClickHint();
        }
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    state.counters["per_press"] =
        benchmark::Counter(static_cast<double>(presses),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HintPressesInOneFrame)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->ArgName("presses")
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same player on the rules model alone: a deal and a whole stage, no scene.
void BM_ModelWholeStage(benchmark::State& state) {
    const int tiles = static_cast<int>(state.range(0));
    const StageData stage = bench::MakeStage(tiles, static_cast<int>(state.range(1)), bench::IconsFor(tiles));
    platform::Random random(1);
    int64_t taps = 0;
    int64_t cleared = 0;
    for (auto _ : state) {
        rules::BoardModel m;
        m.Deal(stage, random);
        while (m.Playing()) {
            m.Tap(ChooseOnModel(m), 7);
            ++taps;
        }
        cleared += m.phase() == rules::Phase::Cleared ? 1 : 0;
    }
    state.counters["taps_per_stage"] =
        benchmark::Counter(static_cast<double>(taps), benchmark::Counter::kAvgIterations);
    state.counters["cleared"] =
        benchmark::Counter(static_cast<double>(cleared), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ModelWholeStage)->Apply(Configs)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The build links the resource folder one folder up from the benchmarks.
    platform::Resources::SetExecutable(argv[0]);
    bench::ApplyDefaultIterations(argc, argv, 32);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
