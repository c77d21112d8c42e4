#pragma once
// Feedback drawn over the board: the points of a match rising from the bar, and the numbers
// that count up on a result. Look only; nothing here changes the game.

#include "platform/scene/Math.h"
#include "platform/scene/Object.h"

#include <string>
#include <vector>

namespace platform {
class Text;
}

// A label that rises and fades, then destroys itself.
class FloatingText final : public platform::Component {
public:
    const char* TypeName() const override { return "FloatingText"; }
    static constexpr float kSeconds = 0.9f;
    static constexpr float kRise = 110; // canvas units
    static constexpr float kWidth = 260, kHeight = 70;

    // A "+N" over `worldPos`, under `layer`.
    static platform::Object* Spawn(platform::Object* layer, platform::Vec3 worldPos, const std::string& text);

    void Update(float dt) override;

    // Where a label placed at `at` goes so as to cover none of `others` (labels of the same
    // size): straight up, just above each it would cover.
    static platform::Vec2 StackedAbove(platform::Vec2 at, const std::vector<platform::Vec2>& others);

private:
    float m_age = 0;
    platform::Vec2 m_start;
};

// The "Stage N" that opens a stage over the middle of its board: it pops in, stays a moment
// and fades, then destroys itself. It takes no taps.
class StageBanner final : public platform::Component {
public:
    const char* TypeName() const override { return "StageBanner"; }
    static constexpr float kSeconds = 1.2f;
    static constexpr float kWidth = 560, kHeight = 120;

    // Replaces a banner still showing under `layer`.
    static platform::Object* Show(platform::Object* layer, platform::Vec3 worldPos, const std::string& text);

    void Update(float dt) override;

private:
    float m_age = 0;
};

// Counts a label's number up from 0 to a value, then leaves the value's decimal text.
class CountUp final : public platform::Component {
public:
    const char* TypeName() const override { return "CountUp"; }
    static constexpr float kSeconds = 0.7f;

    // Starts (or restarts) the count on the label's object.
    static void Run(platform::Text* label, int value);

    void Update(float dt) override;

private:
    int m_value = 0;
    float m_age = 0;
};
