/*
 * Checks, measures and generates stages. MeasureStage is the common base: it plays a run of seeded
 * deals with the greedy player, optionally has the solver prove them, and its rates feed
 * CheckFile, the icon search and the probe. Generate reads designs and plans from JSON text, tests
 * and centres the designs, lets worker threads search an icon count that puts each stage in its
 * band, then compares the finished layouts. ReadPlans and IconsForBand reuse these steps for
 * layouts or an icon count alone. Faults travel as text, so an empty string or list means success.
 */
#include "game/stagetools/StageTools.h"

#include "game/rules/BoardFit.h"
#include "game/rules/BoardGeometry.h"
#include "game/rules/Greedy.h"
#include "platform/loop/Random.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace stagetools {

// ---- Checks -------------------------------------------------------------------------------

std::vector<std::string> LayoutFaults(const StageData& stage) {
    std::vector<std::string> faults;
    if (stage.tiles.empty()) {
        return faults;
    }
    const float px = rules::TileSizePx(stage);
    if (px < rules::kMinTilePx) {
        const rules::BoardSpan span = rules::SpanOf(stage);
        // Name a tile at the far edge, where a designer would trim.
        size_t edge = 0;
        for (size_t i = 0; i < stage.tiles.size(); ++i) {
            const TileData& t = stage.tiles[i];
            const TileData& e = stage.tiles[edge];
            if (t.row + t.col > e.row + e.col) {
                edge = i;
            }
        }
        const TileData& e = stage.tiles[edge];
        faults.push_back(fmt::format(
            "stage {}: tiles are {:.1f} px on the {}x{} screen, must be at least {:.0f}: the board spans {} "
            "cells across and {} down (tile {} at row {}, col {}, floor {} is on its edge); at most 9 across "
            "and 8 down fit",
            stage.stage, px, rules::kPhoneWidth, rules::kPhoneHeight, rules::kMinTilePx, span.across,
            span.down, edge, e.row, e.col, e.floor));
    }
    return faults;
}

// Parses, validates, then measures. A parse or validation problem is returned alone, as the later
// steps need well-formed stages; after that the faults of all stages are gathered, so one run
// names them together.
std::vector<std::string> CheckFile(const std::string& text, int maxIcons, int bandDeals, JsonData& data) {
    std::string problem = ParseStageFile(text, data);
    if (problem.empty()) {
        problem = ValidateStages(data.Stages, maxIcons);
    }
    if (!problem.empty()) {
        return {problem};
    }
    if (data.Stages.empty()) {
        // The game refuses such a file; so does the check, in the game's words.
        return {"\"Stages\" lists no stage; the game needs at least one"};
    }
    std::vector<std::string> faults;
    for (const StageData& s : data.Stages) {
        for (std::string& f : LayoutFaults(s)) {
            faults.push_back(std::move(f));
        }
        // The deal gives each icon three tiles in turn: icons past a third of the tiles are
        // never dealt.
        if (const int carried = static_cast<int>(s.tiles.size()) / 3; s.blockTypeCnt > carried) {
            faults.push_back(
                fmt::format("stage {}: blockTypeCnt is {}, but its {} tiles carry at most {} icons "
                            "(three tiles each)",
                            s.stage, s.blockTypeCnt, s.tiles.size(), carried));
        }
        // Every stage, band or not: the game's deals must be winnable, not only its guard's.
        StatsOptions options;
        options.deals = bandDeals;
        options.greedy8 = false;
        const StageStats st = MeasureStage(s, options);
        if (st.SolvablePct() < kMinSolvable) {
            faults.push_back(
                fmt::format("stage {}: {:.1f} % of {} deals proven winnable ({} lost, {} unknown), "
                            "under {} %",
                            s.stage, st.SolvablePctShown(), st.deals, st.lost, st.unknown, kMinSolvable));
        }
        if (s.band) {
            const double rate = st.Greedy7Pct();
            if (rate < s.band->min || rate > s.band->max) {
                faults.push_back(
                    fmt::format("stage {}: the greedy player clears {:.1f} % of {} deals with {} slots, "
                                "outside the stage's band {} to {} %",
                                s.stage, rate, bandDeals, kSlots, s.band->min, s.band->max));
            }
        }
    }
    return faults;
}

// ---- Figures ------------------------------------------------------------------------------

double StageStats::SolvablePctShown() const {
    if (deals == 0) {
        return 0;
    }
    // Cuts to one decimal instead of rounding, so a share just under a limit is not shown as
    // reaching it: 1899 of 2000 is 94.95 %, the integer division gives 949, and 94.9 is shown. The
    // 64-bit product keeps solved * 1000 from overflowing an int.
    return static_cast<double>(static_cast<int64_t>(solved) * 1000 / deals) / 10.0;
}

int FreeAtStart(const StageData& stage) {
    rules::BoardModel model;
    model.Lay(stage, rules::BoardModel::DealtIcons(stage));
    int count = 0;
    for (int i = 0; i < model.TileCount(); ++i) {
        count += model.IsFree(i) ? 1 : 0;
    }
    return count;
}

