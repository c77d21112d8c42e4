// The tutorial runner and its steps on a bare engine (tap areas, release-only taps, the run
// of a scenario, passing a tap on to a control), and the first-run tutorial in a whole game.

#include "GameFixture.h"

#include "game/core/BoardFx.h"
#include "game/tutorial/FirstRun.h"
#include "game/tutorial/TutorialMap.h"
#include "platform/loop/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Drives the tutorial with pointer events and fixed frames, then reads the state of the scene. The
// early tests build steps by hand on a bare engine, some with no map at all, while the later ones
// start a whole game and look for the map the game made. Events are queued first and take effect
// in a following engine step, so a test taps, steps and only then checks. Steps of a map run
// strictly one after another, which is why tests of the bar and booster steps first play the three
// tile steps.
constexpr float kFrame = 1.0f / 60.0f;

// Only queues the event. The caller has to run a step before it looks for an effect.
void Press(Engine& e, Vec2 screen) {
    e.input().Push({PointerEvent::Type::Down, screen});
}
void Release(Engine& e, Vec2 screen) {
    e.input().Push({PointerEvent::Type::Up, screen});
}
// Press and release go into separate frames, so each tap also moves the engine on by two frames,
// 1/30 s in all.
void Tap(Engine& e, Vec2 screen) {
    Press(e, screen);
    e.Step(kFrame);
    Release(e, screen);
    e.Step(kFrame);
}

// The screen point at the middle of a node's rectangle.
Vec2 ScreenOf(Engine& e, const Node& n) {
    // The centre is taken in world space, so the scale and position of the node's parents are
    // already in it.
    const Vec2 c = n.WorldRect().Center();
    return e.camera().WorldToScreenPoint({c.x, c.y, 0}).xy();
}

// A 100 x 50 area whose lower-left corner is at screen (350, 675): on the default screen one
// canvas unit is one pixel and the world's origin is the screen's centre (360, 640).
Object* Area(Engine& e, Object* parent = nullptr) {
    Object* o = e.scene().CreateObject("Area", parent);
    o->node().SetSizeDelta({100, 50});
    // The anchored position is the area's centre: x is 360 + 40 - 50 = 350 and y is 640 + 60 - 25
    // = 675, so the area ends at x 450 and y 725.
    o->node().SetAnchoredPosition({40, 60});
    return o;
}

// Makes a step as an inactive child of the map, so that a step seen active later was shown by the
// runner and not by its creation.
template <class Step> Step* AddStep(Engine& e, Object* map, const char* name) {
    Object* o = e.scene().CreateObject(name, map);
    o->SetActive(false);
    return o->AddComponent<Step>();
}

} // namespace

// ---- Tap area -----------------------------------------------------------------------------

TEST(TutorialTap, EdgesOfTheArea) {
    // The area is half open: x runs from 350 up to but not including 450, y from 675 up to but not
    // including 725. Two areas that share an edge therefore never both claim a tap on it.
    struct Case {
        const char* label;
        Vec2 release;
        bool completes;
    };
    const std::vector<Case> cases = {
        {"left edge", {350, 700}, true},
        {"bottom edge", {400, 675}, true},
        {"lower-left corner", {350, 675}, true},
        {"just inside the right edge", {449.5f, 700}, true},
        {"right edge", {450, 700}, false},
        {"top edge", {400, 725}, false},
        {"left of the area", {349.5f, 700}, false},
        {"below the area", {400, 674.5f}, false},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case, since a step completed by one case would stay complete for
        // the next.
        Engine e;
        // The step has no map here and its object is active from the start, so Complete() can be
        // read after the tap without a runner removing the step.
        auto* step = e.scene().CreateObject("Step")->AddComponent<TutorialEntityClickAny>();
        step->ClickAble = &Area(e)->node();
        Tap(e, c.release);
        EXPECT_EQ(step->Complete(), c.completes) << c.label;
    }
}

TEST(TutorialTap, OnlyTheReleaseCounts) {
    struct Case {
        const char* label;
        Vec2 press;
        Vec2 release;
        bool completes;
    };
    const Vec2 inside{400, 700}, outside{100, 100};
    const std::vector<Case> cases = {
        {"pressed outside, released inside", outside, inside, true},
        {"pressed inside, released outside", inside, outside, false},
    };
    for (const Case& c : cases) {
        Engine e;
        auto* step = e.scene().CreateObject("Step")->AddComponent<TutorialEntityClickAny>();
        step->ClickAble = &Area(e)->node();
        Press(e, c.press);
        e.Step(kFrame);
        // Checked between the two frames, while the pointer is still down; in the second case it
        // is down inside the area and still must not count.
        EXPECT_FALSE(step->Complete()) << c.label << ": a press alone";
        Release(e, c.release);
        e.Step(kFrame);
        EXPECT_EQ(step->Complete(), c.completes) << c.label;
    }
}

