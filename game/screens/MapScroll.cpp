/*
 * Places the stage map's nodes and moves its view. The free functions are pure geometry; Scroll
 * holds an offset on the same scale, with SetMax giving its upper end. Press, Drag and Release
 * feed it the finger, and Step, called once per frame, either times a hold or runs momentum and
 * spring-back.
 */
#include "game/screens/MapScroll.h"

#include <algorithm>
#include <cmath>

namespace mapview {

Point NodePosition(int stage) {
    // A gentle wave: neighbours never overlap, and every fourth node is back near the middle.
    const float t = static_cast<float>(stage - 1);
    // Stage 1 lies at (0, 140) and stage 3 at height 140 + 2 * 175 = 490.
    return {kSwing * std::sin(t * 0.75f), kEdgePad + t * kNodeSpacing};
}

float ContentHeight(int stageCount) {
    return 2 * kEdgePad + static_cast<float>(std::max(stageCount - 1, 0)) * kNodeSpacing;
}

float MaxOffset(int stageCount, float viewHeight) {
    return std::max(0.0f, ContentHeight(stageCount) - viewHeight);
}

float OffsetShowing(int stage, int stageCount, float viewHeight) {
    // The inner max keeps the range valid for an empty map, where the upper limit would be 0.
    const int s = std::clamp(stage, 1, std::max(stageCount, 1));
    return std::clamp(NodePosition(s).y - viewHeight * 0.5f, 0.0f, MaxOffset(stageCount, viewHeight));
}

// NodePosition's height solved for the stage. Offset 0, height 700 and no margin give high = 560,
// and 560 / 175 = 3.2, so stages 1 to 4 show; stage 4 lies at 665.
std::pair<int, int> VisibleStages(float offset, float viewHeight, int stageCount, float margin) {
    const float low = offset - margin - kEdgePad;
    const float high = offset + viewHeight + margin - kEdgePad;
    const int first = std::max(1, static_cast<int>(std::ceil(low / kNodeSpacing)) + 1);
    const int last = std::min(stageCount, static_cast<int>(std::floor(high / kNodeSpacing)) + 1);
    return {first, last};
}

void Scroll::SetMax(float max) {
    m_max = std::max(0.0f, max);
    // An offset beyond a shrunken end counts as Moving, so it is left for Step to spring back.
    if (!m_dragging && !Moving()) {
        m_offset = std::clamp(m_offset, 0.0f, m_max);
    }
}

void Scroll::JumpTo(float offset) {
    m_offset = std::clamp(offset, 0.0f, m_max);
    m_velocity = 0;
}

void Scroll::Press() {
    m_dragging = true;
    m_velocity = 0;
    m_sinceMove = 0;
    m_movedThisFrame = false;
}

void Scroll::Drag(float delta, float dt) {
    if (!m_dragging) {
        Press();
    }
    // Only a pull further out is damped: from -10 a move of -10 leads to -14, while +10 leads
    // straight to 0.
    const bool outside = (m_offset < 0 && delta < 0) || (m_offset > m_max && delta > 0);
    m_offset += outside ? delta * kEdgeResistance : delta;
    // The speed of the last moves, smoothed so one uneven frame does not decide a flick.
    const float speed = delta / std::clamp(dt, 1.0f / 240.0f, kMaxMoveSeconds);
    // After a hold the old speed no longer counts. Otherwise 500 followed by a move at 1000 gives
    // 800.
    m_velocity = m_sinceMove > kHoldSeconds ? speed : 0.6f * speed + 0.4f * m_velocity;
    m_sinceMove = 0;
    m_movedThisFrame = true;
}

void Scroll::Release() {
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    if (m_sinceMove > kHoldSeconds) {
        m_velocity = 0;
    }
    m_velocity = std::clamp(m_velocity, -kMaxSpeed, kMaxSpeed);
}

bool Scroll::Moving() const {
    return std::abs(m_velocity) > 0 || m_offset < 0 || m_offset > m_max;
}

void Scroll::Step(float dt) {
    if (dt <= 0) {
        return;
    }
    if (m_dragging) {
        // Drag sets the flag and this clears it, so only frames without a move add to the hold.
        if (!m_movedThisFrame) {
            m_sinceMove += dt;
        }
        m_movedThisFrame = false;
        return;
    }
    if (m_velocity != 0) {
        m_offset += m_velocity * dt;
        // Exponential in dt, so the loss over a second does not depend on the frame rate.
        m_velocity *= std::exp(-kFriction * dt);
        if (std::abs(m_velocity) < kRestSpeed) {
            m_velocity = 0;
        }
    }
    // Past an end: the momentum dies there and the content springs back.
    const float bound = std::clamp(m_offset, 0.0f, m_max);
    if (bound != m_offset) {
        m_velocity = 0;
        m_offset = bound + (m_offset - bound) * std::exp(-kSpringBack * dt);
        // The decay alone would never quite arrive, and Moving would stay true.
        if (std::abs(m_offset - bound) < 0.5f) {
            m_offset = bound;
        }
    }
}

} // namespace mapview
