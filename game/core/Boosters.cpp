// The boosters: undo, hint, shuffle and the extra slot.

#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "platform/loop/Engine.h"

using namespace platform;
using Vornhale::Config;

bool UndoTile::PopUndo() {
    GameRoot* root = GameRoot::Instance();
    if (root->GetSetting(Config::UNDO_KEY, Config::MAX_ITEM_CNT) <= 0) {
        return false;
    }
    while (!stack_undo.empty()) {
        const TileSt top = stack_undo.back();
        const bool inBar = root->checkUndoEnableTile(top);
        stack_undo.pop_back();
        if (inBar) {
            root->StartAddTileToBoard(top);
            return true;
        }
    }
    return false;
}

bool GameRoot::UseUndo() {
    return Undo.PopUndo();
}

bool GameRoot::checkUndoEnableTile(const TileSt& tile) const {
    for (Tile* t : InSlotTiles()) {
        if (t->TileInfo.SamePlace(tile)) {
            return true;
        }
    }
    return false;
}

void GameRoot::UseHint() {
    const std::vector<Tile*> bar = InSlotTiles();
    int icon = 0;
    int count = 3;
    if (bar.empty()) {
        for (int f = MaxFloor(); f >= 1; --f) {
            std::vector<Tile*> candidates;
            for (const Ref<Tile>& t : InBoardTiles) {
                if (t && t->TileInfo.floor == f) {
                    candidates.push_back(t.get());
                }
            }
            if (candidates.empty()) {
                continue;
            }
            const int r = Engine::Current()->random().Range(0, static_cast<int>(candidates.size()));
            icon = candidates[static_cast<size_t>(r)]->TileInfo.tileIdx;
            break;
        }
    } else {
        icon = bar.front()->TileInfo.tileIdx;
        int same = 0;
        for (Tile* t : bar) {
            same += t->TileInfo.tileIdx == icon ? 1 : 0;
        }
        count = 3 - same;
    }
    TrackRoutine(Engine::Current()->routines().Start(this, ThrowHint(icon, count)));
}

Routine GameRoot::ThrowHint(int tileIdx, int tileCnt) {
    for (int i = 0; i < tileCnt; ++i) {
        Tile* last = nullptr;
        for (const Ref<Tile>& t : InBoardTiles) {
            if (t && t->TileInfo.tileIdx == tileIdx) {
                last = t.get();
            }
        }
        if (last) {
            last->OnClick();
        }
        co_await EndOfFrame{};
    }
}

void GameRoot::MixBoardTiles() {
    std::vector<int> icons;
    icons.reserve(InBoardTiles.size());
    for (const Ref<Tile>& t : InBoardTiles) {
        icons.push_back(t->TileInfo.tileIdx);
    }
    GetShuffleList(icons);
    for (size_t i = 0; i < InBoardTiles.size(); ++i) {
        InBoardTiles[i]->ChangeIdx(icons[i]);
    }
    RefreshClickAble();
}

std::vector<int>& GameRoot::GetShuffleList(std::vector<int>& list) {
    Random& random = Engine::Current()->random();
    // Sattolo's algorithm: a uniformly random cyclic permutation, so nothing stays in place.
    for (int k = static_cast<int>(list.size()) - 1; k >= 1; --k) {
        const int j = random.Range(0, k);
        std::swap(list[static_cast<size_t>(k)], list[static_cast<size_t>(j)]);
    }
    return list;
}

void GameRoot::AddSlot() {
    SetSetting(Config::MAX_SLOT_KEY, 8);
}
