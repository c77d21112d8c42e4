/*
 * Draws the interface and runs its layouts, animations and button tints. CollectDrawList flattens
 * the scene tree into a back-to-front list, handing canvas order, group opacity and hit blocking
 * down from parent to child; DrawScene paints that list, and hit-testing reads it backwards, so
 * what is seen on top is hit first. Kind bits cached on each component spare the walks repeated
 * type tests. RunAnimations and RunLayouts go through snapshots, because a step may change the
 * tree they walk.
 */
#include "platform/ui/Graphics.h"

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"

#include <algorithm>

namespace platform {

// The index is the drawing rank: a later name is drawn over an earlier one. An unknown name ranks
// as Default.
int SortingLayerIndex(std::string_view name) {
    static const char* const kLayers[] = {"Default", "Ingame", "Page", "Popup", "Top"};
    for (int i = 0; i < 5; ++i) {
        if (name == kLayers[i]) {
            return i;
        }
    }
    return 0;
}

void Canvas::FitScreen() {
    if (screenSpace) {
        if (Engine* e = Engine::Current()) {
            // Written only when it differs, so a steady screen leaves the node untouched.
            if (const Vec2 size = e->screen().CanvasSize(); node().size() != size) {
                node().SetSize(size);
            }
        }
    }
}

Rect Graphic::ScreenRect(Engine& engine) const {
    const Rect w = node().WorldRect();
    const Vec3 a = engine.camera().WorldToScreenPoint({w.x, w.y, 0});
    const Vec3 b = engine.camera().WorldToScreenPoint({w.x + w.w, w.y + w.h, 0});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

namespace {
// Opacities multiply: a colour at 0.5 under a group alpha of 0.5 is drawn at 0.25.
Color Tinted(Color c, Color tint, float alpha) {
    return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
}
} // namespace

void Image::Draw(Renderer& r, Engine& engine, float alpha) {
    Rect dst = ScreenRect(engine);
    const Color c = Tinted(color, stateTint, alpha);
    if (c.a <= 0) {
        return;
    }
    if (!sprite.texture) {
        r.FillRect(dst, c);
        return;
    }
    if (preserveAspect && sprite.w > 0 && sprite.h > 0) {
        const float aspect = static_cast<float>(sprite.w) / static_cast<float>(sprite.h);
        // Shrinks the side that is too long and centres the sprite on it. A 200x100 sprite in a
        // 100x100 rect has aspect 2 against 1, so its height becomes 50 and y moves by 25.
        if (dst.w / dst.h > aspect) {
            const float w = dst.h * aspect;
            dst.x += (dst.w - w) * 0.5f;
            dst.w = w;
        } else {
            const float h = dst.w / aspect;
            dst.y += (dst.h - h) * 0.5f;
            dst.h = h;
        }
    }
    r.DrawSprite(sprite, dst, c);
}

void Text::Draw(Renderer& r, Engine& engine, float alpha) {
    if (text.empty()) {
        return;
    }
    const Color c = Tinted(color, stateTint, alpha);
    if (c.a <= 0) {
        return;
    }
    // Screen pixels per unit of font size. The outline uses the same factor, so it keeps its
    // proportion to the letters at every scale.
    const float pixels = engine.screen().CanvasScale() * std::abs(node().lossyScale().y) * engine.textScale();
    TextStyle style;
    style.size = fontSize * pixels;
    style.bold = bold;
    style.color = c;
    style.align = alignment;
    style.richText = richText;
    style.outline = outline * pixels;
    // White in place of stateTint: a pressed or disabled button darkens the letters but not their
    // outline, which still fades with the group.
    style.outlineColor = Tinted(outlineColor, Color::White(), alpha);
    r.DrawText(text, ScreenRect(engine), style);
}

// ---- Button -------------------------------------------------------------------------------

void Button::Awake() {
    if (!targetGraphic) {
        targetGraphic = GetComponent<Graphic>();
    }
}

void Button::Invoke() {
    // Copy: a listener may add or remove listeners.
    auto listeners = m_listeners;
    for (auto& f : listeners) {
        if (f) {
            f();
        }
    }
}

void Button::InvokeRefused() {
    // Copied for the same reason as in Invoke.
    auto listeners = m_refused;
    for (auto& f : listeners) {
        if (f) {
            f();
        }
    }
}

namespace {
// Declared ahead because IsInteractable needs it before the kind bits it relies on are defined.
const CanvasGroup* FirstCanvasGroup(const Object* o);
} // namespace

bool Button::IsInteractable() const {
    if (!interactable) {
        return false;
    }
    // One group that is not interactable, on the button's object or any ancestor, is enough to
    // refuse; a group further down cannot lift that.
    for (Object* o = object(); o; o = o->parent()) {
        if (const CanvasGroup* g = FirstCanvasGroup(o); g && !g->interactable) {
            return false;
        }
    }
    return true;
}

void Button::Update(float) {
    if (!tintTransition) {
        return;
    }
    if (Graphic* g = targetGraphic.get()) {
        // Being disabled wins over being pressed. The shade goes into stateTint, so the graphic's
        // own colour is never overwritten.
        const float k = !IsInteractable() ? 0.7f : m_pressed ? 0.82f : 1.0f;
        g->stateTint = {k, k, k, 1};
    }
}

// ---- HorizontalLayout ---------------------------------------------------------------------

void HorizontalLayout::ApplyLayout() {
    // Sets the children in a row, centred in the rect or from its left edge. Hidden, dying and
    // ignoreLayout children take no room. Without a fixed cellWidth a child counts with its scale:
    // size 100 at scale 0.5 takes 50.
    Object* o = object();
    std::vector<Object*> kids;
    float total = 0;
    for (size_t i = 0; i < o->childCount(); ++i) {
        Object* ch = o->child(i);
        if (ch->activeSelf() && !ch->isDestroying() && !ch->node().ignoreLayout) {
            kids.push_back(ch);
            const float w = cellWidth > 0 ? cellWidth : ch->node().size().x * ch->node().localScale().x;
            total += w;
        }
    }
    if (kids.empty()) {
        return;
    }
    total += spacing * static_cast<float>(kids.size() - 1);
    const Rect r = node().rect();
    auto width = [this](Object* ch) {
        return cellWidth > 0 ? cellWidth : ch->node().size().x * ch->node().localScale().x;
    };
    // Fitting, every advance shrinks alike so that the last cell ends at the rect's edge.
    float advance = 1;
    if (fit && total > r.w && kids.size() > 1) {
        const float last = width(kids.back());
        // The last cell keeps its full width, so only the steps before it shrink. Three cells of
        // 40 with spacing 10 in a width of 100: total 140, advance 60 / 100 = 0.6, each step 50 *
        // 0.6 = 30, cells at 0, 30 and 60, the last ending at 100.
        advance = std::max(0.0f, r.w - last) / (total - last);
        total = r.w;
    }
    // When a centred row is wider than the rect and not fitted, the difference is negative and the
    // row sticks out equally on both sides.
    float x = alignLeft ? r.x : r.x + (r.w - total) * 0.5f;
    const float y = r.y + r.h * 0.5f;
    for (Object* ch : kids) {
        const float w = width(ch);
        const Vec3 lp = ch->node().localPosition();
        ch->node().SetLocalPosition({x + w * 0.5f, y, lp.z});
        x += (w + spacing) * advance;
    }
}

// ---- Scene walks --------------------------------------------------------------------------

namespace {

// kKnown marks a component that was asked, so that one with no other kind is not tested again on
// every walk.
enum KindBit : uint32_t {
    kKnown = 1u << 0,
    kDrawable = 1u << 1,
    kAnimated = 1u << 2,
    kLayout = 1u << 3,
    kCanvas = 1u << 4,
    kCanvasGroup = 1u << 5,
};

// The kinds of a component not yet asked about; out of line, so that the frequent case
// below inlines into the walks.
[[gnu::noinline]] uint32_t FirstKinds(const Component* c) {
    // A reference into the component, so the answer is stored there for good. Ask only once the
    // object is fully constructed: during a base constructor dynamic_cast does not see the derived
    // type, and the wrong answer would stay.
    uint32_t& bits = c->kindBits();
    bits = kKnown;
    if (dynamic_cast<const Drawable*>(c)) {
        bits |= kDrawable;
    }
    if (dynamic_cast<const IAnimated*>(c)) {
        bits |= kAnimated;
    }
    if (dynamic_cast<const HorizontalLayout*>(c) || dynamic_cast<const ILayout*>(c)) {
        bits |= kLayout;
    }
    if (dynamic_cast<const Canvas*>(c)) {
        bits |= kCanvas;
    }
    if (dynamic_cast<const CanvasGroup*>(c)) {
        bits |= kCanvasGroup;
    }
    return bits;
}

inline uint32_t Kinds(const Component* c) {
    const uint32_t bits = c->kindBits();
    return bits & kKnown ? bits : FirstKinds(c);
}

// What GetComponent<CanvasGroup> finds, told by the kind bits instead of a type test per
// component.
const CanvasGroup* FirstCanvasGroup(const Object* o) {
    for (auto& c : o->components()) {
        if ((Kinds(c.get()) & kCanvasGroup) && !c->isDestroying()) {
            return static_cast<const CanvasGroup*>(c.get());
        }
    }
    return nullptr;
}

struct Batch {
    int layer = 0;
    int order = 0;
};

// Batch, alpha and blocks are passed by value: what a canvas or group changes here reaches this
// object's drawables and its descendants, but not its siblings. An inactive or dying object hides
// its whole subtree.
void Collect(Object* o, Batch batch, float alpha, bool blocks, bool isRoot, std::vector<DrawItem>& out) {
    if (!o->activeSelf() || o->isDestroying()) {
        return;
    }
    for (auto& c : o->components()) {
        const uint32_t k = Kinds(c.get());
        if (k & kCanvas) {
            auto* canvas = static_cast<Canvas*>(c.get());
            // A nested canvas that does not override sorting stays in the order it inherited.
            if (isRoot || canvas->overrideSorting) {
                batch = {SortingLayerIndex(canvas->sortingLayerName), canvas->sortingOrder};
            }
        } else if (k & kCanvasGroup) {
            auto* group = static_cast<CanvasGroup*>(c.get());
            alpha *= group->alpha;
            blocks = blocks && group->blocksRaycasts;
        }
    }
    // A second pass, so that a canvas or group counts for the drawables of its object even when it
    // comes after them in the component list.
    for (auto& c : o->components()) {
        if (!(Kinds(c.get()) & kDrawable) || !c->enabled()) {
            continue;
        }
        if (auto* d = static_cast<Drawable*>(c.get())) {
            Batch b = batch;
            if (d->hasOwnSorting) {
                b = {SortingLayerIndex(d->sortingLayerName), d->sortingOrder};
            }
            out.push_back({d, alpha, blocks, b.layer, b.order, static_cast<int>(out.size())});
        }
    }
    for (size_t i = 0; i < o->childCount(); ++i) {
        Collect(o->child(i), batch, alpha, blocks, false, out);
    }
}

} // namespace

// Layer decides before order: a Popup item of order 0 lies over a Page item of order 100. The
// stable sort keeps tree order among equals, which puts children over their parents and later
// siblings over earlier ones.
std::vector<DrawItem> CollectDrawList(Scene& scene) {
    std::vector<DrawItem> out;
    for (size_t i = 0; i < scene.rootCount(); ++i) {
        Collect(scene.root(i), {}, 1.0f, true, true, out);
    }
    std::stable_sort(out.begin(), out.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.layer != b.layer) {
            return a.layer < b.layer;
        }
        return a.order < b.order;
    });
    return out;
}

