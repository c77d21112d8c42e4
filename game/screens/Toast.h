#pragma once
// A short message over everything ("Copied", "No video available, try again later"): shown
// for a moment near the bottom of the screen, then faded out. One at a time; a new message
// replaces the one showing.

#include "platform/scene/Object.h"

#include <string>

class Toast final : public platform::Component {
public:
    const char* TypeName() const override { return "Toast"; }
    static constexpr float kShowSeconds = 1.8f;
    static constexpr float kFadeSeconds = 0.3f;

    // Shows `text`, making the toast on first use.
    static void Show(const std::string& text);
    // The message showing, or empty.
    static std::string Showing();

    void Update(float dt) override;

private:
    float m_left = 0;
};
