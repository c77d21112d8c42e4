#pragma once
// Which tiles of a stage cover which: a tile is covered while a tile of a higher floor
// overlaps it as drawn (the board geometry's Overlap).

#include "game/data/StageData.h"

#include <vector>

namespace rules {

// Whether `upper` overlaps `lower` from above.
bool Covers(const TileData& upper, const TileData& lower, bool evenIntervalY);

// The cover relation of one stage's tiles, by index into its tile list. Built in time linear
// in the tile count times the height of the tallest stack, whatever the floor numbers.
class CoverGraph {
public:
    CoverGraph() = default;
    CoverGraph(const std::vector<TileData>& tiles, bool evenIntervalY);

    int size() const { return static_cast<int>(m_above.size()); }
    // The tiles that overlap tile i from above.
    const std::vector<int>& Above(int i) const { return m_above[static_cast<size_t>(i)]; }
    // The tiles that tile i overlaps from above.
    const std::vector<int>& Below(int i) const { return m_below[static_cast<size_t>(i)]; }

private:
    std::vector<std::vector<int>> m_above;
    std::vector<std::vector<int>> m_below;
};

} // namespace rules
