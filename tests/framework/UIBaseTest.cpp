// The UI element base: show and hide with and without an animator, the one-shot hide
// callbacks, the close button, and the canvas and particle sorting.

#include "framework/ui/UIBase.h"
#include "framework/sound/SoundPlayer.h"
#include "framework/ui/UIBaseStateMachine.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/loop/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace platform;
using Vornhale::SoundPlayer;
using Vornhale::UIBase;

namespace {

// One frame at 60 per second. The frame counts below follow from it: the 0.25 s show takes 15
// frames and the 0.2 s hide takes 12.
constexpr float kFrame = 1.0f / 60.0f;
using Names = std::vector<std::string>;

// An element that notes every hook it runs.
class Probe final : public UIBase {
public:
    // Hook names in the order they ran, since the last Take. Show, Before and After hooks forward
    // to the base where noted below, so the element still behaves like a real one.
    Names hooks;
    void OnShowBefore() override {
        hooks.push_back("OnShowBefore");
        UIBase::OnShowBefore();
    }
    void OnShowAfter() override { hooks.push_back("OnShowAfter"); }
    void OnHideBefore() override { hooks.push_back("OnHideBefore"); }
    void OnHideAfter() override {
        hooks.push_back("OnHideAfter");
        UIBase::OnHideAfter();
    }
    void Hide() override {
        hooks.push_back("Hide");
        UIBase::Hide();
    }
    // Returns the log and empties it in one step, so each check sees just what ran since the one
    // before.
    Names Take() { return std::exchange(hooks, {}); }
};

// A scene with one popup, its panel and close button, with or without an animator. The pointers
// refer to objects owned by the engine's scene, so they are valid only as long as the Rig. Sounds
// are part of the checks, so a SoundPlayer is set up first.
class Rig {
public:
    explicit Rig(bool animated) {
        // The player is shared between tests, so one left from before is dropped first. Otherwise
        // the wait below would end at once with the old player.
        SoundPlayer::Reset();
        Object* host = engine.scene().CreateObject("Host");
        engine.routines().Start(host->AddComponent<Canvas>(), SoundPlayer::Create());
        // Create runs as a routine and may need some frames before the instance exists. The limit
        // keeps a missing asset from hanging the test.
        for (int i = 0; i < 5 && !SoundPlayer::Instance(); ++i) {
            Frames(1);
        }
        EXPECT_NE(SoundPlayer::Instance(), nullptr) << "the sound asset is needed to hear the element";

        obj = engine.scene().CreateObject("Popup");
        // Starts inactive so that the first Show really activates the object, which is what runs
        // OnShowBefore.
        obj->SetActive(false);
        obj->AddComponent<Canvas>()->sortingOrder = 10;
        panel = engine.scene().CreateObject("Panel", obj);
        panel->AddComponent<CanvasGroup>();
        Object* close = engine.scene().CreateObject("closeBtn", panel);
        closeBtn = close->AddComponent<Button>();
        auto probe = std::make_unique<Probe>();
        // Taken before ownership moves to the object below, since the unique_ptr is empty
        // afterwards.
        ui = probe.get();
        ui->closeBtn = closeBtn;
        ui->uiShowStateName = "Show";
        // The states form a ring: Show runs for 0.25 s and goes on to Idle, Idle waits for "Hide",
        // and Hide runs for 0.2 s and returns to Init. The show fades the panel from 0 to 1, which
        // lets a test see that it has begun. The listener links these states to the element.
        if (animated) {
            animator = obj->AddComponent<Animator>();
            animator->AddState({"Init", 0, "", {}, {}});
            AnimState show{"Show", 0.25f, "Idle", {}, {}};
            show.tracks.push_back(
                {panel, AnimProperty::Alpha, Vec3::Uniform(0), Vec3::One(), AnimEase::Linear});
            animator->AddState(std::move(show));
            animator->AddState({"Idle", 0, "", {{"Hide", "Hide"}}, {}});
            animator->AddState({"Hide", 0.2f, "Init", {}, {}});
            animator->AddListener(std::make_shared<Vornhale::UIBaseStateMachine>());
            ui->activeAnimator = animator;
        }
        // The element is attached with its fields already filled, and the tree is woken last, when
        // the button, canvas and animator it refers to are in place.
        obj->AddComponentDeferred(std::move(probe));
        obj->AwakeTree();
        // Throws away sounds from the setup, so a test hears just its own.
        SoundPlayer::Instance()->TakePlayedKeys();
    }
    ~Rig() { SoundPlayer::Reset(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Step(kFrame);
        }
    }
    // Also empties the player's list, so two calls in a row do not return the same sound twice.
    Names Sounds() { return SoundPlayer::Instance()->TakePlayedKeys(); }

