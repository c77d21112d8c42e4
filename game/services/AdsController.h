#pragma once
// The glue to the ads mediation SDK: initialises it, keeps one rewarded ad loaded, and lets a
// screen ask for a rewarded ad with a callback that learns whether the reward was earned.
//
// One pending request at a time (OnRewardResult). A callback is called at most once: false at
// once when no ad is ready, true when the reward is received, false when the ad fails to show
// or a later load fails. An ad closed before its reward delivers nothing; the request stays
// pending until a load failure or the next request replaces it.

#include "platform/services/AdsSdk.h"

#include <functional>
#include <memory>
#include <string>

class AdsController {
public:
    // Reads the ad unit id from the publisher settings.
    AdsController();

    std::string adRewardUnitId;
    std::function<void(bool)> OnRewardResult;
    // Told when a request the player made ends without an ad (none ready, or it failed), so
    // that the screen can say so.
    std::function<void()> OnNoVideo;
    // Told when an ad the player asked for is closed before its reward, so that the screen
    // can say that nothing was given.
    std::function<void()> OnNoReward;
    std::function<void()> OnClosedEarly;

    void Init();
    void InitializeRewardedAds();
    void LoadRewardedAd();
    // `closedEarly`, if given, is told when the ad of this request is closed before its
    // reward: the request stays pending, but the screen may ask again.
    void ShowRewardAD(std::function<void(bool)> callback, std::function<void()> closedEarly = {});
    void onRewardResult(bool value);

    // SDK event handlers; the unit id and the information passed are not read.
    void OnRewardedAdLoadedEvent(const std::string& adUnitId, const platform::AdInfo& adInfo);
    void OnRewardedAdFailedEvent(const std::string& adUnitId, const platform::AdError& errorInfo);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const platform::AdError& errorInfo,
                                          const platform::AdInfo& adInfo);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const platform::AdInfo& adInfo);
    void OnRewardedAdClickedEvent(const std::string& adUnitId, const platform::AdInfo& adInfo);
    void OnRewardedAdDismissedEvent(const std::string& adUnitId, const platform::AdInfo& adInfo);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const platform::AdReward& reward,
                                         const platform::AdInfo& adInfo);

private:
    // The SDK taken from the service hub at Init; absent before (no ad is ever ready then).
    platform::AdsSdk* m_sdk = nullptr;
    // Handlers registered with the SDK check this before touching the controller, which may
    // be gone while the SDK lives on.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // An ad of a request is on screen, and whether it has given its reward.
    bool m_showing = false;
    bool m_rewarded = false;
};
