#pragma once
// The undo history as the game names it: the rules model keeps the entries (one per tile
// moved into the bar, the most recent on top); this is the controller's handle on them.

#include "framework/config/Config.h"
#include "game/rules/BoardModel.h"

#include <vector>

class UndoTile {
public:
    explicit UndoTile(rules::BoardModel& model) : m_model(model) {}

    void Init() { m_model.ClearUndo(); }
    // The entries, oldest first, with each tile's icon and place.
    std::vector<TileSt> stack_undo() const {
        std::vector<TileSt> out;
        for (int id : m_model.UndoHistory()) {
            const TileData& p = m_model.Place(id);
            out.emplace_back(m_model.Icon(id), p.row, p.col, p.floor);
        }
        return out;
    }
    // Takes one move back: the most recent tile still in the bar goes back to the board.
    bool PopUndo();

private:
    rules::BoardModel& m_model;
};
