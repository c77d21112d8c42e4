// The tutorial runner and its steps on a bare engine (tap areas, release-only taps, the run
// of a scenario, passing a tap on to a control), and the first-run tutorial in a whole game.

#include "GameFixture.h"

#include "game/tutorial/FirstRun.h"
#include "game/tutorial/TutorialMap.h"
#include "platform/loop/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void Press(Engine& e, Vec2 screen) {
    e.input().Push({PointerEvent::Type::Down, screen});
}
void Release(Engine& e, Vec2 screen) {
    e.input().Push({PointerEvent::Type::Up, screen});
}
void Tap(Engine& e, Vec2 screen) {
    Press(e, screen);
    e.Step(kFrame);
    Release(e, screen);
    e.Step(kFrame);
}

// The screen point at the middle of a node's rectangle.
Vec2 ScreenOf(Engine& e, const Node& n) {
    const Vec2 c = n.WorldRect().Center();
    return e.camera().WorldToScreenPoint({c.x, c.y, 0}).xy();
}

// A 100 x 50 area whose lower-left corner is at screen (350, 675): on the default screen one
// canvas unit is one pixel and the world's origin is the screen's centre (360, 640).
Object* Area(Engine& e, Object* parent = nullptr) {
    Object* o = e.scene().CreateObject("Area", parent);
    o->node().SetSizeDelta({100, 50});
    o->node().SetAnchoredPosition({40, 60});
    return o;
}

template <class Step> Step* AddStep(Engine& e, Object* map, const char* name) {
    Object* o = e.scene().CreateObject(name, map);
    o->SetActive(false);
    return o->AddComponent<Step>();
}

} // namespace

// ---- Tap area -----------------------------------------------------------------------------

TEST(TutorialTap, EdgesOfTheArea) {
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
        Engine e;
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
    parent->node().SetLocalScale(Vec3::Uniform(0.5f));
    parent->node().SetAnchoredPosition({-200, 0});
    auto* step = e.scene().CreateObject("Step")->AddComponent<TutorialEntityClickAny>();
    step->ClickAble = &Area(e, parent)->node();
    // The area spans world x -205 .. -155 and y 17.5 .. 42.5.
    Tap(e, {360 - 150, 640 + 30});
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
    Object* hint = e.scene().CreateObject("Hint", first->object());
    hint->SetActive(false);
    first->activeList = {hint};
    Ref<Object> firstObj = first->object(), secondObj = second->object();
    Ref<TutorialMap> mapRef = map;

    map->StartMap();
    EXPECT_TRUE(firstObj->activeSelf());
    EXPECT_TRUE(hint->activeSelf()) << "a started step shows its objects";
    EXPECT_FALSE(secondObj->activeSelf());

    Tap(e, {400, 700});
    EXPECT_FALSE(firstObj) << "a done step is removed in the frame of the tap";
    ASSERT_TRUE(secondObj);
    EXPECT_TRUE(secondObj->activeSelf()) << "and the next one is shown in the same frame";
    EXPECT_FALSE(second->Complete()) << "the tap that ended the first step does not count for the second";

    Tap(e, {400, 700});
    EXPECT_FALSE(mapRef);
    EXPECT_FALSE(secondObj);
}

TEST(TutorialRunner, MapWithoutStepsGoesAtOnce) {
    Engine e;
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
    AddStep<TutorialEntityClickAny>(e, mapObj, "After");
    e.SetTimeScale(0); // the game stands still; the step does not
    map->StartMap();
    Ref<TutorialEntityWaitTime> waitRef = wait;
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
    target->AddComponent<Button>()->AddListener([&clicks] { ++clicks; });
    auto* wait = AddStep<TutorialEntityClickWait>(e, mapObj, "Wait");
    wait->target = target;
    AddStep<TutorialEntityClickAny>(e, mapObj, "After"); // no area: the map stays
    map->StartMap();
    EXPECT_EQ(wait->ClickAble.get(), &target->node());

    Tap(e, {100, 100});
    EXPECT_EQ(clicks, 0) << "a tap beside the target";
    Tap(e, {400, 700});
    EXPECT_EQ(clicks, 1);
    Tap(e, {400, 700});
    EXPECT_EQ(clicks, 1) << "the step is over";
}

