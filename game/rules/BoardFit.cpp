/*
 * Scales a board to a room by the tighter of its two axes, under a cap that keeps a small board
 * from being blown up.
 */
#include "game/rules/BoardFit.h"

#include <algorithm>

namespace rules {

float BoardScale(int across, int down, bool multiFloor, float w, float h) {
    // From 720 up, g * w stays 720: a 1440 wide screen gives 720 * 0.95 = 684 to fitX.
    const float g = std::min(720.0f / w, 1.0f);
    const Extent board = BoardExtent(across, down, multiFloor);
    const float fitX = g * w * 0.95f / board.width;
    const float fitY = g * h * 0.5f / board.height;
    return std::min({fitX, fitY, 1.0f});
}

float FitScale(Extent board, float w, float h, float maxScale) {
    if (board.width <= 0 || board.height <= 0) {
        return maxScale;
    }
    return std::max(0.0f, std::min({w / board.width, h / board.height, maxScale}));
}

float TileSizePx(const StageData& stage) {
    const BoardSpan span = SpanOf(stage);
    return BoardScale(span.across, span.down, true, kPhoneWidth, kPhoneHeight) * kCellHeight;
}

} // namespace rules