TEST(TutorialTap, AreaIsTestedInItsOwnCoordinates) {
    // A scaled, moved parent: the tap area follows it.
    Engine e;
    Object* parent = e.scene().CreateObject("Parent");
    // With the parent at x -200 and half size, the area's centre is at -200 + 40 / 2 = -180 and
    // its half width is 25, which gives -205 .. -155. In y it is 60 / 2 = 30 with a half height of
    // 12.5.
    parent->node().SetLocalScale(Vec3::Uniform(0.5f));
    parent->node().SetAnchoredPosition({-200, 0});
    auto* step = e.scene().CreateObject("Step")->AddComponent<TutorialEntityClickAny>();
    step->ClickAble = &Area(e, parent)->node();
    // The area spans world x -205 .. -155 and y 17.5 .. 42.5.
    Tap(e, {360 - 150, 640 + 30});
    // World x -150 is 5 units past the area's right edge at -155; the second tap, at -180, hits
    // the centre.
    EXPECT_FALSE(step->Complete());
    Tap(e, {360 - 180, 640 + 30});
    EXPECT_TRUE(step->Complete());
}

// ---- Runner -------------------------------------------------------------------------------

TEST(TutorialRunner, PlaysStepsInOrderAndDestroysTheMapAfterTheLast) {
    Engine e;
    Object* mapObj = e.scene().CreateObject("Map");
    auto* map = mapObj->AddComponent<TutorialMap>();
    Object* area = Area(e);
    auto* first = AddStep<TutorialEntityClickAny>(e, mapObj, "First");
    auto* second = AddStep<TutorialEntityClickAny>(e, mapObj, "Second");
    first->ClickAble = &area->node();
    second->ClickAble = &area->node();
    // The hint is hidden on its own and not just through its parent, so showing the step is not
    // enough: the runner must also go through activeList.
    Object* hint = e.scene().CreateObject("Hint", first->object());
    hint->SetActive(false);
    first->activeList = {hint};
    // Refs turn false when their object is destroyed. The raw pointers would dangle after the taps
    // below, so what may be gone is checked through these.
    Ref<Object> firstObj = first->object(), secondObj = second->object();
    Ref<TutorialMap> mapRef = map;

    // No engine step follows, so the checks below also require that the first step is shown inside
    // this call.
    map->StartMap();
    EXPECT_TRUE(firstObj->activeSelf());
    EXPECT_TRUE(hint->activeSelf()) << "a started step shows its objects";
    EXPECT_FALSE(secondObj->activeSelf());

    Tap(e, {400, 700});
    EXPECT_FALSE(firstObj) << "a done step is removed in the frame of the tap";
    // An assertion that ends the test, because the next lines read the second step through plain
    // pointers.
    ASSERT_TRUE(secondObj);
    EXPECT_TRUE(secondObj->activeSelf()) << "and the next one is shown in the same frame";
    EXPECT_FALSE(second->Complete()) << "the tap that ended the first step does not count for the second";

    // The same spot again: a new press and release is what the second step needs. It is the last
    // one, so the map goes too and takes its children with it.
    Tap(e, {400, 700});
    EXPECT_FALSE(mapRef);
    EXPECT_FALSE(secondObj);
}

TEST(TutorialRunner, MapWithoutStepsGoesAtOnce) {
    Engine e;
    // Held as a Ref because the map is expected to destroy itself; one frame after the start is
    // enough time for that.
    Ref<TutorialMap> map = e.scene().CreateObject("Map")->AddComponent<TutorialMap>();
    map->StartMap();
    e.Step(kFrame);
    EXPECT_FALSE(map);
}

TEST(TutorialRunner, WaitTimeCountsRealSeconds) {
    Engine e;
    Object* mapObj = e.scene().CreateObject("Map");
    auto* map = mapObj->AddComponent<TutorialMap>();
    auto* wait = AddStep<TutorialEntityWaitTime>(e, mapObj, "Wait");
    wait->waitTime = 0.5f;
    // A step to follow keeps the map alive, so the empty Ref at the end stands for the removal of
    // the wait step alone.
    AddStep<TutorialEntityClickAny>(e, mapObj, "After");
    e.SetTimeScale(0); // the game stands still; the step does not
    map->StartMap();
    Ref<TutorialEntityWaitTime> waitRef = wait;
    // 24 frames are 0.4 s, short of the 0.5 s wait. The 12 frames further down bring it to 36
    // frames or 0.6 s, so neither check sits on the exact boundary where rounding of the frame
    // time could decide it.
    for (int i = 0; i < 24; ++i) {
        e.Step(kFrame);
    }
    ASSERT_TRUE(waitRef);
    EXPECT_FALSE(waitRef->Complete());
    for (int i = 0; i < 12; ++i) {
        e.Step(kFrame);
    }
    EXPECT_FALSE(waitRef);
}

// ---- Click-wait ---------------------------------------------------------------------------

