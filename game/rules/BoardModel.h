#pragma once
// The rules of one stage in play, with no scene objects: the deal, the free test, the bar with
// its insertion rule, the landing check with matching and the overflow test, the moves back to
// the board, and the choices of the hint and the shuffle. The game's scene only animates what
// this model decided; the stage checks, the generator, the tools and the benchmarks play on it.
//
// Tiles are named by their index in the stage's tile list. The model settles each move when it
// is made: the tiles go into the bar, every complete triple vanishes (first in bar order), then
// the overflow test, so the result of a stage depends on the order of the taps and never on
// their speed. The scene shows each move's outcome when its tiles land.

#include "game/data/StageData.h"
#include "game/rules/Cover.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class Random;
}

namespace rules {

enum class Phase { Idle, Playing, Failed, Cleared };
// "idle", "playing", "failed", "cleared".
const char* PhaseName(Phase phase);

// Scoring: each match is worth kMatchPoints plus kMatchPoints per combo step; a match inside
// the combo window of the one before raises the combo, and every match opens the window anew.
constexpr int kMatchPoints = 15;
constexpr float kComboWindow = 5.0f;
constexpr int kSlots = 7;

// The boosters a stage counts as used (the extra slot is counted by the slots).
enum class Use { Undo, Hint, Shuffle, Revive, Count };

struct MoveResult {
    bool taken = false;
    // For each tile of the move, the bar tile it went behind (-1: the front of the bar), as
    // the bar stood before anything vanished.
    std::vector<int> after;
    // Each complete triple, in the order they vanished, by tile; the first in bar order first.
    std::vector<std::array<int, 3>> matches;
    // What each of those matches scored, in the same order.
    std::vector<int> points;
    bool failed = false;
    bool cleared = false;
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
    // Lays the stage out with the given icons (in file order), not shuffled. Score, combo,
    // undo history and booster use start again; the slots stay.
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
    // Bar tiles in bar order.
    const std::vector<int>& Bar() const { return m_bar; }
    // The first board tile at this place (list order), or -1.
    int FindOnBoard(int row, int col, int floor) const;
    // The tile of this place wherever it is now, or -1.
    int FindTile(int row, int col, int floor) const;
    // The bar tile at this place, or -1.
    int FindInBar(int row, int col, int floor) const;
    Phase phase() const { return m_phase; }
    bool Playing() const { return m_phase == Phase::Playing; }

    // ---- Play state beyond the board ---------------------------------------------------------
    int Score() const { return m_score; }
    int Combo() const { return m_combo; }
    // Seconds left in the combo window.
    float ComboTimer() const { return m_comboTimer; }
    // Model time: the combo window runs down while the stage is in play (the scene holds it
    // while paused); a window that runs out ends the combo.
    void Tick(float seconds);
    // The bar's capacity for the moves made without an explicit one (7, or 8 with the extra slot).
    int Slots() const { return m_slots; }
    void SetSlots(int slots) { m_slots = slots; }
    // The tiles moved into the bar, one entry per tile, the most recent last; entries of tiles
    // that have left the bar since stay until undo passes over them.
    const std::vector<int>& UndoHistory() const { return m_undo; }
    void ClearUndo() { m_undo.clear(); }
    // How often the stage has been revived after a fail.
    int Revives() const { return m_revives; }
    int Used(Use use) const { return m_used[static_cast<size_t>(use)]; }
    void CountUse(Use use) { ++m_used[static_cast<size_t>(use)]; }
    // The icons of the deal, in file order, before any shuffle after it.
    const std::vector<int>& DealtDeck() const { return m_dealt; }

    // ---- Moves ----------------------------------------------------------------------------------
    // One move: board tiles into the bar, each right after the last bar tile of its icon or at
    // the end; then every complete triple vanishes; then the stage is cleared (board and bar
    // empty) or fails (more than `maxSlot` in the bar). Nothing is taken when a tile is not on
    // the board or the stage is not in play. Free or not is the caller's test (the hint takes
    // covered tiles; its tiles are one move).
    MoveResult Take(const std::vector<int>& ids, int maxSlot);
    MoveResult Tap(int id, int maxSlot) { return Take({id}, maxSlot); }
    MoveResult Take(const std::vector<int>& ids) { return Take(ids, m_slots); }
    MoveResult Tap(int id) { return Take({id}, m_slots); }
    // A bar tile back onto the board (undo), at the end of the list. False when not in the bar.
    bool ReturnToBoard(int id);
    // Undo: drops history entries of tiles no longer in the bar, then takes the most recent
    // one still there back onto the board. Its id, or -1 when nothing could be taken back or
    // the stage is not in play.
    int TakeBack();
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
    // The hint's tiles: the last `count` board tiles with this icon, the last one first.
    std::vector<int> HintTiles(int icon, int count) const;
    // Deals the board tiles' icons anew in list order with Sattolo's algorithm (a random cyclic
    // permutation, so no tile keeps its place in the list).
    void Shuffle(platform::Random& random);
    // The same permutation of a list of icons.
    static void SattoloShuffle(std::vector<int>& list, platform::Random& random);

    // ---- Stored form --------------------------------------------------------------------------
    // What a stage in progress is, beyond the layout: enough to rebuild the model exactly.
    struct Snapshot {
        std::vector<int> icons; // by tile
        std::vector<int> board; // board tiles in list order
        std::vector<int> bar;   // bar tiles in bar order
        std::vector<int> undo;  // the undo history, oldest first
        std::vector<int> dealt; // the deal's icons, in file order
        Phase phase = Phase::Playing;
        int score = 0;
        int combo = 0;
        float comboTimer = kComboWindow;
        int slots = kSlots;
        int revives = 0;
        std::array<int, static_cast<size_t>(Use::Count)> used{};
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot Save() const;
    // Rebuilds the model of `stage` from a snapshot. False (the model untouched) when the
    // snapshot does not fit the stage or breaks a rule of play; *problem says which.
    bool Restore(const StageData& stage, const Snapshot& snapshot, std::string* problem);

private:
    enum class Where : uint8_t { Board, Bar, Gone };
    void Reset(const StageData& stage);
    void PutOnBoard(int id, int64_t orderKey);
    void LeaveBoard(int id);
    int AtPlace(int row, int col, int floor) const;

    std::vector<TileData> m_tiles;
    bool m_evenIntervalY = false;
    CoverGraph m_cover;
    std::vector<int> m_icon;
    std::vector<Where> m_where;
    std::vector<int> m_coverCount;
    std::unordered_map<int64_t, int> m_byPlace; // stage files hold one tile per place
    std::vector<int64_t> m_order;               // list-order key of a board tile
    std::vector<int> m_bar;
    int m_boardCount = 0;
    int64_t m_nextOrder = 0;
    Phase m_phase = Phase::Idle;
    int m_score = 0;
    int m_combo = 0;
    float m_comboTimer = kComboWindow;
    int m_slots = kSlots;
    int m_revives = 0;
    std::vector<int> m_undo;
    std::vector<int> m_dealt;
    std::array<int, static_cast<size_t>(Use::Count)> m_used{};
};

} // namespace rules