    Engine engine;
    Object* obj = nullptr;
    Object* panel = nullptr;
    Button* closeBtn = nullptr;
    Animator* animator = nullptr;
    Probe* ui = nullptr;
};

TEST(UIBase, ShowAndHideWithoutAnAnimatorAreImmediate) {
    Rig rig(false);
    // No frame is stepped in this test, so whatever it sees happened inside Show or Hide itself.
    rig.ui->Show();
    EXPECT_TRUE(rig.obj->activeSelf());
    EXPECT_EQ(rig.Sounds(), (Names{"popup"}));
    EXPECT_EQ(rig.ui->Take(), (Names{"OnShowBefore"})) << "the activation hook";

    Names calls;
    rig.ui->OnUIHide = [&] { calls.push_back("OnUIHide"); };
    rig.ui->OnUIHideAnother = [&] { calls.push_back("OnUIHideAnother"); };
    rig.ui->OnUIHideAfter = [&] {
        calls.push_back("OnUIHideAfter");
        EXPECT_FALSE(rig.obj->activeSelf()) << "runs once the object is inactive";
    };
    rig.ui->Hide();
    EXPECT_EQ(calls, (Names{"OnUIHide", "OnUIHideAnother", "OnUIHideAfter"})) << "all before Hide returns";
    EXPECT_FALSE(rig.obj->activeSelf());
    EXPECT_EQ(rig.Sounds(), (Names{"btn"}));
    // Without an animator there are no show or hide states to pass through, so OnShowAfter and
    // OnHideBefore do not run.
    EXPECT_EQ(rig.ui->Take(), (Names{"Hide", "OnHideAfter"}));
}

TEST(UIBase, AnAnimatedElementShowsThroughItsStatesAndHidesOnALaterFrame) {
    Rig rig(true);
    rig.ui->Show();
    EXPECT_EQ(rig.ui->Take(), (Names{"OnShowBefore"}));
    rig.Frames(1);
    EXPECT_EQ(rig.ui->Take(), (Names{"OnShowBefore"})) << "entering Init asks for the show state again";
    EXPECT_EQ(rig.animator->currentState(), "Show");
    EXPECT_LT(rig.panel->GetComponent<CanvasGroup>()->alpha, 0.1f) << "the show animation has begun";
    // With the frame before, 16 frames have passed, enough for the 15 of the show, so the element
    // has reached Idle and OnShowAfter has run.
    rig.Frames(15);
    EXPECT_EQ(rig.animator->currentState(), "Idle");
    EXPECT_EQ(rig.ui->Take(), (Names{"OnShowAfter"}));
    EXPECT_EQ(rig.Sounds(), (Names{"popup"}));

    Names calls;
    rig.ui->OnUIHide = [&] { calls.push_back("OnUIHide"); };
    rig.ui->OnUIHideAnother = [&] { calls.push_back("OnUIHideAnother"); };
    rig.ui->OnUIHideAfter = [&] { calls.push_back("OnUIHideAfter"); };
    rig.ui->Hide();
    // The first two callbacks run inside Hide, while OnUIHideAfter waits for the object to become
    // inactive.
    EXPECT_EQ(calls, (Names{"OnUIHide", "OnUIHideAnother"}));
    EXPECT_TRUE(rig.obj->activeSelf()) << "still hiding";
    EXPECT_TRUE(rig.ui->IsHiding());
    rig.Frames(1);
    EXPECT_EQ(rig.ui->Take(), (Names{"Hide", "OnHideBefore"}));
    // Eleven frames of the hide have now passed. The twelfth, below, ends it and switches the
    // object off.
    rig.Frames(10);
    EXPECT_TRUE(rig.obj->activeSelf()) << "0.2 s of hiding is 12 frames";
    rig.Frames(1);
    EXPECT_FALSE(rig.obj->activeSelf());
    EXPECT_EQ(calls, (Names{"OnUIHide", "OnUIHideAnother", "OnUIHideAfter"}));
    EXPECT_EQ(rig.ui->Take(), (Names{"OnHideAfter"}));
    EXPECT_EQ(rig.Sounds(), (Names{"btn"}));

    rig.ui->Show();
    rig.Frames(1);
    EXPECT_EQ(rig.animator->currentState(), "Show") << "a second opening plays the show again";
}

TEST(UIBase, HideCallbacksRunOnceAndOneSetWhileRunningIsLost) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "immediate");
        Rig rig(animated);
        int hide = 0, another = 0, after = 0, replacement = 0;
        // Each callback puts a new one in its own place while it runs. The element clears the
        // field after the call, so the replacement is dropped and never counted.
        rig.ui->OnUIHide = [&] {
            ++hide;
            rig.ui->OnUIHide = [&] { ++replacement; };
        };
        rig.ui->OnUIHideAnother = [&] {
            ++another;
            rig.ui->OnUIHideAnother = [&] { ++replacement; };
        };
        rig.ui->OnUIHideAfter = [&] {
            ++after;
            rig.ui->OnUIHideAfter = [&] { ++replacement; };
        };
        // The second round shows that a callback is used up: nothing sets it again, so the counts
        // stay at 1. Twenty frames are enough for either animation to finish.
        for (int round = 0; round < 2; ++round) {
            rig.ui->Show();
            rig.Frames(20);
            rig.ui->Hide();
            rig.Frames(20);
            EXPECT_FALSE(rig.obj->activeSelf());
        }
        EXPECT_EQ(hide, 1);
        EXPECT_EQ(another, 1);
        EXPECT_EQ(after, 1);
        EXPECT_EQ(replacement, 0);
        EXPECT_FALSE(rig.ui->OnUIHide);
        EXPECT_FALSE(rig.ui->OnUIHideAfter);
    }
}