TEST(TutorialClickWait, PassesEachCompletedTapToTheTargetButtonOnce) {
    Engine e;
    Object* mapObj = e.scene().CreateObject("Map");
    auto* map = mapObj->AddComponent<TutorialMap>();
    Object* target = Area(e);
    int clicks = 0;
    // The counter shows how often the tap is handed on, which completion of the step alone would
    // not tell.
    target->AddComponent<Button>()->AddListener([&clicks] { ++clicks; });
    auto* wait = AddStep<TutorialEntityClickWait>(e, mapObj, "Wait");
    wait->target = target;
    AddStep<TutorialEntityClickAny>(e, mapObj, "After"); // no area: the map stays
    map->StartMap();
    // The test sets only the target; starting the step is what makes the target's node its tap
    // area.
    EXPECT_EQ(wait->ClickAble.get(), &target->node());

    Tap(e, {100, 100});
    EXPECT_EQ(clicks, 0) << "a tap beside the target";
    Tap(e, {400, 700});
    EXPECT_EQ(clicks, 1);
    // The tap lands on the button again but the count stays at 1, so the earlier click came
    // through the step and not from the button taking the tap itself.
    Tap(e, {400, 700});
    EXPECT_EQ(clicks, 1) << "the step is over";
}

TEST(TutorialClickWait, PinsThePointerAndSizesTheMaskOnTheTarget) {
    Engine e;
    Object* screen = e.scene().CreateObject("Screen");
    // The wait step is stretched over this screen-sized parent by its anchors, 0 to 1 both ways.
    // Its rectangle then equals the screen, so a viewport fraction can be used directly as an
    // anchor inside it.
    screen->node().SetSizeDelta({720, 1280});
    Object* target = Area(e);
    auto* wait = e.scene().CreateObject("Wait", screen)->AddComponent<TutorialEntityClickWait>();
    wait->object()->node().SetAnchorMin({0, 0});
    wait->object()->node().SetAnchorMax({1, 1});
    Object* pointer = e.scene().CreateObject("Pointer", wait->object());
    Object* mask = e.scene().CreateObject("Mask", wait->object());
    pointer->SetActive(false);
    mask->SetActive(false);
    wait->target = target;
    wait->clickobj = pointer;
    wait->mask = true;
    wait->maskTrans = &mask->node();
    wait->paddingSize = {10, 20};
    // The z of 99 must have no effect on the mask's place: only x and y appear in the expected
    // anchored position.
    wait->paddingPosition = {3, 4, 99};
    // Started directly, without a map, so the pointer and the mask are placed and shown by the
    // step itself.
    wait->StartEntity();

    // The target's centre is world (40, 60): viewport ((360 + 40) / 720, (640 + 60) / 1280).
    const Vec2 viewport{400.0f / 720.0f, 700.0f / 1280.0f};
    EXPECT_TRUE(pointer->activeSelf());
    // Both anchors at one point pin the pointer to that point instead of stretching it between
    // two.
    EXPECT_EQ(pointer->node().anchorMin(), viewport);
    EXPECT_EQ(pointer->node().anchorMax(), viewport);
    EXPECT_TRUE(mask->activeSelf());
    EXPECT_EQ(mask->node().anchorMin(), viewport);
    EXPECT_EQ(mask->node().anchoredPosition(), (Vec2{3, 4}));
    // The target's size plus the padding: 100 + 10 by 50 + 20.
    EXPECT_EQ(mask->node().size(), (Vec2{110, 70}));
    // The way back from the anchor: 400 / 720 of a 720 wide parent is 400, less the half width of
    // 360 gives 40. The division is not exact in floats, hence the tolerance.
    EXPECT_NEAR(pointer->node().position().x, 40, 1e-3);
    EXPECT_NEAR(pointer->node().position().y, 60, 1e-3);

    // Called directly, with no pointer event, to check that a click by itself hides the mask and
    // completes the step.
    wait->Click();
    EXPECT_FALSE(mask->activeSelf());
    EXPECT_TRUE(wait->Complete());
}

// ---- First-run tutorial -------------------------------------------------------------------

namespace {

// Looks through every root of the scene and leaves out inactive objects. The tests read nullptr as
// "no tutorial is showing".
TutorialMap* FindMap(testgame::Game& g) {
    std::vector<TutorialMap*> maps;
    for (size_t i = 0; i < g.engine().scene().rootCount(); ++i) {
        g.engine().scene().root(i)->GetComponentsInChildren(maps, false);
    }
    return maps.empty() ? nullptr : maps.front();
}

// Inactive objects are searched too. Gives the first match, or nullptr when there is none.
template <class T> T* FindIn(Object* root) {
    std::vector<T*> found;
    root->GetComponentsInChildren(found, true);
    return found.empty() ? nullptr : found.front();
}

// Opens the settings file a second time, so a value that the game holds in memory but has not
// written out does not count. A missing key reads as -1, which differs from a stored 0.
int StoredOnDisk(testgame::Game& g, const char* key) {
    Settings fromDisk(g.session().settings().File());
    return fromDisk.GetInt(key, -1);
}

SessionOptions WithTutorial(bool on) {
    SessionOptions o;
    o.tutorial = on;
    return o;
}

} // namespace

