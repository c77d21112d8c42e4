#pragma once
// Service glue: analytics and rewarded ads.
//
// Unfinished: the analytics backends, the ads SDK, the store review and push messages come
// with the screens-and-services work. Until then analytics events are kept in memory and
// written to the debug log, and no rewarded ad is ever ready.

#include <functional>
#include <string>
#include <vector>

struct AnalyticsEvent {
    std::string name;
    std::string stage; // the "stage" parameter, at least three digits
};

class AnalyticsProp {
public:
    void EventWithStage(const std::string& eventName, int level);
    // Events sent since the last call (automation and tests).
    std::vector<AnalyticsEvent> TakeSent();

private:
    std::vector<AnalyticsEvent> m_sent;
};

class AdsController {
public:
    void Init() {}
    // No ads SDK yet: answers false at once, as when no ad is ready.
    void ShowRewardAD(std::function<void(bool)> callback);
};

class PluginManager {
public:
    AnalyticsProp analyticsProp;
    AdsController adProp;
    AnalyticsProp& Analytics() { return analyticsProp; }
    AdsController& AdProp() { return adProp; }
    void Init() { adProp.Init(); }
};
