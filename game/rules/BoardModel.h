#pragma once
// The rules of one stage in play, with no scene objects: the deal, the free test, the bar with
// its insertion rule, the landing check with matching and the overflow test, the moves back to
// the board, and the choices of the hint and the shuffle. The game's scene only animates what
// this model decided; the stage checks, the generator, the tools and the benchmarks play on it.
//
// Tiles are named by their index in the stage's tile list. A tap takes a tile off the board
// into the bar at once; its landing comes later. A landing sees the bar as the taps up to and
// including its own left it (a tap's "group"; the tiles one hint pulls share one), matches
// every complete triple among those tiles, first in bar order, then tests the overflow, so the
// result of a stage depends on the order of the taps and never on their speed.

#include "game/data/StageData.h"
#include "game/rules/Cover.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform {
class Random;
}

namespace rules {

enum class Phase { Idle, Playing, Failed, Cleared };

struct LandResult {
    // Each complete triple, in the order they vanished, by tile; the first in bar order first.
    std::vector<std::array<int, 3>> matches;
    bool failed = false;
    bool cleared = false;
    // Tiles tapped after the landing that ended the stage: back on the board as if never tapped.
    std::vector<int> returned;
};

struct HintChoice {
    int icon = 0;  // 0: nothing to pull
    int count = 0; // how many tiles of that icon the hint takes
};

class BoardModel {
public:
    // Lays the stage out: icons 1, 1, 1, 2, 2, 2, ... in file order (back to 1 after
    // blockTypeCnt), then shuffled with `random`. Playing afterwards.
    void Deal(const StageData& stage, platform::Random& random);
    // Lays the stage out with the given icons (in file order), not shuffled.
    void Lay(const StageData& stage, const std::vector<int>& icons);
    // The icons a stage is dealt before the shuffle.
    static std::vector<int> DealtIcons(const StageData& stage);
    // The icons Deal gives the tiles (in file order) with this random source, without laying
    // the board out: for measuring many deals of one layout.
    static std::vector<int> DealIcons(const StageData& stage, platform::Random& random);

    // ---- Queries ------------------------------------------------------------------------------
    int TileCount() const { return static_cast<int>(m_tiles.size()); }
    const TileData& Place(int id) const { return m_tiles[static_cast<size_t>(id)]; }
    int Icon(int id) const { return m_icon[static_cast<size_t>(id)]; }
    bool OnBoard(int id) const { return m_where[static_cast<size_t>(id)] == Where::Board; }
    bool InBar(int id) const { return m_where[static_cast<size_t>(id)] == Where::Bar; }
    // On the board with nothing on it.
    bool IsFree(int id) const { return OnBoard(id) && m_coverCount[static_cast<size_t>(id)] == 0; }
    // How many board tiles lie on this one.
    int CoverCount(int id) const { return m_coverCount[static_cast<size_t>(id)]; }
    const CoverGraph& Covers() const { return m_cover; }
    bool EvenIntervalY() const { return m_evenIntervalY; }
    // Board tiles in list order (the layout's order; tiles back from the bar go to the end).
    std::vector<int> BoardOrder() const;
    int BoardCount() const { return m_boardCount; }
    // Bar tiles in bar order, also those whose landing has not come yet.
    const std::vector<int>& Bar() const { return m_bar; }
    // Whether a tile in the bar has been seen by a landing check.
    bool Counted(int id) const { return InBar(id) && m_group[static_cast<size_t>(id)] <= m_countedGroup; }
    // The first board tile at this place (list order), or -1.
    int FindOnBoard(int row, int col, int floor) const;
    // The bar tile at this place, or -1.
    int FindInBar(int row, int col, int floor) const;
    Phase phase() const { return m_phase; }
    bool Playing() const { return m_phase == Phase::Playing; }

    // ---- Moves ----------------------------------------------------------------------------------
    // A group number for a new tap; the tiles of one hint share one.
    int NewGroup() { return ++m_lastGroup; }
    // Takes a board tile into the bar, right after the last bar tile of its icon or at the end.
    // Returns its index in the bar, or -1 when the tile is not on the board or the stage is not
    // in play. Free or not is the caller's test (the hint takes covered tiles).
    int Take(int id, int group);
    // Takes a board tile as one tap of its own.
    int Tap(int id) { return Take(id, NewGroup()); }
    // The landing check of a tile in the bar, with `maxSlot` slots. A tile no longer in the bar,
    // or a landing after the stage ended, changes nothing.
    LandResult Land(int id, int maxSlot);
    // A bar tile back onto the board (undo), at the end of the list. False when not in the bar.
    bool ReturnToBoard(int id);
    // A failed stage goes on (the resurrection).
    bool Resume();
    // Ends the stage in play from outside the landing check, as failed or cleared.
    void End(Phase phase);
    // Changes a board tile's icon (the shuffle; tests set icons through it).
    void SetIcon(int id, int icon) { m_icon[static_cast<size_t>(id)] = icon; }

    // ---- Boosters ------------------------------------------------------------------------------
    // The hint's choice: the bar's first icon and what it lacks to a triple; with an empty bar,
    // the icon of a random tile of the highest floor that has board tiles, three of it.
    HintChoice ChooseHint(platform::Random& random) const;
    // The last board tile (list order) with this icon, or -1: the one the hint takes next.
    int LastOnBoard(int icon) const;
    // Deals the board tiles' icons anew in list order with Sattolo's algorithm (a random cyclic
    // permutation, so no tile keeps its place in the list).
    void Shuffle(platform::Random& random);
    // The same permutation of a list of icons.
    static void SattoloShuffle(std::vector<int>& list, platform::Random& random);

private:
    enum class Where : uint8_t { Board, Bar, Gone };
    void Reset(const StageData& stage);
    void PutOnBoard(int id, int64_t orderKey);
    void LeaveBoard(int id);

    std::vector<TileData> m_tiles;
    bool m_evenIntervalY = false;
    CoverGraph m_cover;
    std::vector<int> m_icon;
    std::vector<Where> m_where;
    std::vector<int> m_coverCount;
    std::vector<int64_t> m_order; // list-order key of a board tile
    std::vector<int> m_group;     // tap group of a bar tile
    std::vector<int> m_bar;
    int m_boardCount = 0;
    int64_t m_nextOrder = 0;
    int m_lastGroup = 0;
    int m_countedGroup = 0;
    Phase m_phase = Phase::Idle;
};

} // namespace rules