// Fills the layout figures first, then plays the deals. Deal d uses seed firstSeed + d, so the
// same options measure the same deals again, and a longer run starts with the deals of a shorter
// one. `tick`, when given, runs after each deal.
StageStats MeasureStage(const StageData& stage, const StatsOptions& options,
                        const std::function<void()>& tick) {
    StageStats st;
    st.stage = stage.stage;
    st.tiles = static_cast<int>(stage.tiles.size());
    std::set<int> floors;
    for (const TileData& t : stage.tiles) {
        floors.insert(t.floor);
    }
    st.floors = static_cast<int>(floors.size());
    st.icons = stage.blockTypeCnt;
    st.freeAtStart = FreeAtStart(stage);
    st.tilePx = rules::TileSizePx(stage);
    rules::BoardModel model;
    model.Lay(stage, rules::BoardModel::DealtIcons(stage));
    rules::CompactBoard board;
    // Returns with the layout figures alone when there is nothing to play or the board cannot be
    // loaded; the deal counts stay untouched.
    if (stage.tiles.empty() || !board.Load(model, kSlots)) {
        return st;
    }
    rules::Solver solver;
    std::vector<int64_t> nodes;
    for (int d = 0; d < options.deals; ++d) {
        platform::Random random(options.firstSeed + static_cast<uint32_t>(d));
        board.SetIcons(rules::BoardModel::DealIcons(stage, random));
        ++st.deals;
        board.SetMaxSlot(kSlots);
        st.greedy7 += rules::PlayGreedy(board).won ? 1 : 0;
        if (options.simple) {
            st.simple7 += rules::PlaySimple(board).won ? 1 : 0;
        }
        if (options.greedy8) {
            // The same board serves the players and the solver, so the extra slot has to be taken
            // back before the solver runs; otherwise it would prove deals for an easier game.
            board.SetMaxSlot(kSlots + 1);
            st.greedy8 += rules::PlayGreedy(board).won ? 1 : 0;
            board.SetMaxSlot(kSlots);
        }
        if (options.solve) {
            rules::SolveResult r = solver.Solve(board, options.nodeBudget);
            // The few deals the budget gives up on get a larger one before they count as unproven.
            if (r.outcome == rules::Outcome::Unknown && options.retryBudget > options.nodeBudget) {
                r = solver.Solve(board, options.retryBudget);
            }
            // After a retry this is the node count of the second run alone, as `r` was replaced.
            nodes.push_back(r.nodes);
            st.solved += r.outcome == rules::Outcome::Win ? 1 : 0;
            st.lost += r.outcome == rules::Outcome::Lose ? 1 : 0;
            st.unknown += r.outcome == rules::Outcome::Unknown ? 1 : 0;
        }
        if (tick) {
            tick();
        }
    }
    // Empty when solving is switched off or no deal was asked for. The median is the upper middle:
    // of four counts, index 2, the third smallest.
    if (!nodes.empty()) {
        std::sort(nodes.begin(), nodes.end());
        st.nodesMedian = nodes[nodes.size() / 2];
        st.nodesMax = nodes.back();
    }
    return st;
}

// ---- Shape --------------------------------------------------------------------------------

double ShownShare(const StageData& stage) {
    // The drawn area in half-cell squares: a tile covers two by two of them.
    std::set<std::pair<int64_t, int64_t>> covered;
    // Half cells put shifted and unshifted floors on one whole-number grid. The set counts a
    // square once, however many floors cover it.
    for (const TileData& t : stage.tiles) {
        const int64_t x = rules::HalfX(t.row, t.floor),
                      y = rules::HalfY(t.col, t.floor, stage.even_interval_y);
        for (int64_t dx = 0; dx < 2; ++dx) {
            for (int64_t dy = 0; dy < 2; ++dy) {
                covered.insert({x + dx, y + dy});
            }
        }
    }
    if (covered.empty()) {
        return 0;
    }
    // A free tile shows four squares. A 3 by 3 floor under a centred 2 by 2 floor covers 36
    // squares; with only the four top tiles free the share is 16 / 36, about 0.44.
    return 4.0 * FreeAtStart(stage) / static_cast<double>(covered.size());
}

namespace {

// Disjoint sets over tile indices: an index that is its own parent stands for its set. `parent`
// must start with each index pointing to itself, as Pieces sets it up.
struct PieceSets {
    std::vector<size_t> parent;
    size_t Find(size_t i) {
        while (parent[i] != i) {
            // Points each visited index at its grandparent, which shortens later walks. With 3 ->
            // 2 -> 1 -> 0, Find(3) links 3 to 1, steps to 1, links it to 0 and returns 0.
            i = parent[i] = parent[parent[i]];
        }
        return i;
    }
};

} // namespace

// Starts with one piece per tile and takes one off for each join of two separate sets, over all
// pairs of tiles. Three tiles in a row go 3, 2, 1; an empty stage gives 0.
int Pieces(const StageData& stage) {
    const size_t n = stage.tiles.size();
    PieceSets sets{std::vector<size_t>(n)};
    for (size_t i = 0; i < n; ++i) {
        sets.parent[i] = i;
    }
    int pieces = static_cast<int>(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const TileData& a = stage.tiles[i];
            const TileData& b = stage.tiles[j];
            // The two distances must add up to 1, so tiles that meet only at a corner, with a sum
            // of 2, are not joined.
            const bool side = a.floor == b.floor && std::abs(a.row - b.row) + std::abs(a.col - b.col) == 1;
            const bool stacked = a.floor != b.floor && rules::Overlap(a, b, stage.even_interval_y);
            // Tiles already in one set are skipped; a closed ring would otherwise lower the count
            // once too often.
            if ((side || stacked) && sets.Find(i) != sets.Find(j)) {
                sets.parent[sets.Find(i)] = sets.Find(j);
                --pieces;
            }
        }
    }
    return pieces;
}

// Moves the floor-1 tiles so that the smallest row and col are 0 and puts them in a fixed order,
// which makes equal figures compare equal wherever they stood: (4, 2) and (5, 2) become (0, 0) and
// (1, 0). A stage without floor 1 gives an empty list.
std::vector<TileData> GroundSilhouette(const StageData& stage) {
    std::vector<TileData> ground;
    int minRow = 1 << 30, minCol = 1 << 30;
    for (const TileData& t : stage.tiles) {
        if (t.floor == 1) {
            ground.push_back(t);
            minRow = std::min(minRow, t.row);
            minCol = std::min(minCol, t.col);
        }
    }
    for (TileData& t : ground) {
        t.row -= minRow;
        t.col -= minCol;
    }
    std::sort(ground.begin(), ground.end(), [](const TileData& a, const TileData& b) {
        return std::tie(a.col, a.row) < std::tie(b.col, b.row);
    });
    return ground;
}

