#pragma once
// The scene: owner of the root objects, the queue of components waiting for Start, and the
// deferred destruction list.

#include "platform/scene/Object.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Engine;

class Scene {
public:
    explicit Scene(Engine* engine);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine* engine() const { return m_engine; }
    const std::string& name() const { return m_name; }

    Object* CreateObject(std::string name, Object* parent = nullptr);
    size_t rootCount() const { return m_roots.size(); }
    Object* root(size_t i) const { return m_roots[i].get(); }

    // The first active object, depth first over the roots, with exactly this name.
    Object* FindActiveByName(std::string_view name) const;

    // Starts another scene: every root not kept on load is destroyed at the end of the frame.
    void Load(std::string name);

    // Visits active, not destroying objects depth first, parent before children. The walk
    // is over a snapshot: what the visitor adds is seen next time, what it deactivates or
    // destroys is skipped.
    void VisitActive(const std::function<void(Object*)>& visit) const;
    // The active objects in hierarchy order, kept between frames until the tree changes.
    const std::vector<Object*>& ActiveObjects() const;
    // Changes whenever the tree, an active flag, a component list or a component's
    // enabled or started state changes, in any scene; caches of the tree compare it.
    uint64_t structureVersion() const { return m_version; }
    void MarkChanged();

    // Engine phases.
    void RunStarts();
    void RunUpdates(float dt);
    void FlushDestroyed(double now);
    bool HasPendingDestroy() const { return !m_delayed.empty() || !m_marked.empty(); }
    bool HasPendingStarts() const { return !m_pendingStart.empty(); }
    // Frees everything at once (engine shutdown).
    void Clear();

private:
    friend class Object;
    friend void Destroy(Object*, float);
    friend void Destroy(Component*);

    std::vector<std::unique_ptr<Object>>& Siblings(Object* parent);
    void QueueStart(Component* c) { m_pendingStart.push_back(c); }
    void ScheduleDestroy(Object* obj, double due);
    void Free(Object* obj);

    Engine* m_engine;
    uint64_t m_version = 0;
    mutable uint64_t m_activeVersion = ~uint64_t{0};
    mutable std::vector<Object*> m_active;
    uint64_t m_updateVersion = ~uint64_t{0};
    std::vector<Component*> m_updateList;
    std::vector<Component*> m_updateSnapshot;
    // The components and children that Object::PropagateActive walks, as a stack shared by
    // its nested calls, so that a change of activity allocates nothing.
    std::vector<Entity*> m_propagateStack;
    std::string m_name = "Main";
    std::vector<std::unique_ptr<Object>> m_roots;
    std::vector<Ref<Component>> m_pendingStart;
    struct Delayed {
        Ref<Object> obj;
        double due;
    };
    std::vector<Delayed> m_delayed;
    std::vector<Ref<Object>> m_marked;
    std::vector<Ref<Component>> m_markedComponents;
};

} // namespace platform
