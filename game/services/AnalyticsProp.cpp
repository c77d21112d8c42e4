/*
 * Passes game events to a list of backends and reads back what the analytics service recorded.
 * AllEvent and EventWithStage go through the whole list, skipping empty positions, while
 * TargetEvent picks one position. TakeSent draws on the service hub's record, not on the list.
 */
#include "game/services/AnalyticsProp.h"

#include "game/services/FirebaseProp.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"

#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>

AnalyticsProp::AnalyticsProp() {
    analyticsList.push_back(std::make_unique<FirebaseProp>());
}

void AnalyticsProp::AllEvent(IngameEventType eventType, const std::string& eventName, const EventArgs& args) {
    for (auto& backend : analyticsList) {
        if (backend) {
            backend->Event(eventType, eventName, args);
        }
    }
}

void AnalyticsProp::TargetEvent(Analytics analytics, IngameEventType eventType, const std::string& eventName,
                                const EventArgs& args) {
    const auto index = static_cast<size_t>(analytics);
    // The list is built with one backend, so Appsflyer, position 1, is refused unless a second has
    // been added.
    if (index >= analyticsList.size() || !analyticsList[index]) {
        platform::Log::Error(
            fmt::format("analytics event \"{}\" not sent: no backend at position {} (the list has {})",
                        eventName, index, analyticsList.size()));
        return;
    }
    analyticsList[index]->Event(eventType, eventName, args);
}

std::string AnalyticsProp::FormatStage(int level) {
    // Widened because negating the lowest int would overflow; in 64 bits -2147483648 turns into
    // 2147483648.
    const int64_t wide = level;
    // The sign is written apart because a width of 3 would count it: -7 would come out as "-07",
    // not "-007".
    return fmt::format("{}{:03d}", wide < 0 ? "-" : "", wide < 0 ? -wide : wide);
}

void AnalyticsProp::EventWithStage(const std::string& eventName, int level) {
    // One read-only list is built and shared by the backends through the pointer.
    const EventParameterList params = std::make_shared<const std::vector<EventParameter>>(
        std::vector<EventParameter>{{"stage", FormatStage(level)}});
    for (auto& backend : analyticsList) {
        if (backend) {
            backend->Event(IngameEventType::None, eventName, EventArgs{params});
        }
    }
}

std::vector<AnalyticsEvent> AnalyticsProp::TakeSent() {
    std::vector<AnalyticsEvent> out;
    platform::Services* services = platform::Services::Current();
    if (!services) {
        return out;
    }
    for (auto& record : services->recorded().Take("analytics")) {
        AnalyticsEvent e{record.name, {}};
        for (auto& p : record.params) {
            if (p.name == "stage") {
                e.stage = p.value;
                break;
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}
