// The animator (states, play requests, triggers, listeners, tracks) and the scroll view
// (grid placement, scrolling, taps outside the viewport, clipping).

#include "platform/anim/Animator.h"
#include "platform/assets/AssetLoader.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ScrollView.h"

#include <SDL.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// At this step the 0.25 s of Show are 15 frames and the 0.2 s of Hide are 12, which the frame
// counts in the tests build on.
constexpr float kFrame = 1.0f / 60.0f;

// Records what the animator reports, as "+State" (entered) and "-State" (left).
class Recorder final : public StateMachineBehaviour {
public:
    std::vector<std::string> log;
    // The hooks run after the entry is logged, so whatever a hook sets off appears later in the
    // log than its cause.
    std::function<void(Animator&, const std::string&)> onEnter;
    std::function<void(Animator&, const std::string&)> onExit;
    void OnStateEnter(Animator& a, const std::string& s) override {
        log.push_back("+" + s);
        if (onEnter) {
            onEnter(a, s);
        }
    }
    void OnStateExit(Animator& a, const std::string& s) override {
        log.push_back("-" + s);
        if (onExit) {
            onExit(a, s);
        }
    }
    // Empties the log as it returns it, so each check sees just what happened since the one
    // before.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

// A popup-like animator: Init holds, Show (0.25 s) goes on to Idle, Idle leaves on the
// trigger "Hide", Hide (0.2 s) goes back to Init.
struct Rig {
    // The engine must stay the first member: the initializers below create their objects in its
    // scene, and members are initialized in the order they are declared.
    Engine engine;
    Object* obj = engine.scene().CreateObject("Popup");
    Object* panel = engine.scene().CreateObject("Panel", obj);
    Animator* animator = obj->AddComponent<Animator>();
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();

    Rig() {
        // The alpha tracks write to this group and alpha() reads it back, so the panel needs it
        // before the animator first runs.
        panel->AddComponent<CanvasGroup>();
        AnimState show{"Show", 0.25f, "Idle", {}, {}};
        show.tracks.push_back(
            {panel, AnimProperty::Scale, Vec3::Uniform(0.5f), Vec3::One(), AnimEase::Linear});
        show.tracks.push_back({panel, AnimProperty::Alpha, Vec3::Uniform(0), Vec3::One(), AnimEase::Linear});
        AnimState hide{"Hide", 0.2f, "Init", {}, {}};
        hide.tracks.push_back({panel, AnimProperty::Alpha, Vec3::One(), Vec3::Uniform(0), AnimEase::Linear});
        // The first state added is the one the animator starts in, as no default is named here.
        // With duration 0 and no next state, it stays until something asks for another.
        animator->AddState({"Init", 0, "", {}, {}});
        animator->AddState(std::move(show));
        // The trigger and the state it leads to share the name Hide. Idle has no duration either,
        // so time alone does not end it.
        animator->AddState({"Idle", 0, "", {{"Hide", "Hide"}}, {}});
        animator->AddState(std::move(hide));
        // Added before the first step, so that the entry into Init is recorded too.
        animator->AddListener(rec);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Step(kFrame);
        }
    }
    float alpha() const { return panel->GetComponent<CanvasGroup>()->alpha; }
};

TEST(Animator, StartsInTheDefaultStateAndFollowsTimedStates) {
    Rig rig;
    rig.Frames(1);
    EXPECT_EQ(rig.animator->currentState(), "Init");
    EXPECT_EQ(rig.rec->Take(), (Log{"+Init"}));
    EXPECT_FALSE(rig.animator->IsAnimating()) << "Init holds";

    rig.animator->Play("Show");
    EXPECT_EQ(rig.animator->currentState(), "Init") << "a request waits for the animation phase";
    // This one step leaves Init, enters Show and advances it by a frame, so alpha is (1/60) /
    // 0.25, about 0.067.
    rig.Frames(1);
    EXPECT_EQ(rig.rec->Take(), (Log{"-Init", "+Show"}));
    EXPECT_NEAR(rig.alpha(), kFrame / 0.25f, 1e-4f) << "the first step plays one frame of the state";
    // Together with the step before, 14 of the 15 frames have been played, so Show must still be
    // running. The next frame ends it.
    rig.Frames(13);
    EXPECT_EQ(rig.animator->currentState(), "Show");
    rig.Frames(1);
    EXPECT_EQ(rig.animator->currentState(), "Idle") << "0.25 s is 15 frames";
    EXPECT_EQ(rig.rec->Take(), (Log{"-Show", "+Idle"}));
    // Idle has no tracks. The panel keeps the end values of Show, which must be reached exactly
    // and not stop a frame short.
    EXPECT_FLOAT_EQ(rig.alpha(), 1);
    EXPECT_FLOAT_EQ(rig.panel->node().localScale().x, 1);
    EXPECT_FALSE(rig.animator->IsAnimating());
}

