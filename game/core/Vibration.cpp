/*
 * Reads and stores the player's buzz switch in the engine's settings and gates the haptic call on
 * it; with no settings object the switch counts as on.
 */
#include "game/core/Vibration.h"

#include "platform/loop/Engine.h"
#include "platform/services/Haptics.h"
#include "platform/settings/Settings.h"

namespace Vibration {

bool IsOn() {
    const platform::Settings* s = platform::Engine::Current()->settings();
    return !s || s->GetInt(kOnKey, 1) != 0;
}

void SetOn(bool on) {
    if (platform::Settings* s = platform::Engine::Current()->settings()) {
        s->SetInt(kOnKey, on ? 1 : 0);
        s->Save();
    }
}

void Buzz(int milliseconds) {
    if (IsOn()) {
        platform::Haptics::Vibrate(milliseconds);
    }
}

} // namespace Vibration
