/*
 * Places tiles from their row, col and floor. Boxes are counted in whole half cells, so comparing
 * them is exact, while centres and extents are floats for drawing. Spans count cells without the
 * floor shift; BoardExtent adds that as a margin.
 */
#include "game/rules/BoardGeometry.h"

#include <algorithm>

namespace rules {

// A tile at row 2 on floor 2 has HalfX 5, so its left edge is two and a half cells in.
Box BoxOf(const TileData& t, bool evenIntervalY) {
    const int64_t left = HalfX(t.row, t.floor) * kHalfCellWidth;
    const int64_t top = HalfY(t.col, t.floor, evenIntervalY) * kHalfCellHeight;
    return {left, top, left + kCellWidth, top + kCellHeight};
}

Box BoundsOf(const std::vector<TileData>& tiles, bool evenIntervalY) {
    if (tiles.empty()) {
        return {};
    }
    // Starting from a real box matters: an all-zero one would stretch the bounds to the origin.
    Box bounds = BoxOf(tiles.front(), evenIntervalY);
    for (const TileData& t : tiles) {
        const Box b = BoxOf(t, evenIntervalY);
        bounds.left = std::min(bounds.left, b.left);
        bounds.top = std::min(bounds.top, b.top);
        bounds.right = std::max(bounds.right, b.right);
        bounds.bottom = std::max(bounds.bottom, b.bottom);
    }
    return bounds;
}

Point CentreOf(int row, int col, int floor, bool evenIntervalY) {
    // The scene's float steps, so that every position stays as it always was.
    Point p{static_cast<float>(row * kCellWidth + kHalfCellWidth),
            static_cast<float>(col * kCellHeight) + static_cast<float>(kHalfCellHeight)};
    if (ShiftsRight(floor)) {
        p.x += static_cast<float>(kHalfCellWidth);
    }
    if (ShiftsDown(floor, evenIntervalY)) {
        p.y += static_cast<float>(kHalfCellHeight);
    }
    return p;
}

BoardSpan SpanOf(const StageData& stage) {
    if (stage.tiles.empty()) {
        return {};
    }
    int minRow = stage.tiles.front().row, maxRow = minRow;
    int minCol = stage.tiles.front().col, maxCol = minCol;
    BoardSpan span;
    for (const TileData& t : stage.tiles) {
        minRow = std::min(minRow, t.row);
        maxRow = std::max(maxRow, t.row);
        minCol = std::min(minCol, t.col);
        maxCol = std::max(maxCol, t.col);
        span.maxFloor = std::max(span.maxFloor, t.floor);
    }
    // Both ends count: rows 2 to 5 span 4 cells.
    span.across = maxRow - minRow + 1;
    span.down = maxCol - minCol + 1;
    return span;
}

int64_t FloorOneShift(const std::vector<TileData>& tiles) {
    bool any = false;
    int minRow = 0, maxRow = 0;
    for (const TileData& t : tiles) {
        if (t.floor != 1) {
            continue;
        }
        // The first floor-1 tile replaces the starting zeros, which are not real rows.
        minRow = any ? std::min(minRow, t.row) : t.row;
        maxRow = any ? std::max(maxRow, t.row) : t.row;
        any = true;
    }
    // Widened before subtracting so that far apart rows cannot overflow. Rows 2 to 5 make 4, which
    // is even, and give half a cell; rows 2 to 4 give 0.
    return any && (int64_t{maxRow} - minRow + 1) % 2 == 0 ? kHalfCellWidth : 0;
}

Extent BoardExtent(int across, int down, bool multiFloor) {
    const float marginX = multiFloor ? static_cast<float>(kHalfCellWidth) : 0.0f;
    const float marginY = multiFloor ? static_cast<float>(kHalfCellHeight) : 0.0f;
    return {static_cast<float>(across) * kCellWidth + marginX,
            static_cast<float>(down) * kCellHeight + marginY};
}

} // namespace rules
