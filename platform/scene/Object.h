#pragma once
// Scene objects, their components and their node (transform and rectangle).
//
// Sections: Component, Node, Object, destruction helpers.
//
// An Object owns its children (sibling order is drawing order) and its components; the
// first component of every object is its Node. Destruction is deferred: Destroy() marks the
// object, the engine frees it in the end-of-frame flush.

#include "platform/scene/Math.h"
#include "platform/scene/Ref.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

class Object;
class Node;
class Scene;
class Fields;

// The frame's walks over components in hierarchy order (objects depth first, a parent
// before its children, an object's components in their order). The scene keeps each as a
// list that changes only where the tree changes.
enum class Walk : int { Update, Animate, Layout };
inline constexpr int kWalkCount = 3;

// ---- Component ----------------------------------------------------------------------------

class Component : public Entity {
public:
    ~Component() override = default;

    Object* object() const { return m_object; }
    Node& node() const;
    template <class T> T* GetComponent() const;

    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Destroyed, or its object is: gone at the end of the frame.
    bool isDestroying() const { return m_destroying; }
    // Active and enabled, and its object active in the hierarchy and not being destroyed.
    bool isActiveAndEnabled() const;

    // Whether T (or a base of it below Component) has an Update of its own.
    template <class T> static constexpr bool HasOwnUpdate() {
        return !std::is_same_v<decltype(&T::Update), void (Component::*)(float)>;
    }
    // Notes the component's concrete type where it is made: one whose Update is the empty
    // one here stays out of the update walk. Components made without it are walked.
    template <class T> static void NoteType(T& c) { c.Component::m_hasUpdate = HasOwnUpdate<T>(); }

    // Hooks. Awake runs once when the component is created (after a template has set its
    // fields); OnEnable/OnDisable on every change of being active and enabled; Start once,
    // before the first Update; OnDestroy when the object or component is freed.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update(float /*dt*/) {}
    virtual void OnDestroy() {}

    // The name of the component type, for templates and diagnostics.
    virtual const char* TypeName() const { return "Component"; }
    // Reads the component's fields from a template.
    virtual void Deserialize(const Fields& /*fields*/) {}

    // Bits that the layers above keep about the component's kind (for example "drawn" or
    // "animated"), so that frame walks need not test every component's type every frame.
    // 0 until a layer has filled it in.
    uint32_t& kindBits() const { return m_kindBits; }

private:
    friend class Object;
    friend class Scene;
    friend void Destroy(Component*);
    Object* m_object = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledNotified = false; // OnEnable has run without a matching OnDisable
    bool m_destroying = false;
    bool m_hasUpdate = true;
    mutable uint32_t m_kindBits = 0;
    struct WalkLink {
        Component* prev = nullptr;
        Component* next = nullptr;
        bool linked = false;
    };
    WalkLink m_walk[kWalkCount];
};

// ---- Node ---------------------------------------------------------------------------------

// Position, scale and rectangle of an object. Coordinates have y up. The local position is
// relative to the parent's pivot; the anchored position is relative to the anchor reference
// point inside the parent's rectangle, as UI layout expects. Without a parent rectangle the
// two coincide.
class Node final : public Component {
public:
    const char* TypeName() const override { return "Node"; }

    Vec3 localPosition() const;
    void SetLocalPosition(Vec3 p);
    Vec2 anchoredPosition() const { return m_anchored; }
    void SetAnchoredPosition(Vec2 p) { m_anchored = p; }
    Vec3 localScale() const { return m_scale; }
    void SetLocalScale(Vec3 s) { m_scale = s; }

    Vec2 anchorMin() const { return m_anchorMin; }
    Vec2 anchorMax() const { return m_anchorMax; }
    void SetAnchorMin(Vec2 a) { m_anchorMin = a; }
    void SetAnchorMax(Vec2 a) { m_anchorMax = a; }
    void SetAnchors(Vec2 a) { m_anchorMin = m_anchorMax = a; }
    Vec2 pivot() const { return m_pivot; }
    void SetPivot(Vec2 p) { m_pivot = p; }
    Vec2 sizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(Vec2 s) { m_sizeDelta = s; }
    // Automatic layouts leave this node where it is.
    bool ignoreLayout = false;

