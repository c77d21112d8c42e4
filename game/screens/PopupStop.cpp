#include "game/screens/PopupStop.h"

#include "game/screens/ScreenSound.h"
#include "game/services/PluginManager.h"
#include "platform/assets/Template.h"

using namespace platform;

void PopupStop::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("stageBtn", stageBtn);
    f.Get("continueBtn", continueBtn);
    f.Get("replayBtn", replayBtn);
    f.Get("mapBtn", mapBtn);
    f.Get("optionBtn", optionBtn);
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
    if (mapBtn) {
        mapBtn->AddListener([this] { OnClickMap(); });
    }
    if (optionBtn) {
        optionBtn->AddListener([this] { OnClickOption(); });
    }
}

void PopupStop::Show() {
    UIBase::Show();
}

void PopupStop::OnClickMenu() {
    PlayScreenSound("btn");
    game().ShowStagePopup();
}

void PopupStop::OnClickMap() {
    PlayScreenSound("btn");
    // The map takes the pause's place (it holds the combo clock as well).
    Hide();
    game().ShowMapPopup();
}

void PopupStop::OnClickOption() {
    PlayScreenSound("btn");
    game().ShowOptionPopup();
}

void PopupStop::OnClickReplay() {
    PlayScreenSound("btn");
    GameActions& g = game();
    // A stage that has just ended keeps its result: no new deal before its popup.
    if (!g.Rules().Playing() || !TakeAction()) {
        return;
    }
    g.Plugins().Analytics().EventWithStage("m_ad_retry_stop", g.Stage());
    g.ReplayGame();
    // Gone at once, without the hide's sound, animation or callbacks.
    object()->SetActive(false);
}
