/*
 * Scrolls a grid of cells inside a clipped viewport. ApplyLayout measures the content, clamps the
 * offset and then places the cells, while drags and the wheel change the offset through
 * SetScrollOffset. Draw opens the clip, and the ClipEnd child made in Awake closes it once the
 * content has been drawn. The content height links these parts: it is set in ApplyLayout and
 * limits later scrolling.
 */
#include "platform/ui/ScrollView.h"

#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Drawn after the content (it is the viewport's last child): ends the clip.
class ClipEnd final : public Drawable {
public:
    const char* TypeName() const override { return "ScrollViewClipEnd"; }
    void Draw(Renderer& r, Engine&, float) override { r.ClearClip(); }
};

// Converts two opposite corners, so the result carries the camera's offset and scale in its size
// as well as its position.
Rect ScreenRectOf(const Node& node, Engine& engine) {
    const Rect w = node.WorldRect();
    const Vec3 a = engine.camera().WorldToScreenPoint({w.x, w.y, 0});
    const Vec3 b = engine.camera().WorldToScreenPoint({w.x + w.w, w.y + w.h, 0});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

} // namespace

void ScrollView::Deserialize(const Fields& f) {
    f.Get("content", content);
    // The layout sums cells and columns in ints: a damaged count must not overflow them.
    f.Get("columns", columns, 1, 64);
    f.Get("cellSize", cellSize);
    f.Get("spacing", spacing);
    f.Get("paddingTop", paddingTop);
    f.Get("paddingBottom", paddingBottom);
    f.Get("wheelStep", wheelStep);
}

void ScrollView::Awake() {
    if (!content) {
        content = object()->Find("Content");
    }
    Object* end = object()->scene()->CreateObject("ClipEnd", object());
    end->AddComponent<ClipEnd>();
}

float ScrollView::maxScrollOffset() const {
    // Content shorter than the viewport gives 0, which pins it to the top and keeps the clamp's
    // upper bound from falling below its lower one.
    return std::max(0.0f, m_contentHeight - node().size().y);
}

void ScrollView::SetScrollOffset(float offset) {
    // The content height is 0 until the first ApplyLayout, so an offset set before that is clamped
    // to 0.
    m_offset = std::clamp(offset, 0.0f, maxScrollOffset());
    if (Object* c = content.get()) {
        c->node().SetAnchoredPosition({0, m_offset});
    }
}

void ScrollView::ApplyLayout() {
    Object* c = content.get();
    if (!c) {
        return;
    }
    std::vector<Object*> cells;
    for (size_t i = 0; i < c->childCount(); ++i) {
        Object* ch = c->child(i);
        // Skipped children take no cell, so the ones after them move up to close the gap.
        if (ch->activeSelf() && !ch->isDestroying() && !ch->node().ignoreLayout) {
            cells.push_back(ch);
        }
    }
    // Rounds up: 9 cells in 4 columns give (9 + 3) / 4 = 3 rows. With cells 120 high, spacing 20
    // and paddings of 10, the height is 20 + 360 + 40 = 420. The division needs columns to be at
    // least 1.
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    m_contentHeight = paddingTop + paddingBottom;
    if (rows > 0) {
        m_contentHeight += static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
    }
    // The content hangs from the top edge of the viewport, as wide as it.
    Node& cn = c->node();
    cn.SetAnchorMin({0, 1});
    cn.SetAnchorMax({1, 1});
    cn.SetPivot({0.5f, 1});
    cn.SetSizeDelta({0, m_contentHeight});
    // Clamps the old offset again, as the content may have shrunk. It has to follow the new height
    // and come before the visibility test, which uses world positions.
    SetScrollOffset(m_offset);

    const float rowWidth =
        static_cast<float>(columns) * cellSize.x + static_cast<float>(columns - 1) * spacing.x;
    const Rect view = node().WorldRect();
    for (size_t i = 0; i < cells.size(); ++i) {
        const int col = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        Node& n = cells[i]->node();
        n.SetSize(cellSize);
        // x is measured from the content's middle. Four columns of 120 with spacing 20 make a row
        // of 540, so the cell centres run from -210 to 210.
        const float x =
            -rowWidth * 0.5f + static_cast<float>(col) * (cellSize.x + spacing.x) + cellSize.x * 0.5f;
        // The pivot is at the content's top edge, so rows go down into negative y: with padding 10
        // and cells 120 high, the first centre is at -70.
        const float y =
            -(paddingTop + static_cast<float>(row) * (cellSize.y + spacing.y) + cellSize.y * 0.5f);
        n.SetLocalPosition({x, y, n.localPosition().z});
        const bool visible = view.Contains(n.WorldRect().Center());
        CanvasGroup* group = cells[i]->GetComponent<CanvasGroup>();
        if (!group) {
            group = cells[i]->AddComponent<CanvasGroup>();
        }
        // Overwritten on each layout, so a value that other code sets on a cell's group does not
        // last.
        group->blocksRaycasts = visible;
    }
}

void ScrollView::Draw(Renderer& r, Engine& engine, float) {
    r.SetClip(ScreenRectOf(node(), engine));
}

float ScrollView::PixelsPerUnit() const {
    Engine* engine = Engine::Current();
    const float canvas = engine ? engine->screen().CanvasScale() : 1.0f;
    const float scale = std::abs(node().lossyScale().y);
    return canvas * (scale > 0 ? scale : 1.0f);
}

void ScrollView::OnBeginDrag(Vec2) {}

void ScrollView::OnDrag(Vec2 screenDelta) {
    // The drag arrives in pixels and the offset is in canvas units: at 2 pixels per unit, 100
    // pixels upward add 50 to the offset.
    SetScrollOffset(m_offset + screenDelta.y / PixelsPerUnit());
}

void ScrollView::OnEndDrag() {}

void ScrollView::OnWheel(float amount) {
    // A positive amount lowers the offset, moving back toward the top of the content.
    SetScrollOffset(m_offset - amount * wheelStep);
}

} // namespace platform
