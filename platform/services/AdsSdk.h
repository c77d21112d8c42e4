#pragma once
// The ads mediation SDK, rewarded ads only. The game's ads controller talks to this
// interface; the backends are the desktop sponsor card (DesktopAdsSdk) and a scripted SDK
// for tests and the automation driver (ScriptedAdsSdk).
//
// Handlers are registered once and never removed. Every event reaches them on the main
// thread through the hub's queue, in a later frame than the call that caused it; no handler
// runs inside an SDK call.

#include "platform/services/MainQueue.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct SdkConfiguration {
    bool isSuccessfullyInitialized = true;
};
struct AdInfo {
    std::string adUnitId;
    std::string networkName;
};
struct AdError {
    int code = 0;
    std::string message;
};
struct AdReward {
    std::string label;
    int amount = 0;
};

class AdsSdk {
public:
    using InitializedHandler = std::function<void(const SdkConfiguration&)>;
    using AdInfoHandler = std::function<void(const std::string& adUnitId, const AdInfo&)>;
    using LoadFailedHandler = std::function<void(const std::string& adUnitId, const AdError&)>;
    using DisplayFailedHandler =
        std::function<void(const std::string& adUnitId, const AdError&, const AdInfo&)>;
    using RewardHandler = std::function<void(const std::string& adUnitId, const AdReward&, const AdInfo&)>;

    explicit AdsSdk(MainQueue& queue) : m_queue(queue) {}
    virtual ~AdsSdk() = default;
    AdsSdk(const AdsSdk&) = delete;
    AdsSdk& operator=(const AdsSdk&) = delete;

    // ---- Handlers ----------------------------------------------------------------------------
    void OnSdkInitialized(InitializedHandler h) { m_initialized.push_back(std::move(h)); }
    void OnRewardedAdLoaded(AdInfoHandler h) { m_loaded.push_back(std::move(h)); }
    void OnRewardedAdLoadFailed(LoadFailedHandler h) { m_loadFailed.push_back(std::move(h)); }
    void OnRewardedAdDisplayFailed(DisplayFailedHandler h) { m_displayFailed.push_back(std::move(h)); }
    void OnRewardedAdDisplayed(AdInfoHandler h) { m_displayed.push_back(std::move(h)); }
    void OnRewardedAdClicked(AdInfoHandler h) { m_clicked.push_back(std::move(h)); }
    void OnRewardedAdHidden(AdInfoHandler h) { m_hidden.push_back(std::move(h)); }
    void OnRewardedAdReceivedReward(RewardHandler h) { m_reward.push_back(std::move(h)); }

    // ---- Operations --------------------------------------------------------------------------
    // The publisher's SDK key, taken before initialisation. Backends never log or show it.
    virtual void SetSdkKey(const std::string& key) = 0;
    // Ends with the initialised event.
    virtual void InitializeSdk() = 0;
    // Ends with the loaded or the load-failed event.
    virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
    // True only when a loaded ad can be shown now.
    virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
    // Shows the ad full screen; then reward received (if earned) and hidden, or display failed.
    virtual void ShowRewardedAd(const std::string& adUnitId) = 0;

    bool isInitialized() const { return m_isInitialized; }

protected:
    // Queue an event for a later frame's delivery (`frames` after the current one).
    void EmitInitialized(int frames = 1);
    void EmitLoaded(const std::string& adUnitId, int frames = 1);
    void EmitLoadFailed(const std::string& adUnitId, AdError error, int frames = 1);
    void EmitLoadFailedAfterSeconds(const std::string& adUnitId, AdError error, double seconds);
    void EmitDisplayFailed(const std::string& adUnitId, AdError error, int frames = 1);
    void EmitDisplayed(const std::string& adUnitId, int frames = 1);
    void EmitClicked(const std::string& adUnitId, int frames = 1);
    void EmitHidden(const std::string& adUnitId, int frames = 1);
    void EmitReward(const std::string& adUnitId, AdReward reward, int frames = 1);

    // Backend state changes that go with an event happen at delivery, just before the
    // handlers run: what a handler asks of the SDK then matches what it was told.
    virtual void OnLoadedDelivered(const std::string& /*adUnitId*/) {}
    virtual void OnLoadFailedDelivered(const std::string& /*adUnitId*/) {}

    AdInfo Info(const std::string& adUnitId) const { return {adUnitId, m_networkName}; }
    MainQueue& queue() { return m_queue; }
    std::string m_networkName = "desktop";

private:
    MainQueue& m_queue;
    bool m_isInitialized = false;
    std::vector<InitializedHandler> m_initialized;
    std::vector<AdInfoHandler> m_loaded;
    std::vector<LoadFailedHandler> m_loadFailed;
    std::vector<DisplayFailedHandler> m_displayFailed;
    std::vector<AdInfoHandler> m_displayed;
    std::vector<AdInfoHandler> m_clicked;
    std::vector<AdInfoHandler> m_hidden;
    std::vector<RewardHandler> m_reward;
};

// A well-formed SDK key: 86 letters, digits, hyphens or underscores.
bool IsWellFormedSdkKey(const std::string& key);

} // namespace platform
