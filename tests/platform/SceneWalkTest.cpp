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
#include <functional>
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

// Two suites check the order in which a scene's components are visited. The random one lets
// RandomTree edit a scene, then compares what the engine's walks wrote into a shared Journal with
// a plain recursion over the same tree. Starts must run before that recursion, because it reads
// each probe's started flag, and the tree must not change between the recursion and the walks. The
// second suite builds small fixed trees, steps the engine twice with an optional change between,
// and compares the labels written by Note components with expected strings.
constexpr float kFrame = 1.0f / 60;

// One list per walk, so order is compared within a walk and never between two walks.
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
    // The journal is not owned. Probes write to it only from the walks, so it has to outlive the
    // last walk that is run.
    Probe(Journal* journal, int id) : m_journal(journal), m_id(id) {}
    int id() const { return m_id; }
    // Reference reads this: a probe whose Start has not run is expected in no update, though its
    // animation or layout visit is still expected.
    bool started = false;
    void Start() override { started = true; }
    void Update(float) override { m_journal->updates.push_back(m_id); }
    // Tells Reference which extra list a probe belongs in.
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
    // Reference expects an AdvanceAnimation visit even though this is false, so the animation walk
    // may not skip a component on this answer.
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
    // Returning here drops the whole subtree, so an active child under an inactive parent is not
    // expected either.
    if (!o->activeSelf() || o->isDestroying()) {
        return;
    }
    for (auto& c : o->components()) {
        // Components that are not probes write nothing to the journal, so they are passed over.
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
    // Roots are taken in scene order, which makes the order of the roots part of what is compared.
    for (size_t i = 0; i < scene.rootCount(); ++i) {
        Reference(scene.root(i), j);
    }
    return j;
}

// Runs the walks' phases of one frame and returns what they visited.
Journal RunWalks(Engine& engine, Journal& journal) {
    // The probes append, so without this the visits of the previous round would be counted again.
    // The journal passed in must be the one the probes point to; the caller gets a copy of it.
    journal.Clear();
    engine.scene().RunUpdates(kFrame);
    platform::RunAnimations(engine.scene(), kFrame);
    platform::RunLayouts(engine.scene());
    return journal;
}

// Makes random edits that depend only on the seed and on the state of the tree, so a failing seed
// can be run again with the same changes.
class RandomTree {
public:
    RandomTree(Engine& engine, uint32_t seed) : m_engine(engine), m_rng(seed) {}

    // Gives 0 to n - 1; n must not be 0. The standard fixes the output of mt19937 but not that of
    // its distributions, so a plain remainder keeps the numbers equal across libraries.
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(m_rng() % n); }

    // Null when no object is left. Pruning first keeps dead references out of the draw.
    Object* AnyObject() {
        Prune();
        return m_objects.empty() ? nullptr : m_objects[Pick(static_cast<uint32_t>(m_objects.size()))].get();
    }
    Probe* AnyProbe() {
        Prune();
        return m_probes.empty() ? nullptr : m_probes[Pick(static_cast<uint32_t>(m_probes.size()))].get();
    }

    void AddProbe(Object* o) {
        // Ids rise and are never reused, so a number in a failed comparison names exactly one
        // probe.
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
        // One object in five is made a root; the others go under a random object, or also become
        // roots when there is none.
        Object* parent = Pick(5) == 0 ? nullptr : AnyObject();
        // The name uses the next probe's id, so an object that gets no probes shares its name with
        // the one made after it. Nothing here looks objects up by name.
        Object* o = m_engine.scene().CreateObject("o" + std::to_string(m_nextId), parent);
        m_objects.push_back(o);
        for (uint32_t k = Pick(3); k > 0; --k) {
            AddProbe(o);
        }
        // One in four starts out inactive, after its probes were added, so the walks also meet
        // components that were never active.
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
            // One move in six passes a null parent. Otherwise the target may be o itself or one of
            // its descendants, so SetParent is asked for such moves too; the comparison uses
            // whatever tree results.
            Object* to = Pick(6) == 0 ? nullptr : AnyObject();
            o->SetParent(to, Pick(2) == 0);
            break;
        }
        case 4:
            // Asks for -1 to 4, so indexes below zero and past the last sibling occur. The cast
            // comes before the subtraction because 0 - 1 would wrap around in unsigned arithmetic.
            o->SetSiblingIndex(static_cast<int>(Pick(6)) - 1);
            break;
        case 5:
            // With one case in ten and then one chance in three, about one change in thirty
            // destroys an object, which keeps the tree from emptying quickly.
            if (Pick(3) == 0) {
                Destroy(o);
            }
            break;
        case 6:
            AddProbe(o);
            break;
        case 7:
            // The probe is drawn from the whole tree and need not sit on o.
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

    // Every probe made here holds this member's address, so the RandomTree must stay where it is
    // while walks run.
    Journal journal;