TEST(FirstRun, WalksOneRealMatchThenTheBarsLimitThenTheBoosters) {
    testgame::Game g({}, WithTutorial(true));
    ASSERT_TRUE(g.Start());
    TutorialMap* map = FindMap(g);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->object()->parent(), g.root()->UITrans.get());
    std::vector<TutorialEntityClickWait*> tileSteps;
    // Includes inactive objects, since only the first step is showing yet. A step is removed once
    // it is done, so the loop below reads entry k only before the tap that ends it.
    map->object()->GetComponentsInChildren(tileSteps, true);
    ASSERT_EQ(tileSteps.size(), 3u) << "one step for each tap of the match";
    const size_t onBoard = g.BoardTiles().size();
    int icon = 0;
    for (size_t k = 0; k < tileSteps.size(); ++k) {
        SCOPED_TRACE("tap " + std::to_string(k + 1));
        TutorialEntityClickWait* step = tileSteps[k];
        ASSERT_TRUE(step->target);
        Tile* tile = step->target->GetComponent<Tile>();
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->isFree());
        // The first tile sets the icon; the other two have to match it.
        if (k == 0) {
            icon = tile->TileInfo.tileIdx;
        }
        EXPECT_EQ(tile->TileInfo.tileIdx, icon) << "the three tiles of one match";
        // The arrow points at the tile without covering the tile above it.
        Object* hand = step->clickobj.get();
        ASSERT_NE(hand, nullptr);
        const platform::Rect handRect = hand->node().WorldRect();
        const platform::Rect tileRect = tile->node().WorldRect();
        // The world's y runs up, so a smaller centre y means that the hand is lower than the tile.
        EXPECT_LT(handRect.y + handRect.h * 0.5f, tileRect.y + tileRect.h * 0.5f) << "from below";

        // A free tile that is not the pointed one does not take the tap.
        for (Tile* other : g.BoardTiles()) {
            // Tiles with the match's own icon are passed over as well, so the stray tap never
            // falls on a tile that a later step points at.
            if (other != tile && other->isFree() && other->TileInfo.tileIdx != icon) {
                Tap(g.engine(), ScreenOf(g.engine(), other->node()));
                break;
            }
        }
        g.Frames(30);
        // k tiles have left the board through the earlier steps; the stray tap must not have added
        // one. The frames before this give a wrongly taken tile time to leave.
        EXPECT_EQ(g.BoardTiles().size(), onBoard - k);
        Tap(g.engine(), ScreenOf(g.engine(), tile->node()));
        g.Frames(30);
        EXPECT_EQ(g.BoardTiles().size(), onBoard - k - 1);
    }
    EXPECT_TRUE(g.BarIcons().empty()) << "the three matched and vanished";
    EXPECT_GT(g.root()->Score.Value(), 0);
    EXPECT_EQ(g.Setting(FirstRun::kDoneKey, 0), 0) << "not done yet";

    // The bar's limit, with the bar highlighted: a tap on the bar goes on.
    Object* barStep = map->object()->Find("BarStep");
    ASSERT_NE(barStep, nullptr);
    EXPECT_TRUE(barStep->activeInHierarchy());
    // The middle of the whole bar is tapped, through the parent of the slots. The map has to
    // outlive this tap because the booster step is still to come.
    Tap(g.engine(), ScreenOf(g.engine(), g.board()->slotTrans->parent()->node()));
    ASSERT_NE(FindMap(g), nullptr);
    // The boosters, highlighted; a tap on them ends the tutorial.
    Object* boosterStep = map->object()->Find("BoosterStep");
    ASSERT_NE(boosterStep, nullptr);
    EXPECT_TRUE(boosterStep->activeInHierarchy());
    // The tap is aimed at the real hint button on purpose: the item count checked below would show
    // it if the button had taken the tap as well.
    Tap(g.engine(), ScreenOf(g.engine(), g.board()->HintBtn->node()));
    EXPECT_EQ(FindMap(g), nullptr);
    EXPECT_EQ(StoredOnDisk(g, FirstRun::kDoneKey), 1);
    EXPECT_EQ(g.root()->ItemCount(Vornhale::Config::HINT_KEY), 10) << "the tap was the tutorial's";

    // The plain game takes taps again.
    for (Tile* t : g.BoardTiles()) {
        if (t->isFree()) {
            // Only one tile is tapped before the loop is left, so exactly one icon is expected in
            // the bar.
            Tap(g.engine(), ScreenOf(g.engine(), t->node()));
            break;
        }
    }
    g.Frames(30);
    EXPECT_EQ(g.BarIcons().size(), 1u);
}

TEST(FirstRun, SkipEndsItAndIsRemembered) {
    testgame::Game g({}, WithTutorial(true));
    ASSERT_TRUE(g.Start());
    TutorialMap* map = FindMap(g);
    ASSERT_NE(map, nullptr);
    Object* skip = map->object()->Find("Skip");
    ASSERT_NE(skip, nullptr);
    // Skipping right at the first step has to leave the same stored mark as playing to the end,
    // and within the frames of the tap.
    Tap(g.engine(), ScreenOf(g.engine(), skip->node()));
    EXPECT_EQ(FindMap(g), nullptr);
    EXPECT_EQ(StoredOnDisk(g, FirstRun::kDoneKey), 1);
    EXPECT_TRUE(g.BarIcons().empty()) << "the skip tap reaches nothing else";
}

