#pragma once
// How the player asked the game to move and look: calmer motion, stronger contrast, larger
// text. Each is a switch in the options, stored as 1 or 0 ("reduce_motion", "high_contrast",
// "large_text"). The system's wish for reduced motion (the page's prefers-reduced-motion)
// holds until the player sets the switch. The animations and looks read this page only.

#include <array>

namespace Accessibility {

enum class Switch { ReduceMotion, HighContrast, LargeText };

struct SwitchRow {
    Switch which;
    const char* settingKey;
    // The options popup's fields for its row: the button and the marker shown while off.
    const char* buttonField;
    const char* offField;
};
// In the order the options list them.
const std::array<SwitchRow, 3>& Switches();
const SwitchRow& RowOf(Switch which);

bool IsOn(Switch which);
// Stored and saved at once, and applied (the text scale) at once.
void SetOn(Switch which, bool on);
// Goes up at every change of a switch, so that a look drawn from them knows to redraw.
int Generation();
// What the system asks for before the player has chosen; off unless told.
void SetSystemReducedMotion(bool on);
bool SystemReducedMotion();

inline bool ReduceMotion() {
    return IsOn(Switch::ReduceMotion);
}
inline bool HighContrast() {
    return IsOn(Switch::HighContrast);
}
inline bool LargeText() {
    return IsOn(Switch::LargeText);
}

// ---- Motion -------------------------------------------------------------------------------
// The timed moves that reduced motion shortens, each with its full and its calm duration.
enum class Motion { TileFlight, DropIn, TileDrop, Flip, Shrink, StarFlight, Banner };
struct MotionRow {
    Motion which;
    const char* name;
    float seconds;
    float calmSeconds;
};
const std::array<MotionRow, 7>& Motions();
// The duration of a move as the player's switch wants it now.
float Seconds(Motion which);
// What reduced motion leaves out altogether.
inline bool Shakes() {
    return !ReduceMotion();
}
inline bool Confetti() {
    return !ReduceMotion();
}
inline bool Pulses() {
    return !ReduceMotion();
}

// ---- Text ---------------------------------------------------------------------------------
constexpr float kLargeTextScale = 1.3f;
float TextScale();
// Gives the engine the text scale of the stored switch (at start-up and on every change).
void Apply();

} // namespace Accessibility