TEST(Animator, PlayRequestsWithAndWithoutAStartTime) {
    struct Case {
        const char* name;
        float normalizedTime;
        float expectedTime; // normalized, after the request's step
        Log expected;
    };
    // One frame is 1/15 of Show. After six frames and the one that carries the request, going on
    // gives 7/15, a restart 1/15, and a jump to the middle 0.5 + 1/15.
    const float step = kFrame / 0.25f;
    const Case cases[] = {
        {"no start time goes on", Animator::kNoStartTime, 7 * step, {}},
        {"start time 0 restarts without leaving", 0, step, {}},
        {"start time 0.5 jumps", 0.5f, 0.5f + step, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Frames(1);
        rig.animator->Play("Show");
        rig.Frames(6);
        // Throws away the entries made on the way into Show, so that the check below sees only
        // what the second request causes.
        rig.rec->Take();
        rig.animator->Play("Show", -1, c.normalizedTime);
        rig.Frames(1);
        EXPECT_EQ(rig.animator->currentState(), "Show");
        EXPECT_NEAR(rig.animator->normalizedTime(), c.expectedTime, 1e-4f);
        EXPECT_EQ(rig.rec->Take(), c.expected);
    }
}

TEST(Animator, TriggersLeadOnceAndCanBeWithdrawn) {
    Rig rig;
    rig.Frames(1);
    rig.animator->Play("Idle");
    rig.Frames(1);
    rig.animator->SetTrigger("Hide");
    // Both calls come before the next step, so the animator never gets to act on the trigger.
    rig.animator->ResetTrigger("Hide");
    rig.Frames(3);
    EXPECT_EQ(rig.animator->currentState(), "Idle") << "a withdrawn trigger leads nowhere";

    rig.animator->SetTrigger("Hide");
    // Idle alone does not count as animating; the waiting trigger makes the difference, because
    // the next step has work to do.
    EXPECT_TRUE(rig.animator->IsAnimating());
    rig.Frames(1);
    EXPECT_EQ(rig.animator->currentState(), "Hide");
    EXPECT_FALSE(rig.animator->IsTriggerSet("Hide")) << "used up by the transition";
    // Hide lasts 12 frames, so it is over by now. Init has no tracks and leaves alpha at the 0
    // where Hide ended.
    rig.Frames(12);
    EXPECT_EQ(rig.animator->currentState(), "Init");
    EXPECT_FLOAT_EQ(rig.alpha(), 0);
}

TEST(Animator, AListenerMayAskForAStateWhileBeingToldOfOne) {
    // What an element does on entering Init: ask for the show state; it is played in the same step.
    Rig rig;
    // The request is made from inside the step that enters Init. Were it left for the next step,
    // the log after one frame would hold only "+Init".
    rig.rec->onEnter = [](Animator& a, const std::string& s) {
        if (s == "Init") {
            a.Play("Show");
        }
    };
    rig.Frames(1);
    EXPECT_EQ(rig.rec->Take(), (Log{"+Init", "-Init", "+Show"}));
}

TEST(Animator, AListenerThatDeactivatesStopsTheStepAndActivationStartsAfresh) {
    Rig rig;
    rig.rec->onExit = [](Animator& a, const std::string& s) {
        if (s == "Hide") {
            // This happens between leaving Hide and entering its next state, so the animator has
            // to notice after the call that its object is no longer active.
            a.object()->SetActive(false);
        }
    };
    rig.Frames(1);
    rig.animator->Play("Hide", -1, 0);
    // One frame more than the 12 of Hide, so that the exit has surely happened.
    rig.Frames(13);
    EXPECT_EQ(rig.rec->Take(), (Log{"+Init", "-Init", "+Hide", "-Hide"})) << "Init is not entered again";
    EXPECT_FALSE(rig.obj->activeSelf());
    rig.Frames(5);
    EXPECT_TRUE(rig.rec->Take().empty()) << "an inactive animator does not advance";

    rig.obj->SetActive(true);
    // The log shows an entry without an exit before it: the animator begins at its default state
    // and keeps nothing of the interrupted run.
    rig.Frames(1);
    EXPECT_EQ(rig.rec->Take(), (Log{"+Init"}));
}

TEST(Animator, EasesKeepTheirEndsAndShape) {
    for (AnimEase e :
         {AnimEase::Linear, AnimEase::InQuad, AnimEase::OutQuad, AnimEase::InQuart, AnimEase::OutBack}) {
        EXPECT_NEAR(EvaluateAnimEase(e, 0), 0, 1e-6f);
        EXPECT_NEAR(EvaluateAnimEase(e, 1), 1, 1e-6f);
    }
    // The quartic gives 0.5 to the fourth power, 0.0625, and the outgoing square 1 - 0.5 x 0.5 =
    // 0.75. These tell apart curves that share their ends.
    EXPECT_NEAR(EvaluateAnimEase(AnimEase::InQuart, 0.5f), 0.0625f, 1e-6f);
    EXPECT_NEAR(EvaluateAnimEase(AnimEase::OutQuad, 0.5f), 0.75f, 1e-6f);
    // Only the highest of 101 samples is checked, since the overshoot lies somewhere inside the
    // range and both ends are 0 and 1.
    float peak = 0;
    for (int i = 0; i <= 100; ++i) {
        peak = std::max(peak, EvaluateAnimEase(AnimEase::OutBack, static_cast<float>(i) / 100.0f));
    }
    EXPECT_GT(peak, 1.05f) << "the pop overshoots";
    EXPECT_LT(peak, 1.15f);
}

// ---- Templates ----------------------------------------------------------------------------

Prefab MakePrefab(nlohmann::json root) {
    // Wraps JSON built in memory as a template, so these tests need no files.
    return std::make_shared<TemplateAsset>(TemplateAsset{"test", std::move(root)});
}

// The child Bare has no components, which gives the mistakes below a target without a canvas
// group. The explicit array calls keep the JSON library from reading a nested brace list as an
// object.
nlohmann::json AnimatedTemplate(nlohmann::json animator) {
    return {{"name", "Root"},
            {"components", nlohmann::json::array({animator})},
            {"children",
             nlohmann::json::array(
                 {{{"name", "Panel"}, {"components", nlohmann::json::array({{{"type", "CanvasGroup"}}})}},
                  {{"name", "Bare"}}})}};
}

TEST(AnimatorTemplate, ReadsStatesAndTracks) {
    Engine engine;
    // A list sets the axes one by one, while the single number in "to" stands for the three of
    // them. The alpha track names no ease and runs linearly.
    const auto animator = nlohmann::json::parse(R"({"type": "Animator", "defaultState": "Show", "states": [
        {"name": "Show", "duration": 0.5, "next": "Idle", "tracks": [
            {"target": "Panel", "property": "scale", "from": [0, 0.5, 1], "to": 1, "ease": "outQuad"},
            {"target": "Panel", "property": "alpha", "from": 0, "to": 1}]},
        {"name": "Idle"}]})");
    Object* root = Instantiate(MakePrefab(AnimatedTemplate(animator)), nullptr, engine.assets());
    Object* panel = root->Find("Panel");
    engine.Step(kFrame);
    EXPECT_EQ(root->GetComponent<Animator>()->currentState(), "Show");
    // After one frame the state is 1/30 through. The ease turns this into about 0.066, so y has
    // gone from 0.5 to about 0.533.
    EXPECT_NEAR(panel->node().localScale().y,
                0.5f + 0.5f * EvaluateAnimEase(AnimEase::OutQuad, kFrame / 0.5f), 1e-4f);
    EXPECT_NEAR(panel->GetComponent<CanvasGroup>()->alpha, kFrame / 0.5f, 1e-4f);
    // Show lasts 30 frames and one has been played, so this goes one frame past its end.
    for (int i = 0; i < 30; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(root->GetComponent<Animator>()->currentState(), "Idle");
    EXPECT_EQ(panel->node().localScale(), Vec3::One());
}

