// Start-up, stage transitions, stored progress, the combo clock and the tile pool.

#include "GameFixture.h"

#include "platform/loop/Engine.h"

using namespace testgame;
using Vornhale::Config;

namespace {

// even_interval_y is false on every stage built here. With the default of one icon, the tiles of a
// board all match each other, whatever the deal.
StageData Stage(int n, std::vector<TileData> tiles, int icons = 1) {
    return StageData{n, icons, false, std::move(tiles)};
}

// The stages hold 3, 6 and 3 tiles. Tests use the size of InBoardTiles to see which board was laid
// out, 6 for stage 2 and 3 for stage 3, so a changed block range needs those counts changed too.
std::vector<StageData> ThreeStages() {
    return {Stage(1, Block(0, 2, 0, 0, 1)), Stage(2, Block(0, 5, 0, 0, 1), 2),
            Stage(3, Block(0, 2, 0, 0, 1))};
}

// Clears the current stage by tapping every board tile (one icon per stage board here).
void ClearByTaps(Game& g) {
    // The front tile is read afresh on each turn because a tap takes a tile off the board. A
    // refused tap ends the loop through ASSERT_TRUE, which returns from this helper only; the
    // calling test goes on.
    while (!g.root()->InBoardTiles.empty()) {
        const int icon = g.root()->InBoardTiles.front()->TileInfo.tileIdx;
        ASSERT_TRUE(g.TapIcon(icon));
        g.Frames(1);
    }
    // The board list is empty while the last tile may still be flying to the bar. These frames let
    // it land, so that callers see the finished stage.
    g.Frames(30);
}

} // namespace

TEST(StartUp, LoadsAssetsInOrderThenLaysOutTheStoredStage) {
    Game g(ThreeStages());
    // Set before Start, since the start-up routine chooses the stage from this stored value.
    g.session().settings().SetInt(Config::MAX_STAGE_KEY, 2);
    EXPECT_TRUE(g.root()->LockScreen->activeSelf());
    EXPECT_EQ(Vornhale::Config::Instance(), nullptr) << "assets load only in the start-up routine";
    ASSERT_TRUE(g.Start());
    EXPECT_FALSE(g.root()->LockScreen->activeSelf());
    EXPECT_EQ(g.root()->CurStage, 2);
    EXPECT_EQ(g.root()->InBoardTiles.size(), 6u);
    EXPECT_EQ(g.root()->throwTilePool.Objects().size(), 100u);
    const auto sounds = g.TakeSounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "bgm"), sounds.end());
}

TEST(StartUp, BadStageFileStopsWithOneMessageAndExitCode) {
    struct Case {
        const char* content;
        const char* expected;
    };
    // The three contents fail at different depths: the first is cut off, so the message gives a
    // line; the second parses but has a lone tile, so it names the stage; the third is well formed
    // with an empty list.
    const Case cases[] = {
        {"{\"Stages\": [", "line 1"},
        {"{\"Stages\":[{\"stage\":1,\"blockTypeCnt\":1,\"even_interval_y\":false,\"tiles\":[{\"row\":0,"
         "\"col\":0,"
         "\"floor\":1}]}]}",
         "stage 1"},
        {"{\"Stages\":[]}", "\"Stages\" lists no stage"},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        Game g;
        const auto file = g.dir() / "Stage.json";
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before Start reads it.
        std::ofstream(file) << c.content;
        g.root()->dataMgr.sourcePath = file;
        EXPECT_FALSE(g.Start());
        EXPECT_TRUE(g.engine().quitRequested());
        EXPECT_EQ(g.engine().exitCode(), 1);
        ASSERT_EQ(errors.errors.size(), 1u) << errors.AllErrors();
        EXPECT_NE(errors.errors[0].find(c.expected), std::string::npos) << errors.errors[0];
        EXPECT_NE(errors.errors[0].find("Stage.json"), std::string::npos) << errors.errors[0];
    }
}

TEST(StartUp, MissingStageFileNamesTheFile) {
    ErrorCapture errors;
    Game g;
    g.root()->dataMgr.sourcePath = g.dir() / "nowhere" / "Stage.json";
    EXPECT_FALSE(g.Start());
    EXPECT_EQ(g.engine().exitCode(), 1);
    ASSERT_EQ(errors.errors.size(), 1u) << errors.AllErrors();
    EXPECT_NE(errors.errors[0].find("nowhere/Stage.json"), std::string::npos) << errors.errors[0];
}

TEST(Progress, ClearRaisesMaxStageAndResetsSlotsAndSurvivesARestart) {
    const auto dir = FreshDir("progress");
    {
        // The inner scope ends this Game before another one opens the same directory, so stage 2
        // below can come only from what was stored there.
        Game g(ThreeStages(), {}, dir);
        ASSERT_TRUE(g.Start());
        // Raised from seven so that the reset on clearing can be seen.
        g.session().settings().SetInt(Config::MAX_SLOT_KEY, 8);
        ClearByTaps(g);
        EXPECT_EQ(g.Setting(Config::MAX_STAGE_KEY, 0), 2);
        EXPECT_EQ(g.Setting(Config::MAX_SLOT_KEY, 0), 7);
        EXPECT_FALSE(g.root()->isStartGame);
    }
    Game again(ThreeStages(), {}, dir);
    ASSERT_TRUE(again.Start());
    EXPECT_EQ(again.root()->CurStage, 2);
}

