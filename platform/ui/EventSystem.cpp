/*
 * Turns queued pointer events into clicks, drags and wheel turns. Down remembers the button and,
 * separately, the object with a drag handler under the pointer; Move may turn the press into a
 * drag, which gives up the button; Up ends the drag or delivers the click, then forgets the press.
 * Button and owner are held as Refs between events, because listeners and handlers may destroy
 * objects in the meantime.
 */
#include "platform/ui/EventSystem.h"

#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <cmath>

namespace platform {
namespace {
// Pixels a press may travel before it becomes a drag instead of a click.
constexpr float kDragThreshold = 12;

// The owner is remembered rather than one handler, so every handler on that object hears of the
// drag.
template <class F> void ForEachDragHandler(Object* owner, F&& f) {
    for (auto& c : owner->components()) {
        if (auto* h = dynamic_cast<IDragHandler*>(c.get())) {
            f(*h);
        }
    }
}
} // namespace

Graphic* EventSystem::HitGraphic(Vec2 screen) {
    auto list = CollectDrawList(m_engine->scene());
    // The list is in drawing order, so walking it backwards meets the topmost graphic first.
    // Graphics that take no hits let the pointer through to those below.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto* g = dynamic_cast<Graphic*>(it->drawable);
        if (!g || !g->raycastTarget || !it->blocksRaycasts) {
            continue;
        }
        if (g->ScreenRect(*m_engine).Contains(screen)) {
            return g;
        }
    }
    return nullptr;
}

Button* EventSystem::HitButton(Vec2 screen) {
    Graphic* g = HitGraphic(screen);
    // Only ancestors of the hit graphic are searched: an icon passes the hit to its button, while
    // a plain panel shields the buttons it covers.
    for (Object* o = g ? g->object() : nullptr; o; o = o->parent()) {
        if (auto* b = o->GetComponent<Button>(); b && b->enabled()) {
            return b;
        }
    }
    return nullptr;
}

// Writes *owner only when a handler is found, so callers set it to nullptr first.
IDragHandler* EventSystem::DragHandlerAt(Vec2 screen, Object** owner) {
    Graphic* g = HitGraphic(screen);
    for (Object* o = g ? g->object() : nullptr; o; o = o->parent()) {
        for (auto& c : o->components()) {
            if (auto* h = dynamic_cast<IDragHandler*>(c.get()); h && c->enabled()) {
                *owner = o;
                return h;
            }
        }
    }
    return nullptr;
}

Object* EventSystem::lastClicked() const {
    return m_lastClicked.get();
}

void EventSystem::Process(std::deque<PointerEvent> events) {
    for (const PointerEvent& e : events) {
        switch (e.type) {
        case PointerEvent::Type::Down: {
            m_pressed = HitButton(e.position);
            if (Button* b = m_pressed.get()) {
                b->SetPressed(true);
            }
            m_pressPos = m_lastPos = e.position;
            m_dragging = false;
            Object* owner = nullptr;
            DragHandlerAt(e.position, &owner);
            m_dragOwner = owner;
            break;
        }
        case PointerEvent::Type::Move: {
            Object* owner = m_dragOwner.get();
            if (owner && !m_dragging) {
                const float dx = e.position.x - m_pressPos.x, dy = e.position.y - m_pressPos.y;
                // Straight-line distance from the press: 8 across and 9 down is about 12.04 and
                // starts a drag, 7 and 9 is about 11.4 and does not.
                if (std::sqrt(dx * dx + dy * dy) >= kDragThreshold) {
                    m_dragging = true;
                    if (Button* b = m_pressed.get()) {
                        b->SetPressed(false);
                    }
                    m_pressed.reset(); // a drag is not a click
                    ForEachDragHandler(owner, [&](IDragHandler& h) { h.OnBeginDrag(m_pressPos); });
                }
            }
            if (owner && m_dragging) {
                // Measured from the previous event, not from the press: moving from 0 to 8 and
                // then to 14 begins the drag and hands over 6.
                const Vec2 delta{e.position.x - m_lastPos.x, e.position.y - m_lastPos.y};
                ForEachDragHandler(owner, [&](IDragHandler& h) { h.OnDrag(delta); });
            }
            m_lastPos = e.position;
            break;
        }
        case PointerEvent::Type::Up: {
            if (Object* owner = m_dragOwner.get(); owner && m_dragging) {
                ForEachDragHandler(owner, [](IDragHandler& h) { h.OnEndDrag(); });
            }
            Button* pressed = m_pressed.get();
            if (pressed) {
                pressed->SetPressed(false);
            }
            // Without a drag owner the pointer may wander any distance and still click, provided
            // it is released over the button it pressed.
            if (!m_dragging && pressed && HitButton(e.position) == pressed && pressed->isActiveAndEnabled()) {
                if (pressed->IsInteractable()) {
                    // Recorded before the listeners run, as they may destroy the button. A refused
                    // click leaves the previous value.
                    m_lastClicked = pressed->object();
                    pressed->Invoke();
                } else {
                    pressed->InvokeRefused();
                }
            }
            m_pressed.reset();
            m_dragOwner.reset();
            m_dragging = false;
            break;
        }
        case PointerEvent::Type::Wheel: {
            Object* owner = nullptr;
            if (IDragHandler* h = DragHandlerAt(e.position, &owner)) {
                h->OnWheel(e.wheel);
            }
            break;
        }
        }
    }
}

} // namespace platform