TEST(UIBase, ShowOnAnOpenElementOnlyPlaysItsSound) {
    Rig rig(true);
    rig.ui->Show();
    // Six of the show's 15 frames, so the second Show arrives in the middle of the animation.
    rig.Frames(6);
    const float progress = rig.animator->normalizedTime();
    // Both logs are emptied here, so what is found below comes from the second Show.
    rig.ui->Take();
    rig.Sounds();
    rig.ui->Show();
    rig.Frames(1);
    EXPECT_EQ(rig.Sounds(), (Names{"popup"}));
    EXPECT_TRUE(rig.ui->Take().empty()) << "no activation, so no OnShowBefore";
    EXPECT_EQ(rig.animator->currentState(), "Show");
    // A restart would put the time back near 0, below the progress noted before.
    EXPECT_GT(rig.animator->normalizedTime(), progress) << "the show animation is not restarted";
}

TEST(UIBase, ShowWhileHidingDoesNotStopTheHide) {
    Rig rig(true);
    rig.ui->Show();
    rig.Frames(20);
    rig.ui->Hide();
    // Four of the hide's 12 frames. The later Show plays its sound but leaves the hide running, so
    // it ends within the ten frames that follow. A caller that wants the element open must call
    // Show again after that.
    rig.Frames(4);
    rig.ui->Show();
    rig.Frames(10);
    EXPECT_FALSE(rig.obj->activeSelf());
    EXPECT_EQ(rig.Sounds(), (Names{"popup", "btn", "popup"}));
}

