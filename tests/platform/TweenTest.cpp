// Tweens and sequences: what they write, their eases, their timing in frames, and how they
// end when killed or when what they move is gone.
//
// Frame numbers count the Steps after Play, made between frames: the first Step already
// advances a sequence by one frame's time, so with 1/60 s steps an item lasting d seconds
// ends on frame d * 60. Float steps add up to a hair more than their round sums, and the
// runner allows 1e-5 s on top, so no item spills into one more frame.

#include "platform/tween/Tween.h"
#include "platform/loop/Engine.h"
#include "platform/routine/Routine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using platform::Component;
using platform::Destroy;
using platform::Ease;
using platform::EndOfFrame;
using platform::Engine;
using platform::Object;
using platform::Routine;
using platform::Sequence;
using platform::Tween;
using platform::TweenId;
using platform::Vec3;

namespace {

// Plays tweens and sequences on a real engine, steps it mostly by sixtieths of a second, and
// checks the values written and the callbacks run. Parameterised tests take their cases from
// tables: eases, start values, event frames, ways to kill an entry, objects to destroy and places
// inside a run to kill from. The tests of early ends let an entry run for some frames, end it,
// then step well past its natural end and compare with what was recorded before.
constexpr float kFrame = 1.0f / 60;

// On a new engine, Frames(engine, 9) finishes frame 9, so an entry played beforehand has then had
// 9/60 = 0.15 s.
void Frames(Engine& engine, int n) {
    for (int i = 0; i < n; ++i) {
        engine.Step(kFrame);
    }
}

// Values in mid-tween depend on summed float steps, so the default tolerance is loose. Checks made
// after a tween has ended pass a tighter one.
void ExpectVec3Near(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- What tweens write ------------------------------------------------------------------

TEST(TweenTest, MoveDrivesTheWorldPositionUnderAScaledParent) {
    Engine engine;
    Object* parent = engine.scene().CreateObject("Parent");
    // With this position and the scale below, a child's world position is (100, 0, 0) plus twice
    // its local position.
    parent->node().SetLocalPosition({100, 0, 0});
    parent->node().SetLocalScale(Vec3::Uniform(2));
    Object* obj = engine.scene().CreateObject("Mover", parent);
    const Vec3 target{200, 50, 0};
    engine.tweens().Play(Tween::Move(obj, target, 0.3f).SetEase(Ease::Linear));

    Frames(engine, 9); // half way
    // The object starts at its parent's world position (100, 0, 0), so half way to (200, 50, 0) is
    // (150, 25, 0). Had the tween treated the target as local, the numbers would differ.
    ExpectVec3Near(obj->node().position(), {150, 25, 0});
    Frames(engine, 9);
    ExpectVec3Near(obj->node().position(), target, 1e-4f);
    // The world target turned back into local terms: (200 - 100) / 2 = 50 and 50 / 2 = 25.
    ExpectVec3Near(obj->node().localPosition(), {50, 25, 0}, 1e-4f);
    EXPECT_EQ(engine.tweens().Count(), 0u);
}

TEST(TweenTest, LocalMoveDrivesTheLocalPosition) {
    Engine engine;
    Object* parent = engine.scene().CreateObject("Parent");
    parent->node().SetLocalPosition({100, 0, 0});
    parent->node().SetLocalScale(Vec3::Uniform(2));
    Object* obj = engine.scene().CreateObject("Mover", parent);
    // No ease is set and none matters, since only the end is checked.
    engine.tweens().Play(Tween::LocalMove(obj, {10, 20, 0}, 0.1f));
    Frames(engine, 6);
    ExpectVec3Near(obj->node().localPosition(), {10, 20, 0}, 1e-4f);
    // Through the parent: 100 + 2 * 10 = 120 and 2 * 20 = 40.
    ExpectVec3Near(obj->node().position(), {120, 40, 0}, 1e-4f);
}

TEST(TweenTest, ScaleToDrivesTheLocalScale) {
    Engine engine;
    Object* parent = engine.scene().CreateObject("Parent");
    parent->node().SetLocalScale(Vec3::Uniform(2));
    Object* obj = engine.scene().CreateObject("Grower", parent);
    engine.tweens().Play(Tween::ScaleTo(obj, Vec3::Uniform(0.5f), 0.2f).SetEase(Ease::Linear));
    Frames(engine, 6);
    // Local scale runs from 1 to 0.5, so half way is 0.75; the parent's 2 plays no part.
    ExpectVec3Near(obj->node().localScale(), Vec3::Uniform(0.75f));
    Frames(engine, 6);
    ExpectVec3Near(obj->node().localScale(), Vec3::Uniform(0.5f), 1e-5f);
    // The world scale is the parent's 2 times the local 0.5.
    ExpectVec3Near(obj->node().lossyScale(), Vec3::One(), 1e-5f);
}

struct EaseCase {
    const char* name;
    // When false, the ease below is ignored. The last table entry carries Linear but expects 0.75,
    // which Linear's 0.5 could not meet, so it proves the default.
    bool setEase; // otherwise the default
    Ease ease;
    // At half time InQuart gives 0.5^4 = 0.0625 and OutQuad gives 1 - 0.5^2 = 0.75.
    float half; // value at half the duration, going from 0 to 1
};

class EaseTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTest, ValueFollowsTheEaseAndEndsOnTheTarget) {
    const EaseCase& c = GetParam();
    Engine engine;
    // Outside the range from 0 to 1, so a tween that wrote nothing would be noticed.
    float value = -1;
    Tween t = Tween::Value(0, 1, 1.0f, [&](float v) { value = v; });
    if (c.setEase) {
        t.SetEase(c.ease);
    }
    engine.tweens().Play(std::move(t));
    // Halves add up exactly in binary floating point, so the ease is sampled at precisely half
    // time.
    engine.Step(0.5f);
    EXPECT_NEAR(value, c.half, 1e-6f);
    engine.Step(0.5f);
    // Compared exactly: the last write must be the end value itself, not a result that comes close
    // to it.
    EXPECT_EQ(value, 1.0f);
}

// The last argument names each test after its case. GoogleTest requires these names to be unique
// and made of letters, digits and underscores; the other tables follow the same pattern.
INSTANTIATE_TEST_SUITE_P(Eases, EaseTest,
                         ::testing::Values(EaseCase{"Linear", true, Ease::Linear, 0.5f},
                                           EaseCase{"InQuart", true, Ease::InQuart, 0.0625f},
                                           EaseCase{"OutQuad", true, Ease::OutQuad, 0.75f},
                                           EaseCase{"DefaultIsOutQuad", false, Ease::Linear, 0.75f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TweenTest, ValueRunsFromAnyStartToAnyEnd) {
    Engine engine;
    float value = 0;
    engine.tweens().Play(Tween::Value(10, -30, 0.4f, [&](float v) { value = v; }).SetEase(Ease::Linear));
    Frames(engine, 6);
    // Six of 24 frames is a quarter of the way: 10 - 40 / 4 = 0.
    EXPECT_NEAR(value, 0, 1e-3f);
    Frames(engine, 18);
    EXPECT_EQ(value, -30.0f);
}

// ---- Start values -----------------------------------------------------------------------

struct StartValueCase {
    const char* name;
    // Plays on `obj` (which starts at the origin), moves it around and steps frames.
    std::function<void(Engine&, Object*)> script;
    Vec3 expected;
};

class StartValueTest : public ::testing::TestWithParam<StartValueCase> {};

TEST_P(StartValueTest, TweenStartsFromWhereTheTargetIsWhenItsStepBegins) {
    const StartValueCase& c = GetParam();
    Engine engine;
    Object* obj = engine.scene().CreateObject("Mover");
    // The script does the playing as well as the stepping, so that a case can move the object at a
    // chosen moment in between.
    c.script(engine, obj);
    ExpectVec3Near(obj->node().position(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartValueTest,
    ::testing::Values(
        StartValueCase{"ChangedAfterPlayBeforeTheFirstStep",
                       [](Engine& e, Object* obj) {
                           // Starting from 40, half way to 100 is 70. A start value taken inside
                           // Play would be the origin and give 50.
                           e.tweens().Play(Tween::Move(obj, {100, 0, 0}, 0.2f).SetEase(Ease::Linear));
                           obj->node().SetPosition({40, 0, 0});
                           Frames(e, 6); // half way from 40
                       },
                       {70, 0, 0}},
        StartValueCase{"SecondItemStartsWhereTheFirstLeftIt",
                       [](Engine& e, Object* obj) {
                           Sequence seq;
                           seq.Append(Tween::Move(obj, {100, 0, 0}, 0.1f).SetEase(Ease::Linear));
                           // The second move must start at x = 100, where the first one ends.
                           // After 9 frames, 0.15 s, it is half done at y = 50; starting from the
                           // origin it would have x = 50.
                           seq.Append(Tween::Move(obj, {100, 100, 0}, 0.1f).SetEase(Ease::Linear));
                           e.tweens().Play(std::move(seq));
                           Frames(e, 9); // half way through the second
                       },
                       {100, 50, 0}},
        StartValueCase{"ChangedDuringALeadingInterval",
                       [](Engine& e, Object* obj) {
                           Sequence seq;
                           seq.AppendInterval(0.1f);
                           seq.Append(Tween::Move(obj, {100, 0, 0}, 0.2f).SetEase(Ease::Linear));
                           e.tweens().Play(std::move(seq));
                           Frames(e, 3);
                           // Frame 3 falls inside the interval, which lasts until frame 6. By
                           // frame 12 the move has run 0.1 of its 0.2 s, from 40 to 70, so its
                           // start was not read before the interval was over.
                           obj->node().SetPosition({40, 0, 0});
                           Frames(e, 9); // half way through the move
                       },
                       {70, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Timing in frames -------------------------------------------------------------------

// The first frame on which each named event happened.
class FrameMarks {
public:
    explicit FrameMarks(Engine& engine) : m_engine(engine) {}
    // The callback captures this and must not be called after the FrameMarks object is gone.
    // try_emplace leaves an existing entry alone, so a mark hung on OnUpdate, which runs every
    // frame, records the tween's first frame.
    std::function<void()> Mark(std::string name) {
        return [this, name] { m_marks.try_emplace(name, static_cast<int>(m_engine.frameCount())); };
    }
    const std::map<std::string, int>& marks() const { return m_marks; }

private:
    Engine& m_engine;
    std::map<std::string, int> m_marks;
};

struct TimingCase {
    const char* name;
    std::function<void(Sequence&, FrameMarks&, Object*)> build;
    std::map<std::string, int> expected;
};

class SequenceTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SequenceTimingTest, EventsFallOnTheseFrames) {
    const TimingCase& c = GetParam();
    Engine engine;
    FrameMarks marks(engine);
    Object* obj = engine.scene().CreateObject("Mover");
    Sequence seq;
    c.build(seq, marks, obj);
    // Added here for all cases, which is why each expected map has a "complete" entry that no
    // build function sets.
    seq.OnComplete(marks.Mark("complete"));
    const TweenId id = engine.tweens().Play(std::move(seq));
    // A full second, well past the longest case, which completes on frame 24.
    Frames(engine, 60);
    // Whole maps are compared, so an event that did not happen fails the test just as one on the
    // wrong frame does.
    EXPECT_EQ(marks.marks(), c.expected);
    EXPECT_FALSE(engine.tweens().IsActive(id));
}

// A tween that takes up time and whose value goes nowhere, for cases where its length alone
// matters.
auto Idle(float seconds) {
    return Tween::Value(0, 1, seconds, [](float) {});
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceTimingTest,
    ::testing::Values(
        TimingCase{"MoveThenInterval",
                   [](Sequence& s, FrameMarks& m, Object* obj) {
                       // 0.3 s ends on frame 18, and the interval adds 6 frames before the
                       // sequence completes on 24.
                       s.Append(Tween::Move(obj, {100, 0, 0}, 0.3f).OnComplete(m.Mark("move done")));
                       s.AppendInterval(0.1f);
                   },
                   {{"move done", 18}, {"complete", 24}}},
        TimingCase{"JoinRunsBesideTheItemBeforeIt",
                   [](Sequence& s, FrameMarks& m, Object*) {
                       s.Append(Idle(0.2f).OnComplete(m.Mark("long done")));
                       // Joined to the start of the item before it, so it first updates on frame 1
                       // and ends on 6, while the sequence lasts as long as the longer item, 12
                       // frames.
                       s.Join(Idle(0.1f).OnUpdate(m.Mark("short starts")).OnComplete(m.Mark("short done")));
                   },
                   {{"short starts", 1}, {"short done", 6}, {"long done", 12}, {"complete", 12}}},
        TimingCase{"AppendAfterAJoinWaitsForTheLonger",
                   [](Sequence& s, FrameMarks& m, Object*) {
                       s.Append(Idle(0.1f));
                       s.Join(Idle(0.2f));
                       // Begins when the longer of the joined pair ends, at 0.2 s. Frame 12
                       // reaches that moment and already gives this tween its first update; 6 more
                       // frames bring it to 18.
                       s.Append(Idle(0.1f).OnUpdate(m.Mark("third starts")).OnComplete(m.Mark("third done")));
                   },
                   {{"third starts", 12}, {"third done", 18}, {"complete", 18}}},
        TimingCase{"CallbackFirst",
                   [](Sequence& s, FrameMarks& m, Object*) {
                       // Runs in the first Step, not inside Play.
                       s.AppendCallback(m.Mark("callback"));
                       s.Append(Idle(0.1f));
                   },
                   {{"callback", 1}, {"complete", 6}}},
        TimingCase{"CallbackAfterAnInterval",
                   [](Sequence& s, FrameMarks& m, Object*) {
                       s.AppendInterval(0.1f);
                       // A callback takes no time, so it runs on the frame that ends the interval,
                       // and the sequence completes on that same frame.
                       s.AppendCallback(m.Mark("callback"));
                   },
                   {{"callback", 6}, {"complete", 6}}},
        TimingCase{"CallbackBetweenTwoTweens",
                   [](Sequence& s, FrameMarks& m, Object*) {
                       s.Append(Idle(0.2f).OnComplete(m.Mark("first done")));
                       s.AppendCallback(m.Mark("callback"));
                       // Frame 12 finishes the first tween, runs the callback and gives this tween
                       // its first update, all within one Step. No frame is lost at the joints.
                       s.Append(Idle(0.1f).OnUpdate(m.Mark("second starts")));
                   },
                   {{"first done", 12}, {"callback", 12}, {"second starts", 12}, {"complete", 18}}},
        TimingCase{"JoinAfterACallbackStartsWithIt",
                   [](Sequence& s, FrameMarks& m, Object*) {
                       s.AppendInterval(0.1f);
                       s.AppendCallback(m.Mark("callback"));
                       // Join lines up with the item before it even if that is a callback: both
                       // start at 0.1 s, and the sequence ends at 0.2 s, frame 12.
                       s.Join(Idle(0.1f).OnUpdate(m.Mark("joined starts")));
                   },
                   {{"callback", 6}, {"joined starts", 6}, {"complete", 12}}},
        TimingCase{"OnlyAnInterval",
                   [](Sequence& s, FrameMarks&, Object*) { s.AppendInterval(0.25f); },
                   {{"complete", 15}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SequenceTest, DurationCoversJoinsAndIntervals) {
    Sequence seq;
    seq.Append(Idle(0.3f));
    seq.Join(Idle(0.5f));
    seq.AppendInterval(0.1f);
    seq.AppendCallback([] {});
    // The joined pair counts as its longer member, 0.5 s, the interval adds 0.1 s and the callback
    // nothing.
    EXPECT_NEAR(seq.Duration(), 0.6, 1e-6);
}

// ---- Kills ------------------------------------------------------------------------------

struct Counts {
    // Kept apart so that a failure shows which kind of callback ran when it should not have.
    int updates = 0;
    int tweenCompletes = 0;
    int callbacks = 0;
    int completes = 0;
};

// A move of `target` over 0.3 s with a trailing callback, linked to `link` if given.
Sequence Watched(Object* target, Object* link, Counts& n) {
    Sequence seq;
    // The callbacks hold n by reference, so the counts must live as long as the entry can still
    // run.
    seq.Append(Tween::Move(target, {100, 0, 0}, 0.3f).OnUpdate([&n] { ++n.updates; }).OnComplete([&n] {
        ++n.tweenCompletes;
    }));
    seq.AppendCallback([&n] { ++n.callbacks; });
    seq.OnComplete([&n] { ++n.completes; });
    // Linking ties the entry to an object it does not move: killing by that object, or destroying
    // it, ends the entry as the target itself would.
    if (link) {
        seq.SetLink(link);
    }
    return seq;
}

TEST(TweenEndTest, NaturalEndRunsEveryCallbackOnce) {
    // Declared before the engine, so it is destroyed after it and outlives the callbacks the
    // engine holds.
    Counts n;
    Engine engine;
    Object* target = engine.scene().CreateObject("Target");
    Object* link = engine.scene().CreateObject("Link");
    engine.tweens().Play(Watched(target, link, n));
    Frames(engine, 40);
    // One update for each of the 0.3 * 60 = 18 frames, and none in the 22 frames after the end.
    EXPECT_EQ(n.updates, 18);
    EXPECT_EQ(n.tweenCompletes, 1);
    EXPECT_EQ(n.callbacks, 1);
    EXPECT_EQ(n.completes, 1);
    ExpectVec3Near(target->node().position(), {100, 0, 0}, 1e-4f);
}

struct KillCase {
    const char* name;
    std::function<void(Engine&, TweenId, Object* target, Object* link)> kill;
};

class TweenKillTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(TweenKillTest, KilledEntryStopsWritingAndRunsNoCompletion) {
    const KillCase& c = GetParam();
    Counts n;
    Engine engine;
    Object* target = engine.scene().CreateObject("Target");
    Object* link = engine.scene().CreateObject("Link");
    const TweenId id = engine.tweens().Play(Watched(target, link, n));
    // A third of the way through the 18-frame move, so both the move and the callback after it are
    // still to be finished.
    Frames(engine, 6);
    c.kill(engine, id, target, link);
    // Must hold at once, before another Step. The count of entries is checked only after more
    // frames have run.
    EXPECT_FALSE(engine.tweens().IsActive(id));
    const Vec3 where = target->node().position();
    Frames(engine, 40);

    EXPECT_EQ(n.updates, 6);
    EXPECT_EQ(n.tweenCompletes, 0);
    EXPECT_EQ(n.callbacks, 0);
    EXPECT_EQ(n.completes, 0);
    // An exact comparison, because after the kill nothing may write to the position.
    EXPECT_EQ(target->node().position(), where);
    EXPECT_EQ(engine.tweens().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kills, TweenKillTest,
    ::testing::Values(KillCase{"ById", [](Engine& e, TweenId id, Object*, Object*) { e.tweens().Kill(id); }},
                      KillCase{"ByTarget", [](Engine& e, TweenId, Object* target,
                                              Object*) { e.tweens().KillTarget(target); }},
                      KillCase{"ByLinkedObject", [](Engine& e, TweenId, Object*,
                                                    Object* link) { e.tweens().KillTarget(link); }},
                      KillCase{"All", [](Engine& e, TweenId, Object*, Object*) { e.tweens().KillAll(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TweenEndTest, KillTargetLeavesOtherEntriesAlone) {
    Counts mine, theirs;
    Engine engine;
    Object* a = engine.scene().CreateObject("A");
    Object* b = engine.scene().CreateObject("B");
    // No link here, so KillTarget can match this entry only through the object it moves.
    engine.tweens().Play(Watched(a, nullptr, mine));
    engine.tweens().Play(Watched(b, nullptr, theirs));
    Frames(engine, 3);
    engine.tweens().KillTarget(a);
    Frames(engine, 40);
    EXPECT_EQ(mine.completes, 0);
    EXPECT_EQ(theirs.completes, 1);
    ExpectVec3Near(b->node().position(), {100, 0, 0}, 1e-4f);
}

// ---- Targets that are gone --------------------------------------------------------------

Routine AtEndOfFrame(std::function<void()> f) {
    // f is passed by value and therefore kept in the coroutine's own frame; the lambda it was made
    // from is gone by the time the wait ends.
    co_await EndOfFrame{};
    f();
}

struct GoneCase {
    const char* name;
    // What to destroy: 0 the target, 1 the target's parent, 2 the linked object, 3 the
    // target of an item still to come.
    int which;
};

class TweenTargetGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(TweenTargetGoneTest, EntryIsDroppedWithoutWritesOrCallbacks) {
    const GoneCase& c = GetParam();
    Counts n;
    int values = 0;
    int sequenceUpdates = 0;
    Engine engine;
    auto& scene = engine.scene();
    Object* parent = scene.CreateObject("Parent");
    // A child of Parent, so destroying the parent takes the target with it although the tween does
    // not name the parent.
    Object* target = scene.CreateObject("Target", parent);
    Object* link = scene.CreateObject("Link");
    Object* later = scene.CreateObject("Later");
    Object* bystander = scene.CreateObject("Bystander");
    Component* host = scene.CreateObject("Host")->AddComponent<Component>();

    Sequence seq;
    seq.Append(Tween::Move(target, {100, 0, 0}, 0.3f).OnUpdate([&] { ++n.updates; }).OnComplete([&] {
        ++n.tweenCompletes;
    }));
    // This object survives in all the cases. Its position shows whether the entry stopped as a
    // whole or merely lost the item whose target went away.
    seq.Join(Tween::Move(bystander, {0, 100, 0}, 0.3f));
    seq.Join(Tween::Value(0, 1, 0.3f, [&](float) { ++values; }));
    seq.AppendCallback([&] { ++n.callbacks; });
    // Would begin at 0.3 s, on frame 18. The case that destroys Later does so in frame 6, and the
    // entry must be dropped without waiting for this item's turn.
    seq.Append(Tween::ScaleTo(later, Vec3::Uniform(2), 0.1f));
    seq.OnUpdate([&] { ++sequenceUpdates; });
    seq.OnComplete([&] { ++n.completes; });
    seq.SetLink(link);
    const TweenId id = engine.tweens().Play(std::move(seq));
    Frames(engine, 5);

    // Destroyed after the tween phase of frame 6, so the object is freed before the next one.
    Object* doomed[] = {target, parent, link, later};
    // The routine runs on Host, which is not among the doomed objects, so it lives to carry out
    // the destruction.
    engine.routines().Start(host, AtEndOfFrame([o = doomed[c.which]] { Destroy(o); }));
    engine.Step(kFrame);
    const Vec3 bystanderAt = bystander->node().position();
    const Counts before = n;
    const int valuesBefore = values;
    const int sequenceUpdatesBefore = sequenceUpdates;
    // One value for each frame up to and including 6. The entry must still have been running in
    // the frame of the destruction, or the unchanged numbers below would prove nothing.
    ASSERT_EQ(valuesBefore, 6);

    Frames(engine, 40);
    EXPECT_EQ(bystander->node().position(), bystanderAt);
    EXPECT_EQ(values, valuesBefore);
    EXPECT_EQ(sequenceUpdates, sequenceUpdatesBefore);
    EXPECT_EQ(n.updates, before.updates);
    EXPECT_EQ(n.tweenCompletes, 0);
    EXPECT_EQ(n.callbacks, 0);
    EXPECT_EQ(n.completes, 0);
    EXPECT_FALSE(engine.tweens().IsActive(id));
    EXPECT_EQ(engine.tweens().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Gone, TweenTargetGoneTest,
                         ::testing::Values(GoneCase{"Target", 0}, GoneCase{"TargetsParent", 1},
                                           GoneCase{"LinkedObject", 2}, GoneCase{"TargetOfALaterItem", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TweenEndTest, TweenPlayedOnAnAbsentTargetIsDroppedAtItsFirstStep) {
    int completes = 0;
    Engine engine;
    engine.tweens().Play(Tween::Move(nullptr, {1, 1, 0}, 0.1f).OnComplete([&] { ++completes; }));
    // The tween would complete on frame 6, so ten frames are enough for a wrong completion to
    // show.
    Frames(engine, 10);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(engine.tweens().Count(), 0u);
}

// ---- Killed from inside ------------------------------------------------------------------

enum class KillPoint { Callback, TweenUpdate, TweenComplete, SequenceUpdate };

struct InsideCase {
    const char* name;
    KillPoint where;
    bool byTarget;      // KillTarget instead of Kill
    int firstCompletes; // completions of the first tween, which may come before the kill
};

class KillFromInsideTest : public ::testing::TestWithParam<InsideCase> {};

TEST_P(KillFromInsideTest, RestOfTheSequenceNeverRuns) {
    const InsideCase& c = GetParam();
    int firstCompletes = 0, secondValues = 0, laterCallbacks = 0, completes = 0, killedAt = -1;
    Engine engine;
    Object* obj = engine.scene().CreateObject("Mover");
    // Captured by reference and filled in after Play returns. That is early enough because
    // callbacks first run in a Step.
    TweenId id = 0;
    auto killHere = [&](KillPoint point) {
        // The second condition limits the test to one kill, made at the first chance, and keeps
        // the frame it happened on.
        if (point == c.where && killedAt < 0) {
            killedAt = static_cast<int>(engine.frameCount());
            if (c.byTarget) {
                engine.tweens().KillTarget(obj);
            } else {
                engine.tweens().Kill(id);
            }
        }
    };
    Sequence seq;
    seq.Append(Tween::Move(obj, {100, 0, 0}, 0.1f)
                   .OnUpdate([&] { killHere(KillPoint::TweenUpdate); })
                   .OnComplete([&] {
                       ++firstCompletes;
                       killHere(KillPoint::TweenComplete);
                   }));
    seq.AppendCallback([&] { killHere(KillPoint::Callback); });
    // Without a kill this tween would get its first value on frame 6, in the same Step as the
    // callback before it. A kill from that callback must therefore take effect in the middle of a
    // Step, or secondValues would not stay 0.
    seq.Append(Tween::Value(0, 1, 0.1f, [&](float) { ++secondValues; }));
    seq.AppendCallback([&] { ++laterCallbacks; });
    seq.OnUpdate([&] { killHere(KillPoint::SequenceUpdate); });
    seq.OnComplete([&] { ++completes; });
    id = engine.tweens().Play(std::move(seq));

    Frames(engine, 30);
    // Still -1 if the chosen point was not reached, in which case the zeros below would say
    // nothing about killing.
    EXPECT_GT(killedAt, 0);
    EXPECT_EQ(firstCompletes, c.firstCompletes);
    EXPECT_EQ(secondValues, 0);
    EXPECT_EQ(laterCallbacks, 0);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(engine.tweens().Count(), 0u);
}

// The expected completions follow from when the kill comes: both kinds of update first run on
// frame 1, before the tween is done, giving 0, while its OnComplete and the callback after it come
// on frame 6, giving 1.
INSTANTIATE_TEST_SUITE_P(
    Points, KillFromInsideTest,
    ::testing::Values(InsideCase{"AppendedCallback", KillPoint::Callback, false, 1},
                      InsideCase{"TweenOnUpdate", KillPoint::TweenUpdate, false, 0},
                      InsideCase{"TweenOnComplete", KillPoint::TweenComplete, false, 1},
                      InsideCase{"SequenceOnUpdate", KillPoint::SequenceUpdate, false, 0},
                      InsideCase{"KillTargetInTweenOnUpdate", KillPoint::TweenUpdate, true, 0},
                      InsideCase{"KillTargetInCallback", KillPoint::Callback, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TweenTest, CallbackMayPlayANewEntryWhichStartsOnTheNextFrame) {
    int values = 0;
    uint64_t firstValueFrame = 0;
    Engine engine;
    Sequence seq;
    seq.AppendCallback([&] {
        // Adds an entry while the runner is in the middle of stepping. The new one must wait its
        // turn and not be advanced in the frame that played it.
        engine.tweens().Play(Tween::Value(0, 1, 0.1f, [&](float) {
            if (values++ == 0) {
                firstValueFrame = engine.frameCount();
            }
        }));
    });
    engine.tweens().Play(std::move(seq));
    Frames(engine, 10);
    EXPECT_EQ(firstValueFrame, 2u);
    // The callback runs on frame 1, so the 0.1 s tween writes on frames 2 to 7, six values in all.
    EXPECT_EQ(values, 6);
}

} // namespace