TEST(FirstRun, WhenItIsNotShown) {
    struct Case {
        const char* label;
        bool tutorial;
        int stored; // -1: nothing stored
        // Left empty, the session's own default stage applies.
        std::optional<int> stage;
        int storedAfter;
    };
    const std::vector<Case> cases = {
        {"already done", true, 1, {}, 1},
        {"scripts see the plain game", false, -1, {}, 1},
        {"another stage: left for later", true, -1, 2, -1},
    };
    for (const Case& c : cases) {
        SessionOptions o = WithTutorial(c.tutorial);
        o.stage = c.stage;
        testgame::Game g({}, o);
        // Stored before the start, because the decision to show the tutorial is taken while the
        // game starts.
        if (c.stored >= 0) {
            g.session().settings().SetInt(FirstRun::kDoneKey, c.stored);
        }
        ASSERT_TRUE(g.Start()) << c.label;
        // A few more frames, so that a tutorial that turns up late is caught too.
        g.Frames(2);
        EXPECT_EQ(FindMap(g), nullptr) << c.label;
        // With the tutorial switched off the key ends up as 1 although nothing was shown, while
        // starting on stage 2 must leave it unset so that the tutorial can still come another
        // time.
        EXPECT_EQ(g.Setting(FirstRun::kDoneKey, -1), c.storedAfter) << c.label;
    }
}

TEST(FirstRun, TheFirstFrameWithoutTheLockScreenShowsEverythingSetUp) {
    testgame::Game g({}, WithTutorial(true));
    GameRoot* root = g.root();
    int frames = 0;
    // Steps the session itself instead of calling Start(), to stop at the very frame in which the
    // lock screen goes. The limit of 600 steps makes a lock screen that never goes fail the
    // assertion below instead of hanging the test.
    while (root->LockScreen->activeSelf() && frames++ < 600) {
        g.session().Step(GameSession::kFixedStep);
    }
    ASSERT_FALSE(root->LockScreen->activeSelf());
    GameBoard* board = g.board();
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->ExtraWell->activeSelf()) << "seven wells for seven slots";
    EXPECT_LT(board->UndoBtn->GetComponent<CanvasGroup>()->alpha, 1.0f) << "nothing to take back yet";
    TutorialMap* map = FindMap(g);
    ASSERT_NE(map, nullptr);
    std::vector<Text*> texts;
    // Active texts only: what counts is what the player could see in this frame.
    map->object()->GetComponentsInChildren(texts, false);
    for (const Text* t : texts) {
        EXPECT_NE(t->text, "Tap a free tile") << "the template's placeholder shows";
    }
}

TEST(FirstRun, AnotherStageLaidOutUnderItEndsItForLater) {
    testgame::Game g({}, WithTutorial(true));
    ASSERT_TRUE(g.Start());
    g.Frames(2);
    ASSERT_NE(FindMap(g), nullptr);
    // The stage is changed while a tile step is still waiting, so its target belongs to the board
    // being replaced.
    g.root()->StartGame(2);
    g.Frames(2);
    EXPECT_EQ(FindMap(g), nullptr) << "no step points into another stage's board";
    // The -1 is the default for a missing key, so this tells "never written" apart from a stored
    // 0.
    EXPECT_EQ(g.Setting(FirstRun::kDoneKey, -1), -1) << "not marked seen";
}

// ---- First-run tutorial: the reading steps and how they are laid out ---------------------

