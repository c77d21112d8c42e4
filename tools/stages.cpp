// The stage tool: checks a stage file, solves a deal, measures every stage's difficulty and
// generates the shipped stages from their layout designs.
//   stages check FILE [--icons N] [--deals N]
//   stages solve FILE STAGE [--seed N] [--slots N] [--budget N]
//   stages stats FILE [--deals N] [--jobs N] [--markdown OUT.md]
//   stages gen [--designs FILE] [--out FILE] [--deals N] [--jobs N] [--probe 1]
// Exit status 0 when all is well, 1 with the faults on stderr, 2 for a wrong command line.

#include "game/rules/BoardFit.h"
#include "game/rules/BoardGeometry.h"
#include "game/rules/Greedy.h"
#include "game/stagetools/StageTools.h"
#include "platform/loop/Random.h"
#include "platform/settings/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: stages check FILE [--icons N] [--deals N]\n"
    "       stages solve FILE STAGE [--seed N] [--slots N] [--budget N]\n"
    "       stages stats FILE [--deals N] [--jobs N] [--markdown OUT.md]\n"
    "       stages gen [--designs FILE] [--out FILE] [--deals N] [--jobs N] [--probe 1]\n";

int Usage(const std::string& why) {
    std::fprintf(stderr, "stages: %s\n%s", why.c_str(), kUsage);
    return 2;
}

struct Args {
    std::vector<std::string> positional;
    int icons = DEFAULT_MAX_ICONS;
    int deals = -1;
    int jobs = 1;
    int slots = stagetools::kSlots;
    int64_t budget = rules::Solver::kToolBudget;
    uint32_t seed = 1;
    std::string markdown;
    bool probe = false;
    std::string designs = "tools/stage_designs.json";
    std::string out = "resources/Table/Stage.json";
};

std::optional<long long> Number(const std::string& text, long long lo, long long hi) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

// Parses the options after the command; an empty string when all were understood.
std::string ParseArgs(int argc, char** argv, Args& a) {
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt.rfind("--", 0) != 0) {
            a.positional.push_back(opt);
            continue;
        }
        if (i + 1 >= argc) {
            return opt + " needs a value";
        }
        const std::string value = argv[++i];
        const auto number = [&](long long lo, long long hi) { return Number(value, lo, hi); };
        std::optional<long long> v;
        if (opt == "--icons" && (v = number(1, 1000))) {
            a.icons = static_cast<int>(*v);
        } else if (opt == "--deals" && (v = number(1, 1000000))) {
            a.deals = static_cast<int>(*v);
        } else if (opt == "--jobs" && (v = number(1, 64))) {
            a.jobs = static_cast<int>(*v);
        } else if (opt == "--slots" && (v = number(1, 100))) {
            a.slots = static_cast<int>(*v);
        } else if (opt == "--budget" && (v = number(1, 1'000'000'000'000))) {
            a.budget = *v;
        } else if (opt == "--seed" && (v = number(0, 4294967295LL))) {
            a.seed = static_cast<uint32_t>(*v);
        } else if (opt == "--probe") {
            a.probe = value == "1";
        } else if (opt == "--markdown") {
            a.markdown = value;
        } else if (opt == "--designs") {
            a.designs = value;
        } else if (opt == "--out") {
            a.out = value;
        } else if (opt == "--icons" || opt == "--deals" || opt == "--jobs" || opt == "--slots" ||
                   opt == "--budget" || opt == "--seed") {
            return "bad value for " + opt + ": " + value;
        } else {
            return "unknown option " + opt;
        }
    }
    return {};
}

// Read as the game reads it: with its size limit, and one message when it cannot be.
std::optional<std::string> ReadText(const std::string& path) {
    std::string error;
    auto text = ReadStageFileText(path, &error);
    if (!text) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    return text;
}

// Loads and checks a stage file as the game reads it (no band check); nullopt after printing
// the fault.
std::optional<JsonData> LoadFile(const std::string& path, int icons) {
    const auto text = ReadText(path);
    if (!text) {
        return std::nullopt;
    }
    JsonData data;
    std::string problem = ParseStageFile(*text, data);
    if (problem.empty()) {
        problem = ValidateStages(data.Stages, icons);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
        return std::nullopt;
    }
    return data;
}

