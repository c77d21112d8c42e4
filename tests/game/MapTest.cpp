// The stage map: its scroll physics (a flick carries on and comes to rest, a held finger
// throws nothing, the ends hold), which nodes a view shows, and the map and the stage list
// opening on the current stage with only the nodes in view made.

#include "GameFixture.h"

#include "framework/config/Config.h"
#include "game/data/Daily.h"
#include "game/data/Progress.h"
#include "game/screens/MapScroll.h"
#include "game/screens/PopupMap.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "platform/loop/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace testgame;
using Vornhale::Config;

namespace {

// Tests the map's scrolling at three levels: the bare scroll object driven by hand, the geometry
// that turns an offset into a range of nodes, and a whole game with the map or stage list open.
// The flick cases all go through Fling. The game tests build on AtStage55, which stores progress
// but does not start the game, so a test can still change settings before Start. After that a
// popup is opened, kLoadFrames pass, and the result is read from the popup or, through NodeOf,
// from the running scene.
constexpr float kFrame = 1.0f / 60.0f;

struct Flung {
    float atRelease = 0; // the offset when the finger lifted
    float rest = 0;      // where it came to rest
    float peakSpeed = 0; // after the release
    // Counts steps of kFrame whatever frame length the drag used; the tests take 600, the cap, as
    // never having come to rest.
    int framesToRest = 0;
};

// Drags `drags` (units per frame of `frame` seconds), holds the finger still `hold` seconds,
// lifts it and lets the content run for up to ten seconds.
Flung Fling(mapview::Scroll& s, const std::vector<float>& drags, float hold, float frame) {
    s.Press();
    // Each drag is paired with one step of the same length, as in a real frame. Thirty units in a
    // sixtieth of a second is a speed of 1800 units a second; 60 units in a 0.1 second frame is
    // only 600.
    for (float d : drags) {
        s.Drag(d, frame);
        s.Step(frame);
    }
    // Steps without a drag let the scroll notice that the finger stands still. A hold of 0 skips
    // the loop, and a hold of 0.1 with frames of 0.1 gives exactly one step.
    for (float t = 0; t < hold; t += frame) {
        s.Step(frame);
    }
    Flung r;
    r.atRelease = s.offset();
    s.Release();
    // Read once, before the first free step, and as a magnitude so that downward flicks count too.
    // Zero means the release threw nothing.
    r.peakSpeed = std::abs(s.velocity());
    // The limit turns content that never settles into a failed check instead of an endless loop.
    while (s.Moving() && r.framesToRest < 600) {
        s.Step(kFrame);
        ++r.framesToRest;
    }
    r.rest = s.offset();
    return r;
}

} // namespace

// The rest ranges are set against where the finger itself left the content. Drags of 20, 30 and 30
// from 1000 end at 1080, so a minimum of 1180 demands at least 100 units of momentum, while the
// held finger must leave it at exactly 1080.
TEST(MapScroll, FlicksCarryOnAndComeToRestWithinTheEnds) {
    const struct {
        const char* name;
        float start;
        std::vector<float> drags;
        float hold;
        float restMin, restMax; // where it must come to rest
        bool throws;            // momentum after the release
        // Applies to the drags and the hold only, since Fling runs out the momentum at kFrame.
        // Long-frame rows therefore test how the release speed is worked out, not how long steps
        // are integrated.
        float frame = kFrame;
    } cases[] = {
        {"a flick up carries on past the finger", 1000, {20, 30, 30}, 0, 1180, 3000, true},
        {"a flick down carries on the other way", 1000, {-20, -30, -30}, 0, 0, 920, true},
        {"a finger held still throws nothing", 1000, {20, 30, 30}, 0.2f, 1080, 1080, false},
        {"a flick into the top end stops there", 4800, {40, 40, 40}, 0, 5000, 5000, true},
        {"pulled past the bottom springs back to it", 20, {-60, -60, -60}, 0, 0, 0, true},
        {"a slow drag barely moves on", 1000, {1, 1, 1}, 0, 1003, 1030, true},
        {"a flick on a slow device's long frames still carries on",
         1000,
         {60, 90, 90},
         0,
         1300,
         3000,
         true,
         0.1f},
        {"held still over one long frame throws nothing", 1000, {60, 90, 90}, 0.1f, 1240, 1240, false, 0.1f},
        {"a whole flick in the first frame after a sleep carries on", 1000, {40}, 0, 1100, 3000, true, 2.0f},
    };
    // The last row is the tightest on speed: 40 units over a 2 second frame average only 20 a
    // second, yet the content must go from 1040 to at least 1100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mapview::Scroll s;
        s.SetMax(5000);
        s.JumpTo(c.start);
        const Flung r = Fling(s, c.drags, c.hold, c.frame);
        EXPECT_GE(r.rest, c.restMin);
        // Where both limits are equal the stop must be exact, with no tolerance: content thrown at
        // the top has to rest on 5000 itself.
        EXPECT_LE(r.rest, c.restMax);
        EXPECT_EQ(r.peakSpeed > 0, c.throws) << "speed at release " << r.peakSpeed;
        EXPECT_LT(r.framesToRest, 600) << "it never came to rest";
        EXPECT_GE(s.offset(), 0.0f);
        EXPECT_LE(s.offset(), s.max());
    }
}

