/*
 * Plays one stage without drawing anything. A tile is an index into the stage's list, and m_where
 * says whether it is on the board, in the bar or gone. Lay, Deal or Restore must come first, since
 * Reset alone sets no icons. Take then moves tiles into the bar, removes triples and settles the
 * phase, while TakeBack returns tiles to the board. LeaveBoard and PutOnBoard keep the board count
 * and cover counts in step with m_where, so moves between board and bar go through them.
 */
#include "game/rules/BoardModel.h"

#include "platform/loop/Random.h"

#include <algorithm>
#include <numeric>

namespace rules {

namespace {
// Row fills bits 0 to 19, col bits 20 to 39, and floor starts at bit 40. The masks stop a negative
// row or col from spilling its sign bits into the other fields.
int64_t PlaceKey(int row, int col, int floor) {
    return (int64_t{floor} << 40) ^ ((int64_t{col} & 0xfffff) << 20) ^ (int64_t{row} & 0xfffff);
}
} // namespace

// Hands out icons in runs of three and wraps after blockTypeCnt: 9 tiles with 2 icons get 1 1 1 2
// 2 2 1 1 1. A tile count divisible by 3 therefore gives each icon in whole triples.
std::vector<int> BoardModel::DealtIcons(const StageData& stage) {
    std::vector<int> icons;
    icons.reserve(stage.tiles.size());
    int icon = 1;
    int run = 0;
    for (size_t i = 0; i < stage.tiles.size(); ++i) {
        icons.push_back(icon);
        if (run + 1 >= 3) {
            run = 0;
            ++icon;
        } else {
            ++run;
        }
        if (icon > stage.blockTypeCnt) {
            icon = 1;
        }
    }
    return icons;
}

// Gives the icons Deal would lay from the same random state, but builds no board.
std::vector<int> BoardModel::DealIcons(const StageData& stage, platform::Random& random) {
    // Deal shuffles in list order, which right after the layout is file order.
    std::vector<int> icons = DealtIcons(stage);
    SattoloShuffle(icons, random);
    return icons;
}

// Puts all tiles on the board in file order and clears score, bar and history. It leaves m_icon,
// m_dealt and m_slots alone, so the caller sets the icons afterwards.
void BoardModel::Reset(const StageData& stage) {
    m_tiles = stage.tiles;
    m_evenIntervalY = stage.even_interval_y;
    m_cover = CoverGraph(m_tiles, m_evenIntervalY);
    const size_t n = m_tiles.size();
    m_where.assign(n, Where::Board);
    m_coverCount.assign(n, 0);
    m_order.resize(n);
    std::iota(m_order.begin(), m_order.end(), int64_t{0});
    m_bar.clear();
    m_boardCount = static_cast<int>(n);
    // Keys 0 to n - 1 are taken, so a tile that comes back later sorts behind the rest.
    m_nextOrder = static_cast<int64_t>(n);
    m_byPlace.clear();
    m_byPlace.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        m_coverCount[i] = static_cast<int>(m_cover.Above(static_cast<int>(i)).size());
        // When two tiles share a place, emplace keeps the first, so lookups find the lower index.
        m_byPlace.emplace(PlaceKey(m_tiles[i].row, m_tiles[i].col, m_tiles[i].floor), static_cast<int>(i));
    }
    m_phase = Phase::Playing;
    m_score = 0;
    m_combo = 0;
    m_comboTimer = kComboWindow;
    m_revives = 0;
    m_undo.clear();
    m_used.fill(0);
}

// A short icon list is padded with icon 1 and a long one is cut to the tile count.
void BoardModel::Lay(const StageData& stage, const std::vector<int>& icons) {
    Reset(stage);
    m_icon = icons;
    m_icon.resize(m_tiles.size(), 1);
    m_dealt = m_icon;
}

void BoardModel::Deal(const StageData& stage, platform::Random& random) {
    Lay(stage, DealtIcons(stage));
    Shuffle(random);
    // Lay stored the unshuffled icons as the deal, so it is recorded again.
    m_dealt = m_icon;
}

// The combo drops once, on the tick that brings the clock to zero or below; later ticks return
// early until a match restarts it.
void BoardModel::Tick(float seconds) {
    if (!Playing() || m_comboTimer <= 0) {
        return;
    }
    m_comboTimer -= seconds;
    if (m_comboTimer <= 0) {
        m_combo = 0;
    }
}