TEST(TutorialClickWait, PinsThePointerAndSizesTheMaskOnTheTarget) {
    Engine e;
    Object* screen = e.scene().CreateObject("Screen");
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
    wait->paddingPosition = {3, 4, 99};
    wait->StartEntity();

    // The target's centre is world (40, 60): viewport ((360 + 40) / 720, (640 + 60) / 1280).
    const Vec2 viewport{400.0f / 720.0f, 700.0f / 1280.0f};
    EXPECT_TRUE(pointer->activeSelf());
    EXPECT_EQ(pointer->node().anchorMin(), viewport);
    EXPECT_EQ(pointer->node().anchorMax(), viewport);
    EXPECT_TRUE(mask->activeSelf());
    EXPECT_EQ(mask->node().anchorMin(), viewport);
    EXPECT_EQ(mask->node().anchoredPosition(), (Vec2{3, 4}));
    EXPECT_EQ(mask->node().size(), (Vec2{110, 70}));
    EXPECT_NEAR(pointer->node().position().x, 40, 1e-3);
    EXPECT_NEAR(pointer->node().position().y, 60, 1e-3);

    wait->Click();
    EXPECT_FALSE(mask->activeSelf());
    EXPECT_TRUE(wait->Complete());
}

// ---- First-run tutorial -------------------------------------------------------------------

namespace {

TutorialMap* FindMap(testgame::Game& g) {
    std::vector<TutorialMap*> maps;
    for (size_t i = 0; i < g.engine().scene().rootCount(); ++i) {
        g.engine().scene().root(i)->GetComponentsInChildren(maps, false);
    }
    return maps.empty() ? nullptr : maps.front();
}

template <class T> T* FindIn(Object* root) {
    std::vector<T*> found;
    root->GetComponentsInChildren(found, true);
    return found.empty() ? nullptr : found.front();
}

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
        if (k == 0) {
            icon = tile->TileInfo.tileIdx;
        }
        EXPECT_EQ(tile->TileInfo.tileIdx, icon) << "the three tiles of one match";
        // The arrow points at the tile without covering the tile above it.
        Object* hand = step->clickobj.get();
        ASSERT_NE(hand, nullptr);
        const platform::Rect handRect = hand->node().WorldRect();
        const platform::Rect tileRect = tile->node().WorldRect();
        EXPECT_LT(handRect.y + handRect.h * 0.5f, tileRect.y + tileRect.h * 0.5f) << "from below";

        // A free tile that is not the pointed one does not take the tap.
        for (Tile* other : g.BoardTiles()) {
            if (other != tile && other->isFree() && other->TileInfo.tileIdx != icon) {
                Tap(g.engine(), ScreenOf(g.engine(), other->node()));
                break;
            }
        }
        g.Frames(30);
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
    Tap(g.engine(), ScreenOf(g.engine(), g.board()->slotTrans->parent()->node()));
    ASSERT_NE(FindMap(g), nullptr);
    // The boosters, highlighted; a tap on them ends the tutorial.
    Object* boosterStep = map->object()->Find("BoosterStep");
    ASSERT_NE(boosterStep, nullptr);
    EXPECT_TRUE(boosterStep->activeInHierarchy());
    Tap(g.engine(), ScreenOf(g.engine(), g.board()->HintBtn->node()));
    EXPECT_EQ(FindMap(g), nullptr);
    EXPECT_EQ(StoredOnDisk(g, FirstRun::kDoneKey), 1);
    EXPECT_EQ(g.root()->ItemCount(Vornhale::Config::HINT_KEY), 10) << "the tap was the tutorial's";

    // The plain game takes taps again.
    for (Tile* t : g.BoardTiles()) {
        if (t->isFree()) {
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
        if (c.stored >= 0) {
            g.session().settings().SetInt(FirstRun::kDoneKey, c.stored);
        }
        ASSERT_TRUE(g.Start()) << c.label;
        g.Frames(2);
        EXPECT_EQ(FindMap(g), nullptr) << c.label;
        EXPECT_EQ(g.Setting(FirstRun::kDoneKey, -1), c.storedAfter) << c.label;
    }
}
