#include "game/screens/ItemStage.h"

#include "framework/config/Config.h"
#include "game/screens/ScreenSound.h"
#include "platform/assets/Template.h"

#include <fmt/format.h>

using namespace platform;
using Vornhale::Config;

void ItemStage::Deserialize(const Fields& f) {
    f.Get("stageTxt", stageTxt);
    f.Get("ClearCheck", ClearCheck);
    f.Get("LockObj", LockObj);
    f.Get("lockStageTxt", lockStageTxt);
}

void ItemStage::Awake() {
    if (auto* button = GetComponent<Button>()) {
        button->AddListener([this] { OnClickStage(); });
    }
}

void ItemStage::Set(int stage) {
    const std::string number = fmt::format("{0}", stage);
    if (stageTxt) {
        stageTxt->text = number;
    }
    if (lockStageTxt) {
        lockStageTxt->text = number;
    }
    stage_idx = stage;
    const int max = game().GetSetting(Config::MAX_STAGE_KEY, 1);
    if (LockObj) {
        LockObj->SetActive(max < stage);
    }
    if (ClearCheck) {
        ClearCheck->SetActive(stage < max);
    }
}

void ItemStage::OnClickStage() {
    PlayScreenSound("btn");
    GameActions& g = game();
    // A stage that has just ended keeps its result: nothing is chosen before its popup.
    if (!g.Rules().Playing() || g.GetSetting(Config::MAX_STAGE_KEY, 1) < stage_idx) {
        return;
    }
    // One choice per opening of the list: a second quick tap would start another stage.
    if (claimChoice && !claimChoice()) {
        return;
    }
    // On their way out first: the new deal closes every other popup at once.
    g.HideStagePopup();
    g.HideStopPopup();
    // The daily's player left stage N to play it: choosing N goes back to it.
    if (g.Stage() != stage_idx || !g.DailyDate().empty()) {
        g.SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT);
        g.StartGame(stage_idx);
    }
}