// Order keys are unique, so the order is fully determined: untouched tiles in file order, then
// returned ones, latest last.
std::vector<int> BoardModel::BoardOrder() const {
    std::vector<int> out;
    out.reserve(static_cast<size_t>(m_boardCount));
    for (int i = 0; i < TileCount(); ++i) {
        if (OnBoard(i)) {
            out.push_back(i);
        }
    }
    std::sort(out.begin(), out.end(), [this](int a, int b) {
        return m_order[static_cast<size_t>(a)] < m_order[static_cast<size_t>(b)];
    });
    return out;
}

int BoardModel::FindOnBoard(int row, int col, int floor) const {
    const int id = AtPlace(row, col, floor);
    return id >= 0 && OnBoard(id) ? id : -1;
}

// Entries in m_byPlace outlive the move, so this also finds tiles in the bar or gone.
int BoardModel::FindTile(int row, int col, int floor) const {
    return AtPlace(row, col, floor);
}

int BoardModel::FindInBar(int row, int col, int floor) const {
    const int id = AtPlace(row, col, floor);
    return id >= 0 && InBar(id) ? id : -1;
}

int BoardModel::AtPlace(int row, int col, int floor) const {
    const auto it = m_byPlace.find(PlaceKey(row, col, floor));
    return it == m_byPlace.end() ? -1 : it->second;
}

// Only the tile's place and the counts change here; Take inserts it into m_bar itself.
void BoardModel::LeaveBoard(int id) {
    m_where[static_cast<size_t>(id)] = Where::Bar;
    --m_boardCount;
    for (int below : m_cover.Below(id)) {
        --m_coverCount[static_cast<size_t>(below)];
    }
}

// The tile must not be on the board already, or it would be counted twice.
void BoardModel::PutOnBoard(int id, int64_t orderKey) {
    m_where[static_cast<size_t>(id)] = Where::Board;
    m_order[static_cast<size_t>(id)] = orderKey;
    ++m_boardCount;
    for (int below : m_cover.Below(id)) {
        ++m_coverCount[static_cast<size_t>(below)];
    }
}

// Takes all the ids or none: one that is out of range, off the board or listed twice refuses the
// whole move. Cover counts are not consulted, so a covered tile is taken like any other.
MoveResult BoardModel::Take(const std::vector<int>& ids, int maxSlot) {
    MoveResult result;
    if (!Playing() || ids.empty()) {
        return result;
    }
    for (int id : ids) {
        if (id < 0 || id >= TileCount() || !OnBoard(id) || std::count(ids.begin(), ids.end(), id) != 1) {
            return result;
        }
    }
    result.taken = true;
    for (int id : ids) {
        // Equal icons stay together: taking a 1 into a bar of 1 1 2 inserts at index 2, behind the
        // last 1. An icon not in the bar goes to the end.
        size_t at = m_bar.size();
        for (size_t i = m_bar.size(); i-- > 0;) {
            if (Icon(m_bar[i]) == Icon(id)) {
                at = i + 1;
                break;
            }
        }
        result.after.push_back(at > 0 ? m_bar[at - 1] : -1);
        LeaveBoard(id);
        m_bar.insert(m_bar.begin() + static_cast<long>(at), id);
        // Tiles that vanish later stay in this history; TakeBack skips them.
        m_undo.push_back(id);
    }
    // Every complete triple, first in bar order, one after another.
    for (;;) {
        // The search restarts after each removal, because erasing shifts the bar and one move may
        // complete several triples.
        std::array<int, 3> triple{-1, -1, -1};
        bool found = false;
        for (size_t i = 0; i < m_bar.size() && !found; ++i) {
            const int icon = Icon(m_bar[i]);
            int k = 0;
            for (int other : m_bar) {
                if (Icon(other) == icon) {
                    triple[static_cast<size_t>(k++)] = other;
                    if (k == 3) {
                        found = true;
                        break;
                    }
                }
            }
        }
        if (!found) {
            break;
        }
        for (int t : triple) {
            m_where[static_cast<size_t>(t)] = Where::Gone;
            std::erase(m_bar, t);
        }
        result.matches.push_back(triple);
        // With a combo of 2 a match is worth three times kMatchPoints.
        const int points = kMatchPoints + kMatchPoints * m_combo;
        m_score += points;
        result.points.push_back(points);
        // After the clock has run out, a match leaves the combo at 0 and only restarts the clock.
        if (m_comboTimer > 0) {
            ++m_combo;
        }
        m_comboTimer = kComboWindow;
    }
    // Judged after the triples are gone: with maxSlot 7, an eighth tile that completes a triple
    // leaves 5 and play goes on.
    if (m_boardCount == 0 && m_bar.empty()) {
        result.cleared = true;
        m_phase = Phase::Cleared;
    } else if (static_cast<int>(m_bar.size()) > maxSlot) {
        result.failed = true;
        m_phase = Phase::Failed;
    }
    return result;
}

