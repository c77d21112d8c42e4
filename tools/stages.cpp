// The stage tool: checks a stage file, solves a deal, measures every stage's difficulty and
// generates the shipped stages from their layout designs.
//   stages check FILE [--icons N] [--deals N]
//   stages solve FILE STAGE [--seed N] [--slots N] [--budget N]
//   stages stats FILE [--deals N] [--seed N] [--held-out N] [--jobs N] [--markdown OUT.md]
//                [--curve OUT.png]
//   stages gen [--designs FILE] [--out FILE] [--deals N] [--seed N] [--margin N] [--jobs N]
//              [--probe 1]
// Exit status 0 when all is well, 1 with the faults on stderr, 2 for a wrong command line.

#include "game/rules/BoardFit.h"
#include "game/rules/BoardGeometry.h"
#include "game/rules/Greedy.h"
#include "game/stagetools/StageTools.h"
#include "platform/loop/Random.h"
#include "platform/render/Png.h"
#include "platform/settings/AtomicFile.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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

// How far inside its band, in points, a stage's greedy rate over the generator's deals must
// lie: twice the spread of the difference between two 2000-deal rates at 50 %.
constexpr double kGenMargin = 3.0;

// Usage prints this straight after the reason with no newline of its own, so the last line here
// has to end in one.
constexpr const char* kUsage =
    "usage: stages check FILE [--icons N] [--deals N]\n"
    "       stages solve FILE STAGE [--seed N] [--slots N] [--budget N]\n"
    "       stages stats FILE [--deals N] [--seed N] [--held-out N] [--jobs N] [--markdown OUT.md]\n"
    "                    [--curve OUT.png]\n"
    "       stages gen [--designs FILE] [--out FILE] [--deals N] [--seed N] [--margin N] [--jobs N]\n"
    "                  [--probe 1]\n";

