#pragma once
// Exact play of a stage position by search, on the compact position (CompactBoard). A line
// found here replays on the model tap by tap with the same outcome.

#include "game/rules/BoardModel.h"
#include "game/rules/CompactBoard.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rules {

enum class Outcome { Win, Lose, Unknown };

struct SolveResult {
    Outcome outcome = Outcome::Unknown;
    std::vector<int> moves; // the winning taps, by tile, when outcome is Win
    int64_t nodes = 0;      // positions searched
};

// Depth-first search with a table of positions proven lost. Keep one Solver and call it
// many times: its table is allocated once.
class Solver {
public:
    // Node budgets: a stage check's and the deal guard's.
    static constexpr int64_t kToolBudget = 2'000'000;
    static constexpr int64_t kGuardBudget = 10'000;

    // Searches the position for a clear without boosters, from the model as it stands.
    SolveResult Solve(const BoardModel& model, int maxSlot, int64_t nodeBudget = kToolBudget);
    // The same from a loaded compact position (left as it was).
    SolveResult Solve(CompactBoard& board, int64_t nodeBudget = kToolBudget);

private:
    struct Entry {
        CompactBoard::Bits key;
        uint64_t hash;
        uint32_t generation;
    };
    bool Search(int depth);
    bool Lost(uint64_t hash, const CompactBoard::Bits& key) const;
    void MarkLost(uint64_t hash, const CompactBoard::Bits& key);

    CompactBoard* m_board = nullptr;
    CompactBoard m_loaded;
    std::vector<Entry> m_table;
    uint32_t m_generation = 0;
    int64_t m_nodes = 0;
    int64_t m_marked = 0; // positions marked lost in this search
    int64_t m_budget = 0;
    bool m_aborted = false;
    std::vector<int> m_line;
    std::vector<uint32_t> m_moves; // candidate moves of every open depth, (score << 16) | tile
};

// Whether the model's position is proven winnable with `maxSlot` slots.
bool ProvenWinnable(Solver& solver, const BoardModel& model, int maxSlot, int64_t nodeBudget);

// The deal guard. Deals the stage, and deals again from the same random source while the
// solver cannot prove the deal winnable within the budget, at most kMaxDeals deals; when none
// is proven, it lays one built to be won (WinnableByConstruction) and returns kMaxDeals + 1.
// Returns the number of deals made. The same for the shuffle booster, each try shuffling the
// board as it was before the booster (the first shuffle stays when none is proven).
constexpr int kMaxDeals = 8;
// The deal's icons laid so that taking the tiles in one order the cover relation allows wins
// with three slots: every three tiles taken in a row are one icon.
std::vector<int> WinnableByConstruction(const StageData& stage, platform::Random& random);
int DealWinnable(BoardModel& model, const StageData& stage, platform::Random& random, int maxSlot,
                 int64_t nodeBudget = Solver::kGuardBudget);
int ShuffleWinnable(BoardModel& model, platform::Random& random, int maxSlot,
                    int64_t nodeBudget = Solver::kGuardBudget);

} // namespace rules