    // The size of the rectangle: the anchors' share of the parent's size plus sizeDelta.
    Vec2 size() const;
    // Sets sizeDelta so that size() becomes s.
    void SetSize(Vec2 s);
    // The rectangle in local coordinates (relative to the pivot).
    Rect rect() const;

    Vec3 position() const;
    void SetPosition(Vec3 world);
    Vec3 lossyScale() const;

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    // The rectangle in world coordinates.
    Rect WorldRect() const;

private:
    Node* ParentNode() const;
    Vec2 AnchorReference() const; // anchor reference point relative to the parent's pivot

    Vec2 m_anchored{};
    float m_z = 0;
    Vec3 m_scale = Vec3::One();
    Vec2 m_anchorMin{0.5f, 0.5f};
    Vec2 m_anchorMax{0.5f, 0.5f};
    Vec2 m_pivot{0.5f, 0.5f};
    Vec2 m_sizeDelta{};
};

// ---- Object -------------------------------------------------------------------------------

class Object final : public Entity {
public:
    ~Object() override;

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    Scene* scene() const { return m_scene; }
    Node& node() const { return *m_node; }

    Object* parent() const { return m_parent; }
    size_t childCount() const { return m_children.size(); }
    Object* child(size_t i) const { return m_children[i].get(); }
    // Sets the parent (nullptr: a root of the scene); the object becomes the last child.
    // keepWorldPosition keeps where it stands in the world; otherwise its local placement
    // is kept and it moves with the new parent.
    void SetParent(Object* parent, bool keepWorldPosition = true);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling() { SetSiblingIndex(0); }

    bool activeSelf() const { return m_activeSelf; }
    // Kept up to date on every change of activity or parent: frame walks ask it of every
    // component.
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);
    bool isDestroying() const { return m_destroying; }

    // The address of the template this object is the root of; empty for other objects.
    const std::string& templateName() const { return m_template; }
    void SetTemplateName(std::string address) { m_template = std::move(address); }

    // Survives the loading of another scene when it is a root.
    void DontDestroyOnLoad() { m_keepOnLoad = true; }
    bool keepOnLoad() const { return m_keepOnLoad; }

    template <class T, class... Args> T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Component::NoteType(*raw);
        AttachComponent(std::move(owned), true);
        return raw;
    }
    // Adds a component without running Awake (templates run it after all fields are set).
    Component* AddComponentDeferred(std::unique_ptr<Component> c);
    // Runs Awake on every component of the subtree that has not had it, then activates them.
    void AwakeTree();

    template <class T> T* GetComponent() const {
        for (auto& c : m_components) {
            if (!c->m_destroying) {
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !m_activeSelf) {
            return;
        }
        for (auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroying) {
                out.push_back(t);
            }
        }
        for (auto& ch : m_children) {
            if (!ch->m_destroying) {
                ch->GetComponentsInChildren(out, includeInactive);
            }
        }
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // Finds a descendant by a path of names separated by '/', or a direct child by name.
    Object* Find(std::string_view path) const;
    // The path of names from `root` (exclusive) down to this object; empty if not below it.
    std::string PathFrom(const Object* root) const;

private:
    friend class Scene;
    friend class Component;
    friend void Destroy(Object*, float);
    friend void Destroy(Component*);
    Object(Scene* scene, std::string name);

    void AttachComponent(std::unique_ptr<Component> c, bool awake);
    void PropagateActive(bool wasActive);
    void NotifyEnableState(Component* c);
    void MarkDestroying();
    // Recomputes activeInHierarchy here and below, where it has changed.
    void RefreshActiveFlags();

    Scene* m_scene;
    std::string m_name;
    std::string m_template;
    Object* m_parent = nullptr;
    Node* m_node = nullptr;
    std::vector<std::unique_ptr<Object>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroying = false;
    bool m_keepOnLoad = false;
    // Components of this subtree (itself included) in each of the scene's walks.
    uint32_t m_walkMembers[kWalkCount] = {};
};

// Marks the object (and its subtree) for destruction at the end of the frame in which
// `delaySeconds` have passed; from then on it is skipped by update, input and drawing.
void Destroy(Object* obj, float delaySeconds = 0);
void Destroy(Component* component);

template <class T> T* Component::GetComponent() const {
    return m_object ? m_object->GetComponent<T>() : nullptr;
}

} // namespace platform
