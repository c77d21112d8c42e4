#pragma once
// The undo history as the game names it: the rules model keeps the entries (one per tile
// moved into the bar, the most recent on top); this is the controller's handle on them.

#include "framework/config/Config.h"
#include "game/rules/BoardModel.h"

#include <functional>
#include <utility>
#include <vector>

class UndoTile {
public:
    // `onTakenBack` shows a tile taken back: its icon and place on the board.
    UndoTile(rules::BoardModel& model, std::function<void(const TileSt&)> onTakenBack)
        : m_model(model), m_onTakenBack(std::move(onTakenBack)) {}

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
    bool PopUndo() {
        const int id = m_model.TakeBack();
        if (id < 0) {
            return false;
        }
        const TileData& p = m_model.Place(id);
        m_onTakenBack(TileSt(m_model.Icon(id), p.row, p.col, p.floor));
        return true;
    }

private:
    rules::BoardModel& m_model;
    std::function<void(const TileSt&)> m_onTakenBack;
};
