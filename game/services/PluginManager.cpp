#include "game/services/PluginManager.h"

#include "platform/services/Log.h"

#include <fmt/format.h>

#include <utility>

void AnalyticsProp::EventWithStage(const std::string& eventName, int level) {
    AnalyticsEvent e{eventName, fmt::format("{:03d}", level)};
    platform::Log::Debug(fmt::format("analytics (not connected yet): {} stage={}", e.name, e.stage));
    m_sent.push_back(std::move(e));
}

std::vector<AnalyticsEvent> AnalyticsProp::TakeSent() { return std::exchange(m_sent, {}); }

void AdsController::ShowRewardAD(std::function<void(bool)> callback) {
    platform::Log::Debug("rewarded ads are not connected yet: no ad is ready");
    if (callback) {
        callback(false);
    }
}
