// Pointer input: which button a tap reaches, given drawing order, canvases, blocking
// graphics and interactability.

#include "platform/ui/EventSystem.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using platform::Button;
using platform::Canvas;
using platform::CanvasGroup;
using platform::Destroy;
using platform::Engine;
using platform::Image;
using platform::Object;
using platform::PointerEvent;
using platform::Vec2;

namespace {

// Builds small canvas trees in a fresh scene, queues Down and Up pointer events, steps the engine
// and compares the names that click listeners recorded. The tests share the UiScene fixture, whose
// clicks vector gathers names in the order the listeners ran. Layout rules are rows of ClickCase:
// a builder, a tap point and the expected names, run by one parameterised body. The tests after
// the table are written out, because they spread press and release over several steps or let a
// listener change the tree.
constexpr float kFrame = 1.0f / 60;

// A 720 x 1280 screen showing the canvas one to one: world (0, 0) is pixel (360, 640).
class UiScene {
public:
    // The body runs after the member initialisers, so engine already exists when AddCanvas uses
    // it, and root's nullptr is then replaced.
    UiScene() { root = AddCanvas("Root", nullptr); }

    // A null parent puts the canvas at the top of the scene, beside Root. For a nested canvas,
    // order counts only when overrideSorting is set, as the last two rows of the table show.
    Object* AddCanvas(const std::string& name, Object* parent, int order = 0, bool overrideSorting = false,
                      const char* layer = "Default") {
        Object* o = engine.scene().CreateObject(name, parent);
        auto* canvas = o->AddComponent<Canvas>();
        canvas->sortingOrder = order;
        canvas->overrideSorting = overrideSorting;
        canvas->sortingLayerName = layer;
        // The canvas fills the screen, so the cases can use a direct child's anchored position as
        // its world position.
        o->node().SetSize({720, 1280});
        return o;
    }
    // Position is the centre: the default 100 x 100 image at (0, 0) covers -50 to 50 on both axes,
    // which is why a tap at x = 60 misses it.
    Object* AddImage(const std::string& name, Object* parent, Vec2 pos = {}, Vec2 size = {100, 100}) {
        Object* o = engine.scene().CreateObject(name, parent);
        o->node().SetAnchoredPosition(pos);
        o->node().SetSize(size);
        o->AddComponent<Image>();
        return o;
    }
    Object* AddButton(const std::string& name, Object* parent, Vec2 pos = {}, Vec2 size = {100, 100}) {
        Object* o = AddImage(name, parent, pos, size);
        // The listener holds a pointer to this scene, so a UiScene must not be moved or copied
        // while its buttons can fire. The name is copied, since the reference parameter may be
        // gone by the time of a click.
        o->AddComponent<Button>()->AddListener([this, name] { clicks.push_back(name); });
        return o;
    }
    // Press and Release only queue an event. The caller must call Step afterwards, and so decides
    // whether both halves fall in one frame.
    void Press(Vec2 world) { engine.input().Push({PointerEvent::Type::Down, Screen(world)}); }
    void Release(Vec2 world) { engine.input().Push({PointerEvent::Type::Up, Screen(world)}); }
    // Both events are queued before the single Step, so a press and its release within one frame
    // must still count as a click.
    void Tap(Vec2 world) {
        Press(world);
        Release(world);
        engine.Step(kFrame);
    }

    Engine engine;
    Object* root = nullptr;
    std::vector<std::string> clicks;

private:
    // Shifts by half the screen with no flip, so y grows the same way in both systems: world
    // (-100, 0) becomes pixel (260, 640).
    static Vec2 Screen(Vec2 world) { return {world.x + 360, world.y + 640}; }
};

struct ClickCase {
    const char* name;
    std::function<void(UiScene&)> build;
    Vec2 at;
    // The whole list is compared, so an empty one means no button may fire, and a button firing
    // twice fails the case as well.
    std::vector<std::string> clicked;
};

// GoogleTest finds this through the namespace of ClickCase and prints the case's name in failure
// messages, instead of the raw bytes of the struct.
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class ClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTest, TapReachesTheTopmostButtonThatTakesIt) {
    const ClickCase& c = GetParam();
    UiScene ui;
    c.build(ui);
    ui.Tap(c.at);
    EXPECT_EQ(ui.clicks, c.clicked);
}

using Names = std::vector<std::string>;

