/*
 * Steps an Engine by hand and checks in which frame a coroutine resumes, and what destroys its
 * frame. The coroutines write to journals, counters and probes that belong to the test, through
 * references, so those objects must live as long as the coroutine can still run. A test starts a
 * routine on a host component, steps the engine, then compares what was noted with the frame
 * numbers it expects. The lifetime cases share one body: it ends a routine in some way, then steps
 * far enough that a surviving one would show itself.
 */
#include "LogCapture.h"
// Routines: when each kind of wait resumes, nesting, and how a routine ends with its host.

#include "platform/loop/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/routine/Routine.h"
#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::Color;
using platform::Component;
using platform::Destroy;
using platform::EndOfFrame;
using platform::Engine;
using platform::NextFrame;
using platform::Object;
using platform::Rect;
using platform::Routine;
using platform::WaitRealSeconds;
using platform::WaitSeconds;
using platform::WaitUntil;

namespace {

// Every step here has this length, so 6 steps make 0.1 s and 30 make 0.5 s; the frame numbers in
// the cases are worked out from it.
constexpr float kFrame = 1.0f / 60;
using Journal = std::vector<std::string>;

// Counts its own destruction: a local of a coroutine is destroyed with the frame.
struct Guard {
    // Not owned, and written when the coroutine frame dies, which may be as late as the engine's
    // own destruction.
    int* destroyed;
    ~Guard() { ++*destroyed; }
};

using ErrorCapture = testutil::LogCapture;

// Draws nothing. It marks in the shared journal the point within a frame where drawing happens, so
// that the entries of coroutines can be ordered against it.
class DrawJournal final : public platform::Renderer {
public:
    DrawJournal(Journal* journal, Engine* engine) : m_journal(journal), m_engine(engine) {}
    // The only method that leaves an entry: one line per frame drawn, with the engine's frame
    // number.
    void Begin(Color) override { m_journal->push_back("draw " + std::to_string(m_engine->frameCount())); }
    void DrawSprite(const platform::Sprite&, Rect, Color) override {}
    void FillRect(Rect, Color) override {}
    void DrawText(std::string_view, Rect, const platform::TextStyle&) override {}
    void End() override {}
    bool SavePNG(const std::string&) override { return false; }
    int width() const override { return 720; }
    int height() const override { return 1280; }

private:
    Journal* m_journal;
    Engine* m_engine;
};

// Runs `hook` in its Update.
class Updater final : public Component {
public:
    // Receives the component itself, so that a hook can use it as the host of a routine. It may
    // stay empty: calling an empty std::function would throw, hence the test in Update.
    std::function<void(Updater*)> hook;
    void Update(float) override {
        if (hook) {
            hook(this);
        }
    }
};

// Returns the component because that is what routines are started on; callers reach the object
// through object().
Component* MakeHost(Engine& engine, Object* parent = nullptr) {
    return engine.scene().CreateObject("Host", parent)->AddComponent<Component>();
}

// ---- First step and nesting -------------------------------------------------------------

Routine Inner(Journal& j, Engine& e) {
    // The frame number is taken on both sides of the wait, so the journal shows how many frames it
    // cost.
    j.push_back("inner begins " + std::to_string(e.frameCount()));
    co_await NextFrame{};
    j.push_back("inner ends " + std::to_string(e.frameCount()));
}

// Ends without ever suspending. The co_return is what makes this function a coroutine at all.
Routine Quick(Journal& j) {
    j.push_back("quick");
    co_return;
}

// Awaits one routine that ends at once and one that takes a frame, then waits itself. Only
// references are kept in its frame, so the journal and the engine must outlive it.
Routine Outer(Journal& j, Engine& e) {
    j.push_back("outer begins");
    co_await Quick(j);
    j.push_back("after quick");
    co_await Inner(j, e);
    j.push_back("outer goes on " + std::to_string(e.frameCount()));
    co_await NextFrame{};
    j.push_back("outer ends " + std::to_string(e.frameCount()));
}

TEST(RoutineTest, FirstStepAndNestedStartsRunAtOnceAndTheCallerGoesOnWhenTheNestedEnds) {
    Journal j;
    Engine engine;
    Component* host = MakeHost(engine);
    const uint64_t id = engine.routines().Start(host, Outer(j, engine));
    ASSERT_NE(id, 0u);
    // All of this happened inside Start, with the frame count still 0: Quick ended without a wait,
    // so Outer went straight on to Inner, which stopped at its NextFrame.
    EXPECT_EQ(j, (Journal{"outer begins", "quick", "after quick", "inner begins 0"}));
    EXPECT_TRUE(engine.routines().IsRunning(id));

    engine.Step(kFrame);
    // Inner's end and Outer's next line carry the same frame number: handing control back to the
    // caller costs no extra frame.
    EXPECT_EQ(j, (Journal{"outer begins", "quick", "after quick", "inner begins 0", "inner ends 1",
                          "outer goes on 1"}));
    engine.Step(kFrame);
    // Outer's own NextFrame takes the second step. With its end the id stops running and the count
    // falls to zero.
    EXPECT_EQ(j.back(), "outer ends 2");
    EXPECT_FALSE(engine.routines().IsRunning(id));
    EXPECT_EQ(engine.routines().Count(), 0u);
}

// The token is taken by value, so the coroutine frame holds a share of it for as long as it
// exists; the use count then tells from outside whether the frame is gone.
Routine Holding(std::shared_ptr<int> token, int& steps) {
    ++steps;
    co_await NextFrame{};
    ++steps;
    (void)token;
}

TEST(RoutineTest, HostThatIsNotActiveGetsNoRoutineAndTheFrameIsDestroyed) {
    ErrorCapture errors;
    Engine engine;
    Component* host = MakeHost(engine);
    host->object()->SetActive(false);
    auto token = std::make_shared<int>(0);
    int steps = 0;
    // An id of 0 means that nothing was started.
    EXPECT_EQ(engine.routines().Start(host, Holding(token, steps)), 0u);
    // Calling Holding only creates the frame. Its body would have begun inside Start, which
    // refused, so not even the first increment ran.
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(token.use_count(), 1); // the frame's copy of the token is gone
    EXPECT_EQ(engine.routines().Count(), 0u);
    // The refusal must also leave an error in the log, not just a zero id.
    EXPECT_FALSE(errors.errors.empty());
}

// ---- Waits ------------------------------------------------------------------------------

struct TimedCase {
    const char* name;
    // Picks WaitRealSeconds, which ignores the time scale, over WaitSeconds, which follows it.
    bool real;
    float seconds;
    float timeScale;
    int frame; // the Step that resumes it, counted from the start; 0: none within 120
};

class TimedWaitTest : public ::testing::TestWithParam<TimedCase> {};

// Writes the frame only after the wait. A result that is still 0 therefore means the routine has
// not resumed, as the first step is already frame 1.
Routine WaitThenNote(bool real, float seconds, Engine& e, uint64_t& frame) {
    if (real) {
        co_await WaitRealSeconds{seconds};
    } else {
        co_await WaitSeconds{seconds};
    }
    frame = e.frameCount();
}

TEST_P(TimedWaitTest, ResumesOnTheFirstFrameWhoseClockHasReachedTheTarget) {
    const TimedCase& c = GetParam();
    Engine engine;
    engine.SetTimeScale(c.timeScale);
    uint64_t resumedOn = 0;
    engine.routines().Start(MakeHost(engine), WaitThenNote(c.real, c.seconds, engine, resumedOn));
    // The bound lets the paused case finish: its game clock stands still, the wait never ends, and
    // the expected 0 remains. At half speed a step adds 1/120 s of game time, so 0.1 s takes 12
    // steps, while real time still takes 6.
    for (int i = 0; i < 120 && resumedOn == 0; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(resumedOn, static_cast<uint64_t>(c.frame));
}

// With 1/60 s steps a wait of d seconds resumes on frame d * 60 (the steps, as floats, add up
// to a hair more than their round sums).
INSTANTIATE_TEST_SUITE_P(Waits, TimedWaitTest,
                         ::testing::Values(TimedCase{"TenthOfASecond", false, 0.1f, 1, 6},
                                           TimedCase{"HalfASecond", false, 0.5f, 1, 30},
                                           TimedCase{"OneFrame", false, kFrame, 1, 1},
                                           TimedCase{"ZeroWaitsForTheNextFrame", false, 0, 1, 1},
                                           TimedCase{"GameTimeAtHalfSpeed", false, 0.1f, 0.5f, 12},
                                           TimedCase{"GameTimePaused", false, 0.1f, 0, 0},
                                           TimedCase{"RealTime", true, 0.1f, 1, 6},
                                           TimedCase{"RealTimeAtHalfSpeed", true, 0.1f, 0.5f, 6},
                                           TimedCase{"RealTimePaused", true, 0.1f, 0, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoutineTest, WaitSecondsCountsFromTheFrameItWasAskedIn) {
    Engine engine;
    for (int i = 0; i < 10; ++i) {
        engine.Step(kFrame);
    }
    uint64_t resumedOn = 0;
    // Asked in frame 10, so 6 more frames give 16. A target measured from the engine's start would
    // already have passed and would resume in frame 11.
    engine.routines().Start(MakeHost(engine), WaitThenNote(false, 0.1f, engine, resumedOn));
    for (int i = 0; i < 30 && resumedOn == 0; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(resumedOn, 16u);
}

// The NextFrame between the two waits moves the routine into the following frame, so that the
// second EndOfFrame is asked early in a frame and not at the end of one.
Routine EndOfFrameNote(Journal& j, Engine& e) {
    j.push_back("asked " + std::to_string(e.frameCount()));
    co_await EndOfFrame{};
    j.push_back("resumed " + std::to_string(e.frameCount()));
    co_await NextFrame{};
    co_await EndOfFrame{};
    j.push_back("resumed again " + std::to_string(e.frameCount()));
}

TEST(RoutineTest, EndOfFrameResumesAfterDrawingInTheSameFrame) {
    Journal j;
    Engine engine;
    DrawJournal renderer(&j, &engine);
    engine.SetRenderer(&renderer);
    engine.SetDrawEveryFrame(true);
    auto* updater = engine.scene().CreateObject("Updater")->AddComponent<Updater>();
    updater->hook = [&](Updater* self) {
        // Starting from an Update puts the request in the middle of frame 3, before its drawing;
        // "asked 3" then has to come ahead of "draw 3" and "resumed 3" after it.
        if (engine.frameCount() == 3) {
            engine.routines().Start(self, EndOfFrameNote(j, engine));
        }
    };
    for (int i = 0; i < 5; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(j, (Journal{"draw 1", "draw 2", "asked 3", "draw 3", "resumed 3", "draw 4", "resumed again 4",
                          "draw 5"}));
}

// Never returns, so its frame lives until the engine goes.
Routine EveryEndOfFrame(int& count) {
    for (;;) {
        co_await EndOfFrame{};
        ++count;
    }
}

TEST(RoutineTest, EndOfFrameAskedAgainAtTheEndOfAFrameWaitsForTheNextOne) {
    int count = 0;
    Engine engine;
    engine.routines().Start(MakeHost(engine), EveryEndOfFrame(count));
    EXPECT_EQ(count, 0);
    for (int i = 0; i < 5; ++i) {
        engine.Step(kFrame);
    }
    // One resume per step. If a wait asked at the end of a frame were served in that same pass,
    // this loop would ask again at once and the step would not end.
    EXPECT_EQ(count, 5);
}

// The condition is a copy held in the coroutine frame and then moved into the wait. What it
// captured by reference must still outlive the routine.
Routine UntilThenNote(std::function<bool()> condition, Engine& e, uint64_t& frame) {
    co_await WaitUntil{std::move(condition)};
    frame = e.frameCount();
}

struct UntilCase {
    const char* name;
    int startInFrame; // 0: between frames, before the first
    // Frames in which the condition should be called; the last is also the frame of the resume.
    std::vector<uint64_t> testedIn;
};

class WaitUntilTest : public ::testing::TestWithParam<UntilCase> {};

TEST_P(WaitUntilTest, ConditionIsTestedOnceAFrameFromTheNextFrameOn) {
    const UntilCase& c = GetParam();
    Engine engine;
    std::vector<uint64_t> testedIn;
    uint64_t resumedOn = 0;
    // Turns true on its third call and notes each one, so the list shows both a call that comes
    // too early and one made after the wait is over.
    auto condition = [&] {
        testedIn.push_back(engine.frameCount());
        return testedIn.size() == 3;
    };
    auto* updater = engine.scene().CreateObject("Updater")->AddComponent<Updater>();
    auto start = [&](Component* host) {
        engine.routines().Start(host, UntilThenNote(condition, engine, resumedOn));
    };
    if (c.startInFrame == 0) {
        start(updater);
    } else {
        updater->hook = [&](Updater* self) {
            if (engine.frameCount() == static_cast<uint64_t>(c.startInFrame)) {
                start(self);
            }
        };
    }
    // For the start between frames this proves that Start itself does not test the condition. In
    // the other case the routine has not been started yet.
    EXPECT_TRUE(testedIn.empty());
    for (int i = 0; i < 8; ++i) {
        // Eight steps are more than either case needs (3 and 5), so calls after the resume would
        // lengthen the list.
        engine.Step(kFrame);
    }
    EXPECT_EQ(testedIn, c.testedIn);
    EXPECT_EQ(resumedOn, c.testedIn.back());
}

INSTANTIATE_TEST_SUITE_P(Starts, WaitUntilTest,
                         ::testing::Values(UntilCase{"BetweenFrames", 0, {1, 2, 3}},
                                           UntilCase{"InAnUpdate", 2, {3, 4, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lifetimes --------------------------------------------------------------------------

struct Probe {
    int steps = 0;     // steps begun: the first inside Start, then one per resume
    int destroyed = 0; // guards destroyed with their frames
    // Called from inside the running coroutine. Left empty when the act happens between frames.
    std::function<void(int step)> onStep;
};

// Loops for good, so its guard can only be counted when the frame is destroyed from outside. The
// step is counted before the callback, which therefore sees the number of the current step.
Routine Ticker(Probe& p) {
    Guard guard{&p.destroyed};
    for (;;) {
        ++p.steps;
        if (p.onStep) {
            p.onStep(p.steps);
        }
        co_await NextFrame{};
    }
}

// Waits 30 frames. If it were wrongly left alive, the second increment would give it away.
Routine Sleeper(Probe& p) {
    Guard guard{&p.destroyed};
    ++p.steps;
    if (p.onStep) {
        p.onStep(p.steps);
    }
    co_await WaitSeconds{0.5f};
    ++p.steps;
}

// Two frames with a guard each. Only Sleeper has counted while both wait, so steps is 1 then and
// would reach 3 if they ran to the end.
Routine Nesting(Probe& p) {
    Guard guard{&p.destroyed};
    co_await Sleeper(p);
    ++p.steps;
}

enum class Shape { Ticker, Sleeper, Nesting };

// What the case's act can reach.
struct World {
    Engine& engine;
    Object* parent;
    Object* hostObject;
    Component* host;
    // Still 0 during the first step, which runs inside Start before the id is returned. An act
    // that uses the id must therefore run in a later step.
    uint64_t id;
};

struct LifetimeCase {
    const char* name;
    Shape shape;
    int framesBefore; // steps before the act; -1: the act runs inside step `actInStep`
    // Read only when framesBefore is negative. Step 1 is the one inside Start.
    int actInStep;
    std::function<void(World&)> act;
    int guards; // frames destroyed (the nested routine has two)
};

class RoutineLifetimeTest : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(RoutineLifetimeTest, NothingRunsAfterTheEndAndTheFrameIsDestroyed) {
    const LifetimeCase& c = GetParam();
    Probe p; // outlives the engine, which may still hold a frame when a check fails
    Engine engine;
    Object* parent = engine.scene().CreateObject("Parent");
    Component* host = MakeHost(engine, parent);
    World w{engine, parent, host->object(), host, 0};
    int stepsAtAct = -1;
    if (c.framesBefore < 0) {
        // Set before the routine starts, because the first step may be the one that acts.
        p.onStep = [&](int step) {
            if (step == c.actInStep) {
                c.act(w);
                // The act runs beneath the coroutine that it ends, so the current step still goes
                // on to its next co_await; it is the steps after this one that must not come.
                stepsAtAct = step;
            }
        };
    }
    Routine r = c.shape == Shape::Ticker ? Ticker(p) : c.shape == Shape::Sleeper ? Sleeper(p) : Nesting(p);
    w.id = engine.routines().Start(host, std::move(r));
    // Holds even when the host is destroyed or the like within the first step: the routine did
    // start, so it gets an id.
    ASSERT_NE(w.id, 0u);
    if (c.framesBefore >= 0) {
        for (int i = 0; i < c.framesBefore; ++i) {
            engine.Step(kFrame);
        }
        // Read before the act, so that a step run by the act itself would count as a failure.
        stepsAtAct = p.steps;
        c.act(w);
    } else {
        // Does nothing if the act already ran inside Start. Otherwise act step 3 comes on the
        // second engine step, well within the bound.
        for (int i = 0; i < 10 && stepsAtAct < 0; ++i) {
            engine.Step(kFrame);
        }
    }
    ASSERT_GE(stepsAtAct, 1) << "the act never ran";

    // One second, longer than the 0.5 s sleep and the 0.1 s delayed destruction, so whatever is
    // still pending would fire here.
    for (int i = 0; i < 60; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(p.steps, stepsAtAct);
    EXPECT_EQ(p.destroyed, c.guards);
    EXPECT_FALSE(engine.routines().IsRunning(w.id));
    EXPECT_EQ(engine.routines().Count(), 0u);
}

// The sleeping cases with 10 steps before the act have 20 frames of their wait left, so an act
// that failed to end the routine would show as a second step. Nesting cases expect 2 guards, one
// for each coroutine frame.
INSTANTIATE_TEST_SUITE_P(
    Ends, RoutineLifetimeTest,
    ::testing::Values(LifetimeCase{"HostObjectDestroyedBeforeTheFirstWaitReturns", Shape::Sleeper, 0, 0,
                                   [](World& w) { Destroy(w.hostObject); }, 1},
                      LifetimeCase{"HostObjectDestroyedMidWait", Shape::Sleeper, 10, 0,
                                   [](World& w) { Destroy(w.hostObject); }, 1},
                      LifetimeCase{"HostComponentDestroyedMidWait", Shape::Sleeper, 10, 0,
                                   [](World& w) { Destroy(w.host); }, 1},
                      LifetimeCase{"HostsParentDestroyedMidWait", Shape::Sleeper, 10, 0,
                                   [](World& w) { Destroy(w.parent); }, 1},
                      LifetimeCase{"HostDestroyedWithADelay", Shape::Sleeper, 10, 0,
                                   [](World& w) { Destroy(w.hostObject, 0.1f); }, 1},
                      LifetimeCase{"HostDestroyedInsideItsFirstStep", Shape::Ticker, -1, 1,
                                   [](World& w) { Destroy(w.hostObject); }, 1},
                      LifetimeCase{"HostDestroyedInsideALaterStep", Shape::Ticker, -1, 3,
                                   [](World& w) { Destroy(w.hostObject); }, 1},
                      LifetimeCase{"HostObjectDeactivatedAndReactivated", Shape::Ticker, 3, 0,
                                   [](World& w) {
                                       // The host is active again before the next step, so the
                                       // routine has to end at the deactivation itself; looking at
                                       // the host's state once a frame would not notice.
                                       w.hostObject->SetActive(false);
                                       w.hostObject->SetActive(true);
                                   },
                                   1},
                      LifetimeCase{"HostsParentDeactivated", Shape::Sleeper, 10, 0,
                                   [](World& w) { w.parent->SetActive(false); }, 1},
                      LifetimeCase{"HostComponentDisabled", Shape::Ticker, 3, 0,
                                   [](World& w) { w.host->SetEnabled(false); }, 1},
                      LifetimeCase{"HostDeactivatedInsideItsStep", Shape::Ticker, -1, 2,
                                   [](World& w) { w.hostObject->SetActive(false); }, 1},
                      LifetimeCase{"StoppedMidWait", Shape::Sleeper, 10, 0,
                                   [](World& w) { w.engine.routines().Stop(w.id); }, 1},
                      LifetimeCase{"StoppedInsideItsStep", Shape::Ticker, -1, 3,
                                   [](World& w) { w.engine.routines().Stop(w.id); }, 1},
                      LifetimeCase{"AllStoppedForTheHost", Shape::Ticker, 2, 0,
                                   [](World& w) { w.engine.routines().StopAll(w.host); }, 1},
                      LifetimeCase{"NestedRoutinesHostDestroyedMidWait", Shape::Nesting, 10, 0,
                                   [](World& w) { Destroy(w.hostObject); }, 2},
                      LifetimeCase{"NestedRoutinesHostDeactivatedMidWait", Shape::Nesting, 10, 0,
                                   [](World& w) { w.hostObject->SetActive(false); }, 2},
                      LifetimeCase{"NestedRoutineStoppedMidWait", Shape::Nesting, 10, 0,
                                   [](World& w) { w.engine.routines().Stop(w.id); }, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutineTest, RoutinesOfOtherHostsGoOn) {
    Probe doomed, bystander;
    Engine engine;
    Component* a = MakeHost(engine);
    Component* b = MakeHost(engine);
    engine.routines().Start(a, Ticker(doomed));
    engine.routines().Start(b, Ticker(bystander));
    engine.Step(kFrame);
    // Both have taken 2 steps here, one in Start and one in the frame. The doomed one must not run
    // in the coming frame, although its object is freed only at the end of it.
    Destroy(a->object());
    for (int i = 0; i < 5; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(doomed.steps, 2);
    // Two steps so far and five more.
    EXPECT_EQ(bystander.steps, 7);
    EXPECT_EQ(bystander.destroyed, 0);
}

TEST(RoutineTest, EngineShutdownDestroysWaitingFrames) {
    Probe p;
    {
        Engine engine;
        engine.routines().Start(MakeHost(engine), Nesting(p));
        engine.Step(kFrame);
    }
    // The engine is gone and the probe is not: both frames were destroyed by the shutdown, and the
    // single step shows that they were not resumed on the way.
    EXPECT_EQ(p.destroyed, 2);
    EXPECT_EQ(p.steps, 1);
}

} // namespace