// Compares places on sorted copies, so the order in the lists does not matter. A figure moved by
// one cell counts as different, and the icon count plays no part: Generate compares that itself.
bool SamePlaces(const StageData& a, const StageData& b) {
    if (a.tiles.size() != b.tiles.size() || a.even_interval_y != b.even_interval_y) {
        return false;
    }
    const auto sorted = [](std::vector<TileData> tiles) {
        std::sort(tiles.begin(), tiles.end(), [](const TileData& x, const TileData& y) {
            return std::tie(x.floor, x.col, x.row) < std::tie(y.floor, y.col, y.row);
        });
        return tiles;
    };
    return sorted(a.tiles) == sorted(b.tiles);
}

namespace {

// The shape rules' faults, each without the stage or design it belongs to.
std::vector<std::string> ShapeProblems(const StageData& stage) {
    std::vector<std::string> faults;
    if (stage.tiles.empty()) {
        return faults;
    }
    if (const int pieces = Pieces(stage); pieces != 1) {
        faults.push_back(fmt::format("its tiles fall apart into {} pieces; every tile must touch another "
                                     "along a side or lie on or under one",
                                     pieces));
    }
    const rules::BoardSpan span = rules::SpanOf(stage);
    if (const double shown = ShownShare(stage); span.maxFloor >= kTallFloors && shown < kTallShown) {
        faults.push_back(fmt::format("a stack of {} floors whose free tiles show {:.0f} % of the figure at "
                                     "the start, under {:.0f} %; let the top floors draw its outline",
                                     span.maxFloor, 100 * shown, 100 * kTallShown));
    }
    return faults;
}

} // namespace

std::vector<std::string> ShapeFaults(const StageData& stage) {
    std::vector<std::string> faults = ShapeProblems(stage);
    for (std::string& f : faults) {
        f = fmt::format("stage {}: {}", stage.stage, f);
    }
    return faults;
}

// ---- Generator ----------------------------------------------------------------------------

namespace {

using Json = nlohmann::json;

// One entry of the design file after ReadDesigns has turned its text into tiles. With `symmetric`
// false DesignFaults skips the mirror test and LayersFromShape trims tiles singly instead of in
// pairs.
struct Design {
    std::string name;
    bool evenIntervalY = true;
    bool symmetric = true;       // numbers are not
    std::vector<TileData> tiles; // floor by floor, lowest first, before centring
};

// Rows run across and cols run down. The limits are the highest indices, hence the one more for
// the number of cells.
constexpr int kBoardAcross = STAGE_MAX_ROW + 1;
constexpr int kBoardDown = STAGE_MAX_COL + 1;
constexpr int kMaxStageTiles = 150;
constexpr int kMaxFloors = 7;

// Moves the tiles so that the drawn figure sits in the middle of the board area, counting the
// floor-1 shift (rules::FloorOneShift).
void Centre(std::vector<TileData>& tiles, bool evenIntervalY) {
    // Tries each shift of up to a whole board in both directions, keeps those that leave all tiles
    // on the board, and takes the one whose figure centre is nearest the middle by squared
    // distance. The first shift found wins a tie. When none fits, the tiles stay where they are.
    int bestRow = 0, bestCol = 0;
    int64_t bestCost = -1;
    // The floor-1 span, so its shift, is the same wherever the tiles go.
    const int64_t shift = rules::FloorOneShift(tiles);
    std::vector<TileData> moved(tiles.size());
    for (int dr = -kBoardAcross; dr <= kBoardAcross; ++dr) {
        for (int dc = -kBoardDown; dc <= kBoardDown; ++dc) {
            bool inside = true;
            for (size_t i = 0; i < tiles.size() && inside; ++i) {
                moved[i] = {tiles[i].row + dr, tiles[i].col + dc, tiles[i].floor};
                inside = moved[i].row >= 0 && moved[i].row < kBoardAcross && moved[i].col >= 0 &&
                         moved[i].col < kBoardDown;
            }
            if (!inside) {
                continue;
            }
            const rules::Box box = rules::BoundsOf(moved, evenIntervalY);
            // Works with doubled centres, as left + right is twice the middle, so nothing is
            // halved or rounded; the floor-1 shift is doubled to match. Edges at 2 and 8 give 10,
            // which is compared with the full board width.
            const int64_t cx = box.left + box.right + 2 * shift - rules::kBoardWidth;
            const int64_t cy = box.top + box.bottom - rules::kBoardHeight;
            const int64_t cost = cx * cx + cy * cy;
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestRow = dr;
                bestCol = dc;
            }
        }
    }
    for (TileData& t : tiles) {
        t.row += bestRow;
        t.col += bestCol;
    }
}

