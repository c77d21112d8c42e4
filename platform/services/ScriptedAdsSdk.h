#pragma once
// An ads SDK that does what a script tells it, for tests and the automation driver.
// It initialises on the next frame and every load completes on the next frame. What the
// next shown ad does is set beforehand:
//   reward  displayed, reward received, hidden (one frame apart) - the default
//   fail    display failed
//   close   displayed, then hidden without a reward
//   none    no ad is ready (IsRewardedAdReady is false) until another outcome is set
// reward, fail and close apply to the next show only; after it the SDK goes back to reward.

#include "platform/services/AdsSdk.h"

#include <optional>
#include <string_view>

namespace platform {

enum class ScriptedAdOutcome { Reward, Fail, Close, None };

class ScriptedAdsSdk final : public AdsSdk {
public:
    explicit ScriptedAdsSdk(MainQueue& queue) : AdsSdk(queue) { m_networkName = "scripted"; }

    void SetNextOutcome(ScriptedAdOutcome outcome) { m_outcome = outcome; }
    ScriptedAdOutcome nextOutcome() const { return m_outcome; }
    // Reports a failed load at the next delivery; the ad on hand, if any, is gone.
    void FailLoadNow();
    // "reward", "fail", "close", "none"; nothing for any other word.
    static std::optional<ScriptedAdOutcome> ParseOutcome(std::string_view word);

    // What the game asked for (tests).
    int loadRequests() const { return m_loadRequests; }
    int showRequests() const { return m_showRequests; }
    bool hasLoadedAd() const { return m_loaded; }
    bool sdkKeyGiven() const { return m_keyGiven; }
    bool initializeRequested() const { return m_initializeRequested; }

    void SetSdkKey(const std::string& key) override { m_keyGiven = !key.empty(); }
    void InitializeSdk() override;
    void LoadRewardedAd(const std::string& adUnitId) override;
    bool IsRewardedAdReady(const std::string& adUnitId) const override;
    void ShowRewardedAd(const std::string& adUnitId) override;

private:
    void OnLoadedDelivered(const std::string& adUnitId) override;
    void OnLoadFailedDelivered(const std::string&) override { m_loaded = false; }

    ScriptedAdOutcome m_outcome = ScriptedAdOutcome::Reward;
    std::string m_loadedUnit;
    bool m_loaded = false;
    bool m_keyGiven = false;
    bool m_initializeRequested = false;
    int m_loadRequests = 0;
    int m_showRequests = 0;
    std::string m_lastUnit;
};

} // namespace platform