// The start at 2000 of 10000 keeps both ends well away, so what slows the content here is the
// decay of its momentum and not an end.
TEST(MapScroll, MomentumSlowsEveryFrameAndAPressStopsIt) {
    mapview::Scroll s;
    s.SetMax(10000);
    s.JumpTo(2000);
    s.Press();
    s.Drag(50, kFrame);
    s.Step(kFrame);
    s.Release();
    float last = s.velocity();
    // Without some speed to begin with, the comparisons in the loop would mean nothing.
    ASSERT_GT(last, 0);
    float offset = s.offset();
    for (int i = 0; i < 10; ++i) {
        s.Step(kFrame);
        // The flick is in the positive direction, so the signed speed can be compared directly.
        // Together with the next check this demands that the content slows and still advances on
        // each of the ten frames.
        EXPECT_LT(s.velocity(), last) << "frame " << i;
        EXPECT_GT(s.offset(), offset) << "frame " << i;
        last = s.velocity();
        offset = s.offset();
    }
    s.Press();
    EXPECT_EQ(s.velocity(), 0.0f);
    s.Step(kFrame);
    EXPECT_EQ(s.offset(), offset) << "a finger down holds the content";
    // An absurd flick is capped.
    s.Drag(100000, kFrame);
    // 100000 units in a sixtieth of a second would be six million units a second, so the limit
    // must be in force by the time the speed is read.
    s.Release();
    EXPECT_LE(s.velocity(), mapview::Scroll::kMaxSpeed);
}

// Checks VisibleStages against a plain test of each of the 120 nodes, so its first and last must
// enclose the nodes in view with none missed and none extra. A node lying exactly on the margin
// counts as in view.
TEST(MapPathGeometry, VisibleStagesAreExactlyTheNodesInView) {
    const int count = 120;
    const float view = 800;
    const float margin = 60;
    // Covers both ends, places between them, and -50, an offset below the bottom end.
    for (float offset : {0.0f, 10.0f, 333.0f, 5000.0f, mapview::MaxOffset(count, view), -50.0f}) {
        SCOPED_TRACE(offset);
        const auto [first, last] = mapview::VisibleStages(offset, view, count, margin);
        for (int s = 1; s <= count; ++s) {
            const float y = mapview::NodePosition(s).y;
            const bool inView = y >= offset - margin && y <= offset + view + margin;
            EXPECT_EQ(s >= first && s <= last, inView) << "stage " << s;
        }
    }
    // Opening on a stage puts it in the middle, the ends at the ends.
    const struct {
        // May exceed the number of stages: 500 of 120 has to open like the last stage. Stage 55 is
        // centred by taking half the view, 400, from its node's height.
        int stage;
        float offset;
    } opens[] = {
        {1, 0},
        {2, 0},
        {55, mapview::NodePosition(55).y - view / 2},
        {120, mapview::MaxOffset(count, view)},
        {500, mapview::MaxOffset(count, view)},
    };
    for (const auto& o : opens) {
        EXPECT_FLOAT_EQ(mapview::OffsetShowing(o.stage, count, view), o.offset) << "stage " << o.stage;
    }
}

