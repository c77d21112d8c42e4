#pragma once
// UI components: Canvas (sorting), CanvasGroup (alpha), Graphic and its kinds Image and
// Text, Button, and the layout group HorizontalLayout. Also the scene walks that the engine
// runs each frame: animations, layouts, drawing, and the draw list that input hit-tests.

#include "platform/render/Renderer.h"
#include "platform/scene/Object.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Engine;
class Scene;

// Sorting layers, lowest first.
int SortingLayerIndex(std::string_view name);

// Components placed in the layout phase (besides HorizontalLayout).
class ILayout {
public:
    virtual ~ILayout() = default;
    virtual void ApplyLayout() = 0;
};

// A canvas over the whole screen follows the screen's size in the layout phase, so that a
// rotation or a resize is laid out in the frame it arrives.
class Canvas final : public Component, public ILayout {
public:
    const char* TypeName() const override { return "Canvas"; }
    void Deserialize(const Fields& f) override;
    // A canvas over the whole screen takes the screen's canvas size.
    bool screenSpace = false;
    void Awake() override { FitScreen(); }
    void FitScreen();
    void ApplyLayout() override { FitScreen(); }
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    // A nested canvas draws in its parent's batch unless it overrides the sorting.
    bool overrideSorting = false;
};

class CanvasGroup final : public Component {
public:
    const char* TypeName() const override { return "CanvasGroup"; }
    void Deserialize(const Fields& f) override;
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Something drawn in the canvas order.
class Drawable : public Component {
public:
    virtual void Draw(Renderer& r, Engine& engine, float alpha) = 0;
    // A drawable may sort itself like a canvas (particle renderers do).
    bool hasOwnSorting = false;
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
};

class Graphic : public Drawable {
public:
    Color color = Color::White();
    // Receives pointer hits (and so blocks what lies under it).
    bool raycastTarget = true;
    // Tint applied by a button's state, multiplied with color.
    Color stateTint = Color::White();
    // The screen rectangle in pixels, y up.
    Rect ScreenRect(Engine& engine) const;
};

class Image final : public Graphic {
public:
    const char* TypeName() const override { return "Image"; }
    void Deserialize(const Fields& f) override;
    Sprite sprite; // no texture: a plain rectangle in `color`
    bool preserveAspect = false;
    void Draw(Renderer& r, Engine& engine, float alpha) override;
};

class Text final : public Graphic {
public:
    const char* TypeName() const override { return "Text"; }
    void Deserialize(const Fields& f) override;
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 36; // canvas units
    bool bold = true;
    TextAlign alignment = TextAlign::Center;
    bool richText = true;
    float outline = 0; // canvas units
    Color outlineColor{0, 0, 0, 0.6f};
    void Draw(Renderer& r, Engine& engine, float alpha) override;
};

class Button final : public Component {
public:
    const char* TypeName() const override { return "Button"; }
    void Deserialize(const Fields& f) override;
    bool interactable = true;
    // Tint the target graphic while pressed or not interactable.
    bool tintTransition = true;
    Ref<Graphic> targetGraphic;

    using Listener = std::function<void()>;
    void AddListener(Listener f) { m_listeners.push_back(std::move(f)); }
    void RemoveAllListeners() { m_listeners.clear(); }
    // Runs the listeners as a click does (the tutorial passes taps on this way).
    void Invoke();
    // Told of a click on the button while it is not interactable (it may say why it refuses);
    // the click listeners do not run.
    void AddRefusedListener(Listener f) { m_refused.push_back(std::move(f)); }
    void InvokeRefused();

    void Awake() override;
    void Update(float dt) override;
    void SetPressed(bool p) { m_pressed = p; }
    // Interactable here and in every canvas group above.
    bool IsInteractable() const;

private:
    std::vector<Listener> m_listeners;
    std::vector<Listener> m_refused;
    bool m_pressed = false;
};

// Lays its active children out in a row, left to right in child order, centred.
class HorizontalLayout final : public Component {
public:
    const char* TypeName() const override { return "HorizontalLayout"; }
    void Deserialize(const Fields& f) override;
    float spacing = 0;
    float cellWidth = 0;    // 0: each child's own width times its scale
    bool alignLeft = false; // otherwise the row is centred
    bool fit = false;       // a row wider than the rect closes up to fit in it (cells overlap)
    void ApplyLayout();
};

// Components that advance in the animation phase.
class IAnimated {
public:
    virtual ~IAnimated() = default;
    virtual void AdvanceAnimation(float dt) = 0;
    virtual bool IsAnimating() const = 0;
};

struct DrawItem {
    Drawable* drawable;
    float alpha;
    bool blocksRaycasts;
    int layer;
    int order;
    int sequence;
};
// Everything drawn, in drawing order (first drawn first).
std::vector<DrawItem> CollectDrawList(Scene& scene);

// The scene's kind walks a component belongs to (Scene::WalkKinds): animated, layout.
uint32_t WalkKindsOf(const Component* c);
void RunAnimations(Scene& scene, float dt);
bool AnyAnimating(const Scene& scene);
void RunLayouts(Scene& scene);
void DrawScene(Engine& engine, Renderer& renderer);

} // namespace platform