// The design rules: a figure the phone shows large, left-right symmetric, floors resting on
// the floor below.
std::vector<std::string> DesignFaults(const Design& d) {
    // Collects the faults of one design, each under its name, and goes on after one is found so
    // that a designer sees several together. Both callers run it before Centre, so rows and cols
    // in the messages are those the design was read with.
    std::vector<std::string> faults;
    const auto fault = [&](const std::string& what) {
        faults.push_back("design \"" + d.name + "\": " + what);
    };
    if (d.tiles.empty() || d.tiles.size() % 3 != 0 || d.tiles.size() > kMaxStageTiles) {
        fault(
            fmt::format("has {} tiles; needs a multiple of three, 3 to {}", d.tiles.size(), kMaxStageTiles));
    }
    StageData probe{1, 1, d.evenIntervalY, d.tiles, {}};
    const rules::BoardSpan span = rules::SpanOf(probe);
    if (span.maxFloor > kMaxFloors) {
        fault(fmt::format("has {} floors; at most {}", span.maxFloor, kMaxFloors));
    }
    if (!d.tiles.empty() && rules::TileSizePx(probe) < rules::kShippedTilePx) {
        fault(fmt::format("spans {} cells across and {} down: tiles of {:.1f} px, under {:.0f}", span.across,
                          span.down, rules::TileSizePx(probe), rules::kShippedTilePx));
    }
    // Mirror in half cells: even floors sit half a cell right.
    std::set<std::tuple<int64_t, int, int>> places;
    int64_t minH = int64_t{1} << 40, maxH = -(int64_t{1} << 40);
    for (const TileData& t : d.tiles) {
        const int64_t h = rules::HalfX(t.row, t.floor);
        places.insert({h, t.col, t.floor});
        minH = std::min(minH, h);
        maxH = std::max(maxH, h);
    }
    for (const TileData& t : d.symmetric ? d.tiles : std::vector<TileData>{}) {
        const int64_t h = rules::HalfX(t.row, t.floor);
        // The mirror of h is minH + maxH - h, on the same col and floor. With half cells 0 to 8,
        // row 0 of floor 2 sits at 1 and needs a tile at 7, which is row 3.
        if (!places.count({minH + maxH - h, t.col, t.floor})) {
            fault(fmt::format("not left-right symmetric: row {}, col {}, floor {} has no mirror tile", t.row,
                              t.col, t.floor));
            break;
        }
    }
    for (size_t i = 0; i < d.tiles.size(); ++i) {
        const TileData& t = d.tiles[i];
        if (t.floor < 2) {
            continue;
        }
        const bool rests = std::any_of(d.tiles.begin(), d.tiles.end(), [&](const TileData& below) {
            return below.floor == t.floor - 1 && rules::Covers(t, below, d.evenIntervalY);
        });
        if (!rests) {
            fault(fmt::format("row {}, col {}, floor {} rests on nothing of floor {}", t.row, t.col, t.floor,
                              t.floor - 1));
            break;
        }
    }
    for (std::string& f : ShapeProblems(probe)) {
        fault(f);
    }
    return faults;
}

// What the design file asks for one stage; its index in the list plus one is the stage number.
// Generate's workers write `design` as they try the names, ReadPlans leaves it empty.
struct Plan {
    std::vector<std::string> designs; // tried in order, the first that reaches the band is taken
    std::string design;               // the one taken
    StageBand band;
    int icons = 0; // fixed icon count, 0 to search
};

struct Pick {
    int icons = 0;
    double rate = 0;     // greedy, searchDeals
    double rateBand = 0; // greedy, the check's deals
    double solvable = 0;
};

// Switches off the solver and the other two playthroughs, so that the many counts of a search cost
// one greedy play per deal.
double GreedyRate(const StageData& stage, int deals, uint32_t firstSeed = 1) {
    StatsOptions o;
    o.deals = deals;
    o.firstSeed = firstSeed;
    o.simple = false;
    o.solve = false;
    o.greedy8 = false;
    return MeasureStage(stage, o).Greedy7Pct();
}

// Searches the icon count for the band; empty message when found.
std::string SearchIcons(StageData& stage, const Plan& plan, const GenOptions& options, Pick& pick) {
    // Sifts the counts from cheap to costly: a short greedy sample, a longer one for those near
    // the band, and the solver for those that fit, nearest to the middle first. On success `stage`
    // carries the chosen count and `pick` its figures; on failure `pick` is untouched and the
    // message lists the rates tried. A count fixed by the plan is not limited by `most`, yet has
    // to pass the same tests.
    const int most = std::min(static_cast<int>(stage.tiles.size()) / 3, options.maxIcons);
    std::vector<int> counts;
    if (plan.icons > 0) {
        counts.push_back(plan.icons);
    } else {
        for (int k = 1; k <= most; ++k) {
            counts.push_back(k);
        }
    }
    const double mid = (plan.band.min + plan.band.max) / 2.0;
    std::vector<Pick> fits;
    std::string tried;
    for (int k : counts) {
        stage.blockTypeCnt = k;
        Pick p{k, 0, 0, 0};
        p.rateBand = GreedyRate(stage, kBandDeals);
        // A count far outside the band on the short sample is not worth the long one.
        if (p.rateBand < plan.band.min - 15 || p.rateBand > plan.band.max + 15) {
            tried += fmt::format(" {}:{:.0f}", k, p.rateBand);
            continue;
        }
        p.rate = GreedyRate(stage, options.searchDeals, options.firstSeed);
        tried += fmt::format(" {}:{:.1f}", k, p.rate);
        const auto in = [&](double r, double margin) {
            return r >= plan.band.min + margin && r <= plan.band.max - margin;
        };
        // No rate falls over an edge of 100 % (or 0 %); a band narrower than its margins keeps
        // what room it has.
        const double high = plan.band.max < 100 ? options.bandMargin : 0;
        // With a band of 40 to 60 and a margin of 3 both margins are 3, so 43 to 57 is accepted.
        // With 50 to 54 the upper margin leaves 51, the lower one shrinks to (54 - 3 - 50) / 2 =
        // 0.5, and 50.5 to 51 remains.
        const double low =
            plan.band.min > 0
                ? std::min(options.bandMargin, std::max(0.0, (plan.band.max - high - plan.band.min) / 2))
                : 0;
        // The short sample gets no margin, but it must lie in the band as such, because it stands
        // for the deals the check judges by.
        if (p.rate >= plan.band.min + low && p.rate <= plan.band.max - high && in(p.rateBand, 0)) {
            fits.push_back(p);
        }
    }
    std::sort(fits.begin(), fits.end(), [&](const Pick& a, const Pick& b) {
        // Equally close: more icons, a richer board.
        const double da = std::abs(a.rate - mid), db = std::abs(b.rate - mid);
        return da != db ? da < db : a.icons > b.icons;
    });
    for (Pick& p : fits) {
        stage.blockTypeCnt = p.icons;
        StatsOptions o;
        o.deals = options.searchDeals;
        o.firstSeed = options.firstSeed;
        o.greedy8 = false;
        o.simple = false;
        const StageStats st = MeasureStage(stage, o);
        p.solvable = st.SolvablePct();
        if (p.solvable >= kMinSolvable) {
            pick = p;
            return {};
        }
        tried += fmt::format(" ({} icons: {:.1f} % solvable)", p.icons, p.solvable);
    }
    return fmt::format(
        "stage {} (design \"{}\", {} tiles): no icon count puts the greedy win rate in {} to {} % "
        "({} points inside it) with {} % of deals solvable; icons:rate tried:{}",
        stage.stage, plan.design, stage.tiles.size(), plan.band.min, plan.band.max, options.bandMargin,
        kMinSolvable, tried);
}