namespace {

// Frames run between opening a popup and first looking at its contents.
constexpr int kLoadFrames = 3;

// Stages are numbered from 1 and share one small block, as these tests depend on the stage numbers
// and not on the boards.
std::vector<StageData> ManyStages(int count) {
    std::vector<StageData> out;
    for (int n = 1; n <= count; ++n) {
        out.push_back(StageData{n, 1, false, Block(0, 2, 0, 0, 1)});
    }
    return out;
}

// Stage 55 of 100 in play, 60 reached, stars kept for the stages before.
std::unique_ptr<Game> AtStage55(bool home = false) {
    SessionOptions o = Scripted();
    o.home = home;
    // Left unstarted on purpose: callers may still overwrite the highest stage before they call
    // Start.
    auto g = std::make_unique<Game>(ManyStages(100), o);
    platform::Settings& s = g->session().settings();
    s.SetInt(Config::MAX_STAGE_KEY, 60);
    for (int stage = 1; stage < 60; ++stage) {
        // Stars cycle with the stage number: 54 keeps 1, 55 keeps 2 and 56 keeps 3. The map test
        // repeats this formula, so the two must change together.
        Progress::KeepClear(s, stage, 1 + stage % 3, 100);
    }
    return g;
}

// The edges count as inside; x and y are the rectangle's lowest corner.
bool Inside(const platform::Rect& r, platform::Vec2 p) {
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// Searches the active objects of the current engine's scene, and returns null when no active node
// stands for the stage, as for a stage far out of view.
MapNode* NodeOf(PopupMap& map, int stage) {
    for (platform::Object* o : platform::Engine::Current()->scene().ActiveObjects()) {
        if (auto* n = o->GetComponent<MapNode>(); n && n->stage == stage && o->activeInHierarchy()) {
            return n;
        }
    }
    (void)map;
    return nullptr;
}

} // namespace

TEST(StageMap, OpensOnTheCurrentStageWithItsStarsAndOnlyTheNodesInView) {
    auto g = AtStage55();
    ASSERT_TRUE(g->Start());
    // The stage in play, 55, differs from the highest reached, 60, so a map that mixed up the two
    // would open in the wrong place or mark the wrong node.
    g->root()->StartGame(55);
    g->root()->popups.ShowMap();
    g->Frames(kLoadFrames);
    PopupMap* map = g->root()->popups.Map();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->path.get(), nullptr);
    MapPath& path = *map->path;
    const float view = path.node().size().y;
    // The expected offset is computed from this height, so a path that was not laid out yet must
    // stop the test here.
    ASSERT_GT(view, 300.0f);
    EXPECT_FLOAT_EQ(path.scroll().offset(), mapview::OffsetShowing(55, 100, view));
    EXPECT_GT(path.scroll().offset(), 0.0f) << "not the bottom of the map";

    const platform::Rect shown = path.node().WorldRect();
    MapNode* current = NodeOf(*map, 55);
    ASSERT_NE(current, nullptr) << "no node for the current stage";
    EXPECT_TRUE(Inside(shown, current->node().position().xy())) << "stage 55 is not in view";
    EXPECT_TRUE(current->currentObj->activeSelf());
    EXPECT_FALSE(current->lockObj->activeSelf());

    // Only the nodes in view exist, each in view.
    const std::vector<int> made = path.NodeStages();
    EXPECT_LT(made.size(), 10u);
    EXPECT_TRUE(std::find(made.begin(), made.end(), 1) == made.end());
    for (int s : made) {
        MapNode* n = NodeOf(*map, s);
        ASSERT_NE(n, nullptr) << s;
        const float y = n->node().position().y;
        // One node spacing of slack is allowed beyond each edge, since a node may be made slightly
        // before it comes into view.
        EXPECT_GT(y, shown.y - mapview::kNodeSpacing) << s;
        EXPECT_LT(y, shown.y + shown.h + mapview::kNodeSpacing) << s;
        // Stage 60 is reached but not cleared, so it is open and yet has no stars; the locks begin
        // at 61.
        const int stars = s < 60 ? 1 + s % 3 : 0;
        EXPECT_EQ(n->lockObj->activeSelf(), s > 60) << s;
        EXPECT_EQ(n->currentObj->activeSelf(), s == 55) << s;
        EXPECT_EQ(n->starsTxt->object()->activeSelf(), stars > 0) << s;
        if (stars > 0) {
            std::string line;
            // The line has three characters whatever was earned: two stars give two filled ones
            // and then an empty one.
            for (int i = 0; i < 3; ++i) {
                line += i < stars ? "\u2605" : "\u2606";
            }
            EXPECT_EQ(n->starsTxt->text, line) << s;
        }
    }
    EXPECT_TRUE(g->root()->popups.IsPaused()) << "the combo clock stands still under the map";

