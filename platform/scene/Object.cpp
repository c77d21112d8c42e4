/*
 * Carries out changes to the object tree: placing nodes, switching objects and components on and
 * off, moving objects and marking them for destruction. World placement is computed on demand by
 * climbing the parents, so a move leaves no cached positions to refresh. Activity is stored:
 * SetActive and SetParent first update the flags of the subtree, the scene's version and its
 * walks, and only then run the hooks. A subtree has to leave the walks while its old parent and
 * position still stand, and enter them again once the new ones are set.
 */
#include "platform/scene/Object.h"

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"

#include <algorithm>

namespace platform {

// ---- Component ----------------------------------------------------------------------------

Node& Component::node() const {
    return m_object->node();
}

// The flag, the version and the walks are settled before a hook runs, so a hook that changes the
// tree again starts from a consistent state. A component not yet attached only stores the flag;
// AttachComponent applies it later.
void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    if (m_object) {
        m_object->m_scene->MarkChanged();
        m_object->m_scene->SyncComponent(this);
        m_object->NotifyEnableState(this);
    }
}

bool Component::isActiveAndEnabled() const {
    return m_enabled && !m_destroying && m_object && m_object->activeInHierarchy();
}

// ---- Node ---------------------------------------------------------------------------------

Node* Node::ParentNode() const {
    Object* p = object()->parent();
    return p ? &p->node() : nullptr;
}

// Picks the point between the anchors that corresponds to the node's own pivot, then measures it
// from the parent's pivot. With anchors 0 and 1, own pivot 0.25 and a parent 200 wide with pivot
// 0.5, ax is 0.25 and the result is (0.25 - 0.5) * 200 = -50.
Vec2 Node::AnchorReference() const {
    Node* parent = ParentNode();
    if (!parent) {
        return {};
    }
    const Vec2 ps = parent->size();
    const Vec2 pp = parent->pivot();
    const float ax = m_anchorMin.x + (m_anchorMax.x - m_anchorMin.x) * m_pivot.x;
    const float ay = m_anchorMin.y + (m_anchorMax.y - m_anchorMin.y) * m_pivot.y;
    return {(ax - pp.x) * ps.x, (ay - pp.y) * ps.y};
}

Vec3 Node::localPosition() const {
    const Vec2 ref = AnchorReference();
    return {ref.x + m_anchored.x, ref.y + m_anchored.y, m_z};
}

void Node::SetLocalPosition(Vec3 p) {
    const Vec2 ref = AnchorReference();
    m_anchored = {p.x - ref.x, p.y - ref.y};
    m_z = p.z;
}

Vec2 Node::size() const {
    Node* parent = ParentNode();
    Vec2 s = m_sizeDelta;
    // Anchors at one point take no share of the parent's size: no walk up for it.
    if (parent && (m_anchorMax.x != m_anchorMin.x || m_anchorMax.y != m_anchorMin.y)) {
        const Vec2 ps = parent->size();
        s.x += (m_anchorMax.x - m_anchorMin.x) * ps.x;
        s.y += (m_anchorMax.y - m_anchorMin.y) * ps.y;
    }
    return s;
}

// The anchors' share stays as it is and sizeDelta takes the whole difference. With a share of 200
// and a sizeDelta of -20 the size is 180; asking for 150 gives -20 + 150 - 180 = -50.
void Node::SetSize(Vec2 s) {
    const Vec2 current = size();
    m_sizeDelta = {m_sizeDelta.x + s.x - current.x, m_sizeDelta.y + s.y - current.y};
}

Rect Node::rect() const {
    const Vec2 s = size();
    return {-m_pivot.x * s.x, -m_pivot.y * s.y, s.x, s.y};
}

namespace {
// Position and scale in the world in one walk up the parents (each asked on its own walks
// the chain again for every level). The same operations in the same order as composing
// TransformPoint level by level, so the results are the same to the bit.
struct WorldPlacement {
    Vec3 position;
    Vec3 scale;
};
} // namespace

// Recurses to the root first and composes on the way back down; `parent` must be the node's own
// parent. A parent at x 100 with scale 2 puts a child at local x 10 at 100 + 2 * 10 = 120.
static WorldPlacement WorldOf(const Node& n, Node* parent) {
    if (!parent) {
        return {n.localPosition(), n.localScale()};
    }
    Object* grand = parent->object()->parent();
    const WorldPlacement p = WorldOf(*parent, grand ? &grand->node() : nullptr);
    return {p.position + Scale(p.scale, n.localPosition()), Scale(p.scale, n.localScale())};
}

Vec3 Node::lossyScale() const {
    Node* parent = ParentNode();
    return parent ? Scale(parent->lossyScale(), m_scale) : m_scale;
}

Vec3 Node::position() const {
    return WorldOf(*this, ParentNode()).position;
}

void Node::SetPosition(Vec3 world) {
    Node* parent = ParentNode();
    SetLocalPosition(parent ? parent->InverseTransformPoint(world) : world);
}

Vec3 Node::TransformPoint(Vec3 local) const {
    const WorldPlacement w = WorldOf(*this, ParentNode());
    return w.position + Scale(w.scale, local);
}

