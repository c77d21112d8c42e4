#pragma once
// The analytics fan-out: sends named game events, each tagged with the stage, to a list of
// backends. Built holding one backend, the analytics service's (FirebaseProp).

#include "game/services/IAnalytics.h"

#include <memory>
#include <string>
#include <vector>

// An event as the analytics service received it (tests and the automation driver).
struct AnalyticsEvent {
    std::string name;
    std::string stage; // the "stage" parameter
};

class AnalyticsProp {
public:
    // A backend by its position in analyticsList.
    enum class Analytics { Firebase = 0, Appsflyer = 1 };

    AnalyticsProp();

    std::vector<std::unique_ptr<IAnalytics>> analyticsList;

    // Event on every backend, in list order, with the same arguments.
    void AllEvent(IngameEventType eventType, const std::string& eventName, const EventArgs& args);
    // Event on the backend at the position `analytics` names. A position with no backend is
    // a caller's error: it is logged and nothing is sent.
    void TargetEvent(Analytics analytics, IngameEventType eventType, const std::string& eventName,
                     const EventArgs& args);
    // The game's one way to send an event: parameter "stage" = `level` in at least three digits.
    void EventWithStage(const std::string& eventName, int level);

    // `level` as at least three decimal digits, zero-padded, the sign in front: 7 -> "007",
    // 1234 -> "1234", -7 -> "-007".
    static std::string FormatStage(int level);

    // Events the analytics service logged since the last call, with their "stage" parameter
    // (empty when the event had none).
    std::vector<AnalyticsEvent> TakeSent();
};
