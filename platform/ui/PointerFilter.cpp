/*
 * Turns SDL finger and mouse events into pointer events in screen pixels with y up. Translate
 * chooses the case by event type: finger events note the time of the touch and which finger plays,
 * and mouse events are checked against that state through MouseBlocked before they are converted.
 * Both conversions scale by the sizes stored in SetScreen, so it has to be called again when the
 * screen or window changes.
 */
#include "platform/ui/PointerFilter.h"

#include <algorithm>

namespace platform {

void PointerFilter::SetScreen(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
    m_width = screenWidth;
    m_height = screenHeight;
    // FromMouse divides by the window size, so a zero or negative one falls back to the screen
    // size, which gives a scale of 1.
    m_windowWidth = windowWidth > 0 ? windowWidth : screenWidth;
    m_windowHeight = windowHeight > 0 ? windowHeight : screenHeight;
}

Vec2 PointerFilter::FromMouse(int x, int y) const {
    const float sx = static_cast<float>(m_width) / static_cast<float>(m_windowWidth);
    const float sy = static_cast<float>(m_height) / static_cast<float>(m_windowHeight);
    // SDL counts y down from the top. With a screen 1440 high in a window 720 high, sy is 2 and a
    // mouse y of 100 becomes 1440 - 200 = 1240.
    return Vec2{static_cast<float>(x) * sx, static_cast<float>(m_height) - static_cast<float>(y) * sy};
}

Vec2 PointerFilter::FromFinger(float x, float y) const {
    const float cx = std::clamp(x, 0.0f, 1.0f);
    const float cy = std::clamp(y, 0.0f, 1.0f);
    return Vec2{cx * static_cast<float>(m_width), (1.0f - cy) * static_cast<float>(m_height)};
}

// A finger that is down blocks the mouse however long it rests without a new event; the time limit
// matters only after it lifts.
bool PointerFilter::MouseBlocked(Uint32 mouseId, Uint32 timestamp) const {
    if (mouseId == SDL_TOUCH_MOUSEID || m_finger) {
        return true;
    }
    // SDL timestamps are milliseconds that only grow; unsigned subtraction stays right.
    return m_lastTouch && timestamp - *m_lastTouch < kMouseAfterTouchMs;
}

std::optional<PointerEvent> PointerFilter::Translate(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_FINGERDOWN:
        m_lastTouch = ev.tfinger.timestamp;
        // The time was noted before this check, so an ignored finger also keeps mouse events
        // blocked.
        if (m_finger) {
            return std::nullopt; // a second finger does not play
        }
        m_finger = ev.tfinger.fingerId;
        return PointerEvent{PointerEvent::Type::Down, FromFinger(ev.tfinger.x, ev.tfinger.y)};
    case SDL_FINGERMOTION:
        m_lastTouch = ev.tfinger.timestamp;
        if (!m_finger || *m_finger != ev.tfinger.fingerId) {
            return std::nullopt;
        }
        return PointerEvent{PointerEvent::Type::Move, FromFinger(ev.tfinger.x, ev.tfinger.y)};
    case SDL_FINGERUP:
        m_lastTouch = ev.tfinger.timestamp;
        if (!m_finger || *m_finger != ev.tfinger.fingerId) {
            return std::nullopt;
        }
        // A second finger still down does not take over: its moves stay dropped until it lifts and
        // presses again.
        m_finger.reset();
        return PointerEvent{PointerEvent::Type::Up, FromFinger(ev.tfinger.x, ev.tfinger.y)};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ev.button.button != SDL_BUTTON_LEFT || MouseBlocked(ev.button.which, ev.button.timestamp)) {
            return std::nullopt;
        }
        return PointerEvent{ev.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Type::Down
                                                           : PointerEvent::Type::Up,
                            FromMouse(ev.button.x, ev.button.y)};
    case SDL_MOUSEMOTION:
        // Motion without the left button held is hovering and yields no event.
        if (!(ev.motion.state & SDL_BUTTON_LMASK) || MouseBlocked(ev.motion.which, ev.motion.timestamp)) {
            return std::nullopt;
        }
        return PointerEvent{PointerEvent::Type::Move, FromMouse(ev.motion.x, ev.motion.y)};
    case SDL_MOUSEWHEEL: {
        if (MouseBlocked(ev.wheel.which, ev.wheel.timestamp)) {
            return std::nullopt;
        }
        // The wheel event supplies only the amount here; the position is asked from SDL's current
        // mouse state.
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        PointerEvent e{PointerEvent::Type::Wheel, FromMouse(mx, my)};
        e.wheel = static_cast<float>(ev.wheel.y);
        return e;
    }
    default:
        return std::nullopt;
    }
}

} // namespace platform
