// The frame loop's phase order, and the seedable random source.

#include "platform/loop/Engine.h"
#include "platform/loop/Random.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using platform::Button;
using platform::Canvas;
using platform::Color;
using platform::Component;
using platform::Destroy;
using platform::EndOfFrame;
using platform::Engine;
using platform::HorizontalLayout;
using platform::Image;
using platform::NextFrame;
using platform::Object;
using platform::PointerEvent;
using platform::Random;
using platform::Rect;
using platform::Routine;
using platform::Sequence;
using platform::Sprite;
using platform::TextStyle;
using platform::Vec3;

namespace {

constexpr float kFrame = 1.0f / 60;
using Journal = std::vector<std::string>;

// Draws nothing; notes each frame drawn.
class DrawJournal final : public platform::Renderer {
public:
    // The journal is borrowed and must outlive the renderer.
    explicit DrawJournal(Journal* journal) : m_journal(journal) {}
    // Of the drawing calls only this one writes, so a drawn frame leaves a single "draw" however
    // many sprites it holds.
    void Begin(Color) override { m_journal->push_back("draw"); }
    void DrawSprite(const Sprite&, Rect, Color) override {}
    void FillRect(Rect, Color) override {}
    void DrawText(std::string_view, Rect, const TextStyle&) override {}
    void End() override {}
    bool SavePNG(const std::string&) override { return false; }
    int width() const override { return 720; }
    int height() const override { return 1280; }

private:
    Journal* m_journal;
};

// Journals the component hooks as "object.hook", such as "Late.Start", so one list shows both the
// order of the phases and which object was served.
class Hooks final : public Component {
public:
    explicit Hooks(Journal* journal) : m_journal(journal) {}
    void Start() override { Note("Start"); }
    void Update(float) override { Note("Update"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* hook) { m_journal->push_back(object()->name() + "." + hook); }
    Journal* m_journal;
};

// Runs in the layout phase after the row's HorizontalLayout (same object, later component).
class LayoutWitness final : public Component, public platform::ILayout {
public:
    // Both pointers are borrowed; the watched object is read on each layout pass, so it must still
    // exist then.
    LayoutWitness(Journal* journal, Object* watched) : m_journal(journal), m_watched(watched) {}
    void ApplyLayout() override {
        m_journal->push_back("layout");
        seenX = m_watched->node().localPosition().x;
    }
    // Overwritten by each layout pass, so after a step it holds what the latest pass saw.
    float seenX = 0;

private:
    Journal* m_journal;
    Object* m_watched;
};

// A coroutine keeps a reference parameter as a reference, so the journal has to live until the
// last resume. It notes nothing before its first wait; the two entries show where in a step each
// kind of wait is resumed.
Routine FrameThenEnd(Journal& journal) {
    co_await NextFrame{};
    journal.push_back("routine");
    co_await EndOfFrame{};
    journal.push_back("endOfFrame");
}

// Puts one marker into each phase, runs a single step and compares the whole journal, so a phase
// that moves, repeats or goes missing changes the list.
TEST(FrameLoopTest, OneStepRunsItsPhasesInOrder) {
    // Declared before the engine and so destroyed after it: the components and the coroutine write
    // here through pointers and references.
    Journal journal;
    Engine engine;
    DrawJournal renderer(&journal);
    engine.SetRenderer(&renderer);
    engine.SetDrawEveryFrame(true);
    auto& scene = engine.scene();

    Object* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->node().SetSize({720, 1280});

    Object* button = scene.CreateObject("Button", canvas);
    button->node().SetSize({100, 100});
    button->AddComponent<Image>();
    auto* clickable = button->AddComponent<Button>();

    Object* late = scene.CreateObject("Late", canvas); // woken by the click
    // Inactive during the first step, so its Start is still to come when the click wakes it.
    late->SetActive(false);
    late->AddComponent<Hooks>(&journal);
    Object* doomed = scene.CreateObject("Doomed", canvas); // destroyed by the click
    doomed->AddComponent<Hooks>(&journal);

    // A row of two cells (100 and 50 wide, 10 apart) centred in 400: centres at -30 and 55.
    Object* row = scene.CreateObject("Row", canvas);
    row->node().SetAnchoredPosition({0, 400});
    row->node().SetSize({400, 100});
    // The cells and the gap take 100 + 10 + 50 = 160, so the content runs from -80 to 80. The wide
    // centre is -80 + 50 = -30, the narrow one -80 + 100 + 10 + 25 = 55.
    row->AddComponent<HorizontalLayout>()->spacing = 10;
    Object* wide = scene.CreateObject("Wide", row);
    wide->node().SetSize({100, 40});
    Object* narrow = scene.CreateObject("Narrow", row);
    narrow->node().SetSize({50, 40});
    auto* witness = row->AddComponent<LayoutWitness>(&journal, wide);

    // A bare component with no hooks of its own; it serves only as the host the routine is started
    // on.
    Component* host = scene.CreateObject("Host")->AddComponent<Component>();
    engine.Step(kFrame); // earlier frame: Starts of what exists, first layout
    // Drops what the first step noted, such as Doomed's Start and Update, so that the expected
    // list covers the second step alone.
    journal.clear();

    clickable->AddListener([&] {
        journal.push_back("click");
        late->SetActive(true);
        // Doomed takes no further part in this frame, hence no "Doomed.Update" below, but its
        // OnDestroy waits until after the end-of-frame routines.
        Destroy(doomed);
    });
    // Started between two steps, so the coming step is the "next frame" its first wait asks for.
    engine.routines().Start(host, FrameThenEnd(journal));
    Sequence seq;
    seq.AppendCallback([&] {
        journal.push_back("tween");
        // Knocked out of place; only the layout phase, coming later, puts the cells back.
        wide->node().SetLocalPosition({999, 0, 0});
        narrow->node().SetLocalPosition({999, 0, 0});
    });
    engine.tweens().Play(std::move(seq));
    // The middle of the 720 by 1280 canvas, where the button lies. Press and release are queued
    // together, so one step handles the whole click.
    engine.input().Push({PointerEvent::Type::Down, {360, 640}});
    engine.input().Push({PointerEvent::Type::Up, {360, 640}});

    engine.Step(kFrame);

    // Late has both its Start and its Update in the frame of the click, which shows that input is
    // handled before either.
    const Journal expected{"click",  "Late.Start", "Late.Update", "routine",         "tween",
                           "layout", "draw",       "endOfFrame",  "Doomed.OnDestroy"};
    EXPECT_EQ(journal, expected);
    // The witness read -30 during the layout phase, after the tween had set 999; the next two
    // lines check that the cells are still in place when the step is over.
    EXPECT_FLOAT_EQ(witness->seenX, -30);
    EXPECT_FLOAT_EQ(wide->node().localPosition().x, -30);
    EXPECT_FLOAT_EQ(narrow->node().localPosition().x, 55);
}

// What an Update adds joins in on the next frame: its Start and first Update come then.
TEST(FrameLoopTest, ComponentAddedDuringUpdateStartsOnTheNextFrame) {
    struct Spawner final : Component {
        explicit Spawner(Journal* j) : journal(j) {}
        Journal* journal;
        void Update(float) override {
            // Without the flag each Update would add another child, and the second step would
            // journal a second "spawn".
            if (!spawned) {
                spawned = true;
                journal->push_back("spawn");
                object()->scene()->CreateObject("Child", object())->AddComponent<Hooks>(journal);
            }
        }
        bool spawned = false;
    };
    Journal journal;
    Engine engine;
    engine.scene().CreateObject("Spawner")->AddComponent<Spawner>(&journal);
    engine.Step(kFrame);
    EXPECT_EQ(journal, Journal{"spawn"});
    engine.Step(kFrame);
    // The child's Start and Update come together in the second step, Start first.
    EXPECT_EQ(journal, (Journal{"spawn", "Child.Start", "Child.Update"}));
}

TEST(FrameLoopTest, TimeIsTheSumOfStepsAndRealTimeIgnoresTheScale) {
    Engine engine;
    // Halves game time only: sixty steps of 1/60 add up to 0.5 of time and 1.0 of real time.
    engine.SetTimeScale(0.5f);
    for (int i = 0; i < 60; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(engine.frameCount(), 60u);
    // A near comparison, because 1/60 has no exact float and sixty additions gather the rounding.
    EXPECT_NEAR(engine.time(), 0.5, 1e-5);
    EXPECT_NEAR(engine.realTime(), 1.0, 1e-5);
    // The scaled length of the last step, here 1/120.
    EXPECT_FLOAT_EQ(engine.deltaTime(), kFrame * 0.5f);
}

// ---- Random -----------------------------------------------------------------------------

struct RangeCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of letters,
    // digits or underscores.
    const char* name;
    int min;
    int maxExclusive;
};

class RandomRangeTest : public ::testing::TestWithParam<RangeCase> {};

// The seed is fixed, so a run is repeatable. With 20000 draws even the widest case, 100 values,
// gets about 200 draws for each value.
TEST_P(RandomRangeTest, StaysBelowMaxAndCoversTheRange) {
    const RangeCase& c = GetParam();
    Random random(7);
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int v = random.Range(c.min, c.maxExclusive);
        ASSERT_GE(v, c.min);
        ASSERT_LT(v, c.maxExclusive);
        seen.insert(v);
    }
    // All values lie within the bounds, so as many distinct ones as the span is wide means that
    // none was left out: -4 to 3 exclusive needs 7.
    EXPECT_EQ(static_cast<int>(seen.size()), c.maxExclusive - c.min);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RandomRangeTest,
                         ::testing::Values(RangeCase{"Single", 5, 6}, RangeCase{"Pair", 0, 2},
                                           RangeCase{"Die", 1, 7}, RangeCase{"Negative", -4, 3},
                                           RangeCase{"Hundred", 0, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RandomTest, EmptyOrInvertedRangeGivesMinWithoutDrawing) {
    Random random(3);
    // Has the same seed but skips the empty ranges. Had one of those calls used up a number, the
    // two sources would be out of step in the last comparison.
    Random twin(3);
    EXPECT_EQ(random.Range(4, 4), 4);
    EXPECT_EQ(random.Range(9, 2), 9);
    EXPECT_EQ(random.Range(-1, -1), -1);
    // Nothing was drawn: the sequence is where a fresh source starts.
    EXPECT_EQ(random.Range(0, 1000000), twin.Range(0, 1000000));
}

TEST(RandomTest, SameSeedGivesTheSameSequenceAndReseedingStartsOver) {
    Random a(12345), b(12345), other(54321);
    std::vector<int> first, second, third;
    for (int i = 0; i < 200; ++i) {
        first.push_back(a.Range(0, 1000));
        second.push_back(b.Range(0, 1000));
        third.push_back(other.Range(0, 1000));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    // Seeded again after 200 draws, so matching the first list shows that no earlier state
    // remains.
    a.Seed(12345);
    std::vector<int> again;
    for (int i = 0; i < 200; ++i) {
        again.push_back(a.Range(0, 1000));
    }
    EXPECT_EQ(again, first);
}

// The span, INT_MAX - INT_MIN = 2^32 - 1, does not fit in an int, so Range cannot work it out in
// plain int arithmetic.
TEST(RandomTest, WidestRangeNeverReturnsMax) {
    Random random(99);
    for (int i = 0; i < 100000; ++i) {
        ASSERT_NE(random.Range(INT_MIN, INT_MAX), INT_MAX);
    }
}

// A span of three quarters of the generator's range: a plain modulo would make the first
// third of the values twice as likely as the rest.
TEST(RandomTest, LargeSpanStaysUniform) {
    Random random(2024);
    const int min = INT_MIN;
    const int max = 1 << 30; // INT_MIN + 3 * 2^30
    // Equals 2^30. The shift is done in 64 bits because 3 * 2^30 is beyond an int.
    const int64_t third = (int64_t{3} << 30) / 3;
    int counts[3] = {};
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) {
        // Widened before the subtraction: the offset reaches 3 * 2^30 - 1, more than an int holds.
        // Divided by the third, it gives an index from 0 to 2.
        const int64_t offset = static_cast<int64_t>(random.Range(min, max)) - min;
        ++counts[offset / third];
    }
    for (int n : counts) {
        // Each third should get 20000 draws, give or take 2000. The plain modulo would give about
        // 30000, 15000 and 15000, far outside that.
        EXPECT_NEAR(n, draws / 3, draws / 30); // within 10 %
    }
}

TEST(RandomTest, ValueLiesInTheUnitInterval) {
    Random random(5);
    // Each starts at the opposite end of the interval, so the draws pull them apart.
    float lo = 1, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = random.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // About 200 of the 20000 draws should fall in each outer hundredth, so both ends are reached
    // unless the values are squeezed.
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
}

} // namespace