private:
    void Prune() {
        // A Ref tests false once its target is gone; such entries are dropped before each draw.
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
    // Declared before the tree, which keeps a reference to it.
    Engine engine;
    RandomTree tree(engine, GetParam());
    for (int i = 0; i < 40; ++i) {
        tree.Create();
    }
    int frames = 0;
    for (int round = 0; round < 300; ++round) {
        // One to six changes are made between comparisons, so several edits can pile up before the
        // lists are next walked.
        for (uint32_t k = tree.Pick(6) + 1; k > 0; --k) {
            tree.Change();
        }
        // Probes added or activated in this round must get their Start before the expectation is
        // taken. RunWalks does not run starts itself.
        engine.scene().RunStarts();
        const Journal expected = ReferenceOf(engine.scene());
        const Journal got = RunWalks(engine, tree.journal);
        // ASSERT ends the test at the first differing round, so the message names the round whose
        // changes broke the order.
        ASSERT_EQ(got.updates, expected.updates) << "round " << round;
        ASSERT_EQ(got.animations, expected.animations) << "round " << round;
        ASSERT_EQ(got.layouts, expected.layouts) << "round " << round;
        // Flushing in only about one round of three leaves destroyed objects waiting across
        // rounds, and the walks have to pass over them meanwhile.
        if (tree.Pick(3) == 0) {
            engine.scene().FlushDestroyed(engine.time());
        }
        // Two empty lists compare equal, so rounds that updated something are counted to show that
        // the comparisons had content.
        frames += got.updates.empty() ? 0 : 1;
    }
    EXPECT_GT(frames, 100); // the walks had something to visit
}

INSTANTIATE_TEST_SUITE_P(Seeds, WalkRandomTest, testing::Values(1u, 2u, 3u, 17u, 4242u, 90210u));

// ---- Orders that hold whatever changed before ------------------------------------------------

// Writes its label on every Update, then runs its action once, if it has one.
class Note final : public Component {
public:
    // The string is not owned and must outlive the frames that are stepped.
    Note(std::string* out, std::string label) : m_out(out), m_label(std::move(label)) {}
    std::function<void()> action;
    void Update(float) override {
        *m_out += m_label + " ";
        // The action is moved out and the member cleared before the call, so it runs once and may
        // itself set a new action. The explicit null is needed because a moved-from std::function
        // has no specified content.
        if (auto run = std::move(action)) {
            action = nullptr;
            run();
        }
    }

private:
    std::string* m_out;
    std::string m_label;
};

struct OrderCase {
    const char* name;
    // Builds the tree and may change it between the first frame and the second; returns
    // the change to make after the first frame.
    std::function<std::function<void()>(Scene&, std::string*)> build;
    // Each label is followed by a space, so the expected text ends with one too.
    const char* first;  // what the first frame updates
    const char* second; // and the second
};

// Adds one Note per label, in the order given; an empty list makes an object that writes nothing.
Object* Make(Scene& scene, const char* name, Object* parent, std::string* out,
             std::vector<const char*> labels) {
    Object* o = scene.CreateObject(name, parent);
    for (const char* l : labels) {
        o->AddComponent<Note>(out, l);
    }
    return o;
}

class WalkOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(WalkOrderTest, UpdatesFollowTheHierarchyAfterTheChange) {
    Engine engine;
    std::string out;
    std::function<void()> change = GetParam().build(engine.scene(), &out);
    engine.Step(kFrame);
    EXPECT_EQ(out, GetParam().first);
    // Leaves only the second frame's labels for the second comparison.
    out.clear();
    // A case may return an empty function; then both frames run on the same tree.
    if (change) {
        change();
    }
    engine.Step(kFrame);
    EXPECT_EQ(out, GetParam().second);
}

