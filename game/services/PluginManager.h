#pragma once
// The game's glue to the outside services: the analytics fan-out, the rewarded-ads
// controller, the store's in-app review and push messages. The game controller owns one and
// calls Init first thing at start-up. Its two review routines run on the game controller's
// object, as the plugin manager has none.

#include "game/services/AdsController.h"
#include "game/services/AnalyticsProp.h"
#include "platform/routine/Routine.h"
#include "platform/services/Push.h"
#include "platform/services/Review.h"

#include <memory>
#include <optional>
#include <string>

class PluginManager {
public:
    // Field order is creation order: the analytics first, then the ads controller.
    AnalyticsProp analyticsProp;
    AdsController adProp;
    // The review service's manager, taken from the service hub in Init.
    platform::ReviewService* _reviewManager = nullptr;
    // Set when the review request at Init succeeds; serves one launch.
    std::optional<platform::ReviewInfo> _playReviewInfo;

    AnalyticsProp& Analytics() { return analyticsProp; }
    AdsController& AdProp() { return adProp; }

    // `host` runs the review routines (the game controller, which lives as long as the game).
    void Init(platform::Component* host);
    // The in-app review flow, or the store page when it is not available.
    void StartReview();
    void OnTokenReceived(platform::PushService& sender, const std::string& token);
    void OnMessageReceived(platform::PushService& sender, const platform::PushMessage& message);
    platform::Routine ReviewInProgressBefore();
    platform::Routine ReviewInProgressAfter();

private:
    platform::Ref<platform::Component> m_host;
    void OpenStorePage();
    // Push handlers outlive nothing: they check this first.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
