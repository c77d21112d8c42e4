#pragma once
// Exact play of a stage position by search, and the compact position both the solver and the
// greedy player move on. Each move is a tap followed at once by its landing, so the bar after
// a move follows from the tiles taken: per icon, the count taken modulo three (plus what the
// bar held when the position was loaded). The cover relation, the deal and the bar's
// match/overflow rule are the model's (BoardModel, CoverGraph); a line found here replays on
// the model tap by tap with the same outcome.

#include "game/rules/BoardModel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rules {

// The largest board the compact position holds.
constexpr int kMaxSearchTiles = 256;

class CompactBoard {
public:
    using Bits = std::array<uint64_t, kMaxSearchTiles / 64>;

    // The model's position as it stands: board tiles, cover counts and the bar (every bar tile
    // counts, landed or not). False when the board has more than kMaxSearchTiles tiles.
    bool Load(const BoardModel& model, int maxSlot);

    // New icons for a position with an empty bar (another deal of the same layout), by tile.
    void SetIcons(const std::vector<int>& icons);
    void SetMaxSlot(int maxSlot) { m_maxSlot = maxSlot; }

    int TileCount() const { return m_n; }
    int Icon(int t) const { return m_icon[static_cast<size_t>(t)]; }
    int Floor(int t) const { return m_floor[static_cast<size_t>(t)]; }
    bool OnBoard(int t) const { return Has(m_onBoard, t); }
    bool IsFree(int t) const { return Has(m_free, t); }
    int BoardCount() const { return m_boardCount; }
    int BarCount() const { return m_barCount; }
    int BarOf(int icon) const { return m_bar[static_cast<size_t>(icon)]; }
    int LeftOf(int icon) const { return m_left[static_cast<size_t>(icon)]; }
    // Free tiles of an icon.
    int FreeOf(int icon) const { return m_freeOf[static_cast<size_t>(icon)]; }
    int IconLimit() const { return static_cast<int>(m_bar.size()); }
    int MaxSlot() const { return m_maxSlot; }
    bool Won() const { return m_boardCount == 0 && m_barCount == 0; }
    const Bits& FreeBits() const { return m_free; }
    const Bits& BoardBits() const { return m_onBoard; }
    uint64_t Hash() const { return m_hash; }
    // Board tiles directly under tile t (those it overlaps), whether on the board or not.
    const uint16_t* BelowBegin(int t) const {
        return m_belowList.data() + m_belowStart[static_cast<size_t>(t)];
    }
    const uint16_t* BelowEnd(int t) const {
        return m_belowList.data() + m_belowStart[static_cast<size_t>(t) + 1];
    }
    // How many board tiles removing t would leave free.
    int Uncovers(int t) const;
    // Whether t overlaps no tile still on the board. Fixed while t is on the board: what lies
    // under a board tile stays covered.
    bool CoversNothing(int t) const { return m_coversNothing[static_cast<size_t>(t)] != 0; }
    // Whether taking t (a free tile) keeps the bar within its slots.
    bool Fits(int t) const { return m_barCount < m_maxSlot || BarOf(Icon(t)) == 2; }

    // Takes a free tile and lands it. False when the bar overflowed (the move still happened;
    // Undo takes it back).
    bool Move(int t);
    void Undo(int t);

    static bool Has(const Bits& b, int t) { return (b[static_cast<size_t>(t) >> 6] >> (t & 63)) & 1u; }

private:
    static void Set(Bits& b, int t) { b[static_cast<size_t>(t) >> 6] |= uint64_t{1} << (t & 63); }
    static void Clear(Bits& b, int t) { b[static_cast<size_t>(t) >> 6] &= ~(uint64_t{1} << (t & 63)); }

    int m_n = 0;
    int m_maxSlot = 7;
    std::vector<uint8_t> m_icon;
    std::vector<uint8_t> m_floor;
    std::vector<uint64_t> m_zobrist;
    std::vector<uint32_t> m_belowStart;
    std::vector<uint16_t> m_belowList;
    std::vector<uint16_t> m_cover; // board tiles on each tile
    std::vector<uint8_t> m_coversNothing;
    std::vector<uint8_t> m_bar;     // per icon, in the bar
    std::vector<uint16_t> m_left;   // per icon, on the board
    std::vector<uint16_t> m_freeOf; // per icon, free
    Bits m_onBoard{};
    Bits m_free{};
    int m_boardCount = 0;
    int m_barCount = 0;
    uint64_t m_hash = 0;
};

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
// solver cannot prove the deal winnable within the budget, at most kMaxDeals deals in all (the
// first one stays then). Returns the number of deals made. The same for the shuffle booster,
// each try shuffling the board as it was before the booster.
constexpr int kMaxDeals = 8;
int DealWinnable(BoardModel& model, const StageData& stage, platform::Random& random, int maxSlot,
                 int64_t nodeBudget = Solver::kGuardBudget);
int ShuffleWinnable(BoardModel& model, platform::Random& random, int maxSlot,
                    int64_t nodeBudget = Solver::kGuardBudget);

} // namespace rules