// ---- check ------------------------------------------------------------------------------------

int Check(const Args& a) {
    if (a.positional.size() != 1) {
        return Usage("check takes one FILE");
    }
    const std::string& path = a.positional[0];
    const auto text = ReadText(path);
    if (!text) {
        return 1;
    }
    JsonData data;
    const std::vector<std::string> faults =
        stagetools::CheckFile(*text, a.icons, a.deals > 0 ? a.deals : stagetools::kBandDeals, data);
    for (const std::string& f : faults) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), f.c_str());
    }
    if (!faults.empty()) {
        return 1;
    }
    std::printf("%s: %zu stages, all good\n", path.c_str(), data.Stages.size());
    return 0;
}

// ---- solve ------------------------------------------------------------------------------------

int Solve(const Args& a) {
    if (a.positional.size() != 2) {
        return Usage("solve takes FILE and STAGE");
    }
    const auto data = LoadFile(a.positional[0], a.icons);
    if (!data) {
        return 1;
    }
    const auto number = Number(a.positional[1], 1, static_cast<long long>(data->Stages.size()));
    if (!number) {
        std::fprintf(stderr, "%s: there is no stage %s; the file has stages 1 to %zu\n",
                     a.positional[0].c_str(), a.positional[1].c_str(), data->Stages.size());
        return 1;
    }
    const StageData& stage = data->Stages[static_cast<size_t>(*number - 1)];
    // The deal the game makes at this stage's start with this seed, guard included.
    platform::Random random(a.seed);
    rules::BoardModel model;
    const int deals = rules::DealWinnable(model, stage, random, stagetools::kSlots);
    rules::Solver solver;
    const rules::SolveResult r = solver.Solve(model, a.slots, a.budget);
    std::printf(
        "# stage %d, seed %u: %d tiles, %d icons, %d slots; deal %d of the guard; %lld positions searched\n",
        stage.stage, a.seed, model.TileCount(), stage.blockTypeCnt, a.slots, deals,
        static_cast<long long>(r.nodes));
    if (r.outcome != rules::Outcome::Win) {
        std::printf("%s\n",
                    r.outcome == rules::Outcome::Lose ? "no win exists" : "no win found within the budget");
        return 1;
    }
    // The taps as driver commands, each landing before the next as the solver played them:
    // pebbleford --seed N --stage STAGE --drive FILE plays them.
    for (int t : r.moves) {
        const TileData& p = model.Place(t);
        std::printf("tap %d %d %d\nwait 0.5\n", p.row, p.col, p.floor);
    }
    return 0;
}

// ---- stats ------------------------------------------------------------------------------------

// A small drawing of a stage's shape, a tenth of the board, floors lighter as they rise.
std::string ShapeSvg(const StageData& s) {
    constexpr int kTenth = 10;
    const int cw = rules::kCellWidth / kTenth, ch = rules::kCellHeight / kTenth;
    std::string body;
    int maxFloor = 1;
    for (const TileData& t : s.tiles) {
        maxFloor = std::max(maxFloor, t.floor);
    }
    for (const TileData& t : s.tiles) {
        const double x = static_cast<double>(rules::HalfX(t.row, t.floor)) * (cw / 2.0) + 2;
        const double y =
            static_cast<double>(rules::HalfY(t.col, t.floor, s.even_interval_y)) * (ch / 2.0) + 2;
        const int shade = 90 + (maxFloor > 1 ? (t.floor - 1) * 140 / (maxFloor - 1) : 70);
        body += fmt::format(
            R"svg(<rect x="{:.1f}" y="{:.1f}" width="{}" height="{}" rx="2" fill="rgb({},{},{})" )svg"
            R"svg(stroke="#5a4630" stroke-width="0.8"/>)svg",
            x, y, cw - 1, ch - 1, std::min(255, shade + 30), std::min(255, shade + 10), shade / 2 + 40);
        body += "\n";
    }
    return fmt::format(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}">)svg"
        "\n<rect width=\"100%\" height=\"100%\" fill=\"#f4efe4\"/>\n{}</svg>\n",
        rules::kBoardWidth / kTenth + 4, rules::kBoardHeight / kTenth + 4, rules::kBoardWidth / kTenth + 4,
        rules::kBoardHeight / kTenth + 4, body);
}