// The cells marked 'x' in text lines, one line per vertical cell.
std::string ReadArt(const Json& lines, const std::string& what, std::vector<std::pair<int, int>>& cells) {
    // The position in a line becomes the row and the line number the col, so ".x" as the first
    // line gives the cell (1, 0). Lines may differ in length. Cells are appended as they are read,
    // so after a problem the list can be partly filled.
    if (!lines.is_array()) {
        return what + " must be an array of text lines";
    }
    for (size_t c = 0; c < lines.size(); ++c) {
        if (!lines[c].is_string()) {
            return fmt::format("{}, line {} must be a string", what, c + 1);
        }
        const std::string line = lines[c].get<std::string>();
        for (size_t r = 0; r < line.size(); ++r) {
            if (line[r] == 'x') {
                cells.emplace_back(static_cast<int>(r), static_cast<int>(c));
            } else if (line[r] != '.' && line[r] != ' ') {
                return fmt::format("{}, line {}: '{}' is neither 'x' (a tile) nor '.'", what, c + 1, line[r]);
            }
        }
    }
    return {};
}

std::string ReadFloors(const Json& value, Design& d) {
    // Reached only without "shape", where "floors" is known to exist and holds the art of each
    // floor; next to a "shape" the same key is a number.
    const Json& floors = value["floors"];
    if (!floors.is_array()) {
        return "design \"" + d.name + "\": \"floors\" must be an array of floors";
    }
    for (size_t f = 0; f < floors.size(); ++f) {
        std::vector<std::pair<int, int>> cells;
        if (std::string problem =
                ReadArt(floors[f], fmt::format("design \"{}\": floor {}", d.name, f + 1), cells);
            !problem.empty()) {
            return problem;
        }
        for (auto [r, c] : cells) {
            d.tiles.push_back({r, c, static_cast<int>(f) + 1});
        }
    }
    return {};
}

