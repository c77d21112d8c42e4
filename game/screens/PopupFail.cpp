#include "game/screens/PopupFail.h"

#include "game/screens/ScreenSound.h"
#include "game/services/PluginManager.h"
#include "platform/assets/Template.h"

using namespace platform;

void PopupFail::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("replayBtn", replayBtn);
    f.Get("resurrectionBtn", resurrectionBtn);
}

void PopupFail::Awake() {
    UIBase::Awake();
    if (replayBtn) {
        replayBtn->AddListener([this] { OnClickReplay(); });
    }
    if (resurrectionBtn) {
        resurrectionBtn->AddListener([this] { OnClickResurrection(); });
    }
}

void PopupFail::Show() {
    UIBase::Show();
}

void PopupFail::OnClickReplay() {
    PlayScreenSound("btn");
    if (requestPending || !TakeAction()) {
        return;
    }
    GameActions& g = game();
    g.Plugins().Analytics().EventWithStage("m_ad_retry_fail", g.Stage());
    // On its way out first: the new deal closes every other popup at once.
    Hide();
    g.ReplayGame();
}

void PopupFail::OnClickResurrection() {
    PlayScreenSound("btn");
    // A second request would replace the first one's callback: the ad watched, nothing given.
    // Only a stage that has failed is resumed: an ad asked for otherwise would give nothing.
    if (requestPending || IsHiding() || !object()->activeInHierarchy() ||
        game().Rules().phase() != rules::Phase::Failed) {
        return;
    }
    requestPending = true;
    const Ref<PopupFail> self = this;
    game().Plugins().AdProp().ShowRewardAD([self](bool rewarded) {
        if (self) {
            self->requestPending = false;
            self->OnRewardAD(rewarded);
        }
    });
}

void PopupFail::OnRewardAD(bool rewarded) {
    GameActions& g = game();
    if (!rewarded || g.Rules().phase() != rules::Phase::Failed || !TakeAction()) {
        return;
    }
    g.Plugins().Analytics().EventWithStage("m_ad_resurrection", g.Stage());
    Hide();
    g.Resurrect();
}
