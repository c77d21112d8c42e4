#pragma once
// The attribution-service backend. Not in the analytics list by default.

#include "game/services/IAnalytics.h"

class AppsflyerProp final : public IAnalytics {
public:
    // Sends an in-app event named `eventName` with no values; the kind and arguments are unused.
    void Event(IngameEventType eventType, const std::string& eventName, const EventArgs& args) override;
};
