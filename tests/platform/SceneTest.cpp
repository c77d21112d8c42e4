// Scene objects: checked references and deferred destruction, node placement, the active
// state and its hooks, and scene loading.

#include "platform/scene/Scene.h"
#include "platform/loop/Engine.h"
#include "platform/scene/Object.h"
#include "platform/scene/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using platform::Component;
using platform::Destroy;
using platform::Engine;
using platform::Object;
using platform::Rect;
using platform::Ref;
using platform::Vec2;
using platform::Vec3;

namespace {

// The frame counts of the delay cases follow from this length: 0.1 s is 6 steps.
constexpr float kFrame = 1.0f / 60;

// Notes its hooks in a shared journal, prefixed with its object's name.
class Journaled final : public Component {
public:
    // The journal may be null, for tests that only look at the counters; OnDestroy then writes
    // nothing. It is not owned and must be alive when the component is destroyed.
    explicit Journaled(std::vector<std::string>* journal) : m_journal(journal) {}
    int enables = 0;
    int disables = 0;
    int starts = 0;
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
    void Start() override { ++starts; }
    // Uses the object's name, so the hook has to run while the object is still whole.
    void OnDestroy() override {
        if (m_journal) {
            m_journal->push_back(object()->name());
        }
    }

private:
    std::vector<std::string>* m_journal;
};

// Compares with an absolute tolerance. Floats near 160, the largest coordinate in the cases, are
// about 0.000015 apart, so 1e-4 leaves room for a few roundings.
void ExpectVec3Near(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Joins the names in sibling order without a separator, which stays readable because the callers
// use names of one letter.
std::string ChildNames(const Object* parent) {
    std::string names;
    for (size_t i = 0; i < parent->childCount(); ++i) {
        names += parent->child(i)->name();
    }
    return names;
}

// ---- References and destruction ---------------------------------------------------------

TEST(RefTest, DestroyedObjectStaysPresentUntilTheFlushAtTheEndOfTheFrame) {
    Engine engine;
    Object* obj = engine.scene().CreateObject("Doomed");
    Object* child = engine.scene().CreateObject("Child", obj);
    auto* comp = child->AddComponent<Journaled>(nullptr);
    Ref<Object> objRef = obj;
    Ref<Object> childRef = child;
    Ref<Journaled> compRef = comp;
    engine.Step(kFrame);

    // Only marks the object. It, its child and the child's component must all still resolve, and
    // the raw pointers stay usable until the next step ends.
    Destroy(obj);
    EXPECT_TRUE(obj->isDestroying());
    EXPECT_EQ(objRef.get(), obj);
    EXPECT_EQ(childRef.get(), child);
    EXPECT_EQ(compRef.get(), comp);

    // The flush at the end of this step frees the whole subtree, so the references to the child
    // and its component go absent although Destroy was called on the parent alone.
    engine.Step(kFrame);
    EXPECT_FALSE(objRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(engine.scene().rootCount(), 0u);
}

TEST(RefTest, DestroyedComponentGoesAbsentAndItsObjectStays) {
    Engine engine;
    Object* obj = engine.scene().CreateObject("Keeper");
    auto* comp = obj->AddComponent<Journaled>(nullptr);
    Ref<Object> objRef = obj;
    Ref<Journaled> compRef = comp;

    Destroy(comp);
    // The reference and the lookup part ways here: a reference resolves until the component is
    // freed, while GetComponent passes over it from the call on.
    EXPECT_TRUE(compRef);
    EXPECT_EQ(obj->GetComponent<Journaled>(), nullptr); // no longer found while it waits
    engine.Step(kFrame);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(objRef.get(), obj);
    EXPECT_EQ(obj->components().size(), 1u); // the node alone
}

TEST(RefTest, EmptyAndNullRefsReadAsAbsent) {
    Ref<Object> empty;
    // The cast makes this a null Object pointer and not the nullptr literal, so it takes the same
    // conversion as a real object's address.
    Ref<Object> fromNull = static_cast<Object*>(nullptr);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(fromNull);
    EXPECT_EQ(empty.get(), nullptr);
}

// The test build defines NDEBUG, so this guards against the check being an assert again.
TEST(RefDeathTest, DereferencingAnAbsentRefStopsNamingTheType) {
    // In this style the death test runs the test program again for the dying statement, instead of
    // going on in a plain fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Ref<Journaled> empty;
    // The text is a regular expression, so the parentheses of the unnamed namespace are escaped to
    // be matched literally.
    EXPECT_DEATH(empty->object(), "absent Ref<\\(anonymous namespace\\)::Journaled>");
    // Covers operator* where the line above covers operator->; the cast to void drops the unused
    // result.
    EXPECT_DEATH((void)*Ref<Object>(), "absent Ref<platform::Object>");
    Engine engine;
    Ref<Object> gone = engine.scene().CreateObject("Gone");
    Destroy(gone.get());
    engine.Step(kFrame);
    // A reference that once had a target must stop in the same way as one that never had any.
    EXPECT_DEATH(gone->name(), "absent Ref<platform::Object>");
}

// A freed slot is reused by later objects: an old handle must not resolve to the newcomer.
TEST(RefTest, HandleOfAFreedObjectNeverResolvesToItsSuccessor) {
    Engine engine;
    Ref<Object> old = engine.scene().CreateObject("Old");
    Destroy(old.get());
    engine.Step(kFrame);
    std::vector<Object*> newcomers;
    // Several objects, since the test does not know which of them takes the freed slot. Every one
    // is compared below.
    for (int i = 0; i < 8; ++i) {
        newcomers.push_back(engine.scene().CreateObject("New"));
    }
    EXPECT_FALSE(old);
    for (Object* o : newcomers) {
        // The handles must differ even where the slot is the same. The old handle can still be
        // read, although its object is gone.
        EXPECT_NE(old.handle(), o->GetHandle());
    }
}

struct DelayCase {
    const char* name;
    float delay;
    int freedOnFrame; // counted from the call, made between frames
};

class DelayedDestroyTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayedDestroyTest, ObjectIsFreedAtTheEndOfTheFrameItsTimeComes) {
    const DelayCase& c = GetParam();
    Engine engine;
    engine.Step(kFrame); // the delay counts from the time of the call, not from zero
    Ref<Object> ref = engine.scene().CreateObject("Later");
    Destroy(ref.get(), c.delay);
    // Steps through every frame before the expected one with the object still present; the single
    // step after the loop must free it. For 0.1 s that is 5 steps alive and the 6th freeing it.
    for (int frame = 1; frame < c.freedOnFrame; ++frame) {
        engine.Step(kFrame);
        // Stops at the first early release, so the message names the frame in which it happened.
        ASSERT_TRUE(ref) << "freed early, on frame " << frame;
    }
    engine.Step(kFrame);
    EXPECT_FALSE(ref);
}

// Expected frames are the delay times 60. No delay and a delay of one frame both end in frame 1,
// because the flush comes at the end of the step.
INSTANTIATE_TEST_SUITE_P(Delays, DelayedDestroyTest,
                         ::testing::Values(DelayCase{"NoDelay", 0, 1}, DelayCase{"OneFrame", kFrame, 1},
                                           DelayCase{"TenthOfASecond", 0.1f, 6},
                                           DelayCase{"HalfASecond", 0.5f, 30},
                                           DelayCase{"OneSecond", 1.0f, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DestroyTest, ParentTakesItsSubtreeAndChildrenHearOnDestroyFirst) {
    Engine engine;
    std::vector<std::string> journal;
    auto& scene = engine.scene();
    Object* root = scene.CreateObject("Root");
    Object* a = scene.CreateObject("A", root);
    Object* a1 = scene.CreateObject("A1", a);
    Object* b = scene.CreateObject("B", root);
    for (Object* o : {root, a, a1, b}) {
        o->AddComponent<Journaled>(&journal);
    }
    // Taken before the call, to see afterwards that each object was freed and not just that its
    // hook ran.
    Ref<Object> refs[] = {root, a, a1, b};

    Destroy(root);
    EXPECT_TRUE(journal.empty()); // hooks run in the flush, not at the call
    engine.Step(kFrame);

    // Has to stop the test on failure: a name that is not in the journal would be found at end(),
    // and an order check with it on the right would pass by accident.
    ASSERT_EQ(journal.size(), 4u);
    auto at = [&](const std::string& name) { return std::find(journal.begin(), journal.end(), name); };
    // Only child before parent is required, at both depths. The order between the siblings A and B
    // is left open.
    EXPECT_LT(at("A1"), at("A"));
    EXPECT_LT(at("A"), at("Root"));
    EXPECT_LT(at("B"), at("Root"));
    for (auto& r : refs) {
        EXPECT_FALSE(r);
    }
}

TEST(DestroyTest, DestroyedObjectIsSkippedByUpdateAtOnce) {
    struct Counter final : Component {
        // The count lives in the test and not in the component, so it can be read after the
        // component has been freed.
        explicit Counter(int* n) : updates(n) {}
        int* updates;
        void Update(float) override { ++*updates; }
    };
    int updates = 0;
    Engine engine;
    Object* obj = engine.scene().CreateObject("Counted");
    obj->AddComponent<Counter>(&updates);
    engine.Step(kFrame);
    // Shows that the object was being updated at all; without it the check at the end would prove
    // nothing.
    ASSERT_EQ(updates, 1);
    Destroy(obj);
    engine.Step(kFrame); // still allocated during this frame, but not updated
    EXPECT_EQ(updates, 1);
}

TEST(SceneLoadTest, RootsKeptOnLoadSurviveAndTheRestIsDestroyedAtTheEndOfTheFrame) {
    Engine engine;
    auto& scene = engine.scene();
    Object* kept = scene.CreateObject("Kept");
    // Set on the root alone. Its child has no mark of its own and must survive with it.
    kept->DontDestroyOnLoad();
    Ref<Object> keptChild = scene.CreateObject("KeptChild", kept);
    Ref<Object> dropped = scene.CreateObject("Dropped");
    Object* nested = scene.CreateObject("Nested", dropped.get());
    nested->DontDestroyOnLoad(); // only roots are kept
    Ref<Object> nestedRef = nested;

    // The name changes at once, but the old objects stay until the flush at the end of the next
    // step, so code that runs during the load can still use them.
    scene.Load("Next");
    EXPECT_EQ(scene.name(), "Next");
    EXPECT_TRUE(dropped);
    engine.Step(kFrame);

    EXPECT_FALSE(dropped);
    EXPECT_FALSE(nestedRef);
    // Checked first, because root(0) is read next.
    ASSERT_EQ(scene.rootCount(), 1u);
    EXPECT_EQ(scene.root(0), kept);
    EXPECT_TRUE(keptChild);
}

// ---- Node placement ---------------------------------------------------------------------

struct Link {
    // Placement relative to the link before it; for the first link, relative to the scene.
    Vec3 local;
    Vec3 scale;
};

struct ChainCase {
    const char* name;
    std::vector<Link> chain; // from the root down to the node under test
    Vec3 world;
    Vec3 lossyScale;
};

class NodeChainTest : public ::testing::TestWithParam<ChainCase> {};

// Builds the chain by making each object the parent of the next, so after the loop `parent` is the
// last node, the one under test. A case needs at least one link, or that pointer stays null.
TEST_P(NodeChainTest, WorldPositionComposesParentsAndScales) {
    const ChainCase& c = GetParam();
    Engine engine;
    Object* parent = nullptr;
    for (const Link& link : c.chain) {
        Object* o = engine.scene().CreateObject("Link", parent);
        o->node().SetLocalPosition(link.local);
        o->node().SetLocalScale(link.scale);
        parent = o;
    }
    ExpectVec3Near(parent->node().position(), c.world);
    ExpectVec3Near(parent->node().lossyScale(), c.lossyScale);

    // Writing a world position lands the node there whatever lies above it.
    const Vec3 target{-33, 71, 4};
    // The node has to work out the local position that gives this world position, undoing the
    // offsets and scales of all its parents.
    parent->node().SetPosition(target);
    ExpectVec3Near(parent->node().position(), target);
}

// A child's local position is scaled by everything above it and then added. Two levels down: the
// second node is at 10 + 2 * 5 = 20 with a scale of 2 * 3 = 6, so the third is at 20 + 6 * 1 = 26
// across and 6 up. Scales multiply per axis: under the stretched parent x is 2 * 3 = 6 and y is
// 0.5 * 1 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Chains, NodeChainTest,
    ::testing::Values(
        ChainCase{"Root", {{{10, 5, 1}, Vec3::One()}}, {10, 5, 1}, Vec3::One()},
        ChainCase{"UnderAnOffsetParent",
                  {{{100, 50, 0}, Vec3::One()}, {{10, 5, 0}, Vec3::One()}},
                  {110, 55, 0},
                  Vec3::One()},
        ChainCase{"UnderAScaledParent",
                  {{{100, 50, 0}, Vec3::Uniform(2)}, {{10, 5, 0}, Vec3::One()}},
                  {120, 60, 0},
                  Vec3::Uniform(2)},
        ChainCase{"UnderAStretchedParent",
                  {{{100, 50, 0}, {2, 0.5f, 1}}, {{10, 5, 0}, {3, 1, 1}}},
                  {120, 52.5f, 0},
                  {6, 0.5f, 1}},
        ChainCase{"TwoLevelsDown",
                  {{{10, 0, 0}, Vec3::Uniform(2)}, {{5, 0, 0}, Vec3::Uniform(3)}, {{1, 1, 0}, Vec3::One()}},
                  {26, 6, 0},
                  Vec3::Uniform(6)}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReparentCase {
    const char* name;
    bool toParent; // otherwise out to the scene root
    // Decides which placement survives the move: the world one, with local values recomputed, or
    // the local one, with the node jumping in the world.
    bool keepWorld;
    Vec3 world;
    Vec3 local;
    Vec3 localScale;
};

class ReparentTest : public ::testing::TestWithParam<ReparentCase> {};

TEST_P(ReparentTest, SetParentKeepsWorldOrLocalPlacement) {
    const ReparentCase& c = GetParam();
    Engine engine;
    auto& scene = engine.scene();
    Object* holder = scene.CreateObject("Holder");
    holder->node().SetLocalPosition({100, 50, 0});
    holder->node().SetLocalScale(Vec3::Uniform(2));
    // Gives the holder a child already, so a mover that arrives has index 1. Moving out gives 1 as
    // well, as the holder itself is root 0.
    scene.CreateObject("Sibling", holder);
    // Before the move: at the scene root at (30, 40), or inside the holder at local (10, 10).
    Object* mover = scene.CreateObject("Mover", c.toParent ? nullptr : holder);
    mover->node().SetLocalPosition(c.toParent ? Vec3{30, 40, 0} : Vec3{10, 10, 0});

    // With a null parent the object moves out to the scene root.
    mover->SetParent(c.toParent ? holder : nullptr, c.keepWorld);

    EXPECT_EQ(mover->parent(), c.toParent ? holder : nullptr);
    EXPECT_EQ(mover->SiblingIndex(), 1); // appended last in either list
    ExpectVec3Near(mover->node().position(), c.world);
    ExpectVec3Near(mover->node().localPosition(), c.local);
    ExpectVec3Near(mover->node().localScale(), c.localScale);
}

// The holder is at (100, 50) with scale 2. Going in with the world kept gives local x (30 - 100) /
// 2 = -35, y (40 - 50) / 2 = -5 and scale 1 / 2. With the local kept, the world x is 100 + 2 * 30
// = 160 and y is 50 + 2 * 40 = 130. Going out with the world kept turns local (10, 10) into (120,
// 70), and the holder's scale of 2 becomes the node's own.
INSTANTIATE_TEST_SUITE_P(
    Moves, ReparentTest,
    ::testing::Values(
        ReparentCase{"IntoKeepingWorld", true, true, {30, 40, 0}, {-35, -5, 0}, Vec3::Uniform(0.5f)},
        ReparentCase{"IntoKeepingLocal", true, false, {160, 130, 0}, {30, 40, 0}, Vec3::One()},
        ReparentCase{"OutKeepingWorld", false, true, {120, 70, 0}, {120, 70, 0}, Vec3::Uniform(2)},
        ReparentCase{"OutKeepingLocal", false, false, {10, 10, 0}, {10, 10, 0}, Vec3::One()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NodeTest, SetParentRefusesCycles) {
    Engine engine;
    Object* a = engine.scene().CreateObject("A");
    Object* b = engine.scene().CreateObject("B", a);
    // B is already below A, so this would close a loop. The call must change nothing, and so must
    // making A its own parent on the next line; walks up the parents rely on reaching a null one.
    a->SetParent(b);
    a->SetParent(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->parent(), a);
}

TEST(NodeTest, SiblingOrderFollowsTheIndexOperations) {
    Engine engine;
    auto& scene = engine.scene();
    Object* p = scene.CreateObject("P");
    Object* a = scene.CreateObject("A", p);
    Object* b = scene.CreateObject("B", p);
    Object* c = scene.CreateObject("C", p);
    EXPECT_EQ(ChildNames(p), "ABC");

    c->SetAsFirstSibling();
    EXPECT_EQ(ChildNames(p), "CAB");
    // The index is the place in the finished list: with A taken out of CAB, CB remains, and A at 2
    // gives CBA.
    a->SetSiblingIndex(2);
    EXPECT_EQ(ChildNames(p), "CBA");
    // From CBA this takes B out and appends it, giving CAB.
    b->SetAsLastSibling();
    EXPECT_EQ(ChildNames(p), "CAB");
    c->SetSiblingIndex(99); // past the end: last
    EXPECT_EQ(ChildNames(p), "ABC");
    c->SetSiblingIndex(-5); // before the start: first
    EXPECT_EQ(ChildNames(p), "CAB");
    // SiblingIndex must agree with the order that child(i) gives, also after an index that was out
    // of range.
    EXPECT_EQ(c->SiblingIndex(), 0);
    EXPECT_EQ(a->SiblingIndex(), 1);
    EXPECT_EQ(b->SiblingIndex(), 2);

    // Created after P, so it is the second root until P is moved behind it.
    Object* r2 = scene.CreateObject("R2");
    p->SetAsLastSibling(); // roots have an order too
    EXPECT_EQ(scene.root(0), r2);
    EXPECT_EQ(scene.root(1), p);
}

struct AnchorCase {
    const char* name;
    // Pivots and anchors are fractions of a rectangle, from (0, 0) at the lower left to (1, 1) at
    // the upper right.
    Vec2 parentPivot;
    Vec2 parentSize;
    Vec2 anchorMin, anchorMax, pivot;
    // The size delta is added to the span between the anchors. With equal anchors it is the size
    // itself; with stretched ones it is usually negative and acts as a margin.
    Vec2 anchored, sizeDelta;
    Vec3 local;
    Vec2 size;
    Rect worldRect;
};

class AnchorTest : public ::testing::TestWithParam<AnchorCase> {};

// Goes both ways: from the anchored position to the local one, the size and the world rectangle,
// and then from the local position back. The parent stays at the scene's origin with scale 1, so
// the child's local and world positions are the same.
TEST_P(AnchorTest, AnchoredPositionIsMeasuredFromTheAnchorsInsideTheParent) {
    const AnchorCase& c = GetParam();
    Engine engine;
    Object* parent = engine.scene().CreateObject("Parent");
    parent->node().SetPivot(c.parentPivot);
    parent->node().SetSizeDelta(c.parentSize);
    Object* child = engine.scene().CreateObject("Child", parent);
    child->node().SetAnchorMin(c.anchorMin);
    child->node().SetAnchorMax(c.anchorMax);
    child->node().SetPivot(c.pivot);
    child->node().SetSizeDelta(c.sizeDelta);
    // Written last, when the anchors, the pivot and the size that it is measured against are in
    // place.
    child->node().SetAnchoredPosition(c.anchored);

    ExpectVec3Near(child->node().localPosition(), c.local);
    EXPECT_NEAR(child->node().size().x, c.size.x, 1e-4f);
    EXPECT_NEAR(child->node().size().y, c.size.y, 1e-4f);
    // The rectangle's x and y are its lower left corner, which lies below and left of the node's
    // position by the pivot's share of the size.
    const Rect r = child->node().WorldRect();
    EXPECT_NEAR(r.x, c.worldRect.x, 1e-4f);
    EXPECT_NEAR(r.y, c.worldRect.y, 1e-4f);
    EXPECT_NEAR(r.w, c.worldRect.w, 1e-4f);
    EXPECT_NEAR(r.h, c.worldRect.h, 1e-4f);

    // Setting the local position back gives the same anchored position.
    child->node().SetLocalPosition(c.local);
    EXPECT_NEAR(child->node().anchoredPosition().x, c.anchored.x, 1e-4f);
    EXPECT_NEAR(child->node().anchoredPosition().y, c.anchored.y, 1e-4f);
}

// The middle of a rectangle, as a fraction of its size.
constexpr Vec2 kMid{0.5f, 0.5f};

// The local position is the parent's lower left corner seen from its pivot, plus the anchor point,
// plus the anchored position. For the lower left anchor: x is -100 + 0 + 10 = -90, and the
// rectangle starts at -90 - 20 = -110. Between stretched anchors the child's own pivot picks the
// point: 0 takes the left end, so x is -100 + 0 + 5 = -95. The size is span plus delta: 200 - 20 =
// 180. A parent of no size adds nothing, so the anchored position is then the local one.
INSTANTIATE_TEST_SUITE_P(Anchors, AnchorTest,
                         ::testing::Values(AnchorCase{"Centred",
                                                      kMid,
                                                      {200, 100},
                                                      kMid,
                                                      kMid,
                                                      kMid,
                                                      {10, 20},
                                                      {40, 30},
                                                      {10, 20, 0},
                                                      {40, 30},
                                                      {-10, 5, 40, 30}},
                                           AnchorCase{"LowerLeftAnchor",
                                                      kMid,
                                                      {200, 100},
                                                      {0, 0},
                                                      {0, 0},
                                                      kMid,
                                                      {10, 20},
                                                      {40, 30},
                                                      {-90, -30, 0},
                                                      {40, 30},
                                                      {-110, -45, 40, 30}},
                                           AnchorCase{"TopRightAnchorAndPivot",
                                                      kMid,
                                                      {200, 100},
                                                      {1, 1},
                                                      {1, 1},
                                                      {1, 1},
                                                      {0, 0},
                                                      {40, 30},
                                                      {100, 50, 0},
                                                      {40, 30},
                                                      {60, 20, 40, 30}},
                                           AnchorCase{"StretchedWithMargins",
                                                      kMid,
                                                      {200, 100},
                                                      {0, 0},
                                                      {1, 1},
                                                      kMid,
                                                      {0, 0},
                                                      {-20, -10},
                                                      {0, 0, 0},
                                                      {180, 90},
                                                      {-90, -45, 180, 90}},
                                           AnchorCase{"StretchedAcrossPivotLeft",
                                                      kMid,
                                                      {200, 100},
                                                      {0, 0.5f},
                                                      {1, 0.5f},
                                                      {0, 0.5f},
                                                      {5, 0},
                                                      {0, 30},
                                                      {-95, 0, 0},
                                                      {200, 30},
                                                      {-95, -15, 200, 30}},
                                           AnchorCase{"ParentPivotAtItsCorner",
                                                      {0, 0},
                                                      {200, 100},
                                                      kMid,
                                                      kMid,
                                                      kMid,
                                                      {10, 20},
                                                      {40, 30},
                                                      {110, 70, 0},
                                                      {40, 30},
                                                      {90, 55, 40, 30}},
                                           AnchorCase{"ParentWithoutRectangle",
                                                      kMid,
                                                      {0, 0},
                                                      {0, 0},
                                                      {1, 1},
                                                      kMid,
                                                      {10, 20},
                                                      {40, 30},
                                                      {10, 20, 0},
                                                      {40, 30},
                                                      {-10, 5, 40, 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NodeTest, SetSizeAdjustsSizeDeltaForStretchedAnchors) {
    Engine engine;
    Object* parent = engine.scene().CreateObject("Parent");
    parent->node().SetSizeDelta({200, 100});
    Object* child = engine.scene().CreateObject("Child", parent);
    child->node().SetAnchorMin({0, 0});
    child->node().SetAnchorMax({1, 0});
    // Asks for a final size, so the delta must make up the difference from the anchors' span.
    // Across, the anchors span the parent's 200, and 150 - 200 = -50; upwards they coincide, so
    // the delta is the full 40.
    child->node().SetSize({150, 40});
    EXPECT_FLOAT_EQ(child->node().size().x, 150);
    EXPECT_FLOAT_EQ(child->node().size().y, 40);
    EXPECT_FLOAT_EQ(child->node().sizeDelta().x, -50);
    EXPECT_FLOAT_EQ(child->node().sizeDelta().y, 40);
}

// ---- Active state -----------------------------------------------------------------------

struct ActiveCase {
    const char* name;
    // Acts on a parent P with the child C (holding the journaled component) and a spare
    // root Q that starts inactive.
    std::function<void(Object* p, Object* c, Object* q, Journaled* comp)> act;
    int enables; // after the act, not counting the first OnEnable
    // All calls of OnDisable, since creating the component causes none.
    int disables;
    // The object's own switch, which a change further up leaves alone; the field below is the
    // result of the whole chain.
    bool childActiveSelf;
    bool childActiveInHierarchy;
};

class ActiveStateTest : public ::testing::TestWithParam<ActiveCase> {};

TEST_P(ActiveStateTest, HooksFollowTheChangesOfActiveInHierarchy) {
    const ActiveCase& c = GetParam();
    Engine engine;
    Object* p = engine.scene().CreateObject("P");
    Object* child = engine.scene().CreateObject("C", p);
    Object* q = engine.scene().CreateObject("Q");
    // Made inactive while the child is still elsewhere, so that only a move under it can affect
    // the child.
    q->SetActive(false);
    auto* comp = child->AddComponent<Journaled>(nullptr);
    // The component was added to an active object and is enabled at once. This first call is the
    // one subtracted below.
    ASSERT_EQ(comp->enables, 1);

    c.act(p, child, q, comp);

    EXPECT_EQ(comp->enables - 1, c.enables);
    EXPECT_EQ(comp->disables, c.disables);
    EXPECT_EQ(child->activeSelf(), c.childActiveSelf);
    EXPECT_EQ(child->activeInHierarchy(), c.childActiveInHierarchy);
    // Neither the object's state nor the component's own switch is enough alone; both must be on.
    EXPECT_EQ(comp->isActiveAndEnabled(), c.childActiveInHierarchy && comp->enabled());
}

// A hook is called only when the effective state really flips, so calls that change a switch under
// something already inactive add nothing to the counts.
INSTANTIATE_TEST_SUITE_P(
    Changes, ActiveStateTest,
    ::testing::Values(
        ActiveCase{"ParentDeactivated", [](Object* p, Object*, Object*, Journaled*) { p->SetActive(false); },
                   0, 1, true, false},
        ActiveCase{"ParentDeactivatedAndBack",
                   [](Object* p, Object*, Object*, Journaled*) {
                       // Off and on again within one frame still counts as two changes: the hooks
                       // follow each call and are not gathered until the next step.
                       p->SetActive(false);
                       p->SetActive(true);
                   },
                   1, 1, true, true},
        ActiveCase{"ChildDeactivatedUnderInactiveParent",
                   [](Object* p, Object* c, Object*, Journaled*) {
                       p->SetActive(false);
                       // The child is already inactive through its parent, so this brings no
                       // second OnDisable. Its own switch is off from here on, which is why the
                       // parent's return does not bring it back.
                       c->SetActive(false);
                       p->SetActive(true);
                   },
                   0, 1, false, false},
        ActiveCase{"SetActiveTwiceIsOneChange",
                   [](Object*, Object* c, Object*, Journaled*) {
                       c->SetActive(false);
                       c->SetActive(false);
                   },
                   0, 1, false, false},
        ActiveCase{"MovedUnderAnInactiveParent",
                   [](Object*, Object* c, Object* q, Journaled*) { c->SetParent(q); }, 0, 1, true, false},
        ActiveCase{"MovedOutOfAnInactiveParent",
                   [](Object* p, Object* c, Object*, Journaled*) {
                       p->SetActive(false);
                       // At the scene root nothing above it is inactive and its own switch was
                       // never turned off, so the move alone enables it again.
                       c->SetParent(nullptr);
                   },
                   1, 1, true, true},
        ActiveCase{"ComponentDisabled", [](Object*, Object*, Object*, Journaled* j) { j->SetEnabled(false); },
                   0, 1, true, true},
        ActiveCase{"ComponentDisabledWhileHidden",
                   [](Object* p, Object*, Object*, Journaled* j) {
                       p->SetActive(false);
                       // The component has already had its OnDisable from the parent. Being
                       // disabled itself, it gets no OnEnable when the parent returns, while its
                       // object does become active again.
                       j->SetEnabled(false);
                       p->SetActive(true);
                   },
                   0, 1, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// activeInHierarchy as the chain of activeSelf up to the root says, whatever the order of
// activations, moves, creations and destructions that led there.
bool ActiveByChain(const Object* o) {
    // Reads only activeSelf and parent, so it does not depend on the value it is compared with.
    // Past the root the pointer is null and the answer is true.
    for (; o; o = o->parent()) {
        if (!o->activeSelf()) {
            return false;
        }
    }
    return true;
}

// Reads the state of its object's whole subtree in its OnEnable and OnDisable.
class SubtreeReader final : public Component {
public:
    // Gathers over all hook calls. It is added up at the end of the test, as a hook cannot stop
    // the test by itself.
    int mismatches = 0;
    void OnEnable() override { Check(); }
    void OnDisable() override { Check(); }

private:
    // Looks at the whole subtree and not just its own object: a change that calls hooks while it
    // is still working its way down would show an old value somewhere below.
    void Check() { Walk(object()); }
    void Walk(const Object* o) {
        // Counts one for each object whose own answer differs from that of the chain.
        mismatches += o->activeInHierarchy() != ActiveByChain(o) ? 1 : 0;
        for (size_t i = 0; i < o->childCount(); ++i) {
            Walk(o->child(i));
        }
    }
};

TEST(ActiveStateTest, ActiveInHierarchyFollowsEveryChangeAboveIt) {
    Engine engine;
    std::vector<Object*> all;
    all.push_back(engine.scene().CreateObject("R"));
    all[0]->AddComponent<SubtreeReader>();
    // A fixed seed gives the same sequence in every run, so the step named in a failure can be
    // reached again.
    uint32_t seed = 12345;
    // A linear congruential generator on wrapping unsigned arithmetic. The lowest bits of such a
    // sequence repeat after very few values, so they are shifted out before the remainder is
    // taken. n must not be zero.
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 600; ++step) {
        // The list is never empty, because its first object is neither destroyed nor moved below
        // another. Both picks may be the same object.
        Object* o = all[next(static_cast<uint32_t>(all.size()))];
        Object* other = all[next(static_cast<uint32_t>(all.size()))];
        if (o->isDestroying() || other->isDestroying()) {
            continue; // goes with its subtree at the next frame
        }
        // Of five equal chances one creates, two toggle, one moves and one may destroy. The last
        // does so only one time in four, so the tree grows overall.
        switch (next(5)) {
        case 0:
            // Created under any object, also an inactive one.
            all.push_back(engine.scene().CreateObject("N" + std::to_string(step), o));
            all.back()->AddComponent<SubtreeReader>();
            break;
        case 1:
        case 2:
            o->SetActive(!o->activeSelf());
            break;
        case 3:
            // The first object stays at the scene root. For others the target may be the object
            // itself or something below it; such a move is refused as a cycle and the state must
            // hold all the same.
            o->SetParent(o == all[0] ? nullptr : other, next(2) == 0);
            break;
        default:
            // All other objects hang below the first, so destroying it would end the whole tree.
            if (o != all[0] && next(4) == 0) {
                Destroy(o);
            }
            break;
        }
        // Compares every object after each change, including those marked for destruction, which
        // stay allocated until the step below.
        for (Object* x : all) {
            ASSERT_EQ(x->activeInHierarchy(), ActiveByChain(x)) << "step " << step << ", " << x->name();
        }
        // Frees in batches, so that for many steps changes also happen around objects that wait
        // for their destruction. A round left early by the continue above skips this, and the
        // marked objects then stay until a later batch.
        if (step % 50 == 49) {
            // Must come before the step, which would leave these pointers dangling. It relies on
            // isDestroying being true for everything below a destroyed object too. The order of
            // the rest is kept, so the first object remains at index 0.
            std::erase_if(all, [](Object* x) { return x->isDestroying(); });
            engine.Step(kFrame); // frees what was destroyed
        }
    }
    // What the hooks read of their subtree in the middle of a change was already the new state.
    int mismatches = 0;
    for (Object* x : all) {
        // Covers the objects still in the list; what the reader of a freed object had counted went
        // with it.
        mismatches += x->GetComponent<SubtreeReader>()->mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(StartTest, WaitsUntilTheComponentIsFirstActive) {
    Engine engine;
    Object* p = engine.scene().CreateObject("P");
    // Inactive before the child exists, so the component is added without ever having been active.
    p->SetActive(false);
    Object* c = engine.scene().CreateObject("C", p);
    auto* comp = c->AddComponent<Journaled>(nullptr);
    // A whole frame passes, and Start must stay pending without being lost.
    engine.Step(kFrame);
    EXPECT_EQ(comp->starts, 0);
    p->SetActive(true);
    EXPECT_EQ(comp->starts, 0); // Start belongs to the next frame
    engine.Step(kFrame);
    EXPECT_EQ(comp->starts, 1);
    // Going off and on enables the component a second time; unlike OnEnable, Start must not
    // follow.
    p->SetActive(false);
    p->SetActive(true);
    engine.Step(kFrame);
    EXPECT_EQ(comp->starts, 1); // once only
}

} // namespace
