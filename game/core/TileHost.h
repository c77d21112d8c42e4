#pragma once
// What a tile asks of the game it belongs to: the rules of the stage in play and the move a
// tap makes. The controller hands itself to each tile the pool makes, so a tile never looks
// the controller up (and the stage editor's tiles, which have none, ask nothing).

#include "framework/config/Config.h"
#include "game/rules/BoardModel.h"

class Tile;

class TileHost {
public:
    virtual ~TileHost() = default;
    virtual const rules::BoardModel& Rules() const = 0;
    // A board tile's depth under others, as the last free test found it.
    virtual int TileDepth(int id) const = 0;
    // False while the board's tiles are still dropping into place.
    virtual bool BoardSettled() const = 0;
    // Whether a tap on this board tile is taken, and the move it makes.
    virtual bool CanTake(const Tile& tile) const = 0;
    virtual void StartAddTileToBottom(TileSt tileInfo) = 0;
    // A board tile's icon changed (the shuffle, tests).
    virtual void SetTileIcon(int id, int icon) = 0;
};
