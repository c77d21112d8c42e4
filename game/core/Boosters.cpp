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
        {.type = ItemType::Undo,
         .counted = rules::Use::Undo,
         .name = "Undo",
         .hudKey = "hud_undo",
         .settingKey = Config::UNDO_KEY,
         .button = &GameBoard::UndoBtn,
         .counter = &GameBoard::UndoCnt,
         .plus = &GameBoard::UndoPlus,
         .shortcut = "undo",
         .key = {'z', true, "Ctrl+Z"},
         .useEvent = "m_undo",
         .adEvent = "m_ad_undo",
         .refill = 1,
         .canUse =
             [](const GameRoot& root) {
                 if (!root.model.Playing()) {
                     return false;
                 }
                 for (int id : root.model.UndoHistory()) {
                     if (root.model.InBar(id)) {
                         return true;
                     }
                 }
                 return false;
             },
         .use = [](GameRoot& root) { return root.UseUndo(); }},
        {.type = ItemType::Hint,
         .counted = rules::Use::Hint,
         .name = "Hint",
         .hudKey = "hud_hint",
         .settingKey = Config::HINT_KEY,
         .button = &GameBoard::HintBtn,
         .counter = &GameBoard::HintCnt,
         .plus = &GameBoard::HintPlus,
         .shortcut = "hint",
         .key = {'h', false, "H"},
         .useEvent = "m_hint",
         .adEvent = "m_ad_hint",
         .refill = 1,
         .canUse =
             [](const GameRoot& root) {
                 return root.model.Playing() && (root.model.BoardCount() > 0 || !root.model.Bar().empty());
             },
         .use = [](GameRoot& root) { return root.UseHint(); }},
        {.type = ItemType::Shuffle,
         .counted = rules::Use::Shuffle,
         .name = "Shuffle",
         .hudKey = "hud_shuffle",
         .settingKey = Config::MIX_KEY,
         .button = &GameBoard::MixBtn,
         .counter = &GameBoard::MixCnt,
         .plus = &GameBoard::MixPlus,
         .shortcut = "shuffle",
         .key = {'s', false, "S"},
         .useEvent = "m_shuffle",
         .adEvent = "m_ad_shuffle",
         .refill = 1,
         .canUse = [](const GameRoot& root) { return root.model.Playing() && root.model.BoardCount() >= 2; },
         .use = [](GameRoot& root) { return root.UseShuffle(); }},
    }};
    return rows;
}

// The board view's handlers by the names it has always had, one row each.
void GameBoard::DrawUndo() {
    DrawBooster(ItemType::Undo);
}
void GameBoard::DrawHint() {
    DrawBooster(ItemType::Hint);
}
void GameBoard::DrawMix() {
    DrawBooster(ItemType::Shuffle);
}
void GameBoard::OnClickUndo() {
    OnClickBooster(ItemType::Undo);
}
void GameBoard::OnClickHint() {
    OnClickBooster(ItemType::Hint);
}
void GameBoard::OnClickMix() {
    OnClickBooster(ItemType::Shuffle);
}

const Booster* FindBooster(ItemType type) {
    const auto& rows = AllBoosters();
    const auto i = static_cast<std::size_t>(type);
    return i < rows.size() && rows[i].type == type ? &rows[i] : nullptr;
}

const Booster* FindBoosterByShortcut(std::string_view name) {
    for (const Booster& b : AllBoosters()) {
        if (name == b.shortcut) {
            return &b;
        }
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
