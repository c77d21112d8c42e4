#pragma once
// The analytics-service backend.

#include "game/services/IAnalytics.h"

class FirebaseProp final : public IAnalytics {
public:
    // With arguments, the first is the parameter list and the event is logged with those
    // parameters in their order; without, the event is logged without parameters.
    void Event(IngameEventType eventType, const std::string& eventName, const EventArgs& args) override;
};
