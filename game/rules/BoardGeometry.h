#pragma once
// The board's geometry, the one place its numbers live: the cell, the shift of even floors,
// where a tile is drawn, which tiles overlap as drawn, the board area and how much of it a
// stage spans. Board units, x to the right and y down from the board area's top-left corner
// (the scene's y grows upward: it negates y).
//
// Odd floors lie on the cell grid. Even floors are drawn half a cell to the right, and half a
// cell down as well only when the stage's even_interval_y is set. Two tiles overlap when they
// are less than a whole cell apart on both axes, so a tile overlaps four places of the other
// floor parity with even_interval_y and two without, and only itself on the same parity.

#include "framework/config/Config.h"
#include "game/data/StageData.h"

#include <cstdint>
#include <vector>

namespace rules {

// One cell: Config's TILE_X by TILE_Y.
constexpr int kCellWidth = Vornhale::Config::TILE_X;
constexpr int kCellHeight = Vornhale::Config::TILE_Y;
constexpr int kHalfCellWidth = kCellWidth / 2;
constexpr int kHalfCellHeight = kCellHeight / 2;
static_assert(kCellWidth % 2 == 0 && kCellHeight % 2 == 0, "a half cell is a whole number of units");

// The board area: every cell a stage may use, plus the half cell a shifted floor reaches into.
constexpr int kBoardWidth = (STAGE_MAX_ROW + 1) * kCellWidth + kHalfCellWidth;
constexpr int kBoardHeight = (STAGE_MAX_COL + 1) * kCellHeight + kHalfCellHeight;

// Whether tiles of `floor` are drawn half a cell right, and half a cell down.
constexpr bool ShiftsRight(int floor) {
    return floor % 2 == 0;
}
constexpr bool ShiftsDown(int floor, bool evenIntervalY) {
    return ShiftsRight(floor) && evenIntervalY;
}

// A tile's top-left corner in half cells.
constexpr int64_t HalfX(int row, int floor) {
    return int64_t{row} * 2 + (ShiftsRight(floor) ? 1 : 0);
}
constexpr int64_t HalfY(int col, int floor, bool evenIntervalY) {
    return int64_t{col} * 2 + (ShiftsDown(floor, evenIntervalY) ? 1 : 0);
}

// The places of the other floor parity a tile overlaps.
constexpr int OverlapsOfOtherParity(bool evenIntervalY) {
    return evenIntervalY ? 4 : 2;
}

// Whether two tiles overlap where they are drawn, whatever their floors: less than a whole
// cell (two half cells) apart on both axes.
constexpr bool Overlap(const TileData& a, const TileData& b, bool evenIntervalY) {
    const int64_t dx = HalfX(a.row, a.floor) - HalfX(b.row, b.floor);
    const int64_t dy = HalfY(a.col, a.floor, evenIntervalY) - HalfY(b.col, b.floor, evenIntervalY);
    return dx > -2 && dx < 2 && dy > -2 && dy < 2;
}

// The box a tile is drawn in, and the one around a set of tiles (all zero for none).
struct Box {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};
Box BoxOf(const TileData& t, bool evenIntervalY);
Box BoundsOf(const std::vector<TileData>& tiles, bool evenIntervalY);

// The centre of a tile's place, y down.
struct Point {
    float x = 0;
    float y = 0;
};
Point CentreOf(int row, int col, int floor, bool evenIntervalY);

// The cells a stage's tiles span: horizontal ("row") and vertical ("col") counts, and the
// highest floor.
struct BoardSpan {
    int across = 0;
    int down = 0;
    int maxFloor = 0;
};
BoardSpan SpanOf(const StageData& stage);

// Half a cell when a stage's floor-1 tiles span an even number of rows, else 0 (also with no
// floor-1 tile): the shift the board view once gave such a stage, which the stage generator
// still centres for so that the generated stages keep their cells.
int64_t FloorOneShift(const std::vector<TileData>& tiles);

// The size in board units of a board `across` by `down` cells; one with more than one floor
// keeps the half cell the shifted floors reach into.
struct Extent {
    float width = 0;
    float height = 0;
};
Extent BoardExtent(int across, int down, bool multiFloor);

} // namespace rules
