// Cost of drawing a frame with the headless software renderer at 720x1280, on the shipped
// stage with the most floors (tiles 0) and on generated stages of 150 to 1,440 tiles: the
// whole frame drawn every time, a frame while one tile flies (drawn through the frame cache,
// as the window draws), and a frame in which nothing changed. Each figure is one frame: the
// engine's step and its drawing.

#include "bench/BenchStages.h"
#include "game/GameSession.h"
#include "game/core/GameRoot.h"
#include "game/core/Tile.h"
#include "platform/assets/Resources.h"
#include "platform/render/FrameCache.h"
#include "platform/render/Renderer.h"
#include "platform/services/Log.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The stage of the shipped table with the most floors (most tiles among those).
int TallestStage() {
    std::string error;
    const auto text = platform::Resources::ReadText("Table/Stage.json", &error);
    int best = 1, bestFloors = 0;
    std::size_t bestTiles = 0;
    if (!text) {
        return best;
    }
    for (const auto& s : nlohmann::json::parse(*text).at("Stages")) {
        int floors = 0;
        for (const auto& t : s.at("tiles")) {
            floors = std::max(floors, t.at("floor").get<int>());
        }
        if (floors > bestFloors || (floors == bestFloors && s.at("tiles").size() > bestTiles)) {
            best = s.at("stage").get<int>();
            bestFloors = floors;
            bestTiles = s.at("tiles").size();
        }
    }
    return best;
}

struct DrawGame {
    // tiles 0: the shipped stage with the most floors; otherwise a generated one.
    explicit DrawGame(const benchmark::State& state) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
        const int tiles = static_cast<int>(state.range(0));
        dir = fs::temp_directory_path() /
              ("pf_drawbench_" + std::to_string(::getpid()) + "_" + std::to_string(tiles));
        fs::create_directories(dir);
        SessionOptions opt;
        opt.dataDir = dir / "data";
        opt.sound = false;
        if (tiles > 0) {
            opt.stages = dir / "Stage.json";
            std::ofstream(opt.stages) << StageFileText(JsonData{
                {bench::MakeStage(tiles, static_cast<int>(state.range(1)), bench::IconsFor(tiles))}});
            opt.stage = 1;
        } else {
            opt.stage = TallestStage();
        }
        session = std::make_unique<GameSession>(opt);
        std::string error;
        session->Boot(&error);
        session->RunUntilPlaying();
        // Let the opening drop settle.
        for (int i = 0; i < 240; ++i) {
            session->Step(GameSession::kFixedStep);
        }
        renderer = platform::MakeSoftwareRenderer(720, 1280);
        cache = std::make_unique<platform::FrameCache>(renderer.get());
    }
    ~DrawGame() {
        session->engine().SetRenderer(nullptr);
        session.reset();
        fs::remove_all(dir);
    }
    void Frame(platform::Renderer& r) {
        session->engine().SetRenderer(&r);
        session->Step(GameSession::kFixedStep);
        session->engine().Draw();
    }
    Tile* FreeTile() {
        for (auto& t : session->root()->InBoardTiles) {
            if (t->isFree()) {
                return t.get();
            }
        }
        return nullptr;
    }
    fs::path dir;
    std::unique_ptr<GameSession> session;
    std::unique_ptr<platform::Renderer> renderer;
    std::unique_ptr<platform::FrameCache> cache;
};

void Stages(benchmark::internal::Benchmark* b) {
    for (auto [tiles, floors] :
         std::initializer_list<std::pair<int, int>>{{0, 0}, {150, 2}, {150, 8}, {1440, 16}}) {
        b->Args({tiles, floors});
    }
    b->ArgNames({"tiles", "floors"});
}

void BM_WholeFrame(benchmark::State& state) {
    DrawGame g(state);
    for (auto _ : state) {
        g.Frame(*g.renderer);
    }
}
BENCHMARK(BM_WholeFrame)->Apply(Stages)->Unit(benchmark::kMillisecond);

void BM_NothingChanged(benchmark::State& state) {
    DrawGame g(state);
    g.Frame(*g.cache);
    for (auto _ : state) {
        g.Frame(*g.cache);
    }
    state.counters["drawn"] = g.cache->lastFrameChanged() ? 1 : 0;
}
BENCHMARK(BM_NothingChanged)->Apply(Stages)->Unit(benchmark::kMillisecond);

// One tap, then the frames of its flight to the bar; the stage is laid out again (untimed)
// when the bar would fill.
void BM_OneTileFlying(benchmark::State& state) {
    DrawGame g(state);
    GameRoot* root = g.session->root();
    constexpr int kFlightFrames = 24;
    int taps = 0;
    for (auto _ : state) {
        if (taps++ % 4 == 0) {
            root->StartGame(root->CurStage);
            for (int i = 0; i < 240; ++i) {
                g.session->Step(GameSession::kFixedStep);
            }
            g.Frame(*g.cache);
        }
        Tile* t = g.FreeTile();
        if (t) {
            t->OnClick();
        }
        const auto start = Clock::now();
        for (int i = 0; i < kFlightFrames; ++i) {
            g.Frame(*g.cache);
        }
        // The figure is one frame of the flight.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kFlightFrames);
    }
}
BENCHMARK(BM_OneTileFlying)
    ->Apply(Stages)
    ->Apply(bench::CostlySetUpCase)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::ApplyDefaultIterations(argc, argv, 32);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