TEST(AnimatorTemplate, AuthoringMistakesNameTheField) {
    struct Case {
        const char* name;
        const char* states;
        // A piece of the error text that tells the author what to correct; the rest of the wording
        // is free to change.
        const char* expected;
    };
    const Case cases[] = {
        {"unknown next", R"([{"name": "A", "duration": 1, "next": "B"}])",
         "leads to a state that does not exist"},
        {"unknown ease",
         R"([{"name": "A", "tracks": [{"target": "Panel", "property": "scale", "ease": "bounce"}]}])",
         "unknown ease"},
        {"alpha without a canvas group",
         R"([{"name": "A", "tracks": [{"target": "Bare", "property": "alpha"}]}])", "CanvasGroup"},
        {"missing target", R"([{"name": "A", "tracks": [{"target": "Nowhere", "property": "scale"}]}])",
         "Nowhere"},
        {"unknown property", R"([{"name": "A", "tracks": [{"target": "Panel", "property": "colour"}]}])",
         "colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        nlohmann::json animator = {{"type", "Animator"}, {"states", nlohmann::json::parse(c.states)}};
        try {
            Instantiate(MakePrefab(AnimatedTemplate(animator)), nullptr, engine.assets());
            // Reached only when nothing was thrown, so a mistake that slips through fails the
            // test. An exception of another type is not caught here and fails it as well.
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// ---- Scroll view --------------------------------------------------------------------------

// A 400 x 300 viewport centred on the screen, with `count` entries of 80 x 80 in rows of 4.
struct ScrollRig {
    Engine engine;
    Object* view = engine.scene().CreateObject("Scroll");
    ScrollView* scroll = nullptr;
    std::vector<Object*> entries;
    std::vector<int> clicks;

    explicit ScrollRig(int count) {
        view->node().SetSize({400, 300});
        view->AddComponent<Image>()->color = {0.2f, 0.2f, 0.2f, 1};
        Object* content = engine.scene().CreateObject("Content", view);
        for (int i = 0; i < count; ++i) {
            Object* e = engine.scene().CreateObject("Entry" + std::to_string(i), content);
            e->AddComponent<Image>()->color = {1, 0, 0, 1};
            // The listener keeps a pointer to this rig, so a rig must not be copied or moved once
            // built. The index is captured by value because the loop changes it.
            e->AddComponent<Button>()->AddListener([this, i] { clicks.push_back(i); });
            entries.push_back(e);
        }
        scroll = view->AddComponent<ScrollView>();
        scroll->columns = 4;
        scroll->cellSize = {80, 80};
        scroll->spacing = {20, 20};
        scroll->paddingTop = 10;
        scroll->paddingBottom = 10;
        // One step lays the entries out, so the tests can read positions as soon as the rig
        // exists.
        engine.Step(kFrame);
    }
    // The entry's centre on the screen (pixels, y up).
    Vec2 ScreenCentre(int i) {
        return engine.camera().WorldToScreenPoint(entries[i]->node().position()).xy();
    }
    // Queues the event; it takes effect in the next engine step, and several queued events can
    // make up one gesture.
    void Press(PointerEvent::Type type, Vec2 at) { engine.input().Push({type, at}); }
};

TEST(ScrollView, PlacesEntriesInRowsFromTheTopAndSizesTheContent) {
    ScrollRig rig(10);
    // Rows of 4 x 80 with 20 between: 380 wide, centred; the viewport's top edge is y 150.
    const Vec3 first = rig.entries[0]->node().position();
    // A row runs from -190 to 190, and half an entry further in gives -150. Columns and rows both
    // repeat every 100 units, 80 for the entry and 20 for the gap.
    EXPECT_FLOAT_EQ(first.x, -150);
    EXPECT_FLOAT_EQ(first.y, 150 - 10 - 40);
    EXPECT_FLOAT_EQ(rig.entries[3]->node().position().x, 150);
    EXPECT_FLOAT_EQ(rig.entries[4]->node().position().y, 150 - 10 - 40 - 100);
    // Entry 9 is the second of the third row, so x is -150 + 100.
    EXPECT_FLOAT_EQ(rig.entries[9]->node().position().x, -50);
    EXPECT_EQ(rig.entries[9]->node().size(), (Vec2{80, 80}));
    EXPECT_FLOAT_EQ(rig.scroll->contentHeight(), 10 + 3 * 80 + 2 * 20 + 10);
    // Three rows are exactly as high as the viewport, the limit case in which there is nothing to
    // scroll.
    EXPECT_FLOAT_EQ(rig.scroll->maxScrollOffset(), 300 - 300);

    rig.entries[0]->SetActive(false);
    // The gap closes when the layout runs in a step, not at the moment the entry is switched off.
    rig.engine.Step(kFrame);
    EXPECT_FLOAT_EQ(rig.entries[1]->node().position().x, -150) << "inactive entries leave no gap";
}

TEST(ScrollView, DragAndWheelScrollWithinTheContent) {
    ScrollRig rig(20); // 5 rows: 10 + 400 + 80 + 10 = 500 high, 200 more than the viewport
    ASSERT_FLOAT_EQ(rig.scroll->maxScrollOffset(), 200);
    const Vec2 start = rig.ScreenCentre(5);
    const float y0 = rig.entries[5]->node().position().y;

    // Dragging up by 60 pixels moves the content up by 60 units and is not a click.
    rig.Press(PointerEvent::Type::Down, start);
    rig.Press(PointerEvent::Type::Move, {start.x, start.y + 30});
    rig.Press(PointerEvent::Type::Move, {start.x, start.y + 60});
    rig.Press(PointerEvent::Type::Up, {start.x, start.y + 60});
    rig.engine.Step(kFrame);
    EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 60);
    EXPECT_FLOAT_EQ(rig.entries[5]->node().position().y, y0 + 60);
    // The content has followed the pointer, which is therefore still over entry 5 at the release.
    // It is the travel that rules out the click, not the place.
    EXPECT_TRUE(rig.clicks.empty());

    // A wheel turn towards the user shows what lies further down; the offset stays in range.
    PointerEvent wheel{PointerEvent::Type::Wheel, rig.ScreenCentre(5)};
    wheel.wheel = -1;
    rig.engine.input().Push(wheel);
    rig.engine.Step(kFrame);
    EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 60 + rig.scroll->wheelStep);
    // Five steps back to back would run past the end, so the offset stops at the maximum of 200.
    // The turn of 10 the other way stops at 0 likewise.
    wheel.wheel = -5;
    rig.engine.input().Push(wheel);
    rig.engine.Step(kFrame);
    EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 200);
    wheel.wheel = 10;
    rig.engine.input().Push(wheel);
    rig.engine.Step(kFrame);
    EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 0);

    // A tap without travel still clicks the entry.
    rig.Press(PointerEvent::Type::Down, rig.ScreenCentre(1));
    rig.Press(PointerEvent::Type::Up, rig.ScreenCentre(1));
    rig.engine.Step(kFrame);
    EXPECT_EQ(rig.clicks, (std::vector<int>{1}));
}

