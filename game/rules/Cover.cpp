/*
 * Works out which tiles lie on which by comparing each tile only with those in its own cell and
 * the eight around it, found through a hash map from cell to tiles. The resulting lists are
 * indexed by position in the tile list given.
 */
#include "game/rules/Cover.h"

#include "game/rules/BoardGeometry.h"

#include <cstdint>
#include <unordered_map>

namespace rules {

namespace {
int64_t CellKey(int64_t row, int64_t col) {
    // Masking the column keeps a negative one from spilling its sign bits into the row half.
    return (row << 32) ^ (col & 0xffffffff);
}
} // namespace

bool Covers(const TileData& upper, const TileData& lower, bool evenIntervalY) {
    // The floor test is strict, so tiles on the same floor never cover each other.
    return upper.floor > lower.floor && Overlap(upper, lower, evenIntervalY);
}

CoverGraph::CoverGraph(const std::vector<TileData>& tiles, bool evenIntervalY) {
    const size_t n = tiles.size();
    m_above.assign(n, {});
    m_below.assign(n, {});
    std::unordered_map<int64_t, std::vector<int>> byCell;
    byCell.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        byCell[CellKey(tiles[i].row, tiles[i].col)].push_back(static_cast<int>(i));
    }
    // An overlapping tile lies in this cell or a neighbouring one: the shift is half a cell.
    for (size_t i = 0; i < n; ++i) {
        const TileData& lower = tiles[i];
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const auto it = byCell.find(CellKey(int64_t{lower.row} + dx, int64_t{lower.col} + dy));
                if (it == byCell.end()) {
                    continue;
                }
                for (int j : it->second) {
                    if (Covers(tiles[static_cast<size_t>(j)], lower, evenIntervalY)) {
                        // Both directions are recorded together, so Above and Below always mirror
                        // each other.
                        m_above[i].push_back(j);
                        m_below[static_cast<size_t>(j)].push_back(static_cast<int>(i));
                    }
                }
            }
        }
    }
}

} // namespace rules
