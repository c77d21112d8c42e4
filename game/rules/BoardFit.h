#pragma once
// How large a stage's board is drawn: the game's board scale and the tile size it gives on a
// phone screen. The game's layout and the stage checks use this one formula.

#include "game/data/StageData.h"
#include "game/rules/BoardGeometry.h"

namespace rules {

// The board scale for a span of `across` by `down` cells on a screen of w by h pixels; a board
// with more than one floor keeps a margin for the half-cell shift of even floors.
float BoardScale(int across, int down, bool multiFloor, float w, float h);

// The scale at which a board of `board` units fits a room of w by h units, never above
// `maxScale`.
float FitScale(Extent board, float w, float h, float maxScale);

// The phone screen the stage checks measure on.
constexpr float kPhoneWidth = 720.0f;
constexpr float kPhoneHeight = 1280.0f;
// The smallest tile a stage may have there, and the size the shipped stages keep.
constexpr float kMinTilePx = 70.0f;
constexpr float kShippedTilePx = 79.0f;

// A tile's size on the phone screen in pixels: the height of its cell at the
// stage's board scale, measured as if a multi-floor stage came before it (the game keeps the
// margin once any board had a second floor).
float TileSizePx(const StageData& stage);

} // namespace rules