    // A drag by the pointer scrolls the path with the finger (up: towards the first stages) and
    // carries on after the finger lifts.
    platform::EventSystem& events = g->engine().events();
    // Pointer events use screen coordinates, so the middle of the path is taken through the camera
    // first.
    const platform::Vec3 centre =
        g->engine().camera().WorldToScreenPoint({shown.Center().x, shown.Center().y, 0});
    const platform::Vec2 at{centre.x, centre.y};
    const float before = path.scroll().offset();
    using PE = platform::PointerEvent;
    events.Process({{PE::Type::Down, at}});
    for (int i = 1; i <= 6; ++i) {
        // Six moves of 25 units, one a frame, end at 150, the same place as the lift below, so the
        // lift itself adds no movement.
        events.Process({{PE::Type::Move, {at.x, at.y + 25.0f * static_cast<float>(i)}}});
        g->Frames(1);
    }
    events.Process({{PE::Type::Up, {at.x, at.y + 150}}});
    g->Frames(1);
    const float released = path.scroll().offset();
    EXPECT_LT(released, before);
    // The finger is up by now, so any further movement in this half second has to come from
    // momentum.
    g->Frames(30);
    EXPECT_LT(path.scroll().offset(), released) << "no momentum after the flick";
    g->Frames(600);
    EXPECT_FALSE(path.scroll().Moving());
    EXPECT_GE(path.scroll().offset(), 0.0f);
    EXPECT_LE(path.scroll().offset(), path.scroll().max());
}

// A node is open if its stage is not above the highest reached, or if it is the stage in play:
// with 50 reached, 55 still takes a tap when it is being played.
TEST(StageMap, ATapPlaysAStageReachedAndNothingLocked) {
    const struct {
        const char* name;
        int maxStage;
        int tapped;
        int stageAfter;
        // Also the expected state of the lock, because a locked node is the case that leaves the
        // map open.
        bool mapStays;
    } cases[] = {
        {"a locked stage", 56, 57, 55, true},
        {"a stage reached", 56, 56, 56, false},
        {"the stage in play goes on", 56, 55, 55, false},
        // Started by --stage or the driver past the highest stage reached: it is open.
        {"the stage in play past the highest reached", 50, 55, 55, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = AtStage55();
        // Replaces the 60 stored by AtStage55, and has to come before Start.
        g->session().settings().SetInt(Config::MAX_STAGE_KEY, c.maxStage);
        ASSERT_TRUE(g->Start());
        g->root()->StartGame(55);
        const int score = g->root()->model.Score();
        g->root()->popups.ShowMap();
        g->Frames(kLoadFrames);
        PopupMap* map = g->root()->popups.Map();
        ASSERT_NE(map, nullptr);
        MapNode* node = NodeOf(*map, c.tapped);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->lockObj->activeSelf(), c.mapStays) << "drawn locked exactly when it takes no tap";
        // Pressed directly and not by a pointer, so the outcome does not depend on where the node
        // is drawn.
        node->GetComponent<platform::Button>()->Invoke();
        g->Seconds(0.5f);
        EXPECT_EQ(g->root()->CurStage, c.stageAfter);
        EXPECT_EQ(g->root()->model.Score(), score);
        const std::vector<std::string> open = g->root()->popups.OpenPopups();
        EXPECT_EQ(std::count(open.begin(), open.end(), "PopupMap") == 1, c.mapStays);
    }
}

