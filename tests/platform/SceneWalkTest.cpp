// The frame's walks (updates, animations, layouts), kept as lists that change where the tree
// changes: after any sequence of changes they visit exactly what a walk of the tree made
// afresh visits, in the same order.

#include "platform/loop/Engine.h"
#include "platform/scene/Object.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using platform::Component;
using platform::Destroy;
using platform::Engine;
using platform::Object;
using platform::Ref;
using platform::Scene;

namespace {

constexpr float kFrame = 1.0f / 60;

struct Journal {
    std::vector<int> updates;
    std::vector<int> animations;
    std::vector<int> layouts;
    void Clear() {
        updates.clear();
        animations.clear();
        layouts.clear();
    }
};

enum class Kind { Plain, Animated, Layout };

// Notes each visit of each walk under its id.
class Probe : public Component {
public:
    Probe(Journal* journal, int id) : m_journal(journal), m_id(id) {}
    int id() const { return m_id; }
    bool started = false;
    void Start() override { started = true; }
    void Update(float) override { m_journal->updates.push_back(m_id); }
    virtual Kind kind() const { return Kind::Plain; }

protected:
    Journal* m_journal;
    int m_id;
};

class AnimatedProbe final : public Probe, public platform::IAnimated {
public:
    using Probe::Probe;
    Kind kind() const override { return Kind::Animated; }
    void AdvanceAnimation(float) override { m_journal->animations.push_back(m_id); }
    bool IsAnimating() const override { return false; }
};

class LayoutProbe final : public Probe, public platform::ILayout {
public:
    using Probe::Probe;
    Kind kind() const override { return Kind::Layout; }
    void ApplyLayout() override { m_journal->layouts.push_back(m_id); }
};

// The straightforward walk: active objects that are not being destroyed, depth first, parent
// before children, each object's components in order.
void Reference(const Object* o, Journal& out) {
    if (!o->activeSelf() || o->isDestroying()) {
        return;
    }
    for (auto& c : o->components()) {
        auto* p = dynamic_cast<Probe*>(c.get());
        if (!p || !p->isActiveAndEnabled()) {
            continue;
        }
        if (p->started) {
            out.updates.push_back(p->id());
        }
        if (p->kind() == Kind::Animated) {
            out.animations.push_back(p->id());
        }
        if (p->kind() == Kind::Layout) {
            out.layouts.push_back(p->id());
        }
    }
    for (size_t i = 0; i < o->childCount(); ++i) {
        Reference(o->child(i), out);
    }
}

Journal ReferenceOf(const Scene& scene) {
    Journal j;
    for (size_t i = 0; i < scene.rootCount(); ++i) {
        Reference(scene.root(i), j);
    }
    return j;
}

// Runs the walks' phases of one frame and returns what they visited.
Journal RunWalks(Engine& engine, Journal& journal) {
    journal.Clear();
    engine.scene().RunUpdates(kFrame);
    platform::RunAnimations(engine.scene(), kFrame);
    platform::RunLayouts(engine.scene());
    return journal;
}

class RandomTree {
public:
    RandomTree(Engine& engine, uint32_t seed) : m_engine(engine), m_rng(seed) {}

    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(m_rng() % n); }

    Object* AnyObject() {
        Prune();
        return m_objects.empty() ? nullptr : m_objects[Pick(static_cast<uint32_t>(m_objects.size()))].get();
    }
    Probe* AnyProbe() {
        Prune();
        return m_probes.empty() ? nullptr : m_probes[Pick(static_cast<uint32_t>(m_probes.size()))].get();
    }

    void AddProbe(Object* o) {
        const int id = m_nextId++;
        Probe* p = nullptr;
        switch (Pick(3)) {
        case 0:
            p = o->AddComponent<Probe>(&journal, id);
            break;
        case 1:
            p = o->AddComponent<AnimatedProbe>(&journal, id);
            break;
        default:
            p = o->AddComponent<LayoutProbe>(&journal, id);
            break;
        }
        m_probes.push_back(p);
    }

    void Create() {
        Object* parent = Pick(5) == 0 ? nullptr : AnyObject();
        Object* o = m_engine.scene().CreateObject("o" + std::to_string(m_nextId), parent);
        m_objects.push_back(o);
        for (uint32_t k = Pick(3); k > 0; --k) {
            AddProbe(o);
        }
        if (Pick(4) == 0) {
            o->SetActive(false);
        }
    }

    // One change of the tree, chosen at random.
    void Change() {
        Object* o = AnyObject();
        if (!o) {
            Create();
            return;
        }
        switch (Pick(10)) {
        case 0:
            Create();
            break;
        case 1:
        case 2:
            o->SetActive(!o->activeSelf());
            break;
        case 3: {
            Object* to = Pick(6) == 0 ? nullptr : AnyObject();
            o->SetParent(to, Pick(2) == 0);
            break;
        }
        case 4:
            o->SetSiblingIndex(static_cast<int>(Pick(6)) - 1);
            break;
        case 5:
            if (Pick(3) == 0) {
                Destroy(o);
            }
            break;
        case 6:
            AddProbe(o);
            break;
        case 7:
            if (Probe* p = AnyProbe()) {
                p->SetEnabled(!p->enabled());
            }
            break;
        case 8:
            if (Probe* p = AnyProbe(); p && Pick(3) == 0) {
                Destroy(p);
            }
            break;
        default:
            o->SetAsLastSibling();
            break;
        }
    }

    Journal journal;

private:
    void Prune() {
        std::erase_if(m_objects, [](const Ref<Object>& r) { return !r; });
        std::erase_if(m_probes, [](const Ref<Probe>& r) { return !r; });
    }

    Engine& m_engine;
    std::mt19937 m_rng;
    std::vector<Ref<Object>> m_objects;
    std::vector<Ref<Probe>> m_probes;
    int m_nextId = 1;
};

class WalkRandomTest : public testing::TestWithParam<uint32_t> {};

TEST_P(WalkRandomTest, RandomChangesKeepTheWalksAsAFreshWalkOfTheTree) {
    Engine engine;
    RandomTree tree(engine, GetParam());
    for (int i = 0; i < 40; ++i) {
        tree.Create();
    }
    int frames = 0;
    for (int round = 0; round < 300; ++round) {
        for (uint32_t k = tree.Pick(6) + 1; k > 0; --k) {
            tree.Change();
        }
        engine.scene().RunStarts();
        const Journal expected = ReferenceOf(engine.scene());
        const Journal got = RunWalks(engine, tree.journal);
        ASSERT_EQ(got.updates, expected.updates) << "round " << round;
        ASSERT_EQ(got.animations, expected.animations) << "round " << round;
        ASSERT_EQ(got.layouts, expected.layouts) << "round " << round;
        if (tree.Pick(3) == 0) {
            engine.scene().FlushDestroyed(engine.time());
        }
        frames += got.updates.empty() ? 0 : 1;
    }
    EXPECT_GT(frames, 100); // the walks had something to visit
}

INSTANTIATE_TEST_SUITE_P(Seeds, WalkRandomTest, testing::Values(1u, 2u, 3u, 17u, 4242u, 90210u));

} // namespace
