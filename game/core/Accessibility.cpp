/*
 * Answers whether each accessibility switch is on, and derives move durations and the text scale
 * from the answers. The switches live in the engine's settings and are read anew at each question;
 * the state kept here is the system's wish for less motion and a change counter. SetOn writes,
 * saves, raises the counter and then passes the text scale to the engine.
 */
#include "game/core/Accessibility.h"

#include "platform/loop/Engine.h"
#include "platform/settings/Settings.h"

namespace Accessibility {

namespace {
bool g_systemReducedMotion = false;
int g_generation = 0;

platform::Settings* Stored() {
    platform::Engine* engine = platform::Engine::Current();
    return engine ? engine->settings() : nullptr;
}
} // namespace

const std::array<SwitchRow, 3>& Switches() {
    static const std::array<SwitchRow, 3> rows{{
        {Switch::ReduceMotion, "reduce_motion", "motionBtn", "motionOffObj"},
        {Switch::HighContrast, "high_contrast", "contrastBtn", "contrastOffObj"},
        {Switch::LargeText, "large_text", "largeTextBtn", "largeTextOffObj"},
    }};
    return rows;
}

const SwitchRow& RowOf(Switch which) {
    // The enum value is the index, so the rows must stand in the enum's order.
    return Switches()[static_cast<std::size_t>(which)];
}

bool IsOn(Switch which) {
    // With the system's wish on and nothing stored, ReduceMotion falls back to 1; a stored 0 still
    // gives false. The other switches fall back to off.
    const int fallback = which == Switch::ReduceMotion && g_systemReducedMotion ? 1 : 0;
    const platform::Settings* s = Stored();
    return s ? s->GetInt(RowOf(which).settingKey, fallback) != 0 : fallback != 0;
}

void SetOn(Switch which, bool on) {
    if (platform::Settings* s = Stored()) {
        s->SetInt(RowOf(which).settingKey, on ? 1 : 0);
        s->Save();
    }
    ++g_generation;
    Apply();
}

int Generation() {
    return g_generation;
}

void SetSystemReducedMotion(bool on) {
    g_systemReducedMotion = on;
    // No Apply here: the text scale does not depend on this wish.
    ++g_generation;
}

bool SystemReducedMotion() {
    return g_systemReducedMotion;
}

const std::array<MotionRow, 7>& Motions() {
    // Calm moves still show where a tile went, only quicker; nothing waits on them longer.
    // The full durations are those the board and its effects name (a test holds them equal).
    static const std::array<MotionRow, 7> rows{{
        {Motion::TileFlight, "tile flight", 0.3f, 0.12f},
        {Motion::DropIn, "drop-in", 0.5f, 0.15f},
        {Motion::TileDrop, "tile drop", 0.26f, 0.15f},
        {Motion::Flip, "shuffle flip", 0.3f, 0.12f},
        {Motion::Shrink, "match shrink", 0.35f, 0.15f},
        {Motion::StarFlight, "star flight", 0.45f, 0.0f},
        {Motion::Banner, "stage banner", 1.2f, 0.9f},
    }};
    return rows;
}

float Seconds(Motion which) {
    const MotionRow& row = Motions()[static_cast<std::size_t>(which)];
    // A star flight takes 0.45 s, or 0 with reduced motion; a banner 1.2 s or 0.9 s.
    return ReduceMotion() ? row.calmSeconds : row.seconds;
}

float TextScale() {
    return LargeText() ? kLargeTextScale : 1.0f;
}

void Apply() {
    if (platform::Engine* engine = platform::Engine::Current()) {
        engine->SetTextScale(TextScale());
    }
}

} // namespace Accessibility