TEST(Progress, MaxStageNeverDecreasesAndTheLastStageChangesNothing) {
    Game g(ThreeStages());
    g.session().settings().SetInt(Config::MAX_STAGE_KEY, 3);
    ASSERT_TRUE(g.Start());
    // Clearing stage 1 would by itself lead to stage 2; the stored 3 is higher and must stay.
    g.root()->StartGame(1);
    ClearByTaps(g);
    EXPECT_EQ(g.Setting(Config::MAX_STAGE_KEY, 0), 3);

    g.root()->StartGame(3);
    g.session().settings().SetInt(Config::MAX_SLOT_KEY, 8);
    ClearByTaps(g);
    EXPECT_EQ(g.Setting(Config::MAX_STAGE_KEY, 0), 3);
    EXPECT_EQ(g.Setting(Config::MAX_SLOT_KEY, 0), 8) << "no next stage: the extra slot stays";
    g.root()->NextStage();
    EXPECT_EQ(g.root()->CurStage, 3);
}

TEST(Transitions, ReplayAndNextStageLayOutAgain) {
    Game g(ThreeStages());
    ASSERT_TRUE(g.Start());
    g.root()->StartGame(2);
    // Written directly, so the replay has a score to reset without any match being played.
    g.root()->Score = 45;
    g.root()->ReplayGame();
    EXPECT_EQ(g.root()->CurStage, 2);
    EXPECT_EQ(g.root()->Score.Value(), 0);
    EXPECT_EQ(g.board()->ScoreText->text, "0");
    g.root()->NextStage();
    EXPECT_EQ(g.root()->CurStage, 3);
    EXPECT_EQ(g.root()->InBoardTiles.size(), 3u);
    EXPECT_TRUE(g.root()->isStartGame);
}

TEST(ComboClock, RunsDownOnlyWhileInPlay) {
    Game g(ThreeStages());
    ASSERT_TRUE(g.Start());
    const rules::BoardModel& model = g.root()->model;
    g.Seconds(2);
    // The clock starts at 5 s: two seconds of play leave 3.0. The later 3.1 s of play take it just
    // past zero, which shows that the four seconds out of play cost nothing.
    EXPECT_NEAR(model.ComboTimer(), 3.0f, 0.05f);
    g.root()->isStartGame = false;
    g.Seconds(4);
    EXPECT_NEAR(model.ComboTimer(), 3.0f, 0.05f) << "stands still out of play";
    g.root()->isStartGame = true;
    g.Seconds(3.1f);
    EXPECT_LE(model.ComboTimer(), 0.0f);
}

TEST(Pool, HandsOutTheFirstInactiveObjectAndGrowsByOne) {
    Game g(ThreeStages());
    ASSERT_TRUE(g.Start());
    ObjectPool pool;
    platform::Object* parent = g.engine().scene().CreateObject("PoolParent");
    pool.Init(g.root()->TilePref, parent, 3);
    auto* a = pool.getPooledObject();
    EXPECT_EQ(a->name(), "1");
    // The pool picks by active state, so each object is activated before the next request; one
    // left inactive would be next in line again.
    a->SetActive(true);
    auto* b = pool.getPooledObject();
    EXPECT_EQ(b->name(), "2");
    b->SetActive(true);
    a->SetActive(false);
    EXPECT_EQ(pool.getPooledObject(), a) << "the first inactive object in list order";
    a->SetActive(true);
    auto* c = pool.getPooledObject();
    c->SetActive(true);
    EXPECT_EQ(pool.Objects().size(), 3u);
    // a, b and c are all active now, so the pool has to make a fourth object instead of reusing
    // one.
    auto* d = pool.getPooledObject();
    EXPECT_EQ(pool.Objects().size(), 4u);
    EXPECT_NE(d, a);

    // Active itself, but under an inactive parent: free again.
    platform::Object* hidden = g.engine().scene().CreateObject("Hidden");
    hidden->SetActive(false);
    b->SetParent(hidden, false);
    EXPECT_TRUE(b->activeSelf());
    // d stands behind b in the list, so b is expected even if d is free as well.
    EXPECT_EQ(pool.getPooledObject(), b);
}

TEST(StartUp, ASessionCanPlayAStageFileOfItsOwn) {
    const auto dir = FreshDir("own_stages");
    const auto file = dir / "mine.json";
    std::ofstream(file) << StageFileText(JsonData{{Stage(1, Block(0, 5, 0, 0, 1), 2)}});
    SessionOptions opt;
    opt.stages = file;
    // The Game gets no stages of its own, so the single stage and its six tiles must come from the
    // file named in the options.
    Game g({}, opt);
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(g.root()->dataMgr.GetTotalStageCnt(), 1);
    EXPECT_EQ(g.root()->InBoardTiles.size(), 6u);
}
