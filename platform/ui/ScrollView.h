#pragma once
// A vertical scroll view. The object carrying it is the viewport: what its content draws is
// clipped to the viewport's rectangle (where the renderer can clip). The content node's
// active children are placed in rows of `columns` cells, left to right and top to bottom;
// the content is as tall as its rows and the scroll offset stays within it. Dragging and
// the mouse wheel scroll it. A child whose centre lies outside the viewport takes no taps,
// so hidden entries cannot be hit through the clip.
//
//   {"type": "ScrollView", "content": "Content", "columns": 4, "cellSize": [120, 120],
//    "spacing": [20, 20], "paddingTop": 10, "paddingBottom": 10}
//
// Give the viewport an Image (it may be fully transparent) so that drags between entries
// reach the view.

#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"

namespace platform {

class ScrollView final : public Drawable, public IDragHandler, public ILayout {
public:
    const char* TypeName() const override { return "ScrollView"; }
    void Deserialize(const Fields& f) override;

    // Empty: the child named "Content".
    Ref<Object> content;
    int columns = 1;
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    float paddingTop = 0;
    float paddingBottom = 0;
    // Canvas units per notch of the wheel.
    float wheelStep = 90;

    Object* Content() const { return content.get(); }
    // 0 shows the top of the content; larger values show what lies further down.
    float scrollOffset() const { return m_offset; }
    void SetScrollOffset(float offset);
    float contentHeight() const { return m_contentHeight; }
    float maxScrollOffset() const;

    void Awake() override;
    void ApplyLayout() override;
    // Starts clipping; the marker after the content ends it.
    void Draw(Renderer& r, Engine& engine, float alpha) override;

    void OnBeginDrag(Vec2 screen) override;
    void OnDrag(Vec2 screenDelta) override;
    void OnEndDrag() override;
    void OnWheel(float amount) override;

private:
    float PixelsPerUnit() const;

    float m_offset = 0;
    float m_contentHeight = 0;
};

} // namespace platform
