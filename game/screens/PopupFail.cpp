#include "game/screens/PopupFail.h"

#include "game/core/GameRoot.h"
#include "game/screens/ScreenSound.h"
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
    GameRoot* root = GameRoot::Instance();
    root->pluginMgr.Analytics().EventWithStage("m_ad_retry_fail", root->CurStage);
    // On its way out first: the new deal closes every other popup at once.
    Hide();
    root->ReplayGame();
}

void PopupFail::OnClickResurrection() {
    PlayScreenSound("btn");
    // A second request would replace the first one's callback: the ad watched, nothing given.
    // Only a stage that has failed is resumed: an ad asked for otherwise would give nothing.
    if (requestPending || IsHiding() || !object()->activeInHierarchy() ||
        GameRoot::Instance()->model.phase() != rules::Phase::Failed) {
        return;
    }
    requestPending = true;
    const Ref<PopupFail> self = this;
    GameRoot::Instance()->pluginMgr.AdProp().ShowRewardAD([self](bool rewarded) {
        if (self) {
            self->requestPending = false;
            self->OnRewardAD(rewarded);
        }
    });
}

void PopupFail::OnRewardAD(bool rewarded) {
    GameRoot* root = GameRoot::Instance();
    if (!rewarded || root->model.phase() != rules::Phase::Failed || !TakeAction()) {
        return;
    }
    root->pluginMgr.Analytics().EventWithStage("m_ad_resurrection", root->CurStage);
    Hide();
    root->Resurrect();
}