// Returns the exit status for a wrong command line, so that a caller can print the reason and
// leave in one statement, as in `return Usage("no command")`. A fault in a file goes another way
// and ends in status 1.
int Usage(const std::string& why) {
    std::fprintf(stderr, "stages: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// One set of options serves all four commands. ParseArgs accepts any option with any command, and
// a command simply does not read those it has no use for: solve, for example, takes no notice of
// --deals. The two default paths are relative, so gen without --designs and --out has to run from
// the directory that holds tools and resources.
struct Args {
    std::vector<std::string> positional;
    int icons = DEFAULT_MAX_ICONS;
    // -1 means that --deals was not given, which the user cannot enter because ParseArgs takes 1
    // at the least. Each command then uses its own default: kBandDeals for check, 2000 for stats,
    // and for gen whatever GenOptions starts with.
    int deals = -1;
    int jobs = 1;
    int slots = stagetools::kSlots;
    int64_t budget = rules::Solver::kToolBudget;
    uint32_t seed = 1;
    std::optional<uint32_t> heldOut; // stats: the first seed of the held-out deals
    double margin = kGenMargin;
    std::string markdown;
    std::string curve;
    bool probe = false;
    std::string designs = "tools/stage_designs.json";
    std::string out = "resources/Table/Stage.json";
};

// Reads the whole text as a decimal number from lo to hi, both included. Trailing characters are
// refused because end must reach the terminating zero: "12x" stops at the x. Text without digits
// leaves end at its start, which the same test catches, except for an empty string, hence the
// separate check. A number too large for long long comes back from strtoll as the largest or
// smallest value, so it fails the range test as long as the bounds lie inside those extremes.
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
    // Starts at 2 because argv[1] is the command, which main looks at itself. Options and
    // positional arguments may be mixed in any order, and an option given twice keeps its last
    // value.
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        // Only two dashes make an option. A single dash, as in "-5", is kept as a positional
        // argument, and it is left to the command to refuse it.
        if (opt.rfind("--", 0) != 0) {
            a.positional.push_back(opt);
            continue;
        }
        if (i + 1 >= argc) {
            return opt + " needs a value";
        }
        // The value is taken before the option's name is checked, and whatever follows counts as
        // the value, even if it begins with two dashes. The increment also steps the loop past it.
        const std::string value = argv[++i];
        const auto number = [&](long long lo, long long hi) { return Number(value, lo, hi); };
        std::optional<long long> v;
        // Each numeric branch tests the name and the range in one condition. When the number is
        // refused, the chain runs on to the list of names near its end: "--jobs 65" matches no
        // branch that stores a value and ends as "bad value for --jobs: 65". A new numeric option
        // therefore has to be added to that list too, or a bad value would be reported as an
        // unknown option.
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
            // The upper bound above is the largest 32-bit unsigned value, so the cast loses
            // nothing.
            a.seed = static_cast<uint32_t>(*v);
        } else if (opt == "--held-out" && (v = number(0, 4294967295LL))) {
            a.heldOut = static_cast<uint32_t>(*v);
        } else if (opt == "--margin" && (v = number(0, 50))) {
            // Number reads whole numbers only, so the margin can be set in full points, although
            // its default is a double.
            a.margin = static_cast<double>(*v);
        } else if (opt == "--curve") {
            a.curve = value;
        } else if (opt == "--probe") {
            // Only the exact value "1" turns probing on. Any other value turns it off without a
            // message.
            a.probe = value == "1";
        } else if (opt == "--markdown") {
            a.markdown = value;
        } else if (opt == "--designs") {
            a.designs = value;
        } else if (opt == "--out") {
            a.out = value;
        } else if (opt == "--icons" || opt == "--deals" || opt == "--jobs" || opt == "--slots" ||
                   opt == "--budget" || opt == "--seed" || opt == "--held-out" || opt == "--margin") {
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
    // ReadText has already printed why the file could not be read, so nothing more is said here.
    // Callers can likewise return 1 on nullopt without a message of their own.
    const auto text = ReadText(path);
    if (!text) {
        return std::nullopt;
    }
    JsonData data;
    std::string problem = ParseStageFile(*text, data);
    // The stages are validated only when parsing succeeded, since otherwise data may not hold a
    // complete set. The caller gets the data only when both steps gave an empty message.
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
    // Works from the raw text instead of LoadFile, because CheckFile does its own reading into
    // data and returns a list of faults. The designer thus sees all that it reports in one run,
    // where LoadFile prints a single message.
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
    // Loading comes before the stage number is looked at, because the valid range depends on how
    // many stages the file holds.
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
    // Stage numbers on the command line count from 1 and the vector from 0, so stage 1 is element
    // 0. The range check above keeps the index inside the vector.
    const StageData& stage = data->Stages[static_cast<size_t>(*number - 1)];
    // The deal the game makes at this stage's start with this seed, guard included.
    platform::Random random(a.seed);
    rules::BoardModel model;
    // The deal is made with the standard kSlots whatever --slots says. Only the solver below uses
    // a.slots, so one seed can be tried with different slot counts on the same deal.
    const int deals = rules::DealWinnable(model, stage, random, stagetools::kSlots);
    rules::Solver solver;
    const rules::SolveResult r = solver.Solve(model, a.slots, a.budget);
    std::printf(
        "# stage %d, seed %u: %d tiles, %d icons, %d slots; deal %d of the guard; %lld positions searched\n",
        stage.stage, a.seed, model.TileCount(), stage.blockTypeCnt, a.slots, deals,
        static_cast<long long>(r.nodes));
    // Anything but a win ends with status 1, but the text keeps two cases apart: Lose is a proof
    // that no win exists, while any other outcome only means that the search ran out of budget,
    // and a larger --budget may still find one.
    if (r.outcome != rules::Outcome::Win) {
        std::printf("%s\n",
                    r.outcome == rules::Outcome::Lose ? "no win exists" : "no win found within the budget");
        return 1;
    }
    // The taps as driver commands, each landing before the next as the solver played them:
    // pebbleford --seed N --stage STAGE --drive FILE plays them.
    for (int t : r.moves) {
        // A move is a tile's index in the model. Place turns it into the row, column and floor
        // that the tap command needs.
        const TileData& p = model.Place(t);
        std::printf("tap %d %d %d\nwait 0.5\n", p.row, p.col, p.floor);
    }
    return 0;
}

// ---- stats ------------------------------------------------------------------------------------

// A small drawing of a stage's shape, a tenth of the board, floors lighter as they rise.
std::string ShapeSvg(const StageData& s) {
    constexpr int kTenth = 10;
    // HalfX and HalfY give positions in half cells, so they are multiplied by half of these
    // reduced sizes. The 2 added to each position is a margin, matched by the 4 added to the
    // picture's width and height at the end.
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
        // Spreads the floors evenly from 90 at the bottom to 230 at the top: with three floors the
        // shades are 90, 160 and 230. A stage with a single floor gets 160, which also avoids
        // dividing by zero. The top shade would give a red of 260, so the colours below are capped
        // at 255.
        const int shade = 90 + (maxFloor > 1 ? (t.floor - 1) * 140 / (maxFloor - 1) : 70);
        // The raw strings need the svg delimiter because the text itself contains a closing
        // bracket followed by a quote, which would end a plain raw string. Each tile is drawn one
        // pixel smaller than its cell so that neighbours stay apart.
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

// A dash stands for a stage without a band, so its table cell is never empty.
std::string Band(const StageData& s) {
    return s.band ? fmt::format("{}-{}", s.band->min, s.band->max) : "-";
}

// Both edges belong to the band: with a band of 50 to 60, a rate of exactly 50 or 60 is inside. A
// stage without a band is never outside it. The table, the curve, the report and the faults all
// ask here, so they cannot disagree.
bool OutOfBand(const StageData& s, const stagetools::StageStats& st) {
    return s.band && (st.Greedy7Pct() < s.band->min || st.Greedy7Pct() > s.band->max);
}

// The column widths repeat those of the heading that Stats prints, so a change to one has to be
// made in the other as well.
std::string StatsLine(const stagetools::StageStats& st, const StageData& s) {
    return fmt::format(
        "{:>5} {:>5} {:>6} {:>5} {:>5} {:>6.1f} {:>9.1f} {:>5} {:>7} {:>8.1f} {:>8.1f} {:>8.1f} {:>7} {:>9} "
        "{:>8}",
        st.stage, st.tiles, st.floors, st.icons, st.freeAtStart, st.tilePx, st.SolvablePctShown(), st.lost,
        st.unknown, st.Greedy7Pct(), st.Greedy8Pct(), st.Simple7Pct(), Band(s), st.nodesMedian, st.nodesMax);
}

// Measures every stage over `deals` deals from `firstSeed`, `jobs` stages at a time.
std::vector<stagetools::StageStats> MeasureAll(const JsonData& data, stagetools::StatsOptions options,
                                               uint32_t firstSeed, int jobs, const std::string& what) {
    options.firstSeed = firstSeed;
    const size_t n = data.Stages.size();
    std::vector<stagetools::StageStats> stats(n);
    // The progress bar goes to stderr, and only when that is a terminal. Redirected output thus
    // stays free of carriage returns, and the figures on stdout are not mixed with it.
    const bool bar = ::isatty(2) != 0;
    // Counted in long long because deals may be as high as 1000000, and multiplied by a few
    // thousand stages that would overflow an int.
    const long long total = static_cast<long long>(n) * options.deals;
    std::atomic<long long> done{0};
    std::mutex drawing;
    // Called from several threads at once. The counter is atomic, so the lock is taken only to
    // draw, which happens at every fiftieth deal and at the last one. With 120 deals in all that
    // is at 50, 100 and 120.
    const auto tick = [&] {
        const long long d = ++done;
        if (!bar || (d % 50 != 0 && d != total)) {
            return;
        }
        const std::lock_guard lock(drawing);
        const int width = 40;
        // Scales the count to the 40 characters of the bar: 500 of 2000 deals fill 500 * 40 / 2000
        // = 10 of them.
        const int filled = static_cast<int>(d * width / std::max(1LL, total));
        std::fprintf(stderr, "\r%s [%s%s] %lld/%lld deals", what.c_str(),
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(), d, total);
        std::fflush(stderr);
    };
    std::atomic<size_t> next{0};
    // Each worker takes the next unclaimed stage until none is left, so a slow stage does not hold
    // up the others. The atomic increment gives an index to one worker only, and stats has its
    // full size from the start, so the results need no lock and stay in stage order whichever
    // finishes first.
    const auto work = [&] {
        for (size_t i = next++; i < n; i = next++) {
            stats[i] = stagetools::MeasureStage(data.Stages[i], options, tick);
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too: four jobs mean three extra threads, and
    // one job means none.
    for (int j = 1; j < jobs; ++j) {
        threads.emplace_back(work);
    }
    work();
    // All threads must have ended before the function returns, since they write to stats and use
    // the counters, the lock and the options through references to locals.
    for (std::thread& t : threads) {
        t.join();
    }
    if (bar) {
        std::fprintf(stderr, "\n");
    }
    return stats;
}

// ---- the difficulty curve ---------------------------------------------------------------------

// Digits and a few letters, three by five pixels, for the curve's axis labels.
const char* Glyph(char c) {
    // Each string holds fifteen pixels row by row from the top, three to a row, with '1' for a
    // painted one. Text relies on that length. A character without a drawing comes out blank but
    // still takes up its width.
    switch (c) {
    case '0':
        return "111101101101111";
    case '1':
        return "010110010010111";
    case '2':
        return "111001111100111";
    case '3':
        return "111001111001111";
    case '4':
        return "101101111001001";
    case '5':
        return "111100111001111";
    case '6':
        return "111100111101111";
    case '7':
        return "111001001001001";
    case '8':
        return "111101111101111";
    case '9':
        return "111101111001111";
    case '%':
        return "101001010100101";
    default:
        return "000000000000000";
    }
}

// Borrows the surface and does not free it; that is left to WriteCurve, which creates it.
struct Canvas {
    SDL_Surface* surface = nullptr;
    void Fill(int x, int y, int w, int h, uint32_t rgb) const {
        const SDL_Rect r{x, y, w, h};
        // The colour is passed as a raw pixel value, which works because the surface is ARGB8888.
        // The top byte makes it opaque. SDL cuts the rectangle to the surface, so a dot near the
        // edge does no harm.
        SDL_FillRect(surface, &r, 0xff000000u | rgb);
    }
    void Text(int x, int y, const std::string& text, int scale, uint32_t rgb) const {
        for (char c : text) {
            const char* g = Glyph(c);
            for (int i = 0; i < 15; ++i) {
                if (g[i] == '1') {
                    // The index gives the column as its remainder by 3 and the row as its
                    // quotient: pixel 7 lies in column 1 of row 2, the middle of the glyph.
                    Fill(x + (i % 3) * scale, y + (i / 3) * scale, scale, scale, rgb);
                }
            }
            // Three pixels of glyph and one of space. At scale 2 a character takes 8 pixels across
            // and is 10 high, the figures the label positions in WriteCurve are built on.
            x += 4 * scale;
        }
    }
};

// A plot of the greedy rate by stage: each stage's band as a pale bar, the greedy player's
// rate on the held-out deals as a dark dot (on the fitting deals as a ring when both were
// measured), the simple player's as an orange dot. Percent up, stage across.
std::string WriteCurve(const std::string& path, const JsonData& data,
                       const std::vector<stagetools::StageStats>& fit,
                       const std::vector<stagetools::StageStats>& held) {
    // Each stage gets a column 10 pixels wide, so 100 stages make a picture of 50 + 1000 + 20 =
    // 1070 by 460. An empty file still gets one column. An empty string is returned on success,
    // otherwise the reason.
    const int n = static_cast<int>(data.Stages.size());
    const int step = 10, left = 50, top = 20, plotH = 400, bottom = 40;
    const int width = left + std::max(1, n) * step + 20, height = top + plotH + bottom;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return std::string("no surface for the curve: ") + SDL_GetError();
    }
    const Canvas c{surface};
    c.Fill(0, 0, width, height, 0xfbf8f1);
    // Pixel rows count downwards, so the percentage is turned over: 100 % lies at row 20, 50 % at
    // 220 and 0 % at 420.
    const auto yOf = [&](double pct) {
        return top + static_cast<int>(std::lround((100.0 - pct) * plotH / 100.0));
    };
    const auto xOf = [&](int i) { return left + i * step + step / 2; };
    // The order of drawing matters, as later shapes cover earlier ones: first the bands, then the
    // grid, then the dots.
    for (int i = 0; i < n; ++i) {
        if (const auto& band = data.Stages[static_cast<size_t>(i)].band) {
            // The bar starts at the band's upper edge and leaves a pixel free on each side of the
            // column. A band of 50 to 60 runs from row 180 for 40 pixels. One with equal edges
            // would have no height, hence the minimum of one pixel.
            c.Fill(xOf(i) - step / 2 + 1, yOf(band->max), step - 2,
                   std::max(1, yOf(band->min) - yOf(band->max)), 0xd9e6f2);
        }
    }
    for (int pct = 0; pct <= 100; pct += 10) {
        c.Fill(left, yOf(pct), n * step, 1, pct % 50 == 0 ? 0x9a9a9a : 0xe0ddd5);
        // Sets the label flush right, 8 pixels before the axis, at 8 pixels per digit: "100"
        // starts at 50 - 8 - 24 = 18 and "0" at 34. Moving up by 5 centres the 10-pixel digits on
        // their line.
        c.Text(left - 8 - 4 * 2 * static_cast<int>(std::to_string(pct).size()), yOf(pct) - 5,
               std::to_string(pct), 2, 0x444444);
    }
    // A grid line lies on the right edge of its stage's column, between stages 10 and 11 for i =
    // 10. The label moves back half a column and half its own width, so that it stands centred
    // under stage 10 itself.
    for (int i = 0; i <= n; i += 10) {
        const int x = left + i * step;
        c.Fill(x, top, 1, plotH, i % 50 == 0 ? 0x9a9a9a : 0xe0ddd5);
        if (i > 0) {
            const std::string label = std::to_string(i);
            c.Text(x - step / 2 - 4 * static_cast<int>(label.size()), top + plotH + 8, label, 2, 0x444444);
        }
    }
    // Paints the pixels within r of the centre. A ring leaves out those nearer than r - 1: with
    // radius 4, squared distances from 9 to 16 remain.
    const auto dot = [&](int x, int y, int r, uint32_t rgb, bool ring) {
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                const int d2 = dx * dx + dy * dy;
                if (d2 <= r * r && (!ring || d2 >= (r - 1) * (r - 1))) {
                    c.Fill(x + dx, y + dy, 1, 1, rgb);
                }
            }
        }
    };
    // The held-out rates lead when there are any, because the fitting deals are the ones the icon
    // count was chosen on.
    const std::vector<stagetools::StageStats>& main = held.empty() ? fit : held;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        dot(xOf(i), yOf(main[k].Simple7Pct()), 3, 0xe08a1e, false);
        // The ring is drawn before the dark dot and is one pixel larger, so it still shows around
        // the dot when both rates agree.
        if (!held.empty()) {
            dot(xOf(i), yOf(fit[k].Greedy7Pct()), 4, 0x7f8fa6, true);
        }
        const bool out = OutOfBand(data.Stages[k], main[k]);
        dot(xOf(i), yOf(main[k].Greedy7Pct()), 3, out ? 0xd0021b : 0x1f3a5f, false);
    }
    std::string error;
    const bool saved = platform::SavePng(surface, path, &error);
    // Freed whether or not the picture was saved. The message is in error by then, so it can still
    // be returned.
    SDL_FreeSurface(surface);
    return saved ? std::string() : error;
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
    // The simple player's rate appears in the table, the curve and the report, so it is asked for
    // in every run.
    options.simple = true;
    // One past the last fitting seed. It is worked out in 64 bits because a seed near the 32-bit
    // limit plus the deals would wrap round and slip through the checks below.
    const uint64_t fitEnd = uint64_t{a.seed} + static_cast<uint64_t>(options.deals);
    // Two ranges overlap when each starts before the other ends. With seed 1 and 2000 deals the
    // fitting seeds are 1 to 2000, so --held-out 2000 is refused and 2001 is accepted. Shared
    // seeds would put deals used for fitting among those meant to test it.
    if (a.heldOut && uint64_t{*a.heldOut} < fitEnd && uint64_t{*a.heldOut} + options.deals > a.seed) {
        return Usage(fmt::format("the held-out seeds {} to {} overlap the seeds {} to {}", *a.heldOut,
                                 uint64_t{*a.heldOut} + options.deals - 1, a.seed, fitEnd - 1));
    }
    // The end may equal 2^32 but not pass it: with 2000 deals the highest first seed is
    // 4294965296, whose last deal uses 4294967295.
    if (uint64_t{a.heldOut.value_or(0)} + options.deals > (uint64_t{1} << 32) ||
        fitEnd > (uint64_t{1} << 32)) {
        return Usage("the seeds run past 4294967295");
    }
    const size_t n = data->Stages.size();
    const std::vector<stagetools::StageStats> fit =
        MeasureAll(*data, options, a.seed, a.jobs, a.heldOut ? "fitting" : "deals");
    // Stays empty without --held-out. WriteCurve takes that emptiness as the sign that only one
    // set was measured.
    const std::vector<stagetools::StageStats> held =
        a.heldOut ? MeasureAll(*data, options, *a.heldOut, a.jobs, "held-out")
                  : std::vector<stagetools::StageStats>{};
    const auto range = [&](uint32_t first) {
        return fmt::format("seeds {}..{}", first, uint64_t{first} + options.deals - 1);
    };
    // Faults are gathered while the tables are printed and shown at the very end, so a stage
    // outside its band does not prevent the curve and the report from being written.
    std::vector<std::string> faults;
    const auto print = [&](const std::vector<stagetools::StageStats>& stats, uint32_t first) {
        std::printf("%s over %d deals per stage (%s), no boosters\n", a.positional[0].c_str(), options.deals,
                    range(first).c_str());
        std::printf("%5s %5s %6s %5s %5s %6s %9s %5s %7s %8s %8s %8s %7s %9s %8s\n", "stage", "tiles",
                    "floors", "icons", "free", "px", "solvable%", "lost", "unknown", "greedy7%", "greedy8%",
                    "simple7%", "band", "nodes-med", "nodes-max");
        for (size_t i = 0; i < n; ++i) {
            const StageData& s = data->Stages[i];
            const stagetools::StageStats& st = stats[i];
            std::printf("%s\n", StatsLine(st, s).c_str());
            if (OutOfBand(s, st)) {
                faults.push_back(
                    fmt::format("stage {}: greedy win rate {:.1f} % ({}) is outside its band {} to {} %",
                                s.stage, st.Greedy7Pct(), range(first), s.band->min, s.band->max));
            }
            // The limit is tested on SolvablePct, while the message and the table show
            // SolvablePctShown. This holds for every stage, with or without a band, and for each
            // set of deals on its own.
            if (st.SolvablePct() < stagetools::kMinSolvable) {
                faults.push_back(fmt::format(
                    "stage {}: {:.1f} % of deals ({}) proven winnable ({} lost, {} unknown), under {} %",
                    s.stage, st.SolvablePctShown(), range(first), st.lost, st.unknown,
                    stagetools::kMinSolvable));
            }
        }
    };
    print(fit, a.seed);
    if (a.heldOut) {
        print(held, *a.heldOut);
    }
    if (!a.curve.empty()) {
        std::error_code ec;
        // A bare file name has no parent and needs no directory. The error code keeps
        // create_directories from throwing; if the directory is still missing, saving the picture
        // reports it.
        if (const auto parent = std::filesystem::path(a.curve).parent_path(); !parent.empty()) {
            std::filesystem::create_directories(parent, ec);
        }
        if (const std::string problem = WriteCurve(a.curve, *data, fit, held); !problem.empty()) {
            std::fprintf(stderr, "stages: %s\n", problem.c_str());
            return 1;
        }
    }
    if (!a.markdown.empty()) {
        namespace fs = std::filesystem;
        const fs::path md = a.markdown;
        // The rows link to the pictures as stages/..., relative to the report, so they have to lie
        // in this directory beside it. Creating it also creates the report's own directory.
        const fs::path pictures = md.parent_path() / "stages";
        std::error_code ec;
        fs::create_directories(pictures, ec);
        const bool two = a.heldOut.has_value();
        const std::vector<stagetools::StageStats>& main = two ? held : fit;
        std::string command = fmt::format("stages stats resources/Table/Stage.json --deals {} --seed {}",
                                          options.deals, a.seed);
        if (two) {
            command += fmt::format(" --held-out {}", *a.heldOut);
        }
        std::string text = fmt::format(
            "# The stages\n\nMeasured by `{}`{}: each stage dealt with the *fitting* seeds {} to {}, the "
            "seeds "
            "`stages gen` chose its icon count on{}. The game's deal before its guard, no boosters.\n\n",
            command, a.curve.empty() ? "" : fmt::format(" (the curve: `--curve {}`)", a.curve), a.seed,
            fitEnd - 1,
            two ? fmt::format(
                      ", and with the *held-out* seeds {} to {}, which no search saw; a stage's band must "
                      "hold on both",
                      *a.heldOut, uint64_t{*a.heldOut} + options.deals - 1)
                : "");
        if (!a.curve.empty()) {
            // The link has to lead from the report's directory, not from the working directory:
            // docs/curve.png becomes curve.png for a report in docs. The generic form uses forward
            // slashes, as links need.
            text += fmt::format(
                "![the greedy rate by stage]({})\n\nThe curve: per stage its band (pale bar), the greedy "
                "player's "
                "rate{} (dark dot, red when outside the band){} and the simple player's (orange).\n\n",
                fs::path(a.curve).lexically_relative(md.parent_path()).generic_string(),
                two ? " on the held-out deals" : "", two ? ", on the fitting deals (grey ring)" : "");
        }
        // Mean greedy rates of the first stages, five at a time: the early ramp in numbers.
        text += "Mean greedy 7 rate by five stages" + std::string(two ? " (held-out)" : "") + ":";
        // Takes whole groups of five among the first 25 stages and drops a remainder: with 12
        // stages it prints 1-5 and 6-10. The separator looks one group ahead, so the last group
        // ends with a full stop.
        for (size_t i = 0; i + 5 <= std::min<size_t>(n, 25); i += 5) {
            double sum = 0;
            for (size_t k = i; k < i + 5; ++k) {
                sum += main[k].Greedy7Pct();
            }
            text += fmt::format(" {}-{}: {:.1f} %{}", i + 1, i + 5, sum / 5,
                                i + 10 <= std::min<size_t>(n, 25) ? ";" : ".");
        }
        text += fmt::format(
            "\n\n*free*: tiles free at the start; *shown*: the share of the figure's area those free tiles "
            "show; "
            "*px*: tile size on the 720x1280 screen (cell height); *greedy*: deals the greedy player clears "
            "with 7 "
            "slots (with 8 beside it), the figure the *band* holds (checked in CI on seeds 1 to {}); "
            "*simple*: "
            "deals a weaker player clears with 7 slots, who completes a triple, else takes an icon the bar "
            "holds, "
            "else the tile that frees most; *won / lost / unknown*: deals the solver proves winnable, proves "
            "lost, "
            "and gives up on within its budget (then searched again with twenty times it); *nodes*: solver "
            "positions per deal{}, median and largest.\n\n",
            stagetools::kBandDeals, two ? " (held-out)" : "");
        // The two tables share their first nine columns and differ after them, with 18 columns in
        // all for two sets of deals and 15 for one. The headings here and the row formats in the
        // loop below must keep the same number and order of cells.
        if (two) {
            text += "| stage | shape | tiles | floors | icons | free | shown % | px | band | greedy 7 % "
                    "fitting | "
                    "greedy 7 % held-out | greedy 8 % held-out | simple 7 % fitting | simple 7 % held-out | "
                    "won / "
                    "lost / unknown fitting | won / lost / unknown held-out | nodes median | nodes max |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
        } else {
            text += "| stage | shape | tiles | floors | icons | free | shown % | px | band | greedy 7 % | "
                    "greedy 8 % | "
                    "simple 7 % | won / lost / unknown | nodes median | nodes max |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
        }
        for (size_t i = 0; i < n; ++i) {
            const StageData& s = data->Stages[i];
            const stagetools::StageStats& f = fit[i];
            const stagetools::StageStats& m = main[i];
            // Pads the number to three digits, so that stage 7 becomes stage-007.svg and the files
            // sort in stage order up to 999.
            const std::string file = fmt::format("stage-{:03}.svg", s.stage);
            std::string error;
            // Each picture is written while its row is built, ahead of the report, so a failure
            // here leaves the report unwritten.
            if (!platform::WriteFileAtomically(pictures / file, ShapeSvg(s), &error)) {
                std::fprintf(stderr, "stages: %s\n", error.c_str());
                return 1;
            }
            const auto counts = [](const stagetools::StageStats& st) {
                return fmt::format("{} / {} / {}", st.solved, st.lost, st.unknown);
            };
            const auto greedy = [&](const stagetools::StageStats& st) {
                const std::string rate = fmt::format("{:.1f}", st.Greedy7Pct());
                // A rate outside the band is set in bold and marked, so that it stands out in the
                // long table.
                return OutOfBand(s, st) ? "**" + rate + "** (out)" : rate;
            };
            text += fmt::format("| {} | ![stage {}](stages/{}) | {} | {} | {} | {} | {:.0f} | {:.0f} | {} | ",
                                s.stage, s.stage, file, f.tiles, f.floors, f.icons, f.freeAtStart,
                                100 * stagetools::ShownShare(s), f.tilePx, Band(s));
            if (two) {
                text += fmt::format("{} | {} | {:.1f} | {:.1f} | {:.1f} | {} | {} | {} | {} |\n", greedy(f),
                                    greedy(m), m.Greedy8Pct(), f.Simple7Pct(), m.Simple7Pct(), counts(f),
                                    counts(m), m.nodesMedian, m.nodesMax);
            } else {
                text += fmt::format("{} | {:.1f} | {:.1f} | {} | {} | {} |\n", greedy(f), f.Greedy8Pct(),
                                    f.Simple7Pct(), counts(f), f.nodesMedian, f.nodesMax);
            }
        }
        std::string error;
        if (!platform::WriteFileAtomically(md, text, &error)) {
            std::fprintf(stderr, "stages: %s\n", error.c_str());
            return 1;
        }
    }
    // Repeats on stderr, after all other output, what print gathered from both sets. One fault is
    // enough for status 1.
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
    options.firstSeed = a.seed;
    options.bandMargin = a.margin;
    options.distinctLayouts = true;
    // Without --deals the option keeps the default that GenOptions gives it.
    if (a.deals > 0) {
        options.searchDeals = a.deals;
    }
    JsonData data;
    const std::vector<std::string> faults = stagetools::Generate(*text, options, data);
    for (const std::string& f : faults) {
        std::fprintf(stderr, "%s: %s\n", a.designs.c_str(), f.c_str());
    }
    // One fault in any stage stops the whole output, so the stage file on disk is left as it was
    // and never holds only part of the designs.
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
    // The options are parsed before the command's name is checked, so "stages foo --bar 1"
    // complains about --bar and not about foo.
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
