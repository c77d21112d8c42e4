#pragma once
// Pointer input, already mapped into screen points (pixels, y up) at the edge of the app.

#include "platform/scene/Math.h"

#include <deque>

namespace platform {

struct PointerEvent {
    enum class Type { Down, Up, Move, Wheel };
    Type type = Type::Move;
    Vec2 position;
    float wheel = 0; // positive scrolls content up
};

class Input {
public:
    void Push(PointerEvent e) { m_queue.push_back(e); }
    bool HasPending() const { return !m_queue.empty(); }

    // Called by the engine at the start of a frame: takes this frame's events.
    std::deque<PointerEvent> TakeEvents() {
        m_downThisFrame = m_upThisFrame = false;
        std::deque<PointerEvent> out;
        out.swap(m_queue);
        for (auto& e : out) {
            m_position = e.position;
            if (e.type == PointerEvent::Type::Down) {
                m_downThisFrame = true;
                m_held = true;
            } else if (e.type == PointerEvent::Type::Up) {
                m_upThisFrame = true;
                m_held = false;
                m_releasePosition = e.position;
            }
        }
        return out;
    }

    // The primary pointer was pressed / released in this frame.
    bool pointerDown() const { return m_downThisFrame; }
    bool pointerUp() const { return m_upThisFrame; }
    bool pointerHeld() const { return m_held; }
    Vec2 pointerPosition() const { return m_position; }
    Vec2 releasePosition() const { return m_releasePosition; }

private:
    std::deque<PointerEvent> m_queue;
    Vec2 m_position;
    Vec2 m_releasePosition;
    bool m_downThisFrame = false;
    bool m_upThisFrame = false;
    bool m_held = false;
};

} // namespace platform
