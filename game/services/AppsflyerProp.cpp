/*
 * Forwards an event's name alone to the attribution service, and does nothing when there is no
 * service hub.
 */
#include "game/services/AppsflyerProp.h"

#include "platform/services/Services.h"

void AppsflyerProp::Event(IngameEventType /*eventType*/, const std::string& eventName,
                          const EventArgs& /*args*/) {
    if (platform::Services* services = platform::Services::Current()) {
        services->attribution().TrackEvent(eventName);
    }
}