TEST(StageMap, IsTheHomeScreenAndOneTapFromThePause) {
    {
        // The enclosing block destroys this game before the second is built, so the two never run
        // at once.
        auto g = AtStage55(true);
        g->Start();
        g->Frames(kLoadFrames);
        EXPECT_EQ(g->root()->popups.OpenPopups(), (std::vector<std::string>{"PopupMap"}));
    }
    auto g = AtStage55(false);
    ASSERT_TRUE(g->Start());
    EXPECT_TRUE(g->root()->popups.OpenPopups().empty()) << "a scripted start opens on the board";
    g->root()->popups.ShowStop();
    g->Frames(kLoadFrames);
    PopupStop* stop = g->root()->popups.Stop();
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(stop->mapBtn.get(), nullptr);
    stop->mapBtn->Invoke();
    g->Seconds(0.5f);
    // The exact list shows that the pause popup has gone and is not left under the map.
    EXPECT_EQ(g->root()->popups.OpenPopups(), (std::vector<std::string>{"PopupMap"}));
    PopupMap* map = g->root()->popups.Map();
    ASSERT_NE(map->optionBtn.get(), nullptr);
    map->optionBtn->Invoke();
    g->Frames(kLoadFrames);
    EXPECT_EQ(g->root()->popups.OpenPopups(), (std::vector<std::string>{"PopupMap", "PopupOption"}));
}

TEST(StageList, OpensScrolledToTheCurrentStage) {
    for (int current : {1, 55, 100}) {
        SCOPED_TRACE(current);
        auto g = AtStage55();
        // With all hundred stages reached, a list that scrolled to the highest one would fail for
        // 1 and 55.
        g->session().settings().SetInt(Config::MAX_STAGE_KEY, 100);
        ASSERT_TRUE(g->Start());
        g->root()->StartGame(current);
        g->root()->popups.ShowStage();
        g->Frames(kLoadFrames);
        PopupStage* list = g->root()->popups.Stages();
        ASSERT_NE(list, nullptr);
        const platform::Rect view = list->Scroll->node().WorldRect();
        for (int s : {1, current, 100}) {
            // Entries are stored from 0 and stages count from 1, so stage 55 is entry 54.
            ItemStage* entry = list->itemList[static_cast<size_t>(s - 1)].get();
            const bool inView = Inside(view, entry->node().WorldRect().Center());
            EXPECT_EQ(inView, s == current) << "stage " << s << " in view: " << inView;
        }
    }
}

TEST(StageMap, TheDailyButtonPlaysTodaysDailyAndGoesOnWithOneInPlay) {
    auto g = AtStage55();
    ASSERT_TRUE(g->Start());
    GameRoot& root = *g->root();
    root.StartGame(55);
    // Fetches the popup anew on every opening, so no pointer is kept across the play in between.
    const auto openMap = [&] {
        root.popups.ShowMap();
        g->Frames(kLoadFrames);
        return root.popups.Map();
    };
    PopupMap* map = openMap();
    ASSERT_NE(map, nullptr);
    map->dailyBtn->Invoke();
    g->Seconds(0.5f);
    EXPECT_EQ(root.DailyDate(), Daily::ToString(Daily::Today()));
    EXPECT_EQ(root.CurStage, 55) << "the stage to go back to";
    g->board()->EndDropIn();
    // One tile into the bar, then the map and its daily button again: the same board goes on.
    Tile* free = nullptr;
    for (Tile* t : g->BoardTiles()) {
        if (t->isFree()) {
            free = t;
            break;
        }
    }
    ASSERT_NE(free, nullptr);
    free->OnClick();
    g->Frames(kLandFrames);
    // This single tile marks the board: a newly dealt daily would start with an empty bar, so
    // finding it again later proves the game went on.
    ASSERT_EQ(root.model.Bar().size(), 1u);
    openMap()->dailyBtn->Invoke();
    g->Seconds(0.5f);
    EXPECT_EQ(root.model.Bar().size(), 1u) << "the daily was dealt again";
    EXPECT_EQ(root.DailyDate(), Daily::ToString(Daily::Today()));
    // Play on the map goes back to the numbered stage.
    openMap()->playBtn->Invoke();
    g->Seconds(0.5f);
    EXPECT_EQ(root.DailyDate(), "");
    EXPECT_EQ(root.CurStage, 55);
}