TEST(ScrollView, EntriesOutsideTheViewportTakeNoTaps) {
    ScrollRig rig(20);
    // Row 4 (entries 16..19) lies below the viewport at offset 0.
    EXPECT_LT(rig.ScreenCentre(16).y, rig.engine.camera().WorldToScreenPoint({0, -150, 0}).y);
    EXPECT_EQ(rig.engine.events().HitButton(rig.ScreenCentre(16)), nullptr);
    EXPECT_NE(rig.engine.events().HitButton(rig.ScreenCentre(0)), nullptr);

    rig.scroll->SetScrollOffset(200);
    // Positions follow the new offset in this step. Row 4 then has its centre at -100, inside, and
    // row 0 at 300, above the upper edge at 150.
    rig.engine.Step(kFrame);
    EXPECT_EQ(rig.engine.events().HitButton(rig.ScreenCentre(16)), rig.entries[16]->GetComponent<Button>());
    EXPECT_EQ(rig.engine.events().HitButton(rig.ScreenCentre(0)), nullptr);
}

struct Backend {
    const char* name;
    std::unique_ptr<Renderer> (*make)(int, int);
};

// Gives the window renderer the signature Backend expects. On failure it reports the reason and
// returns null, which the test then stops on.
std::unique_ptr<Renderer> DummyWindow(int w, int h) {
    std::string error;
    auto r = MakeWindowRenderer("scroll test", w, h, &error);
    EXPECT_TRUE(r) << error;
    return r;
}

class ScrollClipTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ScrollClipTest, ContentDrawsOnlyInsideTheViewport) {
    ScrollRig rig(20);
    // Something drawn after the view is not clipped.
    Object* after = rig.engine.scene().CreateObject("After");
    after->node().SetSize({20, 20});
    after->node().SetAnchoredPosition({0, -250});
    after->AddComponent<Image>()->color = {0, 0, 1, 1};
    // Row 3 then spans y -130 to -210: its top 20 units lie inside the viewport (down to -150).
    rig.scroll->SetScrollOffset(30);
    rig.engine.Step(kFrame);

    auto renderer = GetParam().make(720, 1280);
    ASSERT_TRUE(renderer);
    // A window draws at its own size, which a display smaller than the screen shrinks.
    rig.engine.screen().width = renderer->width();
    rig.engine.screen().height = renderer->height();
    // Lets the engine take in the new screen size before drawing, so that the camera maps points
    // to the pixels of this renderer.
    rig.engine.Step(kFrame);
    rig.engine.SetRenderer(renderer.get());
    rig.engine.Draw();
    // The process id keeps test processes that run side by side from writing to the same file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("pf-scroll-clip-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(renderer->SavePNG(file.string()));
    // The renderer is declared after the rig and destroyed before it, so the engine must let go of
    // it first.
    rig.engine.SetRenderer(nullptr);