bool BoardModel::ReturnToBoard(int id) {
    if (id < 0 || id >= TileCount() || !InBar(id)) {
        return false;
    }
    std::erase(m_bar, id);
    PutOnBoard(id, m_nextOrder++);
    return true;
}

// Entries whose tile has vanished or is already back on the board are dropped until one is still
// in the bar.
int BoardModel::TakeBack() {
    if (!Playing()) {
        return -1;
    }
    while (!m_undo.empty()) {
        const int id = m_undo.back();
        m_undo.pop_back();
        if (ReturnToBoard(id)) {
            return id;
        }
    }
    return -1;
}

// The bar keeps its tiles, so the next Take fails again unless its matches bring the bar down to
// maxSlot.
bool BoardModel::Resume() {
    if (m_phase != Phase::Failed) {
        return false;
    }
    m_phase = Phase::Playing;
    ++m_revives;
    return true;
}

void BoardModel::End(Phase phase) {
    if (Playing() && (phase == Phase::Failed || phase == Phase::Cleared)) {
        m_phase = phase;
    }
}

const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::Idle:
        return "idle";
    case Phase::Playing:
        return "playing";
    case Phase::Failed:
        return "failed";
    case Phase::Cleared:
        return "cleared";
    }
    return "idle";
}

// The bar's first icon is completed first: two of it there ask for 1 more. With an empty bar, a
// random tile on the highest occupied floor decides, and all 3 are needed.
HintChoice BoardModel::ChooseHint(platform::Random& random) const {
    if (!m_bar.empty()) {
        const int icon = Icon(m_bar.front());
        const auto same = std::count_if(m_bar.begin(), m_bar.end(), [&](int t) { return Icon(t) == icon; });
        return {icon, 3 - static_cast<int>(same)};
    }
    const std::vector<int> order = BoardOrder();
    int top = 0;
    for (int id : order) {
        top = std::max(top, Place(id).floor);
    }
    std::vector<int> candidates;
    for (int id : order) {
        if (Place(id).floor == top) {
            candidates.push_back(id);
        }
    }
    if (candidates.empty()) {
        return {};
    }
    const int r = random.Range(0, static_cast<int>(candidates.size()));
    return {Icon(candidates[static_cast<size_t>(r)]), 3};
}

// Walks from the back of the board order, so the latest returned tiles come first. The result is
// shorter than count when the board has too few.
std::vector<int> BoardModel::HintTiles(int icon, int count) const {
    std::vector<int> out;
    const std::vector<int> order = BoardOrder();
    for (auto it = order.rbegin(); it != order.rend() && static_cast<int>(out.size()) < count; ++it) {
        if (Icon(*it) == icon) {
            out.push_back(*it);
        }
    }
    return out;
}

// Range leaves out its upper bound, so j is below k and each entry ends at another index, though
// equal icons can still land where one was.
void BoardModel::SattoloShuffle(std::vector<int>& list, platform::Random& random) {
    for (int k = static_cast<int>(list.size()) - 1; k >= 1; --k) {
        const int j = random.Range(0, k);
        std::swap(list[static_cast<size_t>(k)], list[static_cast<size_t>(j)]);
    }
}

// Icons move while tiles stay put, and the bar is untouched, so the board keeps the same number of
// each icon.
void BoardModel::Shuffle(platform::Random& random) {
    const std::vector<int> order = BoardOrder();
    std::vector<int> icons;
    icons.reserve(order.size());
    for (int id : order) {
        icons.push_back(Icon(id));
    }
    SattoloShuffle(icons, random);
    for (size_t i = 0; i < order.size(); ++i) {
        SetIcon(order[i], icons[i]);
    }
}

} // namespace rules

