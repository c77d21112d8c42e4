#pragma once
// Pointer hit-testing in drawing order: the topmost graphic that takes hits under the
// pointer wins, and the nearest button on it or above it in the tree receives the click.
// A click is a press and a release on the same interactable button; on one that is not
// interactable it reaches only the button's refusal listeners.

#include "platform/scene/Math.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Input.h"

#include <deque>

namespace platform {

class Engine;
class Button;
class Graphic;
class Object;

// Receives drags and wheel turns that start over it (scroll views).
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnBeginDrag(Vec2 screen) = 0;
    virtual void OnDrag(Vec2 screenDelta) = 0;
    virtual void OnEndDrag() = 0;
    virtual void OnWheel(float amount) = 0;
};

class EventSystem {
public:
    explicit EventSystem(Engine* engine) : m_engine(engine) {}

    void Process(std::deque<PointerEvent> events);

    // The topmost graphic taking hits at a screen point, or nullptr.
    Graphic* HitGraphic(Vec2 screen);
    // The button a click at this point would reach, or nullptr (nothing, or blocked).
    Button* HitButton(Vec2 screen);
    // The object last clicked (for diagnostics and the driver).
    Object* lastClicked() const;
    void ClearLastClicked() { m_lastClicked.reset(); }

private:
    IDragHandler* DragHandlerAt(Vec2 screen, Object** owner);

    Engine* m_engine;
    Ref<Button> m_pressed;
    Ref<Object> m_lastClicked;
    Ref<Object> m_dragOwner;
    Vec2 m_pressPos;
    Vec2 m_lastPos;
    bool m_dragging = false;
};

} // namespace platform