namespace {

// Plays the three tile steps (each tap on the tile pointed at): the bar step is next.
std::vector<TutorialEntityClickWait*> PlayTheMatch(testgame::Game& g, TutorialMap* map) {
    std::vector<TutorialEntityClickWait*> steps;
    // Inactive steps are included, as two of the three are not yet shown. The search order is
    // relied on as the order of play.
    map->object()->GetComponentsInChildren(steps, true);
    for (TutorialEntityClickWait* step : steps) {
        Tap(g.engine(), ScreenOf(g.engine(), step->target->node()));
        // Lets the tapped tile land before the next step's tile is tapped, or the match could
        // still be under way.
        g.Frames(testgame::kLandFrames);
    }
    return steps;
}

// Finds the current step among the map's direct children. Active children without a step component
// are passed over, and nullptr means that no step is showing.
Object* ActiveStep(TutorialMap* map) {
    for (size_t i = 0; i < map->object()->childCount(); ++i) {
        Object* child = map->object()->child(i);
        if (child->activeSelf() && child->GetComponent<TutorialEntity>()) {
            return child;
        }
    }
    return nullptr;
}

bool Overlap(Rect a, Rect b) {
    return std::min(a.x + a.w, b.x + b.w) > std::max(a.x, b.x) &&
           std::min(a.y + a.h, b.y + b.h) > std::max(a.y, b.y);
}

// The padding is required on both sides and may be met exactly: with padX 40 and an outer 0..100,
// an inner 40..60 passes and 39..60 does not.
bool Inside(Rect inner, Rect outer, float padX, float padY) {
    return inner.x >= outer.x + padX && inner.x + inner.w <= outer.x + outer.w - padX &&
           inner.y >= outer.y + padY && inner.y + inner.h <= outer.y + outer.h - padY;
}

// Prints ranges rather than sizes, so that an overlap can be read straight off a failure message.
std::string Str(Rect r) {
    return "(" + std::to_string(r.x) + ".." + std::to_string(r.x + r.w) + ", " + std::to_string(r.y) + ".." +
           std::to_string(r.y + r.h) + ")";
}

// A node's world rectangle in screen pixels.
Rect OnScreen(Engine& e, Rect world) {
    // Converts two opposite corners and takes the size from their difference, so the camera's
    // scale reaches the width and height as well as the position.
    const Vec2 a = e.camera().WorldToScreenPoint({world.x, world.y, 0}).xy();
    const Vec2 b = e.camera().WorldToScreenPoint({world.x + world.w, world.y + world.h, 0}).xy();
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Where a label's glyphs are drawn, in screen pixels, by the software renderer's own layout.
Rect Drawn(Engine& e, Renderer& r, const Text& t) {
    // Pixels for one unit of the label's own space. The absolute value keeps the font size
    // positive for a label that is mirrored in y.
    const float pixels = e.screen().CanvasScale() * std::abs(t.node().lossyScale().y);
    TextStyle style;
    style.size = t.fontSize * pixels;
    style.bold = t.bold;
    style.align = t.alignment;
    style.richText = t.richText;
    // The outline is scaled like the font size. Left in canvas units it would give wrong bounds on
    // any screen whose scale is not 1.
    style.outline = t.outline * pixels;
    return r.TextBounds(t.text, t.ScreenRect(e), style);
}

// The locale (LC_ALL) for one scope.
class Locale {
public:
    explicit Locale(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) {
            // Copied into a string at once, since the setenv below may invalidate the pointer that
            // getenv returned.
            m_old = old;
        }
        setenv("LC_ALL", value, 1);
    }
    // An empty optional means that the variable was not set, and it is then removed again instead
    // of being left as an empty value.
    ~Locale() { m_old ? setenv("LC_ALL", m_old->c_str(), 1) : unsetenv("LC_ALL"); }
    // A copy would restore the old value a second time, perhaps in the middle of another scope.
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

private:
    std::optional<std::string> m_old;
};

// A highlight with the frame drawn around it, in the world.
Rect Lit(const Node& area) {
    Rect r = area.WorldRect();
    for (size_t i = 0; i < area.object()->childCount(); ++i) {
        const Object* c = area.object()->child(i);
        // True for names that begin with "Frame". Only direct children are looked at.
        if (c->name().rfind("Frame", 0) == 0) {
            const Rect f = c->node().WorldRect();
            const float x0 = std::min(r.x, f.x), y0 = std::min(r.y, f.y);
            // Grows the rectangle to hold both: an area 0..100 with a frame -5..105 becomes x -5
            // with width 105 + 5 = 110. Without the frame a box could touch its border and still
            // pass as clear of the highlight.
            r = {x0, y0, std::max(r.x + r.w, f.x + f.w) - x0, std::max(r.y + r.h, f.y + f.h) - y0};
        }
    }
    return r;
}

} // namespace

TEST(FirstRun, ReadingStepsGoOnWithATapAnywhere) {
    // "Tap to go on" and "Tap to play": the message box, the board, the screen's bottom and
    // the highlight all go on; the tile steps before them keep waiting for their tile.
    enum class Place { Box, Board, Bottom, Highlight };
    struct Case {
        const char* label;
        Place place;
    };
    const std::vector<Case> cases = {
        {"the message box", Place::Box},
        {"the board", Place::Board},
        {"the bottom of the screen", Place::Bottom},
        {"the highlighted area", Place::Highlight},
    };
    // One case a lambda, so that a failed assertion ends that case only.
    auto play = [](const Case& c) {
        SCOPED_TRACE(c.label);
        testgame::Game g({}, WithTutorial(true));
        ASSERT_TRUE(g.Start());
        Engine& e = g.engine();
        TutorialMap* map = FindMap(g);
        ASSERT_NE(map, nullptr);
        // A tile step does not go on at the box.
        Object* first = ActiveStep(map);
        ASSERT_NE(first, nullptr);
        // Counted before the match, so the check at the end can demand that exactly the three
        // matched tiles are gone.
        const size_t onBoard = g.BoardTiles().size();
        Tap(e, ScreenOf(e, first->Find("Bubble")->node()));
        g.Frames(testgame::kLandFrames);
        EXPECT_EQ(ActiveStep(map), first) << "a tile step waits for its tile";
        EXPECT_EQ(g.BoardTiles().size(), onBoard);

        PlayTheMatch(g, map);
        // The point is worked out at each call, because the box and the highlight belong to the
        // step that is showing. The highlight argument matters for one place only.
        auto tapAt = [&](Object* step, Node* highlight) {
            switch (c.place) {
            case Place::Box:
                return ScreenOf(e, step->Find("Bubble")->node());
            case Place::Board:
                return ScreenOf(e, g.BoardTiles().front()->node());
            case Place::Bottom:
                // Screen y runs up from the bottom, so this is 2 pixels above the lower edge in
                // the middle of the width.
                return Vec2{static_cast<float>(e.screen().width) / 2, 2};
            case Place::Highlight:
                return ScreenOf(e, *highlight);
            }
            // Not reached for the four places; it gives the lambda a value on every path.
            return Vec2{};
        };
        Object* barStep = map->object()->Find("BarStep");
        ASSERT_EQ(ActiveStep(map), barStep);
        Tap(e, tapAt(barStep, &barStep->Find("Area")->node()));
        Object* boosterStep = map->object()->Find("BoosterStep");
        ASSERT_EQ(ActiveStep(map), boosterStep) << "the bar step went on";
        // The highlight handed over here is the hint button itself. That makes it the strictest
        // case for the check that the number of hints stays at 10.
        Tap(e, tapAt(boosterStep, &g.board()->HintBtn->node()));
        EXPECT_EQ(FindMap(g), nullptr) << "the booster step went on, and the tutorial is over";
        EXPECT_EQ(StoredOnDisk(g, FirstRun::kDoneKey), 1);
        EXPECT_EQ(g.BoardTiles().size(), onBoard - 3) << "the taps reached nothing under the tutorial";
        EXPECT_EQ(g.root()->ItemCount(Vornhale::Config::HINT_KEY), 10);
    };
    for (const Case& c : cases) {
        play(c);
    }
}

