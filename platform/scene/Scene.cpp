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
    raw->m_activeInHierarchy = !parent || parent->activeInHierarchy();
    Siblings(parent).push_back(std::move(obj));
    MarkChanged();
    return raw;
}

Object* Scene::FindActiveByName(std::string_view name) const {
    Object* found = nullptr;
    VisitActive([&](Object* o) {
        if (!found && o->name() == name) {
            found = o;
        }
    });
    return found;
}

void Scene::Load(std::string name) {
    m_name = std::move(name);
    for (auto& r : m_roots) {
        if (!r->keepOnLoad()) {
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
    pending.swap(m_pendingStart);
    for (auto& ref : pending) {
        Component* c = ref.get();
        if (c && !c->m_started && c->isActiveAndEnabled()) {
            c->m_started = true;
            MarkChanged();
            c->Start();
        } else if (c && !c->m_started) {
            c->m_enabledNotified = c->isActiveAndEnabled();
        }
    }
}

void Scene::RunUpdates(float dt) {
    if (m_updateVersion != m_version) {
        m_updateList.clear();
        for (Object* o : ActiveObjects()) {
            for (auto& c : o->m_components) {
                if (c->m_started && c->m_enabled && !c->m_destroying && c.get() != o->m_node) {
                    m_updateList.push_back(c.get());
                }
            }
        }
        m_updateVersion = m_version;
    }
    // The snapshot's buffer is kept between frames (taken out while in use, should an
    // Update ever run a frame of its own).
    std::vector<Component*> list;
    list.swap(m_updateSnapshot);
    list.assign(m_updateList.begin(), m_updateList.end());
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
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) {
        (*it)->m_destroying = true;
        (*it)->OnDestroy();
    }
    MarkChanged();
    auto& sibs = Siblings(obj->m_parent);
    auto it = std::find_if(sibs.begin(), sibs.end(), [obj](auto& p) { return p.get() == obj; });
    if (it != sibs.end()) {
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
        if (Object* o = ref.get()) {
            Free(o);
        }
    }

    std::vector<Ref<Component>> comps;
    comps.swap(m_markedComponents);
    for (auto& ref : comps) {
        if (Component* c = ref.get()) {
            c->OnDestroy();
            MarkChanged();
            auto& list = c->m_object->m_components;
            list.erase(std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }));
        }
    }
}

} // namespace platform