// One bit per walk the component belongs to, at the position of the Walk value; 0 means that it is
// in neither list.
uint32_t WalkKindsOf(const Component* c) {
    const uint32_t k = Kinds(c);
    return (k & kAnimated ? 1u << static_cast<int>(Walk::Animate) : 0u) |
           (k & kLayout ? 1u << static_cast<int>(Walk::Layout) : 0u);
}

namespace {
// A copy of a phase list to walk (a step may change the tree), in a buffer kept between
// frames; taken out while in use, so that a nested walk makes a buffer of its own.
class PhaseSnapshot {
public:
    PhaseSnapshot(const Scene& scene, Walk walk) {
        // Leaves an empty vector in the spare slot, which is what a nested snapshot then picks up.
        // The slot is shared by all snapshots, so walks must stay on one thread.
        m_list.swap(Spare());
        scene.CopyWalk(walk, m_list);
    }
    ~PhaseSnapshot() {
        // Clearing keeps the capacity, so the next snapshot can fill the buffer without
        // allocating.
        m_list.clear();
        Spare().swap(m_list);
    }
    PhaseSnapshot(const PhaseSnapshot&) = delete;
    PhaseSnapshot& operator=(const PhaseSnapshot&) = delete;
    const std::vector<Component*>& list() const { return m_list; }

private:
    static std::vector<Component*>& Spare() {
        static std::vector<Component*> spare;
        return spare;
    }
    std::vector<Component*> m_list;
};
} // namespace