// The lambda at the end turns each case's name into the test's suffix, so names must be unique and
// hold only characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Taps, ClickTest,
    ::testing::Values(
        ClickCase{"LoneButton", [](UiScene& ui) { ui.AddButton("A", ui.root); }, {0, 0}, Names{"A"}},
        ClickCase{"OutsideEveryButton", [](UiScene& ui) { ui.AddButton("A", ui.root); }, {60, 0}, Names{}},
        ClickCase{"LaterSiblingIsOnTop",
                  [](UiScene& ui) {
                      ui.AddButton("A", ui.root);
                      ui.AddButton("B", ui.root);
                  },
                  {0, 0},
                  Names{"B"}},
        ClickCase{"SiblingOrderChangedToPutTheFirstOnTop",
                  [](UiScene& ui) {
                      Object* a = ui.AddButton("A", ui.root);
                      ui.AddButton("B", ui.root);
                      a->SetAsLastSibling();
                  },
                  {0, 0},
                  Names{"A"}},
        ClickCase{"SharedEdgeBelongsToTheRightHandButton",
                  [](UiScene& ui) {
                      // Left spans x from -100 to 0 and Right from 0 to 100, so the tap at x = 0
                      // lies on the border of both and exactly one may answer.
                      ui.AddButton("Left", ui.root, {-50, 0});
                      ui.AddButton("Right", ui.root, {50, 0});
                  },
                  {0, 0},
                  Names{"Right"}},
        ClickCase{"ChildGraphicPassesTheTapToItsButton",
                  [](UiScene& ui) {
                      Object* a = ui.AddButton("A", ui.root, {0, 0}, {200, 200});
                      // The icon is the topmost graphic at the centre but has no Button, so the
                      // click has to be found on its parent.
                      ui.AddImage("Icon", a);
                  },
                  {0, 0},
                  Names{"A"}},
        ClickCase{"ImageDrawnAboveBlocks",
                  [](UiScene& ui) {
                      ui.AddButton("A", ui.root);
                      // Cover is a sibling of A, not its child, so there is no button among its
                      // ancestors and the tap ends there.
                      ui.AddImage("Cover", ui.root);
                  },
                  {0, 0},
                  Names{}},
        ClickCase{"ImageAboveThatIsNoRaycastTargetLetsThrough",
                  [](UiScene& ui) {
                      ui.AddButton("A", ui.root);
                      ui.AddImage("Cover", ui.root)->GetComponent<Image>()->raycastTarget = false;
                  },
                  {0, 0},
                  Names{"A"}},
        ClickCase{"ImageAboveUnderAGroupNotBlockingLetsThrough",
                  [](UiScene& ui) {
                      ui.AddButton("A", ui.root);
                      Object* group = ui.engine.scene().CreateObject("Group", ui.root);
                      // The flag sits on the parent, so the hit test has to look above Cover to
                      // learn that it does not block.
                      group->AddComponent<CanvasGroup>()->blocksRaycasts = false;
                      ui.AddImage("Cover", group);
                  },
                  {0, 0},
                  Names{"A"}},
        ClickCase{"InactiveButtonAboveIsSkipped",
                  [](UiScene& ui) {
                      ui.AddButton("A", ui.root);
                      ui.AddButton("B", ui.root)->SetActive(false);
                  },
                  {0, 0},
                  Names{"A"}},
        ClickCase{"ButtonAboveBeingDestroyedIsSkipped",
                  [](UiScene& ui) {
                      ui.AddButton("A", ui.root);
                      // No Step runs between Destroy and the tap's events, so B must be passed
                      // over from the moment it is marked.
                      Destroy(ui.AddButton("B", ui.root));
                  },
                  {0, 0},
                  Names{"A"}},
        ClickCase{"NonInteractableButtonGetsNothingAndStillBlocks",
                  [](UiScene& ui) {
                      ui.AddButton("A", ui.root);
                      // Unlike an inactive button, B still takes the hit, so A beneath it hears
                      // nothing.
                      ui.AddButton("B", ui.root)->GetComponent<Button>()->interactable = false;
                  },
                  {0, 0},
                  Names{}},
        ClickCase{"ButtonUnderANonInteractableGroupGetsNothing",
                  [](UiScene& ui) {
                      Object* group = ui.engine.scene().CreateObject("Group", ui.root);
                      group->AddComponent<CanvasGroup>()->interactable = false;
                      // Mid carries no group, so the search for a blocking group must go on past
                      // the button's direct parent.
                      Object* mid = ui.engine.scene().CreateObject("Mid", group);
                      ui.AddButton("A", mid);
                  },
                  {0, 0},
                  Names{}},
        ClickCase{"ButtonUnderAnInteractableGroupGetsIt",
                  [](UiScene& ui) {
                      Object* group = ui.engine.scene().CreateObject("Group", ui.root);
                      // The same tree as the case before with the group's flag left at its
                      // default, showing that the flag and not the nesting stops the tap.
                      group->AddComponent<CanvasGroup>();
                      Object* mid = ui.engine.scene().CreateObject("Mid", group);
                      ui.AddButton("A", mid);
                  },
                  {0, 0},
                  Names{"A"}},
        ClickCase{"RootCanvasWithHigherOrderIsOnTopThoughEarlier",
                  [](UiScene& ui) {
                      ui.AddButton("High", ui.AddCanvas("HighCanvas", nullptr, 5));
                      ui.AddButton("Low", ui.AddCanvas("LowCanvas", nullptr, 1));
                  },
                  {0, 0},
                  Names{"High"}},
        ClickCase{"HigherSortingLayerBeatsHigherOrder",
                  [](UiScene& ui) {
                      // The layer is compared before the order: -5 on Popup wins over 50 on
                      // Default.
                      ui.AddButton("Popup", ui.AddCanvas("PopupCanvas", nullptr, -5, false, "Popup"));
                      ui.AddButton("Page", ui.AddCanvas("PageCanvas", nullptr, 50, false, "Default"));
                  },
                  {0, 0},
                  Names{"Popup"}},
        ClickCase{"NestedCanvasOverridingSortingIsLifted",
                  [](UiScene& ui) {
                      // Order 1 beats the root canvas's 0, so Lifted rises above Later despite
                      // being the earlier sibling.
                      ui.AddButton("Lifted", ui.AddCanvas("Nested", ui.root, 1, true));
                      ui.AddButton("Later", ui.root);
                  },
                  {0, 0},
                  Names{"Lifted"}},
        ClickCase{"NestedCanvasNotOverridingKeepsSiblingOrder",
                  [](UiScene& ui) {
                      // The same tree without the override: order 1 is ignored and Later, the last
                      // sibling, is on top.
                      ui.AddButton("Nested", ui.AddCanvas("Nested", ui.root, 1, false));
                      ui.AddButton("Later", ui.root);
                  },
                  {0, 0},
                  Names{"Later"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PressReleaseTest, PressOnOneButtonAndReleaseOnAnotherClicksNeither) {
    UiScene ui;
    ui.AddButton("Left", ui.root, {-100, 0});
    ui.AddButton("Right", ui.root, {100, 0});
    ui.Press({-100, 0});
    // Stepping here lets the press be handled in a frame of its own, before the release on the
    // other button is queued.
    ui.engine.Step(kFrame);
    ui.Release({100, 0});
    ui.engine.Step(kFrame);
    EXPECT_TRUE(ui.clicks.empty());

    ui.Press({100, 0}); // a fresh press and release on one button still clicks it
    ui.engine.Step(kFrame);
    ui.Release({100, 0});
    ui.engine.Step(kFrame);
    EXPECT_EQ(ui.clicks, Names{"Right"});
    EXPECT_EQ(ui.engine.events().lastClicked(), ui.root->Find("Right"));
}

TEST(PressReleaseTest, ButtonThatStopsTakingTapsWhilePressedGetsNoClick) {
    const std::vector<std::pair<const char*, std::function<void(Object*)>>> changes = {
        {"deactivated", [](Object* b) { b->SetActive(false); }},
        {"made non-interactable", [](Object* b) { b->GetComponent<Button>()->interactable = false; }},
        {"group made non-interactable",
         [](Object* b) { b->parent()->AddComponent<CanvasGroup>()->interactable = false; }},
        {"destroyed", [](Object* b) { Destroy(b); }},
    };
    for (auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        UiScene ui;
        // Holder gives the button a parent of its own, so the group case can add its CanvasGroup
        // there and leave the root canvas alone.
        Object* b = ui.AddButton("B", ui.engine.scene().CreateObject("Holder", ui.root));
        ui.Press({0, 0});
        ui.engine.Step(kFrame);
        // The change falls between the handled press and the release, so taking the press is not
        // enough: the button must still qualify at release.
        change(b);
        ui.Release({0, 0});
        ui.engine.Step(kFrame);
        EXPECT_TRUE(ui.clicks.empty());
    }
}

TEST(ClickHandlerTest, HandlerMayReshapeTheTreeSafely) {
    UiScene ui;
    Object* a = ui.AddButton("A", ui.root);
    Object* other = ui.AddCanvas("Other", nullptr);
    // This listener is added after the recording one from AddButton. It moves and destroys the
    // very button whose click is being delivered, so dispatch must not depend on the tree staying
    // as it was.
    a->GetComponent<Button>()->AddListener([&] {
        a->SetParent(other);
        Destroy(a);
        ui.AddButton("New", ui.root);
    });
    ui.Tap({0, 0});
    EXPECT_EQ(ui.clicks, Names{"A"});
    // New lies where A was. Only New may answer now, which shows that A is gone and that a button
    // made inside a handler works.
    ui.Tap({0, 0});
    EXPECT_EQ(ui.clicks, (Names{"A", "New"}));
}

} // namespace
