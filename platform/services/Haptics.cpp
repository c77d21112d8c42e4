/*
 * Clamps each vibration request, records it in one shared state and, in an Emscripten build,
 * passes it on to the page's script.
 */
#include "platform/services/Haptics.h"

#include <algorithm>

#ifdef __EMSCRIPTEN__
extern "C" void pf_js_vibrate(int milliseconds);
#endif

namespace platform {
namespace {

struct HapticsState {
    int count = 0;
    int last = 0;
};

HapticsState& State() {
    static HapticsState state;
    return state;
}

} // namespace

void Haptics::Vibrate(int milliseconds) {
    // 0 becomes 1 and 5000 becomes 1000; the clamped value is recorded.
    const int ms = std::clamp(milliseconds, 1, 1000);
    HapticsState& s = State();
    ++s.count;
    s.last = ms;
#ifdef __EMSCRIPTEN__
    pf_js_vibrate(ms);
#endif
}

int Haptics::Count() {
    return State().count;
}
int Haptics::LastMilliseconds() {
    return State().last;
}
void Haptics::ResetForTests() {
    State() = {};
}

} // namespace platform
