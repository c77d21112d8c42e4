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

// The stars of a clear: a row of empty places, into which the stars earned fly one after
// another from above, each landing with the sound "star". Calm motion puts each in place at
// once, still one by one with its sound.
class StarsFlight final : public platform::Component {
public:
    const char* TypeName() const override { return "StarsFlight"; }
    static constexpr float kFlightSeconds = 0.45f;
    // Before the first star (the popup opens first), and from one star to the next.
    static constexpr float kFirstDelay = 0.3f;
    static constexpr float kGap = 0.3f;
    static constexpr float kSize = 112, kStep = 136;
    static constexpr float kRise = 260; // where a star starts, above its place

    // The row under `parent` centred at `pos` (made once, reused), flying `earned` stars in.
    static StarsFlight* Play(platform::Object* parent, platform::Vec2 pos, int earned);

    int earned() const { return m_earned; }
    // Stars in their places so far.
    int landed() const { return m_landed; }
    // The star objects, left to right (each shown while it flies or once it has landed).
    platform::Object* Star(int i) const;

    void Update(float dt) override;

private:
    void Place(int i, float t);
    int m_earned = 0;
    int m_landed = 0;
    float m_age = 0;
};

// A short burst of confetti over `parent` at `pos` (canvas units), gone by itself; nothing
// under reduced motion. The burst's object, or none.
platform::Object* PlayConfetti(platform::Object* parent, platform::Vec2 pos);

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
