// The boosters: undo, hint, shuffle and the extra slot.

#include "game/core/Boosters.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/rules/Solver.h"
#include "platform/loop/Engine.h"

using namespace platform;
using Vornhale::Config;

const std::array<Booster, 3>& AllBoosters() {
    static const std::array<Booster, 3> rows{{
        {ItemType::Undo, Config::UNDO_KEY, &GameBoard::UndoBtn, &GameBoard::UndoCnt, &GameBoard::UndoPlus,
         "m_undo", "m_ad_undo", [](GameRoot& root) { return root.UseUndo(); }},
        {ItemType::Hint, Config::HINT_KEY, &GameBoard::HintBtn, &GameBoard::HintCnt, &GameBoard::HintPlus,
         "m_hint", "m_ad_hint", [](GameRoot& root) { return root.UseHint(); }},
        {ItemType::Shuffle, Config::MIX_KEY, &GameBoard::MixBtn, &GameBoard::MixCnt, &GameBoard::MixPlus,
         "m_shuffle", "m_ad_shuffle", [](GameRoot& root) { return root.UseShuffle(); }},
    }};
    return rows;
}

const Booster* FindBooster(ItemType type) {
    switch (type) {
    case ItemType::Undo:
        return &AllBoosters()[0];
    case ItemType::Hint:
        return &AllBoosters()[1];
    case ItemType::Shuffle:
        return &AllBoosters()[2];
    case ItemType::None:
        return nullptr;
    }
    return nullptr;
}

bool UndoTile::PopUndo() {
    GameRoot* root = GameRoot::Instance();
    if (root->ItemCount(Config::UNDO_KEY) <= 0) {
        return false;
    }
    const int id = m_model.TakeBack();
    if (id < 0) {
        return false;
    }
    root->SaveStage();
    const TileData& place = m_model.Place(id);
    root->StartAddTileToBoard(TileSt(m_model.Icon(id), place.row, place.col, place.floor));
    return true;
}

bool GameRoot::UseUndo() {
    return Undo.PopUndo();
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
    BeginMove(result, ids);
    for (size_t k = 0; k < ids.size(); ++k) {
        if (Tile* tile = TileById(ids[k])) {
            if (auto* sound = Vornhale::SoundPlayer::Instance()) {
                sound->PlaySound("tile");
            }
            tile->IsInSlot = true;
            m_boardWork.Start(this, AddTileToBottom(tile->TileInfo, static_cast<int>(k)));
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
}

void GameRoot::Resurrect() {
    if (!model.Resume()) {
        return;
    }
    // The stage goes on from where it failed, clock included: the fail stopped it, and a
    // resumed stage should count combos again.
    isStartGame = true;
    // The fail popup hides on its own; nothing else of the failed stage stays open.
    CloseStagePopups();
    SetBoardButtons(true);
    model.CountUse(rules::Use::Revive);
    UseHint();
    MixBoardTiles();
}
