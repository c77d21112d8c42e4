#pragma once
// The compact position the solver and the greedy player move on. Each move is a tap followed
// at once by its landing, so the bar after a move follows from the tiles taken: per icon, the
// count taken modulo three (plus what the bar held when the position was loaded). The cover
// relation, the deal and the bar's match/overflow rule are the model's (BoardModel,
// CoverGraph).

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

} // namespace rules
