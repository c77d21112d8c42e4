#include "game/core/GameBoard.h"

#include "game/core/Boosters.h"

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
    for (const Booster& b : AllBoosters()) {
        const ItemType type = b.type;
        (this->*b.button)->AddListener([this, type] { OnClickBooster(type); });
    }
    PuaseBtn->AddListener([this] { OnClickPause(); });
    AddSlotBtn->AddListener([this] { OnClickAddSlot(); });
}

void GameBoard::Start() {
    for (const Booster& b : AllBoosters()) {
        DrawBooster(b.type);
    }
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

void GameBoard::DrawBooster(ItemType type) {
    const Booster* b = FindBooster(type);
    if (!b) {
        return;
    }
    const int count = GameRoot::Instance()->ItemCount(b->settingKey);
    Text* label = (this->*b->counter).get();
    Object* plus = (this->*b->plus).get();
    Object* badge = label->object()->parent();
    plus->SetActive(count <= 0);
    badge->SetActive(count > 0);
    if (count > 0) {
        label->text = fmt::format("{0}", count);
    }
}

void GameBoard::DrawUndo() {
    DrawBooster(ItemType::Undo);
}
void GameBoard::DrawHint() {
    DrawBooster(ItemType::Hint);
}
void GameBoard::DrawMix() {
    DrawBooster(ItemType::Shuffle);
}

Object* GameBoard::GetBtnTrans(ItemType type) const {
    const Booster* b = FindBooster(type);
    return (this->*(b ? b : FindBooster(ItemType::Undo))->button)->object();
}

void GameBoard::OnClickBooster(ItemType type) {
    PlayButtonSound();
    const Booster* b = FindBooster(type);
    if (!b) {
        return;
    }
    GameRoot* root = GameRoot::Instance();
    const int count = root->ItemCount(b->settingKey);
    if (count <= 0) {
        root->ShowShopAdsPopup(type);
        return;
    }
    if (b->use(*root)) {
        root->SetSetting(b->settingKey, count - 1);
        root->pluginMgr.Analytics().EventWithStage(b->useEvent, root->CurStage);
    }
    DrawBooster(type);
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