TEST(UIBase, TheCloseButtonHidesThroughTheOverridableHide) {
    for (bool animated : {false, true}) {
        Rig rig(animated);
        rig.ui->Show();
        rig.Frames(20);
        rig.ui->Take();
        rig.closeBtn->Invoke();
        rig.Frames(20);
        const Names hooks = rig.ui->Take();
        ASSERT_FALSE(hooks.empty());
        // Seeing "Hide" first proves that the button calls the virtual method, so a subclass that
        // overrides it also handles the close button. The hooks after it differ between the two
        // modes and are not compared.
        EXPECT_EQ(hooks.front(), "Hide");
        EXPECT_FALSE(rig.obj->activeSelf());
    }
}

TEST(UIBase, SortingIsSavedAndRecovered) {
    Rig rig(false);
    Canvas* canvas = rig.obj->GetComponent<Canvas>();
    canvas->sortingLayerName = "Popup";
    // Stores the layer and order of the element's canvas. It must run before they are changed,
    // since the recovery below restores what was stored last.
    rig.ui->SaveOringSortingData();
    EXPECT_EQ(rig.ui->originSortingData.sortingLayerName, "Popup");
    EXPECT_EQ(rig.ui->originSortingData.sortingOrder, 10);
    canvas->sortingLayerName = "Top";
    canvas->sortingOrder = 99;
    rig.ui->RecoverySortingData();
    EXPECT_EQ(canvas->sortingLayerName, "Popup");
    EXPECT_EQ(canvas->sortingOrder, 10);
}

TEST(UIBase, InnerObjectsAreReorderedOnTheElementCanvas) {
    struct Case {
        const char* name;
        bool batch;
        int listedCanvas, listedParticles, unlisted, inactive; // expected sorting orders
    };
    // The element canvas has order 10; the listed entries ask for +2 (canvas) and +5 (particles).
    const Case cases[] = {
        {"listed only", false, 12, 15, 0, 0},
        {"with batch ordering", true, 12, 98, 98, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        Scene& scene = rig.engine.scene();
        auto* inner = scene.CreateObject("Inner", rig.panel)->AddComponent<Canvas>();
        auto* listed = scene.CreateObject("Listed", rig.panel)->AddComponent<ParticleSystem>();
        auto* unlisted = scene.CreateObject("Unlisted", rig.panel)->AddComponent<ParticleSystem>();
        Object* hidden = scene.CreateObject("Hidden", rig.panel);
        // "Deep" is not switched off itself; its parent is. Its order stays 0, so being inactive
        // through a parent is enough to be passed over.
        auto* inactive = scene.CreateObject("Deep", hidden)->AddComponent<ParticleSystem>();
        hidden->SetActive(false);
        Object* plain = scene.CreateObject("Plain", rig.panel);
        // "Plain" has neither a canvas nor particles, so its entry must be skipped without
        // disturbing the others.
        rig.ui->sortingObjects = {{inner->object(), 2}, {listed->object(), 5}, {plain, 7}};
        rig.ui->batchParticleOrder = c.batch;
        rig.ui->ReOderParticleInUIBase();
        EXPECT_EQ(inner->sortingOrder, c.listedCanvas);
        EXPECT_EQ(listed->sortingOrder, c.listedParticles);
        EXPECT_EQ(unlisted->sortingOrder, c.unlisted);
        EXPECT_EQ(inactive->sortingOrder, c.inactive) << "inactive descendants are not visited";
        EXPECT_EQ(rig.obj->GetComponent<Canvas>()->sortingLayerName, "Default") << "the layer stays";
    }
}

// The listener is added to an object that has no UIBase. Ten frames cover the 0.1 s Hide state,
// which takes six, and the animator still moves on to Init. The object stays active, because
// switching it off is the element's part and there is none here.
TEST(UIBaseStateMachine, AnAnimatorWithoutAnElementIsLeftAlone) {
    Engine engine;
    Object* obj = engine.scene().CreateObject("Plain");
    auto* animator = obj->AddComponent<Animator>();
    animator->AddState({"Hide", 0.1f, "Init", {}, {}});
    animator->AddState({"Init", 0, "", {}, {}});
    animator->AddListener(std::make_shared<Vornhale::UIBaseStateMachine>());
    for (int i = 0; i < 10; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(animator->currentState(), "Init");
    EXPECT_TRUE(obj->activeSelf());
}

} // namespace
