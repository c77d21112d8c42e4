#include "game/core/GameBoard.h"

#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "game/core/GameRoot.h"
#include "platform/assets/Template.h"

#include <fmt/format.h>

using namespace platform;
using Vornhale::Config;

namespace {
void PlayButtonSound() {
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("btn");
    }
}
} // namespace

void GameBoard::Deserialize(const Fields& f) {
    f.Get("UndoBtn", UndoBtn);
    f.Get("HintBtn", HintBtn);
    f.Get("MixBtn", MixBtn);
    f.Get("AddSlotBtn", AddSlotBtn);
    f.Get("UndoCnt", UndoCnt);
    f.Get("HintCnt", HintCnt);
    f.Get("MixCnt", MixCnt);
    f.Get("UndoPlus", UndoPlus);
    f.Get("HintPlus", HintPlus);
    f.Get("MixPlus", MixPlus);
    f.Get("PuaseBtn", PuaseBtn);
    f.Get("ScoreText", ScoreText);
    f.Get("tileTrans", tileTrans);
    f.Get("slotTrans", slotTrans);
    f.Get("poolTrans", poolTrans);
    f.Get("particleTrans", particleTrans);
    f.Get("StageText", StageText);
    f.Get("ExtraWell", ExtraWell);
    const bool complete = UndoBtn && HintBtn && MixBtn && AddSlotBtn && UndoCnt && HintCnt && MixCnt &&
                          UndoPlus && HintPlus && MixPlus && PuaseBtn && ScoreText && tileTrans &&
                          slotTrans && poolTrans && particleTrans;
    if (!complete) {
        f.Fail("GameBoard", "every button, label and node of the board view must be assigned");
    }
}

void GameBoard::Awake() {
    UndoBtn->AddListener([this] { OnClickUndo(); });
    HintBtn->AddListener([this] { OnClickHint(); });
    MixBtn->AddListener([this] { OnClickMix(); });
    PuaseBtn->AddListener([this] { OnClickPause(); });
    AddSlotBtn->AddListener([this] { OnClickAddSlot(); });
}

void GameBoard::Start() {
    DrawUndo();
    DrawMix();
    DrawHint();
    GameRoot::Instance()->Score.Subscribe(object(), [this](int score) { UpdateScore(score); });
}

void GameBoard::Update(float) {
    GameRoot* root = GameRoot::Instance();
    if (StageText) {
        std::string word = "STAGE";
        if (auto* tables = Vornhale::Tables::Instance()) {
            if (std::string w = Vornhale::LocalizeExtention::GetString(tables->GetTable<Vornhale::Localize>(),
                                                                       "hud_stage");
                !w.empty()) {
                word = std::move(w);
            }
        }
        const std::string label = fmt::format("{} {}", word, root->CurStage);
        if (StageText->text != label) {
            StageText->text = label;
        }
    }
    if (ExtraWell) {
        ExtraWell->SetActive(root->MaxSlot() >= 8);
    }
}

void GameBoard::InitStage() {
    ScoreText->text = "0";
    AddSlotBtn->object()->SetActive(true);
}

void GameBoard::UpdateScore(int score) {
    ScoreText->text = fmt::format("{}", score);
}

void GameBoard::DrawCounter(const char* key, Object* plus, Text* label) {
    const int count = GameRoot::Instance()->ItemCount(key);
    Object* badge = label->object()->parent();
    if (count <= 0) {
        plus->SetActive(true);
        badge->SetActive(false);
    } else {
        plus->SetActive(false);
        badge->SetActive(true);
        label->text = fmt::format("{0}", count);
    }
}

void GameBoard::DrawUndo() {
    DrawCounter(Config::UNDO_KEY, UndoPlus.get(), UndoCnt.get());
}
void GameBoard::DrawHint() {
    DrawCounter(Config::HINT_KEY, HintPlus.get(), HintCnt.get());
}
void GameBoard::DrawMix() {
    DrawCounter(Config::MIX_KEY, MixPlus.get(), MixCnt.get());
}

Object* GameBoard::GetBtnTrans(ItemType type) const {
    switch (type) {
    case ItemType::Shuffle:
        return MixBtn->object();
    case ItemType::Hint:
        return HintBtn->object();
    default:
        return UndoBtn->object();
    }
}

void GameBoard::OnClickUndo() {
    PlayButtonSound();
    GameRoot* root = GameRoot::Instance();
    const int count = root->ItemCount(Config::UNDO_KEY);
    if (count <= 0) {
        root->ShowShopAdsPopup(ItemType::Undo);
        return;
    }
    if (root->UseUndo()) {
        root->SetSetting(Config::UNDO_KEY, count - 1);
        root->pluginMgr.Analytics().EventWithStage("m_undo", root->CurStage);
    }
    DrawUndo();
}

void GameBoard::OnClickHint() {
    PlayButtonSound();
    GameRoot* root = GameRoot::Instance();
    const int count = root->ItemCount(Config::HINT_KEY);
    if (count <= 0) {
        root->ShowShopAdsPopup(ItemType::Hint);
        return;
    }
    root->SetSetting(Config::HINT_KEY, count - 1);
    root->UseHint();
    root->pluginMgr.Analytics().EventWithStage("m_hint", root->CurStage);
    DrawHint();
}

void GameBoard::OnClickMix() {
    PlayButtonSound();
    GameRoot* root = GameRoot::Instance();
    const int count = root->ItemCount(Config::MIX_KEY);
    if (count <= 0) {
        root->ShowShopAdsPopup(ItemType::Shuffle);
        return;
    }
    root->SetSetting(Config::MIX_KEY, count - 1);
    root->MixBoardTiles();
    root->pluginMgr.Analytics().EventWithStage("m_shuffle", root->CurStage);
    DrawMix();
}

void GameBoard::OnClickAddSlot() {
    PlayButtonSound();
    const Ref<GameBoard> self = this;
    GameRoot::Instance()->pluginMgr.AdProp().ShowRewardAD([self](bool rewarded) {
        if (!rewarded || !self) {
            return;
        }
        GameRoot::Instance()->AddSlot();
        self->AddSlotBtn->object()->SetActive(false);
    });
}

void GameBoard::OnClickPause() {
    PlayButtonSound();
    GameRoot::Instance()->ShowStopPopup();
}