namespace rules {

BoardModel::Snapshot BoardModel::Save() const {
    Snapshot s;
    s.icons = m_icon;
    // The sequence stands in for the order keys; Restore numbers them afresh.
    s.board = BoardOrder();
    s.bar = m_bar;
    s.undo = m_undo;
    s.dealt = m_dealt;
    s.phase = m_phase;
    s.score = m_score;
    s.combo = m_combo;
    s.comboTimer = std::max(0.0f, m_comboTimer); // past zero means the same: run out
    s.slots = m_slots;
    s.revives = m_revives;
    s.used = m_used;
    return s;
}

// All checks run before Reset, so a refused snapshot leaves the model as it was.
bool BoardModel::Restore(const StageData& stage, const Snapshot& s, std::string* problem) {
    const auto fail = [&](std::string what) {
        if (problem) {
            *problem = std::move(what);
        }
        return false;
    };
    const int n = static_cast<int>(stage.tiles.size());
    if (static_cast<int>(s.icons.size()) != n || static_cast<int>(s.dealt.size()) != n) {
        return fail("it holds " + std::to_string(s.icons.size()) + " tiles where the stage has " +
                    std::to_string(n));
    }
    // Doubles as the record of vanished tiles: an id still at 0 after both lists is gone.
    std::vector<int> seen(static_cast<size_t>(n), 0);
    for (const std::vector<int>* list : {&s.board, &s.bar}) {
        for (int id : *list) {
            if (id < 0 || id >= n) {
                return fail("tile " + std::to_string(id) + " is not one of the stage's");
            }
            if (seen[static_cast<size_t>(id)]++ != 0) {
                return fail("tile " + std::to_string(id) + " is in two places");
            }
        }
    }
    // Only the range is checked, since the history may rightly name vanished tiles or one tile
    // twice.
    for (int id : s.undo) {
        if (id < 0 || id >= n) {
            return fail("the undo history names tile " + std::to_string(id));
        }
    }
    // The icons are the deal's, and what has vanished went in whole triples.
    std::vector<int> dealt = DealtIcons(stage), have = s.dealt;
    // Sorting compares how many there are of each icon, whatever tile holds it.
    std::sort(dealt.begin(), dealt.end());
    std::sort(have.begin(), have.end());
    if (dealt != have) {
        return fail("its deal is not the stage's icons");
    }
    have = s.icons;
    std::sort(have.begin(), have.end());
    if (dealt != have) {
        return fail("its icons are not the stage's");
    }
    std::unordered_map<int, int> gone, inBar;
    for (int id = 0; id < n; ++id) {
        if (seen[static_cast<size_t>(id)] == 0) {
            ++gone[s.icons[static_cast<size_t>(id)]];
        }
    }
    for (int id : s.bar) {
        if (++inBar[s.icons[static_cast<size_t>(id)]] >= 3) {
            return fail("the bar holds three tiles of icon " +
                        std::to_string(s.icons[static_cast<size_t>(id)]));
        }
    }
    for (const auto& [icon, count] : gone) {
        if (count % 3 != 0) {
            return fail(std::to_string(count) + " tiles of icon " + std::to_string(icon) + " have vanished");
        }
    }
    if (s.slots != kSlots && s.slots != kSlots + 1) {
        return fail("it has " + std::to_string(s.slots) + " slots");
    }
    const bool over = static_cast<int>(s.bar.size()) > s.slots;
    const bool empty = s.board.empty() && s.bar.empty();
    // A revived stage is in play with the bar over until the revive's hint lands its triple.
    const bool overInPlay = over && s.phase == Phase::Playing && s.revives > 0;
    // Over must go with Failed and empty with Cleared, in both directions, apart from the revived
    // case. With 7 slots, a bar of 8 has to be failed or revived, and 11 is refused.
    if (static_cast<int>(s.bar.size()) > s.slots + 3 || (over != (s.phase == Phase::Failed) && !overInPlay) ||
        empty != (s.phase == Phase::Cleared) || s.phase == Phase::Idle) {
        return fail("its phase does not fit its board and bar");
    }
    // The clock test is written as a negated range so that NaN is refused too.
    if (s.score < 0 || s.combo < 0 || s.revives < 0 ||
        !(s.comboTimer >= 0.0f && s.comboTimer <= kComboWindow)) {
        return fail("its score, combo or combo clock is out of range");
    }
    for (int used : s.used) {
        if (used < 0) {
            return fail("a booster was used fewer than 0 times");
        }
    }

    Reset(stage);
    m_icon = s.icons;
    m_dealt = s.dealt;
    // Reset put each tile on the board with full cover counts; both are wiped so that PutOnBoard
    // counts only tiles the snapshot has there.
    std::fill(m_where.begin(), m_where.end(), Where::Gone);
    std::fill(m_coverCount.begin(), m_coverCount.end(), 0);
    m_boardCount = 0;
    for (size_t k = 0; k < s.board.size(); ++k) {
        PutOnBoard(s.board[k], static_cast<int64_t>(k));
    }
    m_nextOrder = static_cast<int64_t>(s.board.size());
    // Set directly, because LeaveBoard would lower cover counts these tiles never raised.
    for (int id : s.bar) {
        m_where[static_cast<size_t>(id)] = Where::Bar;
    }
    m_bar = s.bar;
    m_undo = s.undo;
    m_phase = s.phase;
    m_score = s.score;
    m_combo = s.combo;
    m_comboTimer = s.comboTimer;
    m_slots = s.slots;
    m_revives = s.revives;
    m_used = s.used;
    return true;
}

} // namespace rules