// Floors built up from the bottom floor's shape: a tile of floor f lies over a tile of floor
// f - 2 (floors of one parity nest) and rests on at least `support` tiles of floor f - 1 (of
// the four, or two without even_interval_y, that it overlaps). Then tiles come off the top
// floor, mirror pairs and tiles on the axis, until the count is a multiple of three.
std::string LayersFromShape(const Json& value, const Json& shapes, Design& d) {
    // Works in five steps: read the bottom shape, measure each cell's depth, stack floors while
    // they find support, trim the top until the count divides by three, and write the tiles floor
    // by floor. Fewer floors than asked for can come out.
    std::vector<std::pair<int, int>> cells;
    const Json* shape = &value["shape"];
    if (shape->is_string()) {
        const auto it = shapes.find(shape->get<std::string>());
        if (it == shapes.end()) {
            return "design \"" + d.name + "\": no shape named \"" + shape->get<std::string>() + "\"";
        }
        shape = &*it;
    }
    if (std::string problem = ReadArt(*shape, "design \"" + d.name + "\": shape", cells); !problem.empty()) {
        return problem;
    }
    const int floors = value.value("floors", 1);
    const int support = value.value("support", rules::OverlapsOfOtherParity(d.evenIntervalY));
    // "rim": k keeps, from floor "rim_from" up, only the tiles within k cells of the figure's
    // edge: the upper floors draw the outline and leave the inside in view.
    const int rim = value.value("rim", 0);
    const int rimFrom = value.value("rim_from", 2);
    if (rim < 0 || rimFrom < 2) {
        return "design \"" + d.name + "\": \"rim\" must be at least 0 and \"rim_from\" at least 2";
    }
    const std::set<std::pair<int, int>> figure(cells.begin(), cells.end());
    // Cells of floor 1 by their distance to the outside: 1 on the edge.
    std::map<std::pair<int, int>, int> depth;
    {
        std::vector<std::pair<int, int>> front;
        // First the cells with an open side get depth 1, then the depth spreads inward one step at
        // a time. In a 5 by 5 square the outer ring has 1, the next 2 and the centre 3.
        for (auto [r, c] : figure) {
            for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (!figure.count({r + dr, c + dc})) {
                    depth[{r, c}] = 1;
                    front.push_back({r, c});
                    break;
                }
            }
        }
        // An index loop, because `front` grows while it is read; [r, c] is a copy for the same
        // reason, as push_back can move the elements. Cells are visited in order of depth, so the
        // first visit gives a neighbour its smallest one.
        for (size_t i = 0; i < front.size(); ++i) {
            const auto [r, c] = front[i];
            for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const std::pair<int, int> n{r + dr, c + dc};
                if (figure.count(n) && !depth.count(n)) {
                    depth[n] = depth[{r, c}] + 1;
                    front.push_back(n);
                }
            }
        }
    }
    // True when the tile lies over a floor-1 cell of depth `rim` or less, or over a place outside
    // the figure. On a 5 by 5 square with rim 1 and even_interval_y, floor 2 keeps its outer 12 of
    // 16 tiles: (1, 1) lies over depths 2, 2, 2 and 3 and goes.
    const auto nearEdge = [&](int r, int c, int f) {
        const TileData t{r, c, f};
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const TileData under{r + dr, c + dc, 1};
                if (!rules::Overlap(t, under, d.evenIntervalY)) {
                    continue;
                }
                const auto it = depth.find({under.row, under.col});
                if (it == depth.end() || it->second <= rim) {
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<std::set<std::pair<int, int>>> layer(
        1, std::set<std::pair<int, int>>(cells.begin(), cells.end()));
    for (int f = 2; f <= floors; ++f) {
        // A reference into `layer`: the push_back at the end of the round can move the floors, so
        // it is taken anew each time.
        const auto& below = layer.back();
        std::set<std::pair<int, int>> next;
        // Candidates: the cells of floor f - 2 (floor 1's cells for floor 2 shifted by the
        // overlap), each tested for support.
        std::set<std::pair<int, int>> candidates;
        if (f == 2) {
            // Within the bottom floor's box, so that the figure keeps its span and symmetry.
            int minR = 1 << 30, maxR = -(1 << 30), minC = 1 << 30, maxC = -(1 << 30);
            for (auto [r, c] : below) {
                minR = std::min(minR, r);
                maxR = std::max(maxR, r);
                minC = std::min(minC, c);
                maxC = std::max(maxC, c);
            }
            // A shifted floor gets one cell less in the direction of its shift: over rows 0 to 4
            // it takes rows 0 to 3 and stays centred.
            for (int r = minR; r <= maxR - (rules::ShiftsRight(f) ? 1 : 0); ++r) {
                for (int c = minC; c <= maxC - (rules::ShiftsDown(f, d.evenIntervalY) ? 1 : 0); ++c) {
                    candidates.insert({r, c});
                }
            }
        } else {
            // `layer` holds f - 1 floors at this point, so the last but one is floor f - 2: for
            // floor 4 there are three, and index 1 is floor 2.
            candidates = layer[layer.size() - 2];
        }
        for (auto [r, c] : candidates) {
            int count = 0;
            const TileData t{r, c, f};
            for (auto [br, bc] : below) {
                count += rules::Covers(t, TileData{br, bc, f - 1}, d.evenIntervalY) ? 1 : 0;
            }
            // A `support` above the possible overlaps means full support instead of a demand no
            // tile can meet.
            const int needed = std::min(support, rules::OverlapsOfOtherParity(d.evenIntervalY));
            if (count >= needed && (rim == 0 || f < rimFrom || nearEdge(r, c, f))) {
                next.insert({r, c});
            }
        }
        if (next.empty()) {
            break;
        }
        layer.push_back(std::move(next));
    }
    size_t total = 0;
    for (const auto& l : layer) {
        total += l.size();
    }
    // Mirror in half cells over the whole figure.
    int64_t minH = int64_t{1} << 40, maxH = -(int64_t{1} << 40);
    // Taken over the untrimmed figure and kept through the trimming, so that the axis stays put
    // while tiles come off.
    for (size_t f = 0; f < layer.size(); ++f) {
        for (auto [r, c] : layer[f]) {
            const int64_t h = rules::HalfX(r, static_cast<int>(f) + 1);
            minH = std::min(minH, h);
            maxH = std::max(maxH, h);
        }
    }
    // Each round lowers the total or drops a floor, so the loop ends. If nothing is left the total
    // is 0, `d.tiles` stays empty and DesignFaults reports the count.
    while (total % 3 != 0 && !layer.empty()) {
        auto& top = layer.back();
        const int topFloor = static_cast<int>(layer.size());
        const size_t need = total % 3; // 1: an axis tile or two pairs; 2: a pair
        std::vector<std::pair<int, int>> axis, pairs;
        for (auto [r, c] : top) {
            const int64_t h = rules::HalfX(r, topFloor);
            const int64_t mirror = minH + maxH - h;
            // With half cells 0 to 8 the axis is at 4: a floor-1 tile of row 2 is its own mirror.
            // Pairs are noted by their left tile, so each is listed once.
            if (mirror == h) {
                axis.push_back({r, c});
            } else if (h < mirror) {
                pairs.push_back({r, c});
            }
        }
        const auto removePair = [&](std::pair<int, int> p) {
            // The mirror's half-cell place, back to its row on the same floor.
            const int64_t mirror = minH + maxH - rules::HalfX(p.first, topFloor);
            top.erase(p);
            // Undoes HalfX for this floor: on floor 2 a tile of row 0 sits at 1, its mirror at 7,
            // and (7 - 1) / 2 is row 3. Counting two tiles off relies on the mirror being there,
            // as it is in a symmetric figure.
            top.erase({static_cast<int>((mirror - rules::HalfX(0, topFloor)) / 2), p.second});
            total -= 2;
        };
        if (!d.symmetric) {
            top.erase(std::prev(top.end()));
            total -= 1;
        } else if (need == 1 && !axis.empty()) {
            // With 16 tiles one axis tile leaves 15; without an axis tile two pairs leave 12. With
            // 17 one pair leaves 15.
            top.erase(axis.back());
            total -= 1;
        } else if (need == 2 && !pairs.empty()) {
            removePair(pairs.back());
        } else if (need == 1 && pairs.size() >= 2) {
            removePair(pairs.back());
            removePair(pairs[pairs.size() - 2]);
        } else {
            // The top floor cannot give what is needed, so it goes as a whole and the next round
            // trims the floor below. The total is lowered first, while `top` still refers to a
            // floor.
            total -= top.size();
            layer.pop_back();
        }
        if (!layer.empty() && layer.back().empty()) {
            layer.pop_back();
        }
    }
    for (size_t f = 0; f < layer.size(); ++f) {
        std::vector<std::pair<int, int>> ordered; // top to bottom, left to right
        for (auto [r, c] : layer[f]) {
            ordered.push_back({c, r});
        }
        std::sort(ordered.begin(), ordered.end());
        for (auto [c, r] : ordered) {
            d.tiles.push_back({r, c, static_cast<int>(f) + 1});
        }
    }
    return {};
}

std::string ReadDesigns(const Json& root, std::map<std::string, Design>& designs, std::vector<Plan>& plans) {
    if (!root.is_object() || !root.contains("designs") || !root["designs"].is_object() ||
        !root.contains("stages") || !root["stages"].is_array()) {
        return "the design file must be an object with \"designs\" (an object) and \"stages\" (an array)";
    }
    static const Json noShapes = Json::object();
    const Json& shapes = root.contains("shapes") ? root["shapes"] : noShapes;
    for (const auto& [name, value] : root["designs"].items()) {
        Design d;
        d.name = name;
        if (!value.is_object() || !(value.contains("shape") || value.contains("floors"))) {
            return "design \"" + name + "\": needs \"shape\" (the bottom floor as text lines) or \"floors\"";
        }
        // Both flags are set before the floors are built, as LayersFromShape reads them for the
        // overlaps and the trimming.
        d.evenIntervalY = value.value("even_interval_y", true);
        d.symmetric = value.value("symmetric", true);
        if (value.contains("shape")) {
            if (std::string problem = LayersFromShape(value, shapes, d); !problem.empty()) {
                return problem;
            }
        } else if (std::string problem = ReadFloors(value, d); !problem.empty()) {
            return problem;
        }
        designs[name] = std::move(d);
    }
    const Json& stages = root["stages"];
    for (size_t i = 0; i < stages.size(); ++i) {
        const Json& s = stages[i];
        Plan p;
        if (!s.is_object() || !s.contains("design") || !s.contains("band") || !s["band"].is_array() ||
            s["band"].size() != 2) {
            return fmt::format("stages[{}]: needs \"design\" (a name) and \"band\" ([min, max] percent)", i);
        }
        if (s["design"].is_string()) {
            p.designs.push_back(s["design"].get<std::string>());
        } else if (s["design"].is_array()) {
            for (const Json& n : s["design"]) {
                p.designs.push_back(n.is_string() ? n.get<std::string>() : std::string());
            }
        }
        p.band = {s["band"][0].get<int>(), s["band"][1].get<int>()};
        p.icons = s.value("icons", 0);
        if (p.designs.empty()) {
            return fmt::format("stages[{}]: \"design\" must name a design or list some", i);
        }
        for (const std::string& n : p.designs) {
            if (!designs.count(n)) {
                return fmt::format("stages[{}]: no design named \"{}\"", i, n);
            }
        }
        plans.push_back(p);
    }
    return {};
}

} // namespace

