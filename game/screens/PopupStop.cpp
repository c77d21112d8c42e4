#include "game/screens/PopupStop.h"

#include "game/core/GameRoot.h"
#include "game/screens/ScreenSound.h"
#include "platform/assets/Template.h"

using namespace platform;

void PopupStop::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("stageBtn", stageBtn);
    f.Get("continueBtn", continueBtn);
    f.Get("replayBtn", replayBtn);
}

void PopupStop::Awake() {
    UIBase::Awake();
    if (stageBtn) {
        stageBtn->AddListener([this] { OnClickMenu(); });
    }
    if (continueBtn) {
        continueBtn->AddListener([this] { Hide(); });
    }
    if (replayBtn) {
        replayBtn->AddListener([this] { OnClickReplay(); });
    }
}

void PopupStop::Show() {
    UIBase::Show();
}

void PopupStop::OnClickMenu() {
    PlayScreenSound("btn");
    GameRoot::Instance()->ShowStagePopup();
}

void PopupStop::OnClickReplay() {
    PlayScreenSound("btn");
    GameRoot* root = GameRoot::Instance();
    // A stage that has just ended keeps its result: no new deal before its popup.
    if (!root->model.Playing() || !TakeAction()) {
        return;
    }
    root->pluginMgr.Analytics().EventWithStage("m_ad_retry_stop", root->CurStage);
    root->ReplayGame();
    // Gone at once, without the hide's sound, animation or callbacks.
    object()->SetActive(false);
}
