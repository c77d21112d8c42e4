/*
 * Turns the game's ads calls into scripted events, queued through the Emit calls of AdsSdk. An ad
 * counts as on hand only once its load event comes back through OnLoadedDelivered. A show then
 * uses it up and plays the steps of the chosen outcome.
 */
#include "platform/services/ScriptedAdsSdk.h"

namespace platform {

std::optional<ScriptedAdOutcome> ScriptedAdsSdk::ParseOutcome(std::string_view word) {
    if (word == "reward") {
        return ScriptedAdOutcome::Reward;
    }
    if (word == "fail") {
        return ScriptedAdOutcome::Fail;
    }
    if (word == "close") {
        return ScriptedAdOutcome::Close;
    }
    if (word == "none") {
        return ScriptedAdOutcome::None;
    }
    return std::nullopt;
}

void ScriptedAdsSdk::InitializeSdk() {
    m_initializeRequested = true;
    EmitInitialized();
}

void ScriptedAdsSdk::LoadRewardedAd(const std::string& adUnitId) {
    ++m_loadRequests;
    m_lastUnit = adUnitId;
    EmitLoaded(adUnitId);
}

void ScriptedAdsSdk::OnLoadedDelivered(const std::string& adUnitId) {
    m_loaded = true;
    m_loadedUnit = adUnitId;
}

bool ScriptedAdsSdk::IsRewardedAdReady(const std::string& adUnitId) const {
    // None hides the ad without dropping it: m_loaded stays set, so the same ad is ready again
    // once another outcome is chosen.
    return m_outcome != ScriptedAdOutcome::None && m_loaded && adUnitId == m_loadedUnit;
}

void ScriptedAdsSdk::FailLoadNow() {
    m_loaded = false;
    EmitLoadFailed(m_lastUnit, {204, "scripted load failure"});
}

void ScriptedAdsSdk::ShowRewardedAd(const std::string& adUnitId) {
    ++m_showRequests;
    if (!IsRewardedAdReady(adUnitId)) {
        EmitDisplayFailed(adUnitId, {-1, "no ad ready"});
        return;
    }
    // The shown ad is used up; the next needs a load of its own.
    m_loaded = false;
    switch (m_outcome) {
    case ScriptedAdOutcome::Reward:
        EmitDisplayed(adUnitId, 1);
        // The last argument spaces the events in frames: 1, 2, 3, so the reward arrives before the
        // hidden event.
        EmitReward(adUnitId, {"reward", 1}, 2);
        EmitHidden(adUnitId, 3);
        break;
    case ScriptedAdOutcome::Fail:
        EmitDisplayFailed(adUnitId, {-23, "scripted display failure"}, 1);
        break;
    case ScriptedAdOutcome::Close:
        EmitDisplayed(adUnitId, 1);
        EmitHidden(adUnitId, 2);
        break;
    case ScriptedAdOutcome::None:
        break;
    }
    // A refused show returned earlier, so an outcome set before the load arrives waits for the
    // first ad really shown.
    m_outcome = ScriptedAdOutcome::Reward;
}

} // namespace platform
