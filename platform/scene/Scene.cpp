/*
 * Owns the tree of objects and drives its lifecycle: creation, first Start, Update, loading and
 * the deferred freeing of what was marked. For the walks it keeps doubly linked lists threaded
 * through the components themselves, in depth-first hierarchy order, plus a count per object of
 * the members in its subtree. The counts let unlinking and the search for an insertion point skip
 * empty branches, so links and counts have to change together. Structural changes also raise a
 * version number, by which the cached list of active objects and the running loops notice that the
 * tree has moved on.
 */
#include "platform/scene/Scene.h"

#include <algorithm>

namespace platform {

namespace {
// One counter for all scenes, so that a cache can never mistake a new scene for an old one.
uint64_t g_structureEpoch = 0;
} // namespace

Scene::Scene(Engine* engine) : m_engine(engine) {
    MarkChanged();
}

void Scene::MarkChanged() {
    m_version = ++g_structureEpoch;
}

Scene::~Scene() {
    Clear();
}

void Scene::Clear() {
    // Children before parents, so OnDestroy hooks still see a whole tree above them.
    while (!m_roots.empty()) {
        Free(m_roots.back().get());
    }
    m_pendingStart.clear();
    m_delayed.clear();
    m_marked.clear();
    m_markedComponents.clear();
}

std::vector<std::unique_ptr<Object>>& Scene::Siblings(Object* parent) {
    return parent ? parent->m_children : m_roots;
}

Object* Scene::CreateObject(std::string name, Object* parent) {
    auto obj = std::unique_ptr<Object>(new Object(this, std::move(name)));
    Object* raw = obj.get();
    raw->m_parent = parent;
    // The constructor ran without a parent, so the flag is set here. The walks need nothing: the
    // object has only its Node, which Wants keeps out.
    raw->m_activeInHierarchy = !parent || parent->activeInHierarchy();
    Siblings(parent).push_back(std::move(obj));
    MarkChanged();
    return raw;
}

namespace {
Object* FindActive(Object* o, std::string_view name) {
    if (!o->activeSelf() || o->isDestroying()) {
        return nullptr;
    }
    if (o->name() == name) {
        return o;
    }
    for (size_t i = 0; i < o->childCount(); ++i) {
        if (Object* found = FindActive(o->child(i), name)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

Object* Scene::FindActiveByName(std::string_view name) const {
    // Stops at the first match: no list of every active object is made for it.
    for (auto& r : m_roots) {
        if (Object* found = FindActive(r.get(), name)) {
            return found;
        }
    }
    return nullptr;
}

void Scene::Load(std::string name) {
    m_name = std::move(name);
    for (auto& r : m_roots) {
        if (!r->keepOnLoad()) {
            // A due time of -1 has passed at any clock value from 0 up, so these roots are marked
            // by the next flush and stay live until then.
            ScheduleDestroy(r.get(), -1);
        }
    }
}

namespace {
void Gather(Object* o, std::vector<Object*>& out) {
    if (!o->activeSelf() || o->isDestroying()) {
        return;
    }
    out.push_back(o);
    for (size_t i = 0; i < o->childCount(); ++i) {
        Gather(o->child(i), out);
    }
}
} // namespace

const std::vector<Object*>& Scene::ActiveObjects() const {
    if (m_activeVersion != m_version) {
        m_active.clear();
        for (auto& r : m_roots) {
            Gather(r.get(), m_active);
        }
        m_activeVersion = m_version;
    }
    return m_active;
}

void Scene::VisitActive(const std::function<void(Object*)>& visit) const {
    const std::vector<Object*> snapshot = ActiveObjects();
    const uint64_t version = m_version;
    for (Object* o : snapshot) {
        // Objects are freed only at the end of the frame, so the snapshot stays valid.
        if (m_version == version || (o->activeInHierarchy() && !o->isDestroying())) {
            visit(o);
        }
    }
}

void Scene::RunStarts() {
    std::vector<Ref<Component>> pending;
    // Taken out first: a Start hook may queue more components, and those wait for the next call.
    pending.swap(m_pendingStart);
    for (auto& ref : pending) {
        Component* c = ref.get();
        if (c && !c->m_started && c->isActiveAndEnabled()) {
            c->m_started = true;
            MarkChanged();
            // m_started has just made the component eligible for the Update walk. Linking it
            // before Start runs means that a Start which disables the component takes it out again
            // in the usual way.
            SyncComponent(c);
            c->Start();
        } else if (c && !c->m_started) {
            // Reached only when the component is not active and enabled, so this stores false; the
            // next activation then counts as a change and queues it again.
            c->m_enabledNotified = c->isActiveAndEnabled();
        }
    }
}

void Scene::RunUpdates(float dt) {
    // The snapshot's buffer is kept between frames (taken out while in use, should an
    // Update ever run a frame of its own).
    std::vector<Component*> list;
    list.swap(m_updateSnapshot);
    // Copied, since an Update that adds, disables or destroys something can rewrite the links.
    // Components linked meanwhile get their first Update in the next call.
    CopyWalk(Walk::Update, list);
    const uint64_t version = m_version;
    // Objects are freed only at the end of the frame, so the raw snapshot stays valid;
    // once an Update has changed the tree, what it deactivated is skipped.
    for (Component* c : list) {
        if (m_version == version || c->isActiveAndEnabled()) {
            c->Update(dt);
        }
    }
    list.clear();
    m_updateSnapshot.swap(list);
}

void Scene::ScheduleDestroy(Object* obj, double due) {
    m_delayed.push_back({obj, due});
}

void Scene::Free(Object* obj) {
    UnlinkSubtree(obj);
    // OnDestroy runs for the whole subtree, deepest first, before anything is freed.
    std::vector<Component*> comps;
    std::function<void(Object*)> gather = [&](Object* o) {
        for (auto& c : o->m_components) {
            comps.push_back(c.get());
        }
        for (auto& ch : o->m_children) {
            gather(ch.get());
        }
    };
    gather(obj);
    // Runs the parent-first list backwards. For an object with components N and A and a child with
    // M and B, the hooks run in the order B, M, A, N.
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) {
        (*it)->m_destroying = true;
        (*it)->OnDestroy();
    }
    MarkChanged();
    auto& sibs = Siblings(obj->m_parent);
    auto it = std::find_if(sibs.begin(), sibs.end(), [obj](auto& p) { return p.get() == obj; });
    if (it != sibs.end()) {
        UnlinkSubtree(obj); // whatever the hooks put back
        std::unique_ptr<Object> owned = std::move(*it);
        sibs.erase(it);
        owned.reset();
    }
}

void Scene::FlushDestroyed(double now) {
    std::vector<Delayed> keep;
    for (auto& d : m_delayed) {
        if (Object* o = d.obj.get()) {
            if (d.due <= now) {
                o->MarkDestroying();
                m_marked.push_back(o);
            } else {
                keep.push_back(d);
            }
        }
    }
    m_delayed.swap(keep);

    std::vector<Ref<Object>> marked;
    marked.swap(m_marked);
    for (auto& ref : marked) {
        // An object below another marked one, or one marked twice, may already have been freed in
        // this loop and then reads as absent.
        if (Object* o = ref.get()) {
            Free(o);
        }
    }

    std::vector<Ref<Component>> comps;
    // Handled after the objects: components freed along with their object have had OnDestroy in
    // Free and read as absent here.
    comps.swap(m_markedComponents);
    for (auto& ref : comps) {
        if (Component* c = ref.get()) {
            c->OnDestroy();
            MarkChanged();
            UnlinkComponent(c);
            auto& list = c->m_object->m_components;
            list.erase(std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }));
        }
    }
}

// ---- The walks -----------------------------------------------------------------------------

void Scene::SetWalkKinds(WalkKinds kinds) {
    // Membership is decided when a component is linked or synced, so a new classification takes
    // effect by emptying the walks and filling them again.
    for (auto& r : m_roots) {
        UnlinkSubtree(r.get());
    }
    m_walkKinds = kinds;
    for (auto& r : m_roots) {
        LinkSubtree(r.get());
    }
}

void Scene::CopyWalk(Walk walk, std::vector<Component*>& out) const {
    out.clear();
    out.reserve(walkSize(walk));
    ForEachInWalk(walk, [&out](Component* c) { out.push_back(c); });
}

// Judges the component alone; whether its object is live is for the caller to test. m_enabled
// matters for the Update walk only. For the others the bit 1 << walk of m_walkKinds counts: 2 for
// Animate, 4 for Layout. Without that function those two stay empty.
bool Scene::Wants(const Component* c, int walk) const {
    if (c->m_destroying || c == c->m_object->m_node) {
        return false;
    }
    if (walk == static_cast<int>(Walk::Update)) {
        return c->m_started && c->m_enabled && c->m_hasUpdate;
    }
    return m_walkKinds && (m_walkKinds(c) & (1u << walk));
}

// Climbs the flags instead of reading activeInHierarchy, which can still be true for an object
// being destroyed.
bool Scene::IsLive(const Object* o) {
    for (; o; o = o->m_parent) {
        if (!o->m_activeSelf || o->m_destroying) {
            return false;
        }
    }
    return true;
}

void Scene::CountUp(Object* from, int walk, int64_t delta) {
    for (Object* o = from; o; o = o->m_parent) {
        o->m_walkMembers[walk] = static_cast<uint32_t>(o->m_walkMembers[walk] + delta);
    }
}

// Joins only the outer ends of the run. The links inside it, the linked flags and the member
// counts are the caller's part. A null `after` puts the run at the head.
void Scene::InsertRun(Component* after, Component* first, Component* last, size_t count, int walk) {
    WalkList& list = m_walks[walk];
    Component* next = after ? after->m_walk[walk].next : list.head;
    first->m_walk[walk].prev = after;
    last->m_walk[walk].next = next;
    (after ? after->m_walk[walk].next : list.head) = first;
    (next ? next->m_walk[walk].prev : list.tail) = last;
    list.size += count;
}

void Scene::RemoveLink(Component* c, int walk) {
    WalkList& list = m_walks[walk];
    Component::WalkLink& link = c->m_walk[walk];
    (link.prev ? link.prev->m_walk[walk].next : list.head) = link.next;
    (link.next ? link.next->m_walk[walk].prev : list.tail) = link.prev;
    link = {};
    --list.size;
}

// Climbs from the object to find the nearest member before it: first in earlier siblings, nearest
// first, then among the parent's own components, then the same one level up. The object's own
// members are not considered. Null means that the place is the head of the walk.
Component* Scene::PredecessorOf(const Object* o, int walk) const {
    auto lastOwn = [walk](const Object* x) -> Component* {
        for (auto it = x->m_components.rbegin(); it != x->m_components.rend(); ++it) {
            if ((*it)->m_walk[walk].linked) {
                return it->get();
            }
        }
        return nullptr;
    };
    // The last member inside a subtree that has one: its last child holding any, down to
    // the bottom, else its own.
    auto lastIn = [walk, &lastOwn](const Object* x) -> Component* {
        for (;;) {
            const Object* down = nullptr;
            for (auto it = x->m_children.rbegin(); it != x->m_children.rend(); ++it) {
                if ((*it)->m_walkMembers[walk] > 0) {
                    down = it->get();
                    break;
                }
            }
            if (!down) {
                return lastOwn(x);
            }
            x = down;
        }
    };
    for (const Object* cur = o; cur;) {
        const Object* parent = cur->m_parent;
        const auto& sibs = parent ? parent->m_children : m_roots;
        // Searched from the end: moved and new objects go last.
        size_t at = sibs.size();
        while (at > 0 && sibs[at - 1].get() != cur) {
            --at;
        }
        if (at > 0) {
            // `at` is one past the object's index, so the search starts at at - 2. For the third
            // of three siblings, at is 3 and k takes 1, then 0.
            for (size_t k = at - 1; k-- > 0;) {
                if (sibs[k]->m_walkMembers[walk] > 0) {
                    return lastIn(sibs[k].get());
                }
            }
        }
        if (!parent) {
            return nullptr;
        }
        if (Component* own = lastOwn(parent)) {
            return own;
        }
        cur = parent;
    }
    return nullptr;
}

// Compares the wanted state with the linked flag for each walk, so repeated calls change nothing.
// Needs m_object set and the component already in its object's list, as its position there decides
// where it is inserted.
void Scene::SyncComponent(Component* c) {
    Object* o = c->m_object;
    const bool live = IsLive(o);
    for (int w = 0; w < kWalkCount; ++w) {
        const bool want = live && Wants(c, w);
        if (want == c->m_walk[w].linked) {
            continue;
        }
        if (!want) {
            RemoveLink(c, w);
            CountUp(o, w, -1);
            continue;
        }
        // After the object's earlier members, else after whatever precedes the object.
        Component* after = nullptr;
        bool found = false;
        for (auto& other : o->m_components) {
            if (other.get() == c) {
                break;
            }
            if (other->m_walk[w].linked) {
                after = other.get();
                found = true;
            }
        }
        if (!found) {
            after = PredecessorOf(o, w);
        }
        c->m_walk[w].linked = true;
        InsertRun(after, c, c, 1, w);
        CountUp(o, w, 1);
    }
}

void Scene::UnlinkComponent(Component* c) {
    for (int w = 0; w < kWalkCount; ++w) {
        if (c->m_walk[w].linked) {
            RemoveLink(c, w);
            CountUp(c->m_object, w, -1);
        }
    }
}

// Sets the counts inside the subtree to 0 but does not touch the ancestors; UnlinkSubtree
// subtracts the total from them once.
void Scene::UnlinkWalk(Object* o, int walk) {
    for (auto& c : o->m_components) {
        if (c->m_walk[walk].linked) {
            RemoveLink(c.get(), walk);
        }
    }
    for (auto& ch : o->m_children) {
        if (ch->m_walkMembers[walk] > 0) {
            UnlinkWalk(ch.get(), walk);
        }
    }
    o->m_walkMembers[walk] = 0;
}

void Scene::UnlinkSubtree(Object* o) {
    for (int w = 0; w < kWalkCount; ++w) {
        // Read before UnlinkWalk resets it. m_parent must still be the parent under which the
        // subtree was linked, or the wrong ancestors are corrected.
        const uint32_t n = o->m_walkMembers[w];
        if (n > 0) {
            UnlinkWalk(o, w);
            CountUp(o->m_parent, w, -static_cast<int64_t>(n));
        }
    }
}

// The scratch lists are shared by the whole recursion, so an object's count is their growth during
// its own visit: 3 entries before and 8 after make 5. Pushing its own components before visiting
// the children gives the order of the walk.
void Scene::GatherWalks(Object* o) {
    size_t before[kWalkCount];
    for (int w = 0; w < kWalkCount; ++w) {
        before[w] = m_walkScratch[w].size();
    }
    for (auto& c : o->m_components) {
        for (int w = 0; w < kWalkCount; ++w) {
            if (!c->m_walk[w].linked && Wants(c.get(), w)) {
                m_walkScratch[w].push_back(c.get());
            }
        }
    }
    for (auto& ch : o->m_children) {
        if (ch->m_activeSelf && !ch->m_destroying) {
            GatherWalks(ch.get());
        }
    }
    for (int w = 0; w < kWalkCount; ++w) {
        o->m_walkMembers[w] = static_cast<uint32_t>(m_walkScratch[w].size() - before[w]);
    }
}

void Scene::LinkSubtree(Object* o) {
    if (!IsLive(o)) {
        return;
    }
    // A subtree enters whole: it held no members while it was out of the active tree.
    for (int w = 0; w < kWalkCount; ++w) {
        if (o->m_walkMembers[w] > 0) {
            UnlinkSubtree(o);
            break;
        }
    }
    for (auto& scratch : m_walkScratch) {
        scratch.clear();
    }
    GatherWalks(o);
    for (int w = 0; w < kWalkCount; ++w) {
        std::vector<Component*>& run = m_walkScratch[w];
        if (run.empty()) {
            continue;
        }
        for (size_t i = 0; i < run.size(); ++i) {
            Component::WalkLink& link = run[i]->m_walk[w];
            link.linked = true;
            link.prev = i > 0 ? run[i - 1] : nullptr;
            link.next = i + 1 < run.size() ? run[i + 1] : nullptr;
        }
        InsertRun(PredecessorOf(o, w), run.front(), run.back(), run.size(), w);
        // Starts at the parent, because GatherWalks has already set the object's own count.
        CountUp(o->m_parent, w, static_cast<int64_t>(run.size()));
        run.clear();
    }
}

} // namespace platform