// Returns an empty list only when `out` holds a complete, validated set of stages. A probe ends
// with a message in the list even when it went well, and a failed search can leave `out` partly
// filled.
std::vector<std::string> Generate(const std::string& designText, const GenOptions& options, JsonData& out) {
    out = {};
    Json root;
    try {
        root = Json::parse(designText);
    } catch (const Json::parse_error& e) {
        return {std::string("the design file is not JSON: ") + e.what()};
    }
    std::map<std::string, Design> designs;
    std::vector<Plan> plans;
    if (std::string problem = ReadDesigns(root, designs, plans); !problem.empty()) {
        return {problem};
    }
    std::vector<std::string> faults;
    std::set<std::string> used;
    for (const Plan& p : plans) {
        used.insert(p.designs.begin(), p.designs.end());
    }
    for (auto it = designs.begin(); it != designs.end();) {
        Design& d = it->second;
        std::vector<std::string> own = DesignFaults(d);
        Centre(d.tiles, d.evenIntervalY);
        if (options.probe && !own.empty()) {
            // A probe measures the good ones and names what is wrong with the others.
            for (const std::string& f : own) {
                std::fprintf(stderr, "%s\n", f.c_str());
            }
            it = designs.erase(it);
            continue;
        }
        for (std::string& f : own) {
            faults.push_back(std::move(f));
        }
        if (!used.count(it->first) && !options.probe) {
            faults.push_back("design \"" + it->first + "\": no stage uses it");
        }
        ++it;
    }
    if (!faults.empty()) {
        return faults;
    }
    if (options.probe) {
        for (const auto& [name, d] : designs) {
            StageData s{1, 1, d.evenIntervalY, d.tiles, {}};
            const rules::BoardSpan span = rules::SpanOf(s);
            std::string line = fmt::format(
                "{:<14} {:>3} tiles {} floors {}x{} free {:>2} shown {:>3.0f} %:", name, d.tiles.size(),
                span.maxFloor, span.across, span.down, FreeAtStart(s), 100 * ShownShare(s));
            for (int k = 3; k <= std::min<int>(static_cast<int>(d.tiles.size()) / 3, options.maxIcons); ++k) {
                s.blockTypeCnt = k;
                line += fmt::format(" {}:{:.0f}", k, GreedyRate(s, options.searchDeals, options.firstSeed));
            }
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        return {"probe only: nothing generated"};
    }
    // The lists get their full size before a thread starts. A worker then writes only at the index
    // it drew, so stages, faults, picks and plans need no lock; the designs are only read.
    out.Stages.resize(plans.size());
    std::vector<std::string> stageFaults(plans.size());
    std::vector<Pick> picks(plans.size());
    std::atomic<size_t> next{0};
    std::mutex printing;
    const auto work = [&] {
        // The atomic counter gives each index out once. A worker that finishes early takes the
        // next stage.
        for (size_t i = next++; i < plans.size(); i = next++) {
            Plan& plan = plans[i];
            StageData& s = out.Stages[i];
            for (const std::string& name : plan.designs) {
                const Design& d = designs.at(name);
                plan.design = name;
                // Built anew for each design, as a failed search leaves its last icon count in the
                // stage.
                s = StageData{static_cast<int>(i) + 1, 1, d.evenIntervalY, d.tiles, plan.band};
                const std::string fault = SearchIcons(s, plan, options, picks[i]);
                // The messages of failed designs pile up one per line until a design succeeds,
                // which clears them: a stage is at fault only when its whole list failed.
                stageFaults[i] += stageFaults[i].empty() ? fault : "\n" + fault;
                if (fault.empty()) {
                    stageFaults[i].clear();
                    break;
                }
            }
            if (!options.quiet) {
                const std::lock_guard lock(printing);
                if (stageFaults[i].empty()) {
                    std::fprintf(stderr,
                                 "stage %3zu %-12s %3zu tiles %2d icons: greedy %5.1f %% (band %d-%d), %.1f "
                                 "%% solvable\n",
                                 i + 1, plan.design.c_str(), s.tiles.size(), s.blockTypeCnt, picks[i].rate,
                                 plan.band.min, plan.band.max, picks[i].solvable);
                } else {
                    std::fprintf(stderr, "%s\n", stageFaults[i].c_str());
                }
            }
        }
    };
    std::vector<std::thread> threads;
    // The calling thread works too, so 4 jobs start three threads, and 1 or less starts none.
    for (int j = 1; j < std::max(1, options.jobs); ++j) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::string& f : stageFaults) {
        if (!f.empty()) {
            faults.push_back(std::move(f));
        }
    }
    // Every stage its own layout: never the places and icon count of an earlier stage.
    const bool complete = faults.empty();
    // Skipped when a stage failed, since its slot then holds only the last layout tried.
    for (size_t j = 0; j < plans.size() && complete; ++j) {
        for (size_t i = 0; i < j; ++i) {
            const StageData& a = out.Stages[i];
            const StageData& b = out.Stages[j];
            // Equal places with different icon counts pass unless distinctLayouts is set.
            if (!SamePlaces(a, b) || (a.blockTypeCnt != b.blockTypeCnt && !options.distinctLayouts)) {
                continue;
            }
            faults.push_back(fmt::format(
                "stage {} (design \"{}\", {} icons) lays its tiles on the places of stage {} (design \"{}\", "
                "{} icons){}; give it a design of its own",
                j + 1, plans[j].design, b.blockTypeCnt, i + 1, plans[i].design, a.blockTypeCnt,
                a.blockTypeCnt == b.blockTypeCnt ? " with the same icon count" : ""));
            break;
        }
    }
    if (faults.empty()) {
        if (std::string problem = ValidateStages(out.Stages, options.maxIcons); !problem.empty()) {
            faults.push_back(problem);
        }
    }
    return faults;
}

