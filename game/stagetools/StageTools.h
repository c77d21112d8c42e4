#pragma once
// What the stage tool, the generator and the stage editor share: the checks of a stage file
// beyond the game's reader, the difficulty figures of a stage over seeded deals, and the
// generator of stages from layout designs.

#include "game/data/DataMgr.h"
#include "game/rules/Solver.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stagetools {

// Slots without the extra-slot booster.
constexpr int kSlots = 7;
// The least share of deals the solver must prove winnable on every stage, in percent.
constexpr double kMinSolvable = 99.5;
// Deals the check measures a band over (seeds 1..N).
constexpr int kBandDeals = 200;

// ---- Checks -------------------------------------------------------------------------------

// Layout faults beyond the reader's rules: a tile smaller than kMinTilePx on the phone screen.
// One message per faulty stage, naming it.
std::vector<std::string> LayoutFaults(const StageData& stage);

// Every fault of a stage file's text: the reader's first fault (the file does not load
// then, so nothing else is checked), else every stage's layout faults and, for stages with a
// band, a greedy win rate outside it over `bandDeals` deals. `data` receives the stages.
std::vector<std::string> CheckFile(const std::string& text, int maxIcons, int bandDeals, JsonData& data);

// ---- Figures ------------------------------------------------------------------------------

struct StageStats {
    int stage = 0;
    int tiles = 0;
    int floors = 0;
    int icons = 0;
    int freeAtStart = 0;
    float tilePx = 0;
    int deals = 0;
    int solved = 0;  // proven winnable
    int lost = 0;    // proven unwinnable
    int unknown = 0; // budget ran out
    int greedy7 = 0; // greedy clears with 7 slots
    int greedy8 = 0; // and with 8
    int simple7 = 0; // the simple player clears with 7 slots
    int64_t nodesMedian = 0;
    int64_t nodesMax = 0;
    double SolvablePct() const { return deals ? 100.0 * solved / deals : 0; }
    // The solvable share to one decimal, rounded down: a stage with a lost or unproven deal
    // never reads 100.0.
    double SolvablePctShown() const;
    double Greedy7Pct() const { return deals ? 100.0 * greedy7 / deals : 0; }
    double Greedy8Pct() const { return deals ? 100.0 * greedy8 / deals : 0; }
    double Simple7Pct() const { return deals ? 100.0 * simple7 / deals : 0; }
};

struct StatsOptions {
    int deals = kBandDeals;
    uint32_t firstSeed = 1;
    bool solve = true;   // run the solver on every deal
    bool greedy8 = true; // also play with eight slots
    bool simple = false; // also play the simple player (rules::PlaySimple)
    int64_t nodeBudget = rules::Solver::kToolBudget;
    // A deal the first budget gives up on is searched again with this one.
    int64_t retryBudget = 20 * rules::Solver::kToolBudget;
};

// The stage's figures over deals seeded firstSeed, firstSeed + 1, ... (each a fresh
// platform::Random, the game's deal without the guard). `tick` runs after every deal.
StageStats MeasureStage(const StageData& stage, const StatsOptions& options,
                        const std::function<void()>& tick = {});

// Free tiles of the layout before any move.
int FreeAtStart(const StageData& stage);

// ---- Shape --------------------------------------------------------------------------------

// The share of the figure's drawn area that free tiles show before any move, 0 to 1: free
// tiles never overlap, so it is their count over the area all tiles cover, in cells.
double ShownShare(const StageData& stage);

// The pieces a player sees: tiles joined when they overlap (one on top of the other) or, on
// one floor, touch along a side. 1 for a figure in one piece, 0 for no tiles.
int Pieces(const StageData& stage);

// The floor-1 places moved to the top-left corner, row by row: two stages with the same
// ground silhouette have the same.
std::vector<TileData> GroundSilhouette(const StageData& stage);

// Whether two stages lay tiles on the same places (in any order).
bool SamePlaces(const StageData& a, const StageData& b);

// The shape rules the shipped stages keep, one message per fault naming the stage: a figure
// in one piece, and a stack of kTallFloors floors or more showing at least kTallShown of it
// from the start.
constexpr int kTallFloors = 5;
constexpr double kTallShown = 1.0 / 3.0;
std::vector<std::string> ShapeFaults(const StageData& stage);

// ---- Generator ----------------------------------------------------------------------------

struct GenOptions {
    int searchDeals = 2000; // deals the icon count is chosen on
    uint32_t firstSeed = 1; // their seeds: firstSeed, firstSeed + 1, ...
    // The greedy rate on those deals must lie this many points inside the band, so that it
    // holds on deals the search never saw.
    double bandMargin = 0;
    // Refuse two stages on the same tile places whatever their icon counts (the same places
    // with the same icon count are always refused).
    bool distinctLayouts = false;
    int jobs = 1;
    int maxIcons = DEFAULT_MAX_ICONS;
    bool quiet = false;
    bool probe = false; // print each design's greedy rate per icon count instead
};

// Builds the stages of a design file (see tools/stage_designs.json) into `out`: each stage's
// figure centred on the board, its icon count searched so that the greedy win rate lies in
// its band (over `searchDeals` deals and over the check's kBandDeals), and at least
// kMinSolvable % of its deals proven winnable. Returns the faults (designs that break a rule,
// bands no icon count reaches, a design and icon count that an earlier stage already took);
// `out` is complete only when there are none.
std::vector<std::string> Generate(const std::string& designText, const GenOptions& options, JsonData& out);

// ---- One stage of the designs, made in the game --------------------------------------------

// A stage plan of a design file with the layouts of its designs (centred, as Generate lays
// them; designs that break a rule left out), in the file's order.
struct PlannedStage {
    std::vector<StageData> layouts; // blockTypeCnt 0: to be chosen
    StageBand band;
    int icons = 0; // fixed icon count, 0 to search
};
// The plans of a design file; a message for a file Generate would refuse to read.
std::string ReadPlans(const std::string& designText, std::vector<PlannedStage>& out);
// The icon count (1 to maxIcons, at most a third of the tiles) whose greedy win rate over
// `deals` seeded deals lies nearest the middle of `band`; more icons when equally near.
int IconsForBand(const StageData& layout, const StageBand& band, int deals, int maxIcons);

} // namespace stagetools
