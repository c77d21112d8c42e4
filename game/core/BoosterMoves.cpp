// What the boosters do to the stage in play: undo, hint, shuffle, the extra slot and the
// revive after a rewarded ad.

#include "framework/sound/SoundPlayer.h"
#include "game/core/Boosters.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/rules/Solver.h"
#include "platform/loop/Engine.h"

using namespace platform;
using Vornhale::Config;

bool GameRoot::UseUndo() {
    return ItemCount(Config::UNDO_KEY) > 0 && Undo.PopUndo();
}

bool GameRoot::UseBooster(ItemType type) {
    const Booster* b = FindBooster(type);
    if (!b || !model.Playing()) {
        return false;
    }
    const int count = ItemCount(b->settingKey);
    if (count <= 0) {
        popups.ShowShopAds(type);
        return false;
    }
    if (!b->use(*this)) {
        return false;
    }
    SetSetting(b->settingKey, count - 1);
    model.CountUse(b->counted);
    // The spent count is stored with the move it made.
    SaveStage();
    pluginMgr.Analytics().EventWithStage(b->useEvent, CurStage);
    return true;
}

bool GameRoot::checkUndoEnableTile(const TileSt& tile) const {
    return model.FindInBar(tile.pos_x, tile.pos_y, tile.floor) >= 0;
}

bool GameRoot::UseHint() {
    if (!model.Playing()) {
        return false;
    }
    const rules::HintChoice choice = model.ChooseHint(Engine::Current()->random());
    if (choice.count <= 0) {
        return false;
    }
    m_boardWork.Start(this, ThrowHint(choice.icon, choice.count));
    return true;
}

bool GameRoot::UseShuffle() {
    if (!model.Playing()) {
        return false;
    }
    MixBoardTiles();
    return true;
}

Routine GameRoot::ThrowHint(int tileIdx, int tileCnt) {
    // The hint's tiles are one move, settled now: they all leave the board in this frame, and
    // only their flights take off one frame after another.
    const std::vector<int> ids = model.HintTiles(tileIdx, tileCnt);
    model.SetSlots(MaxSlot());
    const rules::MoveResult result = model.Take(ids);
    if (!result.taken) {
        co_return;
    }
    SaveStage();
    bar.BeginMove(result, ids);
    for (size_t k = 0; k < ids.size(); ++k) {
        if (Tile* tile = TileById(ids[k])) {
            if (auto* sound = Vornhale::SoundPlayer::Instance()) {
                sound->PlaySound("tile");
            }
            tile->IsInSlot = true;
            bar.FlyToBar(tile->TileInfo, static_cast<int>(k));
            tile->Hide();
        }
    }
    RefreshUnder(ids);
}

void GameRoot::MixBoardTiles() {
    // Shuffled again while the solver cannot prove the board winnable.
    rules::ShuffleWinnable(model, Engine::Current()->random(), MaxSlot());
    // The flips start first: each tile's face turns to its new icon when the flip hides it.
    board->PlayShuffle();
    for (const Ref<Tile>& t : InBoardTiles) {
        if (Tile* tile = t.get()) {
            tile->ChangeIdx(model.Icon(tile->modelId));
        }
    }
    RefreshClickAble();
    SaveStage();
}

std::vector<int>& GameRoot::GetShuffleList(std::vector<int>& list) {
    rules::BoardModel::SattoloShuffle(list, Engine::Current()->random());
    return list;
}

void GameRoot::AddSlot() {
    SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT + 1);
    model.SetSlots(Config::MAX_SLOT_CNT + 1);
    SaveStage();
    // Offered only while the bar has seven.
    if (board && board->AddSlotBtn) {
        board->AddSlotBtn->object()->SetActive(false);
    }
}

void GameRoot::Resurrect() {
    if (!model.Resume()) {
        return;
    }
    // The stage goes on from where it failed, clock included: the fail stopped it, and a
    // resumed stage should count combos again.
    isStartGame = true;
    // The fail popup hides on its own; nothing else of the failed stage stays open.
    popups.CloseStagePopups();
    SetBoardButtons(true);
    model.CountUse(rules::Use::Revive);
    UseHint();
    MixBoardTiles();
}
