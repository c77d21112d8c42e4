#pragma once
// The scene: owner of the root objects, the queue of components waiting for Start, the
// deferred destruction list, and the frame's walks (Walk): intrusive lists of components in
// hierarchy order, changed where the tree changes (a subtree's members are one run of a list,
// spliced out and in as it is deactivated, moved or destroyed) instead of gathered again.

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

    // Which of the kind walks (Animate, Layout) a component belongs to: a bit (1 << walk)
    // each. The engine's UI layer knows the kinds; until it says, those walks stay empty.
    using WalkKinds = uint32_t (*)(const Component*);
    void SetWalkKinds(WalkKinds kinds);
    // The components of a walk, in order: active objects, not being destroyed; Update holds
    // the started and enabled ones (not nodes), Animate and Layout those of their kind.
    // `out` is cleared first.
    void CopyWalk(Walk walk, std::vector<Component*>& out) const;
    template <class F> void ForEachInWalk(Walk walk, F&& visit) const {
        for (Component* c = m_walks[static_cast<int>(walk)].head; c;
             c = c->m_walk[static_cast<int>(walk)].next) {
            visit(c);
        }
    }
    size_t walkSize(Walk walk) const { return m_walks[static_cast<int>(walk)].size; }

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
    friend class Component;
    friend void Destroy(Object*, float);
    friend void Destroy(Component*);

    std::vector<std::unique_ptr<Object>>& Siblings(Object* parent);
    void QueueStart(Component* c) { m_pendingStart.push_back(c); }
    void ScheduleDestroy(Object* obj, double due);
    void Free(Object* obj);

    // Keeping the walks: a component's membership after a change of its own state; a
    // subtree spliced out before it leaves the active tree (or moves), in after it enters it.
    bool Wants(const Component* c, int walk) const;
    static bool IsLive(const Object* o);
    void SyncComponent(Component* c);
    void UnlinkComponent(Component* c);
    void UnlinkSubtree(Object* o);
    void LinkSubtree(Object* o);
    void GatherWalks(Object* o);
    void UnlinkWalk(Object* o, int walk);
    Component* PredecessorOf(const Object* o, int walk) const;
    void InsertRun(Component* after, Component* first, Component* last, size_t count, int walk);
    void RemoveLink(Component* c, int walk);
    static void CountUp(Object* from, int walk, int64_t delta);

    Engine* m_engine;
    struct WalkList {
        Component* head = nullptr;
        Component* tail = nullptr;
        size_t size = 0;
    };
    WalkList m_walks[kWalkCount];
    WalkKinds m_walkKinds = nullptr;
    std::vector<Component*> m_walkScratch[kWalkCount];
    uint64_t m_version = 0;
    mutable uint64_t m_activeVersion = ~uint64_t{0};
    mutable std::vector<Object*> m_active;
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
