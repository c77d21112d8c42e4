#pragma once
// The stage map's geometry and scroll physics, apart from the scene so that a test can drive
// them: where each stage's node lies on the winding path, which nodes a view shows, where the
// map opens, and a drag that carries on with momentum after the finger lifts.

#include <utility>

namespace mapview {

// ---- The path ------------------------------------------------------------------------------

// Canvas units. Stage 1 lies at the bottom; the path winds upwards.
constexpr float kNodeSpacing = 175;
constexpr float kEdgePad = 140; // below the first node and above the last
constexpr float kSwing = 180;   // how far the path swings left and right of the middle

struct Point {
    float x = 0; // from the middle of the view
    float y = 0; // from the bottom of the content
};

// The node of `stage` (1 to count).
Point NodePosition(int stage);
float ContentHeight(int stageCount);
// The largest offset: the content's top edge at the view's top. Offsets count how far the
// view's bottom edge lies above the content's bottom.
float MaxOffset(int stageCount, float viewHeight);
// The offset that puts `stage` in the middle of the view (within the content).
float OffsetShowing(int stage, int stageCount, float viewHeight);
// The first and last stage whose node (with `margin` around it) the view at `offset` reaches;
// first > last when none.
std::pair<int, int> VisibleStages(float offset, float viewHeight, int stageCount, float margin);

// ---- The scroll ----------------------------------------------------------------------------

class Scroll {
public:
    // Momentum lost per second (the velocity falls to 1/e in 1/kFriction s).
    static constexpr float kFriction = 3.5f;
    // A flick faster than this carries on at this speed (units per second).
    static constexpr float kMaxSpeed = 6000;
    // Slower than this the momentum stops.
    static constexpr float kRestSpeed = 8;
    // A move is taken to have lasted at most this long: the first frame after the window slept
    // (or a slow frame that gathers a whole flick) is not how long the finger took.
    static constexpr float kMaxMoveSeconds = 0.05f;
    // A finger held still this long before lifting throws nothing.
    static constexpr float kHoldSeconds = 0.08f;
    // Past an end, a drag moves the content this much of the finger's way.
    static constexpr float kEdgeResistance = 0.4f;
    // How quickly content pulled past an end returns (per second).
    static constexpr float kSpringBack = 12;

    void SetMax(float max);
    // Goes to `offset` (within the range) at once, momentum stopped.
    void JumpTo(float offset);
    // A finger comes down: momentum stops.
    void Press();
    // The finger moved the content by `delta` units over `dt` seconds.
    void Drag(float delta, float dt);
    // The finger lifted: the content carries on at the drag's speed.
    void Release();
    // One frame of momentum and spring-back.
    void Step(float dt);

    float offset() const { return m_offset; }
    float velocity() const { return m_velocity; }
    float max() const { return m_max; }
    bool dragging() const { return m_dragging; }
    // Momentum or a spring-back still under way.
    bool Moving() const;

private:
    float m_offset = 0;
    float m_max = 0;
    float m_velocity = 0;
    // Time the finger has stood still, counted over frames without a move (a slow device's
    // long frames between moves are no hold).
    float m_sinceMove = 0;
    bool m_movedThisFrame = false;
    bool m_dragging = false;
};

} // namespace mapview
