#pragma once
// The undo history: one entry per move of a tile into the bar, the most recent on top.

#include "framework/config/Config.h"

#include <vector>

class UndoTile {
public:
    std::vector<TileSt> stack_undo;

    void Init() { stack_undo.clear(); }
    void PushUndo(TileSt tile) { stack_undo.push_back(tile); }
    // Takes one move back: the most recent tile still in the bar goes back to the board.
    bool PopUndo();
};