Vec3 Node::InverseTransformPoint(Vec3 world) const {
    const WorldPlacement w = WorldOf(*this, ParentNode());
    return Divide(world - w.position, w.scale);
}

// A negative scale swaps the two corners, so the lower one is picked per axis. A local span of -25
// to 75 under scale -1 at the origin gives 25 and -75, hence x -75 and width 100.
Rect Node::WorldRect() const {
    const Rect r = rect();
    const Vec3 a = TransformPoint({r.x, r.y, 0});
    const Vec3 b = TransformPoint({r.x + r.w, r.y + r.h, 0});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// ---- Object -------------------------------------------------------------------------------

Object::Object(Scene* scene, std::string name) : m_scene(scene), m_name(std::move(name)) {
    // The Node is attached first, which makes it the first component. m_node has to be set before
    // that, because SyncComponent recognises the Node by it and keeps it out of the walks.
    auto node = std::make_unique<Node>();
    m_node = node.get();
    AttachComponent(std::move(node), true);
}

Object::~Object() = default;

void Object::RefreshActiveFlags() {
    const bool now = m_activeSelf && (!m_parent || m_parent->m_activeInHierarchy);
    if (now == m_activeInHierarchy) {
        return; // the flags below depend on nothing else that changed
    }
    m_activeInHierarchy = now;
    for (auto& ch : m_children) {
        ch->RefreshActiveFlags();
    }
}

void Object::AttachComponent(std::unique_ptr<Component> c, bool awake) {
    Component* raw = c.get();
    raw->m_object = this;
    m_components.push_back(std::move(c));
    m_scene->MarkChanged();
    m_scene->SyncComponent(raw);
    if (awake) {
        raw->m_awoken = true;
        raw->Awake();
        NotifyEnableState(raw);
    }
}

Component* Object::AddComponentDeferred(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    AttachComponent(std::move(c), false);
    return raw;
}

void Object::AwakeTree() {
    std::vector<Component*> comps;
    GetComponentsInChildren(comps, true);
    // Two passes: the loop below enables components only after this one has gone through the whole
    // list, so an OnEnable run there can rely on its neighbours' Awake.
    for (Component* c : comps) {
        if (!c->m_awoken) {
            c->m_awoken = true;
            c->Awake();
        }
    }
    for (Component* c : comps) {
        if (c->m_object) {
            c->m_object->NotifyEnableState(c);
        }
    }
}

// m_enabledNotified pairs the hooks: calling this again without a change does nothing. It is
// updated before the hook runs, so a hook that leads back here does not get the same call twice.
void Object::NotifyEnableState(Component* c) {
    if (!c->m_awoken) {
        return;
    }
    const bool on = c->isActiveAndEnabled();
    if (on && !c->m_enabledNotified) {
        c->m_enabledNotified = true;
        if (!c->m_started && m_scene) {
            m_scene->QueueStart(c);
        }
        c->OnEnable();
    } else if (!on && c->m_enabledNotified) {
        c->m_enabledNotified = false;
        if (m_scene && m_scene->engine()) {
            m_scene->engine()->OnComponentDisabled(c);
        }
        c->OnDisable();
    }
}

void Object::PropagateActive(bool wasActive) {
    // Snapshot: a hook may add children or components while we walk. Nested calls push
    // above this call's range and pop back to it before they return.
    std::vector<Entity*>& stack = m_scene->m_propagateStack;
    const size_t base = stack.size();
    for (auto& c : m_components) {
        stack.push_back(c.get());
    }
    const size_t kidsBase = stack.size();
    for (auto& ch : m_children) {
        stack.push_back(ch.get());
    }
    const size_t end = stack.size();
    for (size_t i = base; i < kidsBase; ++i) {
        NotifyEnableState(static_cast<Component*>(stack[i]));
    }
    for (size_t i = kidsBase; i < end; ++i) {
        auto* ch = static_cast<Object*>(stack[i]);
        // A hook may have moved the child away since the snapshot, and a child switched off by its
        // own flag is inactive whatever its parents are.
        if (ch->m_parent == this && ch->m_activeSelf) {
            ch->PropagateActive(wasActive);
        }
    }
    stack.resize(base);
}

void Object::SetActive(bool active) {
    if (m_activeSelf == active) {
        return;
    }
    const bool was = activeInHierarchy();
    m_activeSelf = active;
    // The whole subtree reads its new state before the first hook runs.
    RefreshActiveFlags();
    m_scene->MarkChanged();
    if (active) {
        m_scene->LinkSubtree(this);
    } else {
        m_scene->UnlinkSubtree(this);
    }
    if (was != activeInHierarchy()) {
        PropagateActive(was);
    }
}

void Object::SetParent(Object* parent, bool keepWorldPosition) {
    if (parent == this) {
        return;
    }
    for (Object* p = parent; p; p = p->m_parent) {
        if (p == this) {
            return; // would make a cycle
        }
    }
    const Vec3 world = m_node->position();
    const Vec3 worldScale = m_node->lossyScale();
    const bool wasActive = activeInHierarchy();

    // CountUp follows m_parent to correct the ancestors' counts, so the subtree has to leave the
    // walks while the old parent is still set.
    m_scene->UnlinkSubtree(this);
    auto& from = m_scene->Siblings(m_parent);
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    std::unique_ptr<Object> self = std::move(*it);
    from.erase(it);
    m_parent = parent;
    m_scene->Siblings(parent).push_back(std::move(self));
    RefreshActiveFlags();
    m_scene->MarkChanged();
    m_scene->LinkSubtree(this);

    if (keepWorldPosition) {
        m_node->SetPosition(world);
        const Vec3 parentScale = parent ? parent->node().lossyScale() : Vec3::One();
        m_node->SetLocalScale(Divide(worldScale, parentScale));
    }
    if (wasActive != activeInHierarchy()) {
        PropagateActive(wasActive);
    }
}

int Object::SiblingIndex() const {
    auto& sibs = m_scene->Siblings(m_parent);
    for (size_t i = 0; i < sibs.size(); ++i) {
        if (sibs[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The index counts positions after the object has been taken out: moving A to 2 in A, B, C, D
// gives B, C, A, D. Values out of range are clamped to the ends. The walks follow sibling order,
// so the subtree is unlinked and linked again around the move.
void Object::SetSiblingIndex(int index) {
    auto& sibs = m_scene->Siblings(m_parent);
    const int from = SiblingIndex();
    if (from < 0) {
        return;
    }
    index = std::clamp(index, 0, static_cast<int>(sibs.size()) - 1);
    const bool moves = index != from;
    if (moves) {
        m_scene->UnlinkSubtree(this);
    }
    std::unique_ptr<Object> self = std::move(sibs[from]);
    sibs.erase(sibs.begin() + from);
    sibs.insert(sibs.begin() + index, std::move(self));
    m_scene->MarkChanged();
    if (moves) {
        m_scene->LinkSubtree(this);
    }
}

void Object::SetAsLastSibling() {
    SetSiblingIndex(static_cast<int>(m_scene->Siblings(m_parent).size()) - 1);
}

// Goes one name at a time into the first child so named that is not being destroyed, and does not
// turn back if the rest of the path fails there. Inactive children count. An empty path returns
// this object.
Object* Object::Find(std::string_view path) const {
    const Object* cur = this;
    while (!path.empty() && cur) {
        const size_t slash = path.find('/');
        const std::string_view head = path.substr(0, slash);
        const Object* next = nullptr;
        for (auto& ch : cur->m_children) {
            if (!ch->m_destroying && ch->m_name == head) {
                next = ch.get();
                break;
            }
        }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Object*>(cur);
}

// Climbs from here and prepends names: for C under B under A, PathFrom(A) gives B/C. A null root
// gives the path from the top, with the root object's name included.
std::string Object::PathFrom(const Object* root) const {
    std::string path;
    for (const Object* o = this; o; o = o->m_parent) {
        if (o == root) {
            return path;
        }
        path = path.empty() ? o->m_name : o->m_name + "/" + path;
    }
    return root ? std::string{} : path;
}

void Object::MarkDestroying() {
    if (m_destroying) {
        return;
    }
    m_scene->UnlinkSubtree(this);
    const bool wasActive = activeInHierarchy();
    if (wasActive) {
        // Leaving the game: routines stop and OnDisable runs as for a deactivation.
        m_activeSelf = false;
        RefreshActiveFlags();
        PropagateActive(true);
        // The object's own flag goes back to what it was, so activeInHierarchy can read true
        // again; m_destroying, set next, is what keeps the object out from then on.
        m_activeSelf = true;
        RefreshActiveFlags();
    }
    m_destroying = true;
    m_scene->MarkChanged();
    for (auto& c : m_components) {
        c->m_destroying = true;
    }
    for (auto& ch : m_children) {
        ch->MarkDestroying();
    }
    m_scene->UnlinkSubtree(this); // whatever the hooks put back
}

// Without a delay OnDisable runs inside this call, and only the freeing waits for FlushDestroyed.
// With one, the object stays live until the first flush at or after the due time.
void Destroy(Object* obj, float delaySeconds) {
    if (!obj || obj->m_destroying) {
        return;
    }
    Scene* scene = obj->m_scene;
    if (delaySeconds <= 0) {
        obj->MarkDestroying();
        scene->m_marked.push_back(obj);
        return;
    }
    const double now = scene->engine() ? scene->engine()->time() : 0.0;
    scene->ScheduleDestroy(obj, now + delaySeconds);
}

void Destroy(Component* c) {
    if (!c || c->m_destroying || dynamic_cast<Node*>(c)) {
        return;
    }
    Object* obj = c->m_object;
    if (c->m_enabledNotified) {
        c->m_enabledNotified = false;
        if (obj->m_scene->engine()) {
            obj->m_scene->engine()->OnComponentDisabled(c);
        }
        c->OnDisable();
    }
    c->m_destroying = true;
    obj->m_scene->MarkChanged();
    // With m_destroying set, Wants says no and this takes the component out of its walks, so it
    // gets no Update while it waits to be freed.
    obj->m_scene->SyncComponent(c);
    obj->m_scene->m_markedComponents.push_back(c);
}

} // namespace platform