TEST(FirstRun, MessageBoxesLeaveWhatTheyTalkAboutInView) {
    // At every step, on phones of several shapes: the box covers neither the highlight, its
    // pointer, nor the bar; its texts keep clear of its border (about 16 canvas units at the
    // sides); the pointer's tip is at what it points at.
    constexpr float kPadX = 40, kPadY = 12, kTipReach = 16; // canvas units
    struct Case {
        int w, h;
        const char* locale; // the texts' language follows it
    };
    const std::vector<Case> cases = {
        {720, 1280, "en_US.UTF-8"}, {720, 1560, "en_US.UTF-8"}, {900, 1280, "en_US.UTF-8"},
        {720, 1100, "en_US.UTF-8"}, {720, 1280, "ko_KR.UTF-8"}, {720, 1100, "ja_JP.UTF-8"},
    };
    auto play = [&](const Case& c) {
        const int w = c.w, h = c.h;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + c.locale);
        // Set before the game is built, so that the texts are chosen under it, and destroyed after
        // the game, as locals go in reverse order.
        const Locale locale(c.locale);
        SessionOptions o = WithTutorial(true);
        o.screenWidth = w;
        o.screenHeight = h;
        testgame::Game g({}, o);
        ASSERT_TRUE(g.Start());
        Engine& e = g.engine();
        // A renderer of the test's own, used only to measure text. It gets the same size as the
        // game's screen so that its pixels match the rectangles compared with them.
        auto text = MakeSoftwareRenderer(w, h);
        // Pixels for one canvas unit; the limits above are in canvas units and are multiplied by
        // it before use.
        const float px = e.screen().CanvasScale();
        TutorialMap* map = FindMap(g);
        ASSERT_NE(map, nullptr);
        // Taken once, as a world rectangle, and compared with the box of every step.
        const Rect bar = g.board()->slotTrans->parent()->node().WorldRect();

        auto check = [&](Object* step, const Node& highlight, const Object& pointer, bool pointsDown) {
            SCOPED_TRACE(step->name());
            // Gives a step that has just been shown one frame before it is measured.
            g.Frames(1);
            const Node& box = step->Find("Bubble")->node();
            ASSERT_TRUE(box.object()->activeInHierarchy());
            const Rect boxRect = box.WorldRect();
            const Rect lit = Lit(highlight);
            EXPECT_FALSE(Overlap(boxRect, lit))
                << "box " << Str(boxRect) << " over the highlight " << Str(lit);
            EXPECT_FALSE(Overlap(boxRect, bar)) << "box " << Str(boxRect) << " over the bar " << Str(bar);
            const Rect hand = pointer.node().WorldRect();
            EXPECT_FALSE(Overlap(boxRect, hand))
                << "box " << Str(boxRect) << " over the pointer " << Str(hand);

            const Rect boxOnScreen = OnScreen(e, boxRect);
            std::vector<Text*> labels;
            box.object()->GetComponentsInChildren(labels, false);
            ASSERT_EQ(labels.size(), 2u);
            for (Text* t : labels) {
                const Rect area = OnScreen(e, t->node().WorldRect());
                EXPECT_TRUE(Inside(area, boxOnScreen, kPadX * px, kPadY * px))
                    << t->object()->name() << "'s place " << Str(area) << " in the box " << Str(boxOnScreen);
                // The label's rectangle was checked above, but a long translation can be drawn
                // beyond its rectangle, so the glyphs are checked as well.
                const Rect glyphs = Drawn(e, *text, *t);
                EXPECT_TRUE(Inside(glyphs, boxOnScreen, kPadX * px, kPadY * px))
                    << "\"" << t->text << "\" drawn at " << Str(glyphs) << " in the box " << Str(boxOnScreen);
            }

            // The arrow's tip: the bottom middle of a downward arrow, the top left of the one
            // pointing up at a tile.
            const Text* arrow = pointer.GetComponent<Text>();
            ASSERT_NE(arrow, nullptr);
            const Rect glyph = Drawn(e, *text, *arrow);
            const Rect target = OnScreen(e, lit);
            const float reach = kTipReach * px;
            // y runs up, so glyph.y is the bottom of the arrow and glyph.y + glyph.h its top.
            const Vec2 tip =
                pointsDown ? Vec2{glyph.x + glyph.w / 2, glyph.y} : Vec2{glyph.x, glyph.y + glyph.h};
            EXPECT_TRUE(tip.x >= target.x && tip.x <= target.x + target.w)
                << "tip x " << tip.x << " " << Str(target);
            EXPECT_TRUE(tip.y >= target.y - reach && tip.y <= target.y + target.h + reach)
                << "tip y " << tip.y << " not at " << Str(target);
            // A downward arrow stands on the upper edge of its target. With the edge at y 500 and
            // one pixel for each canvas unit, the tip must lie in 484..516.
            if (pointsDown) {
                EXPECT_GE(tip.y, target.y + target.h - reach) << "the tip reaches into what it points at";
            }
        };

        std::vector<TutorialEntityClickWait*> tiles;
        map->object()->GetComponentsInChildren(tiles, true);
        ASSERT_EQ(tiles.size(), 3u);
        for (TutorialEntityClickWait* step : tiles) {
            // For a tile step the mask is the highlight, and its pointer points up at the tile
            // from below.
            check(step->object(), *step->maskTrans, *step->clickobj, false);
            Tap(e, ScreenOf(e, step->target->node()));
            g.Frames(testgame::kLandFrames);
        }
        Object* barStep = map->object()->Find("BarStep");
        ASSERT_EQ(ActiveStep(map), barStep);
        const Node& barArea = barStep->Find("Area")->node();
        check(barStep, barArea, *barArea.object()->Find("Hand"), true);
        Tap(e, ScreenOf(e, barArea));
        Object* boosterStep = map->object()->Find("BoosterStep");
        ASSERT_EQ(ActiveStep(map), boosterStep);
        const Node& boosterArea = boosterStep->Find("Area")->node();
        // The last step is only measured, not tapped: nothing comes after it to look at.
        check(boosterStep, boosterArea, *boosterArea.object()->Find("Hand"), true);
    };
    for (const Case& c : cases) {
        play(c);
    }
}