std::string StatsLine(const stagetools::StageStats& st, const StageData& s) {
    const std::string band = s.band ? fmt::format("{}-{}", s.band->min, s.band->max) : "-";
    return fmt::format(
        "{:>5} {:>5} {:>6} {:>5} {:>5} {:>6.1f} {:>9.1f} {:>5} {:>7} {:>8.1f} {:>8.1f} {:>7} {:>9} {:>8}",
        st.stage, st.tiles, st.floors, st.icons, st.freeAtStart, st.tilePx, st.SolvablePctShown(), st.lost,
        st.unknown, st.Greedy7Pct(), st.Greedy8Pct(), band, st.nodesMedian, st.nodesMax);
}

int Stats(const Args& a) {
    if (a.positional.size() != 1) {
        return Usage("stats takes one FILE");
    }
    const auto data = LoadFile(a.positional[0], a.icons);
    if (!data) {
        return 1;
    }
    stagetools::StatsOptions options;
    options.deals = a.deals > 0 ? a.deals : 2000;
    options.nodeBudget = a.budget;
    const size_t n = data->Stages.size();
    std::vector<stagetools::StageStats> stats(n);
    const bool bar = ::isatty(2) != 0;
    const long long total = static_cast<long long>(n) * options.deals;
    std::atomic<long long> done{0};
    std::mutex drawing;
    const auto tick = [&] {
        const long long d = ++done;
        if (!bar || (d % 50 != 0 && d != total)) {
            return;
        }
        const std::lock_guard lock(drawing);
        const int width = 40;
        const int filled = static_cast<int>(d * width / std::max(1LL, total));
        std::fprintf(stderr, "\r[%s%s] %lld/%lld deals",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(), d, total);
        std::fflush(stderr);
    };
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < n; i = next++) {
            stats[i] = stagetools::MeasureStage(data->Stages[i], options, tick);
        }
    };
    std::vector<std::thread> threads;
    for (int j = 1; j < a.jobs; ++j) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& t : threads) {
        t.join();
    }
    if (bar) {
        std::fprintf(stderr, "\n");
    }
    std::printf("%s over %d deals per stage (seeds 1..%d), no boosters\n", a.positional[0].c_str(),
                options.deals, options.deals);
    std::printf("%5s %5s %6s %5s %5s %6s %9s %5s %7s %8s %8s %7s %9s %8s\n", "stage", "tiles", "floors",
                "icons", "free", "px", "solvable%", "lost", "unknown", "greedy7%", "greedy8%", "band",
                "nodes-med", "nodes-max");
    std::vector<std::string> faults;
    for (size_t i = 0; i < n; ++i) {
        const StageData& s = data->Stages[i];
        const stagetools::StageStats& st = stats[i];
        std::printf("%s\n", StatsLine(st, s).c_str());
        if (s.band && (st.Greedy7Pct() < s.band->min || st.Greedy7Pct() > s.band->max)) {
            faults.push_back(fmt::format("stage {}: greedy win rate {:.1f} % is outside its band {} to {} %",
                                         s.stage, st.Greedy7Pct(), s.band->min, s.band->max));
        }
        if (st.SolvablePct() < stagetools::kMinSolvable) {
            faults.push_back(
                fmt::format("stage {}: {:.1f} % of deals proven winnable ({} lost, {} unknown), under {} %",
                            s.stage, st.SolvablePctShown(), st.lost, st.unknown, stagetools::kMinSolvable));
        }
    }
    if (!a.markdown.empty()) {
        namespace fs = std::filesystem;
        const fs::path md = a.markdown;
        const fs::path pictures = md.parent_path() / "stages";
        std::error_code ec;
        fs::create_directories(pictures, ec);
        std::string text = fmt::format(
            "# The stages\n\nMeasured by `stages stats resources/Table/Stage.json --deals {}`: each stage "
            "dealt with "
            "seeds 1 to {} (the game's deal before its guard), no boosters. *free*: tiles free at the start; "
            "*px*: "
            "tile size on the 720x1280 screen (cell height); *solvable*: deals the solver proves winnable "
            "with 7 "
            "slots, rounded down (so a stage with one deal lost or unproven never reads 100.0), with the "
            "deals "
            "proven lost and those the solver's budget gave up on; "
            "*greedy 7/8*: deals the greedy player clears with 7 or 8 slots; *band*: the greedy-7 "
            "band the "
            "stage must stay in (checked in CI); *nodes*: solver positions per deal, median and largest.\n\n"
            "| stage | shape | tiles | floors | icons | free | px | solvable % | lost | unknown | greedy 7 % "
            "| "
            "greedy 8 % | band | "
            "nodes median | nodes max |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
            options.deals, options.deals);
        for (size_t i = 0; i < n; ++i) {
            const StageData& s = data->Stages[i];
            const stagetools::StageStats& st = stats[i];
            const std::string file = fmt::format("stage-{:03}.svg", s.stage);
            std::string error;
            if (!platform::WriteFileAtomically(pictures / file, ShapeSvg(s), &error)) {
                std::fprintf(stderr, "stages: %s\n", error.c_str());
                return 1;
            }
            text += fmt::format(
                "| {} | ![stage {}](stages/{}) | {} | {} | {} | {} | {:.0f} | {:.1f} | {} | {} | {:.1f} | "
                "{:.1f} "
                "| {} | {} | {} |\n",
                s.stage, s.stage, file, st.tiles, st.floors, st.icons, st.freeAtStart, st.tilePx,
                st.SolvablePctShown(), st.lost, st.unknown, st.Greedy7Pct(), st.Greedy8Pct(),
                s.band ? fmt::format("{}-{}", s.band->min, s.band->max) : "-", st.nodesMedian, st.nodesMax);
        }
        std::string error;
        if (!platform::WriteFileAtomically(md, text, &error)) {
            std::fprintf(stderr, "stages: %s\n", error.c_str());
            return 1;
        }
    }
    for (const std::string& f : faults) {
        std::fprintf(stderr, "%s: %s\n", a.positional[0].c_str(), f.c_str());
    }
    return faults.empty() ? 0 : 1;
}