const OrderCase kOrderCases[] = {
    {"ParentBeforeChildrenComponentsInOrder",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* p = Make(s, "P", nullptr, out, {"p1", "p2"});
         Make(s, "A", p, out, {"a"});
         Make(s, "B", p, out, {"b"});
         return nullptr;
     },
     "p1 p2 a b ", "p1 p2 a b "},
    {"ReparentedObjectGoesLastUnderItsNewParent",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* r1 = Make(s, "R1", nullptr, out, {"r1"});
         Object* r2 = Make(s, "R2", nullptr, out, {"r2"});
         Make(s, "Y", r2, out, {"y"});
         Object* x = Make(s, "X", r1, out, {"x"});
         Make(s, "X1", x, out, {"x1"});
         // X takes its child along and lands behind Y, the child R2 already has, hence "r2 y x
         // x1".
         return [x, r2] { x->SetParent(r2, false); };
     },
     "r1 x x1 r2 y ", "r1 r2 y x x1 "},
    {"ReactivatedObjectKeepsItsSiblingPlace",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* p = Make(s, "P", nullptr, out, {});
         Make(s, "A", p, out, {"a"});
         Object* b = Make(s, "B", p, out, {"b"});
         Make(s, "C", p, out, {"c"});
         // Both switches fall between two frames, so no frame sees B inactive; it must still come
         // back between A and C, not at the end.
         return [b] {
             b->SetActive(false);
             b->SetActive(true);
         };
     },
     "a b c ", "a b c "},
    {"FirstSiblingMovesItsWholeSubtreeFirst",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* p = Make(s, "P", nullptr, out, {});
         Make(s, "A", p, out, {"a"});
         Object* b = Make(s, "B", p, out, {"b"});
         Make(s, "B1", b, out, {"b1"});
         return [b] { b->SetAsFirstSibling(); };
     },
     "a b b1 ", "b b1 a "},
    {"ComponentAddedLaterUpdatesInItsObjectsPlace",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* p = Make(s, "P", nullptr, out, {"p"});
         Object* a = Make(s, "A", p, out, {"a"});
         Make(s, "B", p, out, {"b"});
         // Started at the second frame's beginning, updated in that frame after a's first.
         return [a, out] { a->AddComponent<Note>(out, "a2"); };
     },
     "p a b ", "p a a2 b "},
    {"ObjectActivatedUnderAnInactiveParentWaitsForIt",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* p = Make(s, "P", nullptr, out, {"p"});
         Object* q = Make(s, "Q", p, out, {"q"});
         Object* c = Make(s, "C", q, out, {"c"});
         c->SetActive(false);
         // C is switched on while P is off, so it becomes active in the hierarchy only when P
         // returns, and then follows q.
         return [p, c] {
             p->SetActive(false);
             c->SetActive(true);
             p->SetActive(true);
         };
     },
     "p q ", "p q c "},
    {"DeactivatedByAnEarlierUpdateIsSkippedInThatFrame",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* a = Make(s, "A", nullptr, out, {"a"});
         Object* b = Make(s, "B", nullptr, out, {"b"});
         Make(s, "C", nullptr, out, {"c"});
         // The action runs inside the second frame's walk, after "a" is written: B drops out at
         // once and C is still reached.
         return [a, b] { a->GetComponent<Note>()->action = [b] { b->SetActive(false); }; };
     },
     "a b c ", "a c "},
    {"ReactivatedByAnEarlierUpdateWaitsForTheNextFrame",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* a = Make(s, "A", nullptr, out, {"a"});
         Object* b = Make(s, "B", nullptr, out, {"b"});
         b->SetActive(false);
         // B comes after A in the order, yet activating it during the walk does not add it to that
         // same frame.
         return [a, b] { a->GetComponent<Note>()->action = [b] { b->SetActive(true); }; };
     },
     "a ", "a "},
    {"DestroyedByAnEarlierUpdateIsSkippedInThatFrame",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* a = Make(s, "A", nullptr, out, {"a"});
         Object* b = Make(s, "B", nullptr, out, {"b"});
         Make(s, "B1", b, out, {"b1"});
         Make(s, "C", nullptr, out, {"c"});
         // Destroying B in mid-walk silences its child B1 in the same frame too.
         return [a, b] { a->GetComponent<Note>()->action = [b] { Destroy(b); }; };
     },
     "a b b1 c ", "a c "},
    {"DisabledComponentIsSkippedAndTheRestOfItsObjectGoesOn",
     [](Scene& s, std::string* out) -> std::function<void()> {
         Object* a = Make(s, "A", nullptr, out, {"a1", "a2", "a3"});
         // GetComponent gives the first Note, a1, so a2 and a3 remain.
         return [a] { a->GetComponent<Note>()->SetEnabled(false); };
     },
     "a1 a2 a3 ", "a2 a3 "},
};

INSTANTIATE_TEST_SUITE_P(Cases, WalkOrderTest, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                             // GoogleTest needs these names to be unique and made of letters and
                             // digits, so a case's name must contain no spaces.
                             return std::string(info.param.name);
                         });

} // namespace
