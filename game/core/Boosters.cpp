// The boosters: undo, hint, shuffle and the extra slot.

#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "platform/loop/Engine.h"

using namespace platform;
using Vornhale::Config;

bool UndoTile::PopUndo() {
    GameRoot* root = GameRoot::Instance();
    if (root->ItemCount(Config::UNDO_KEY) <= 0 || !root->model.Playing()) {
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
    return model.FindInBar(tile.pos_x, tile.pos_y, tile.floor) >= 0;
}

void GameRoot::UseHint() {
    if (!model.Playing()) {
        return;
    }
    const rules::HintChoice choice = model.ChooseHint(Engine::Current()->random());
    m_boardWork.Start(this, ThrowHint(choice.icon, choice.count));
}

Routine GameRoot::ThrowHint(int tileIdx, int tileCnt) {
    // The hint's tiles are one move: the first landing sees them all.
    const int group = model.NewGroup();
    for (int i = 0; i < tileCnt; ++i) {
        if (Tile* last = TileById(model.LastOnBoard(tileIdx))) {
            m_tapGroup = group;
            last->OnClick();
            m_tapGroup = 0;
        }
        co_await EndOfFrame{};
    }
}

void GameRoot::MixBoardTiles() {
    model.Shuffle(Engine::Current()->random());
    for (const Ref<Tile>& t : InBoardTiles) {
        if (Tile* tile = t.get()) {
            tile->ChangeIdx(model.Icon(tile->modelId));
        }
    }
    board->PlayShuffle();
    RefreshClickAble();
}

std::vector<int>& GameRoot::GetShuffleList(std::vector<int>& list) {
    rules::BoardModel::SattoloShuffle(list, Engine::Current()->random());
    return list;
}

void GameRoot::AddSlot() {
    SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT + 1);
}

void GameRoot::Resurrect() {
    if (!model.Resume()) {
        return;
    }
    // The stage goes on from where it failed, clock included: the fail stopped it, and a
    // resumed stage should count combos again.
    isStartGame = true;
    SetBoardButtons(true);
    UseHint();
    MixBoardTiles();
}