// ---- gen --------------------------------------------------------------------------------------

int Gen(const Args& a) {
    if (!a.positional.empty()) {
        return Usage("gen takes options only");
    }
    const auto text = ReadText(a.designs);
    if (!text) {
        return 1;
    }
    stagetools::GenOptions options;
    options.jobs = a.jobs;
    options.maxIcons = a.icons;
    options.probe = a.probe;
    if (a.deals > 0) {
        options.searchDeals = a.deals;
    }
    JsonData data;
    const std::vector<std::string> faults = stagetools::Generate(*text, options, data);
    for (const std::string& f : faults) {
        std::fprintf(stderr, "%s: %s\n", a.designs.c_str(), f.c_str());
    }
    if (!faults.empty()) {
        std::fprintf(stderr, "stages: nothing written\n");
        return 1;
    }
    std::string error;
    if (!platform::WriteFileAtomically(a.out, StageFileText(data), &error)) {
        std::fprintf(stderr, "stages: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu stages written\n", a.out.c_str(), data.Stages.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage("no command");
    }
    const std::string command = argv[1];
    Args a;
    if (const std::string problem = ParseArgs(argc, argv, a); !problem.empty()) {
        return Usage(problem);
    }
    if (command == "check") {
        return Check(a);
    }
    if (command == "solve") {
        return Solve(a);
    }
    if (command == "stats") {
        return Stats(a);
    }
    if (command == "gen") {
        return Gen(a);
    }
    return Usage("unknown command " + command);
}
