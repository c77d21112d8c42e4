/*
 * Passes game events to the service hub's analytics, choosing the call by what the first argument
 * holds; with no hub the event is dropped.
 */
#include "game/services/FirebaseProp.h"

#include "platform/services/Log.h"
#include "platform/services/Services.h"

void FirebaseProp::Event(IngameEventType /*eventType*/, const std::string& eventName, const EventArgs& args) {
    platform::Services* services = platform::Services::Current();
    if (!services) {
        return;
    }
    if (args.empty()) {
        services->analytics().LogEvent(eventName);
        return;
    }
    // The pointer form of any_cast gives null on another type instead of throwing, so the next
    // form gets its turn; a null shared list falls through too.
    if (const auto* list = std::any_cast<EventParameterList>(&args.front()); list && *list) {
        services->analytics().LogEvent(eventName, **list);
        return;
    }
    if (const auto* plain = std::any_cast<std::vector<EventParameter>>(&args.front())) {
        services->analytics().LogEvent(eventName, *plain);
        return;
    }
    // A caller's mistake: the event still counts, without the parameters it could not read.
    platform::Log::Error("analytics event \"" + eventName + "\": the first argument is not a parameter list");
    services->analytics().LogEvent(eventName);
}