// Reads the same text as Generate but searches nothing. A design with faults is left out without a
// message and so is a stage with no good design, so `out` can be shorter than the file's list and
// its index is not the stage number.
std::string ReadPlans(const std::string& designText, std::vector<PlannedStage>& out) {
    out.clear();
    Json root;
    try {
        root = Json::parse(designText);
    } catch (const Json::parse_error& e) {
        return std::string("the design file is not JSON: ") + e.what();
    }
    std::map<std::string, Design> designs;
    std::vector<Plan> plans;
    if (std::string problem = ReadDesigns(root, designs, plans); !problem.empty()) {
        return problem;
    }
    for (const Plan& plan : plans) {
        PlannedStage stage;
        stage.band = plan.band;
        stage.icons = plan.icons;
        for (const std::string& name : plan.designs) {
            // A copy, because several stages can name one design and centring changes the tiles.
            Design d = designs.at(name);
            if (!DesignFaults(d).empty()) {
                continue;
            }
            Centre(d.tiles, d.evenIntervalY);
            stage.layouts.push_back(StageData{1, 0, d.evenIntervalY, d.tiles, plan.band});
        }
        if (!stage.layouts.empty()) {
            out.push_back(std::move(stage));
        }
    }
    return {};
}

int IconsForBand(const StageData& layout, const StageBand& band, int deals, int maxIcons) {
    // Gives the count whose greedy rate is nearest the band's middle, even when no rate lies in
    // the band; it is at least 1, also for fewer than three tiles. For a band of 40 to 60 and
    // rates of 90, 60, 40 and 10 the distances are 40, 10, 10 and 40; the larger count wins the
    // tie, so the answer is 3.
    const int most = std::max(1, std::min(static_cast<int>(layout.tiles.size()) / 3, maxIcons));
    const double mid = (band.min + band.max) / 2.0;
    StageData stage = layout;
    int best = 1;
    double bestDistance = -1;
    for (int k = 1; k <= most; ++k) {
        stage.blockTypeCnt = k;
        const double rate = GreedyRate(stage, deals);
        const double distance = std::abs(rate - mid);
        if (bestDistance < 0 || distance <= bestDistance) {
            best = k;
            bestDistance = distance;
        }
        // More icons only make the greedy player lose more often.
        if (rate < band.min - 25) {
            break;
        }
    }
    return best;
}

} // namespace stagetools