    std::string error;
    SDL_Surface* loaded = platform::LoadPng(file.string(), &error);
    ASSERT_NE(loaded, nullptr) << error;
    // This format has the bytes in the order red, green, blue, alpha on any machine, which the
    // pixel reader below relies on.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    std::filesystem::remove(file);
    auto atScreen = [&](Vec2 screen) {
        // Screen y counts upwards and image rows count downwards from the top, so the row is
        // flipped. Rows are stepped by pitch because they may be padded.
        const int x = static_cast<int>(screen.x), y = s->h - 1 - static_cast<int>(screen.y);
        const auto* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Points of the 720 x 1280 canvas.
    auto at = [&](Vec2 canvas) {
        // The world's origin is the middle of the canvas, so half of 720 and half of 1280 are
        // taken off.
        return atScreen(rig.engine.camera().WorldToScreenPoint({canvas.x - 360, canvas.y - 640, 0}).xy());
    };
    // Viewport: canvas x 160..560, y 490..790 (y up).
    const float x = rig.entries[12]->node().position().x + 360;
    EXPECT_EQ(atScreen(rig.ScreenCentre(4)), (std::vector<int>{255, 0, 0})) << "inside: drawn";
    // Canvas y 500 is -140 in the world and 480 is -160. Both lie on the entry, with the
    // viewport's edge at -150 between them.
    EXPECT_EQ(at({x, 500}), (std::vector<int>{255, 0, 0})) << "the top of row 3 shows inside";
    const std::vector<int> background{23, 26, 36}; // the frame's clear colour
    EXPECT_EQ(at({x, 480}), background) << "the rest of it is clipped";
    EXPECT_EQ(at({x, 640 + 160}), background) << "the top of row 0 is clipped above it";
    EXPECT_EQ(at({360, 390}), (std::vector<int>{0, 0, 255})) << "later drawing is not clipped";
    SDL_FreeSurface(s);
}

// Runs the test once for each backend and puts its name at the end of the test's name, so a
// failure shows which renderer it concerns.
INSTANTIATE_TEST_SUITE_P(Backends, ScrollClipTest,
                         ::testing::Values(Backend{"Software", MakeSoftwareRenderer},
                                           Backend{"DummyWindow", DummyWindow}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace platform
