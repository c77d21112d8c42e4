/*
 * Holds a stage position as bitsets and per-icon counters, so that a search can step forward and
 * back without copying a board. Load takes the position from a BoardModel, and Move and Undo then
 * change the bits, cover counts, bar counts and hash by the same amounts in opposite directions.
 * Undo must therefore get the tiles in the reverse order of their moves. The hash starts at 0 and
 * is the XOR of the keys of the tiles taken since Load, whatever their order.
 */
#include "game/rules/CompactBoard.h"

#include <algorithm>

namespace rules {

namespace {
uint64_t SplitMix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
} // namespace

// The size test comes before any member is written, so a refused model leaves the earlier position
// intact.
bool CompactBoard::Load(const BoardModel& model, int maxSlot) {
    const int n = model.TileCount();
    if (n > kMaxSearchTiles) {
        return false;
    }
    m_n = n;
    m_maxSlot = maxSlot;
    int maxIcon = 0;
    for (int i = 0; i < n; ++i) {
        maxIcon = std::max(maxIcon, model.Icon(i));
    }
    m_icon.resize(static_cast<size_t>(n));
    m_floor.resize(static_cast<size_t>(n));
    m_zobrist.resize(static_cast<size_t>(n));
    m_cover.resize(static_cast<size_t>(n));
    // Tile i's covered tiles run from m_belowStart[i] to m_belowStart[i + 1] in one flat list;
    // lists of 2, 0 and 1 tiles give the starts 0, 2, 2, 3.
    m_belowStart.assign(1, 0);
    m_belowList.clear();
    m_bar.assign(static_cast<size_t>(maxIcon) + 1, 0);
    m_left.assign(static_cast<size_t>(maxIcon) + 1, 0);
    m_freeOf.assign(static_cast<size_t>(maxIcon) + 1, 0);
    m_onBoard.fill(0);
    m_free.fill(0);
    m_boardCount = 0;
    m_barCount = 0;
    m_hash = 0;
    const CoverGraph& cover = model.Covers();
    for (int i = 0; i < n; ++i) {
        const auto idx = static_cast<size_t>(i);
        m_icon[idx] = static_cast<uint8_t>(std::clamp(model.Icon(i), 0, 255));
        m_floor[idx] = static_cast<uint8_t>(std::clamp(model.Place(i).floor, 0, 255));
        m_zobrist[idx] = SplitMix(static_cast<uint64_t>(i) + 1);
        for (int b : cover.Below(i)) {
            m_belowList.push_back(static_cast<uint16_t>(b));
        }
        m_belowStart.push_back(static_cast<uint32_t>(m_belowList.size()));
        m_cover[idx] = static_cast<uint16_t>(model.CoverCount(i));
        if (model.OnBoard(i)) {
            Set(m_onBoard, i);
            ++m_boardCount;
            ++m_left[m_icon[idx]];
            if (m_cover[idx] == 0) {
                Set(m_free, i);
                ++m_freeOf[m_icon[idx]];
            }
        }
    }
    // This needs a pass of its own: a tile may cover one with a higher index, whose board bit is
    // not set until the loop above has finished.
    m_coversNothing.assign(static_cast<size_t>(n), 1);
    for (int i = 0; i < n; ++i) {
        for (const uint16_t* b = BelowBegin(i); b != BelowEnd(i); ++b) {
            if (OnBoard(*b)) {
                m_coversNothing[static_cast<size_t>(i)] = 0;
                break;
            }
        }
    }
    for (int id : model.Bar()) {
        ++m_bar[m_icon[static_cast<size_t>(id)]];
    }
    // Complete triples count as vanished, so four of an icon in the bar leave one here.
    for (uint8_t& b : m_bar) {
        b %= 3;
        m_barCount += b;
    }
    return true;
}

// Covers, board bits and hash do not depend on icons and stay as they are; `icons` needs an entry
// for each tile.
void CompactBoard::SetIcons(const std::vector<int>& icons) {
    int maxIcon = 0;
    for (int i = 0; i < m_n; ++i) {
        maxIcon = std::max(maxIcon, icons[static_cast<size_t>(i)]);
    }
    m_bar.assign(static_cast<size_t>(maxIcon) + 1, 0);
    m_left.assign(static_cast<size_t>(maxIcon) + 1, 0);
    m_freeOf.assign(static_cast<size_t>(maxIcon) + 1, 0);
    m_barCount = 0;
    for (int i = 0; i < m_n; ++i) {
        m_icon[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::clamp(icons[static_cast<size_t>(i)], 0, 255));
        if (OnBoard(i)) {
            ++m_left[m_icon[static_cast<size_t>(i)]];
        }
        if (IsFree(i)) {
            ++m_freeOf[m_icon[static_cast<size_t>(i)]];
        }
    }
}

int CompactBoard::Uncovers(int t) const {
    int count = 0;
    for (const uint16_t* b = BelowBegin(t); b != BelowEnd(t); ++b) {
        // A count of 1 means t is the only tile on it, which holds only while t itself is on the
        // board.
        count += OnBoard(*b) && m_cover[*b] == 1 ? 1 : 0;
    }
    return count;
}

// The caller makes sure t is free; nothing here checks it, and the unsigned counters would wrap.
bool CompactBoard::Move(int t) {
    const auto idx = static_cast<size_t>(t);
    Clear(m_onBoard, t);
    Clear(m_free, t);
    --m_boardCount;
    m_hash ^= m_zobrist[idx];
    const uint8_t icon = m_icon[idx];
    --m_left[icon];
    --m_freeOf[icon];
    for (const uint16_t* b = BelowBegin(t); b != BelowEnd(t); ++b) {
        if (--m_cover[*b] == 0 && OnBoard(*b)) {
            Set(m_free, *b);
            ++m_freeOf[m_icon[*b]];
        }
    }
    uint8_t& inBar = m_bar[icon];
    // The third of an icon never adds to the bar, it removes the two waiting: with 7 slots, a bar
    // of 7 drops to 5.
    if (inBar == 2) {
        inBar = 0;
        m_barCount -= 2;
    } else {
        ++inBar;
        ++m_barCount;
    }
    return m_barCount <= m_maxSlot;
}

void CompactBoard::Undo(int t) {
    const auto idx = static_cast<size_t>(t);
    const uint8_t icon = m_icon[idx];
    uint8_t& inBar = m_bar[icon];
    // Zero after a move can only mean that it completed a triple, so the two earlier tiles come
    // back.
    if (inBar == 0) {
        inBar = 2;
        m_barCount += 2;
    } else {
        --inBar;
        --m_barCount;
    }
    for (const uint16_t* b = BelowBegin(t); b != BelowEnd(t); ++b) {
        // The old count is tested: a tile at 0 was free until t came back onto it.
        if (m_cover[*b]++ == 0 && OnBoard(*b)) {
            Clear(m_free, *b);
            --m_freeOf[m_icon[*b]];
        }
    }
    ++m_left[icon];
    m_hash ^= m_zobrist[idx];
    ++m_boardCount;
    Set(m_onBoard, t);
    if (m_cover[idx] == 0) {
        Set(m_free, t);
        ++m_freeOf[icon];
    }
}

} // namespace rules
