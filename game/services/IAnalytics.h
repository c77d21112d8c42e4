#pragma once
// An analytics backend. `args` is a list of loosely typed arguments; the game's one form is a
// list of one element holding the event's parameter list (EventParameterList).

#include "game/services/IngameEventType.h"
#include "platform/services/Analytics.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

// An event parameter: a name and a string value.
using EventParameter = platform::AnalyticsParam;
// The parameter list, shared by every backend that gets the event.
using EventParameterList = std::shared_ptr<const std::vector<EventParameter>>;
using EventArgs = std::vector<std::any>;

class IAnalytics {
public:
    virtual ~IAnalytics() = default;
    virtual void Event(IngameEventType eventType, const std::string& eventName, const EventArgs& args) = 0;
};