TEST(FirstRun, MatchPointsShowOverTheDimLayer) {
    testgame::Game g({}, WithTutorial(true));
    ASSERT_TRUE(g.Start());
    Engine& e = g.engine();
    TutorialMap* map = FindMap(g);
    ASSERT_NE(map, nullptr);
    std::vector<TutorialEntityClickWait*> steps;
    map->object()->GetComponentsInChildren(steps, true);
    FloatingText* points = nullptr;
    for (TutorialEntityClickWait* step : steps) {
        Tap(e, ScreenOf(e, step->target->node()));
        // One frame at a time, to stop as soon as the points exist. Running on for a fixed time
        // could outlast them, and the draw order has to be read while they show. The first two
        // taps make no match and use up all 60 frames.
        for (int i = 0; i < 60 && !points; ++i) {
            g.Frames(1);
            points = FindIn<FloatingText>(g.board()->object());
        }
    }
    ASSERT_NE(points, nullptr) << "the match shows its points";
    const Text* label = points->GetComponent<Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "+15");
    Object* barStep = map->object()->Find("BarStep");
    ASSERT_TRUE(barStep->activeInHierarchy()) << "the points show while the bar step dims the board";

    // Listed in drawing order: a later entry is painted over an earlier one, so a greater index
    // means nearer to the viewer.
    const std::vector<DrawItem> list = CollectDrawList(e.scene());
    auto at = [&list](const Drawable* d) {
        const auto it =
            std::find_if(list.begin(), list.end(), [d](const DrawItem& i) { return i.drawable == d; });
        // -1 stands for a drawable that is not drawn at all.
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    };
    const int pointsAt = at(label);
    ASSERT_GE(pointsAt, 0);
    std::vector<Image*> dims;
    barStep->Find("Area")->GetComponentsInChildren(dims, false);
    ASSERT_FALSE(dims.empty());
    for (const Image* dim : dims) {
        // The step's area can hold other images as well; only those whose names begin with "Dim"
        // are compared.
        if (dim->object()->name().rfind("Dim", 0) == 0) {
            EXPECT_GT(pointsAt, at(dim)) << "\"+15\" drawn under " << dim->object()->name();
        }
    }
    // It does not cover the words of the step.
    std::vector<Text*> words;
    barStep->Find("Bubble")->GetComponentsInChildren(words, false);
    for (const Text* t : words) {
        // A text missing from the list gives -1 and fails here too, since the points' index is at
        // least 0.
        EXPECT_LT(pointsAt, at(t)) << "\"+15\" drawn over the text \"" << t->text << "\"";
    }
}