void RunAnimations(Scene& scene, float dt) {
    const PhaseSnapshot snapshot(scene, Walk::Animate);
    for (Component* c : snapshot.list()) {
        // Asked at each component's turn, since an earlier step may have switched it off. The cast
        // has to be dynamic, as IAnimated is an interface beside Component.
        if (c->isActiveAndEnabled()) {
            dynamic_cast<IAnimated*>(c)->AdvanceAnimation(dt);
        }
    }
}

bool AnyAnimating(const Scene& scene) {
    bool any = false;
    scene.ForEachInWalk(Walk::Animate, [&any](Component* c) {
        // The walk has no early exit; once one is found, the rest are passed over without being
        // asked.
        any = any || (c->isActiveAndEnabled() && dynamic_cast<IAnimated*>(c)->IsAnimating());
    });
    return any;
}

void RunLayouts(Scene& scene) {
    const PhaseSnapshot snapshot(scene, Walk::Layout);
    for (Component* c : snapshot.list()) {
        if (!c->isActiveAndEnabled()) {
            continue;
        }
        if (auto* h = dynamic_cast<HorizontalLayout*>(c)) {
            h->ApplyLayout();
        } else if (auto* l = dynamic_cast<ILayout*>(c)) {
            l->ApplyLayout();
        }
    }
}

void DrawScene(Engine& engine, Renderer& renderer) {
    renderer.Begin({0.09f, 0.1f, 0.14f, 1});
    for (const DrawItem& item : CollectDrawList(engine.scene())) {
        // Fully transparent items are skipped only here. They stay in the draw list, so an
        // invisible graphic can still take hits.
        if (item.alpha > 0) {
            item.drawable->Draw(renderer, engine, item.alpha);
        }
    }
    renderer.End();
}

} // namespace platform
