#include "game/rules/BoardFit.h"

#include "framework/config/Config.h"

#include <algorithm>

namespace rules {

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
    span.across = maxRow - minRow + 1;
    span.down = maxCol - minCol + 1;
    return span;
}

float BoardScale(int across, int down, bool multiFloor, float w, float h) {
    const float g = std::min(720.0f / w, 1.0f);
    const float marginX = multiFloor ? 60.0f : 0.0f;
    const float marginY = multiFloor ? 65.0f : 0.0f;
    const float fitX = g * w * 0.95f / (static_cast<float>(across) * Vornhale::Config::TILE_X + marginX);
    const float fitY = g * h * 0.5f / (static_cast<float>(down) * Vornhale::Config::TILE_Y + marginY);
    return std::min({fitX, fitY, 1.0f});
}

float TileSizePx(const StageData& stage) {
    const BoardSpan span = SpanOf(stage);
    return BoardScale(span.across, span.down, true, kPhoneWidth, kPhoneHeight) * Vornhale::Config::TILE_Y;
}

} // namespace rules
