// Fair play under quick taps: the result depends on the order of the taps, never on their
// speed; a stage ends once; every popup button acts once; and the game agrees with the rules
// model move for move. Taps go through the driver, as a player's through the buttons.

#include "GameFixture.h"

#include "framework/utility/Utility.h"
#include "game/automation/Driver.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupShopAds.h"
#include "game/screens/PopupStop.h"
#include "platform/loop/Random.h"
#include "platform/services/ScriptedAdsSdk.h"

#include <algorithm>
#include <fmt/format.h>

using namespace testgame;
using nlohmann::json;
using Vornhale::Config;

namespace {

std::vector<StageData> Numbered(std::vector<StageData> stages) {
    for (size_t i = 0; i < stages.size(); ++i) {
        stages[i].stage = static_cast<int>(i) + 1;
    }
    return stages;
}

// Wide(): rows 0..6 of cols 0..2; with Spread() icons, icon k lies in row k - 1.
class Table {
public:
    explicit Table(std::vector<StageData> stages = {Wide()}) : g(Numbered(std::move(stages)), Scripted()) {
        if (g.Start()) {
            if (g.BoardTiles().size() == Spread().size()) {
                g.SetIcons(Spread());
            }
            d = std::make_unique<Driver>(g.session());
        }
    }
    json Do(const std::string& line) {
        const std::string answer = d->Execute(line, ++m_line);
        return answer.empty() ? json() : json::parse(answer);
    }
    // Taps the first free board tile with this icon through its button.
    bool Tap(int icon) {
        for (Tile* t : g.BoardTiles()) {
            if (t->TileInfo.tileIdx == icon && t->isFree()) {
                return Do(fmt::format("tap {} {} {}", t->TileInfo.pos_x, t->TileInfo.pos_y,
                                      t->TileInfo.floor))
                    .value("tapped", false);
            }
        }
        return false;
    }
    json State() { return Do("state"); }
    std::vector<std::string> Popups() { return State()["popups"].get<std::vector<std::string>>(); }

    Game g;
    std::unique_ptr<Driver> d;

private:
    int m_line = 0;
};

// What a finished sequence leaves: the result, the score, the board and the bar.
struct Outcome {
    std::vector<std::string> popups;
    int score = 0;
    json board;
    json bar;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome Settle(Table& t) {
    t.Do("wait 2");
    const json s = t.State();
    json board = json::array();
    for (const json& tile : s["board"]) {
        board.push_back(
            {tile["row"], tile["col"], tile["floor"], tile["icon"], tile["free"], tile["visible"]});
    }
    json bar = json::array();
    for (const json& tile : s["bar"]) {
        bar.push_back({tile["row"], tile["col"], tile["floor"], tile["icon"], tile["landed"]});
    }
    return {s["popups"].get<std::vector<std::string>>(), s["score"].get<int>(), board, bar};
}

} // namespace

TEST(FairPlay, QuickTapsMatchEveryTripleInTheBar) {
    // A A B B C C D landed, then the third B, A and C within one flight time.
    Table t;
    for (int icon : {1, 1, 2, 2, 3, 3, 4}) {
        ASSERT_TRUE(t.Tap(icon));
    }
    t.Do("wait 1");
    for (int icon : {2, 1, 3}) {
        ASSERT_TRUE(t.Tap(icon));
        t.Do("frames 2");
    }
    t.Do("wait 1");
    EXPECT_EQ(t.g.BarIcons(), (std::vector<int>{4}));
    EXPECT_EQ(t.State()["score"], 15 + 30 + 45);
    EXPECT_TRUE(t.Popups().empty());
}

TEST(FairPlay, TheResultDependsOnTheOrderOfTheTapsNotTheirSpeed) {
    // Tokens: an icon to tap, "H" the hint button, "U" the undo button.
    struct Case {
        const char* what;
        std::vector<std::string> taps;
    };
    const Case cases[] = {
        {"an eighth odd tile fails", {"1", "2", "3", "4", "5", "6", "7", "1"}},
        {"a triple completed behind an odd seventh tile", {"1", "1", "2", "3", "4", "5", "6", "1", "6", "6"}},
        {"the hint right after the seventh tile", {"1", "2", "3", "4", "5", "6", "7", "H"}},
        {"the undo right after a tap", {"1", "2", "3", "U", "3", "3", "3", "2", "2"}},
        {"an overflow followed by a tap that would have matched",
         {"1", "1", "2", "3", "4", "5", "6", "7", "1"}},
        {"the whole board", {"1", "1", "1", "2", "2", "2", "3", "3", "3", "4", "4",
                             "4", "5", "5", "5", "6", "6", "6", "7", "7", "7"}},
    };
    for (const Case& c : cases) {
        std::vector<Outcome> outcomes;
        for (int gap : {0, 1, 6, 30}) {
            Table t;
            for (const std::string& token : c.taps) {
                if (token == "H") {
                    t.Do("key hint");
                } else if (token == "U") {
                    t.Do("key undo");
                } else {
                    // After the stage has ended the board rightly takes no more taps.
                    ASSERT_TRUE(t.Tap(std::stoi(token)) || !t.g.root()->model.Playing())
                        << c.what << ", gap " << gap << ", " << token;
                }
                t.Do(fmt::format("frames {}", gap));
            }
            outcomes.push_back(Settle(t));
        }
        for (size_t i = 1; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i].popups, outcomes[0].popups) << c.what << ", gap #" << i;
            EXPECT_EQ(outcomes[i].score, outcomes[0].score) << c.what << ", gap #" << i;
            EXPECT_EQ(outcomes[i].board, outcomes[0].board) << c.what << ", gap #" << i;
            EXPECT_EQ(outcomes[i].bar, outcomes[0].bar) << c.what << ", gap #" << i;
        }
    }
}

TEST(FairPlay, AfterAFailNothingMatchesScoresOrEndsAgain) {
    // Seven odd tiles, an eighth, and right behind it the tile that would complete its triple.
    Table t;
    for (int icon : {1, 2, 3, 4, 5, 6, 7}) {
        ASSERT_TRUE(t.Tap(icon));
    }
    t.Do("wait 1");
    t.State();
    ASSERT_TRUE(t.Tap(2));
    t.Do("frames 1");
    EXPECT_FALSE(t.Tap(2)) << "the eighth tile has ended the stage: no tap is taken while it flies";
    t.Do("frames 25"); // it lands and the stage shows its fail
    EXPECT_FALSE(t.Tap(3)) << "nor before the popup has loaded";
    t.Do("wait 2");
    const json s = t.State();
    EXPECT_EQ(s["popups"], json({"PopupFail"}));
    EXPECT_EQ(s["score"], 0);
    EXPECT_EQ(s["bar"].size(), 8u) << "the failed bar holds max_slot + 1 tiles";
    EXPECT_EQ(s["board"].size(), 21u - 8u) << "the later taps went back to the board";
    const auto sounds = s["sounds"].get<std::vector<std::string>>();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "fail"), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "match"), 0);
    EXPECT_TRUE(s["events"].empty());
    EXPECT_EQ(t.g.Setting(Config::MAX_STAGE_KEY, 1), 1);

    // The resurrection works on that bar: the hint brings the first icon's pair.
    t.Do("ad reward");
    t.Do("click resurrectionBtn");
    t.Do("wait 2");
    const json after = t.State();
    EXPECT_TRUE(after["popups"].empty());
    EXPECT_TRUE(after["playing"]);
    EXPECT_EQ(after["bar"].size(), 7u);
    EXPECT_EQ(after["score"], 15);
    EXPECT_EQ(t.g.BarIcons(), (std::vector<int>{2, 2, 3, 4, 5, 6, 7})) << "the hint matched the 1s";
}

TEST(FairPlay, AClearHappensOnceWithTheFinalScore) {
    Table t({StageData{1, 2, false, Block(0, 5, 0, 0, 1)}, StageData{2, 1, false, Block(0, 2, 0, 0, 1)}});
    t.g.SetIcons({1, 1, 1, 2, 2, 2});
    // All six in consecutive frames: several landings find the board empty.
    for (int icon : {1, 1, 1, 2, 2, 2}) {
        ASSERT_TRUE(t.Tap(icon));
        t.Do("frames 1");
    }
    t.Do("wait 2");
    const json s = t.State();
    EXPECT_EQ(s["popups"], json({"PopupClear"}));
    EXPECT_EQ(s["events"], json({{{"name", "m_stage_clear"}, {"stage", "001"}}}));
    const auto sounds = s["sounds"].get<std::vector<std::string>>();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "clear"), 1);
    EXPECT_EQ(s["score"], 45);
    EXPECT_EQ(t.g.root()->popups.Clear()->scoreText->text, "45") << "the popup shows the final score";
}

TEST(FairPlay, ResurrectionRightAfterAQuickTapFailNeverSoftLocks) {
    // Quick batches over a nearly full bar, then Revive as soon as the popup takes it; each
    // frame after must be playing or show a popup, and never the fail popup while playing.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        Table t;
        platform::Random random(seed);
        for (int icon : {1, 2, 3, 4, 5}) {
            t.Tap(icon);
        }
        t.Do("wait 1");
        for (int k = 0; k < 2; ++k) {
            t.Tap(random.Range(1, 8));
        }
        t.Do("frames 8");
        for (int k = 0; k < 4; ++k) {
            t.Tap(random.Range(1, 8));
        }
        t.Do("ad reward");
        int idle = 0;
        for (int frame = 0; frame < 600; ++frame) {
            t.Do("click resurrectionBtn");
            t.Do("frames 1");
            const json s = t.State();
            const auto popups = s["popups"].get<std::vector<std::string>>();
            const bool failShown = std::find(popups.begin(), popups.end(), "PopupFail") != popups.end();
            // A popup's template takes a few frames to load the first time.
            idle = s["playing"].get<bool>() || !popups.empty() || s["board"].empty() ? 0 : idle + 1;
            ASSERT_LE(idle, 4) << "seed " << seed << ", frame " << frame << ": neither playing nor a popup";
            ASSERT_FALSE(s["playing"].get<bool>() && failShown && !t.g.root()->popups.Fail()->IsHiding())
                << "seed " << seed << ", frame " << frame << ": the fail popup over a stage in play";
            ASSERT_LE(s["bar"].size(), 7u + 1 + 4) << "seed " << seed;
        }
    }
}

TEST(FairPlay, EveryPopupButtonActsOncePerOpening) {
    // Next: two taps in one frame go one stage on.
    {
        Table t({StageData{1, 1, false, Block(0, 2, 0, 0, 1)}, StageData{2, 1, false, Block(0, 2, 0, 0, 1)},
                 StageData{3, 1, false, Block(0, 2, 0, 0, 1)}});
        for (int k = 0; k < 3; ++k) {
            t.Tap(1);
        }
        t.Do("wait 1.5");
        PopupClear* clear = t.g.root()->popups.Clear();
        ASSERT_NE(clear, nullptr);
        clear->closeBtn->Invoke();
        clear->closeBtn->Invoke();
        t.Do("wait 1");
        EXPECT_EQ(t.g.root()->CurStage, 2) << "Next";
        EXPECT_EQ(t.g.Setting(Config::MAX_STAGE_KEY, 1), 2);
    }
    // Replay on the fail popup; Revive while its ad is asked for.
    {
        Table t;
        for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
            t.Tap(icon);
        }
        t.Do("wait 1");
        PopupFail* fail = t.g.root()->popups.Fail();
        ASSERT_NE(fail, nullptr);
        t.State();
        t.Do("ad reward");
        fail->resurrectionBtn->Invoke();
        fail->resurrectionBtn->Invoke();
        fail->replayBtn->Invoke(); // the ad is pending: Replay waits too
        t.Do("wait 2");
        const json s = t.State();
        EXPECT_EQ(s["events"], json({{{"name", "m_ad_resurrection"}, {"stage", "001"}}})) << "Revive";
        EXPECT_TRUE(s["playing"]);
        EXPECT_EQ(s["bar"].size(), 6u) << "revived once, on the failed bar";
    }
    {
        Table t;
        for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
            t.Tap(icon);
        }
        t.Do("wait 1");
        t.State();
        PopupFail* fail = t.g.root()->popups.Fail();
        fail->replayBtn->Invoke();
        fail->replayBtn->Invoke();
        t.Do("wait 1");
        const json s = t.State();
        EXPECT_EQ(s["events"], json({{{"name", "m_ad_retry_fail"}, {"stage", "001"}}})) << "Replay";
    }
    // Watch on the reward offer: one ad, one booster.
    {
        Table t;
        t.Do("set hint_item 0");
        t.Do("key hint");
        t.Do("wait 1");
        PopupShopAds* offer = t.g.root()->popups.ShopAds();
        ASSERT_NE(offer, nullptr);
        t.State();
        t.Do("ad reward");
        offer->showAdsBtn->Invoke();
        offer->showAdsBtn->Invoke();
        t.Do("wait 4");
        EXPECT_EQ(t.g.Setting(Config::HINT_KEY, 10), 1) << "Watch";
        EXPECT_EQ(t.State()["events"], json({{{"name", "m_ad_hint"}, {"stage", "001"}}}));
    }
    // Replay on the pause popup, and two stage entries tapped in a row.
    {
        Table t({Wide(), Wide(), Wide()});
        t.Do("set max_stage 3");
        t.Do("key back");
        t.Do("wait 1");
        PopupStop* pause = t.g.root()->popups.Stop();
        ASSERT_NE(pause, nullptr);
        t.State();
        pause->replayBtn->Invoke();
        pause->replayBtn->Invoke();
        EXPECT_EQ(t.State()["events"], json({{{"name", "m_ad_retry_stop"}, {"stage", "001"}}}))
            << "pause Replay";
        t.Do("key back");
        t.Do("wait 1");
        t.Do("click stageBtn");
        t.Do("wait 1");
        EXPECT_EQ(t.Do("click stage:2")["clicked"], true);
        t.Do("click stage:3");
        t.Do("wait 1");
        EXPECT_EQ(t.g.root()->CurStage, 2) << "stage entries";
    }
}

TEST(FairPlay, BackLeavesTheFailPopupAndActsAsNextOnTheClearPopup) {
    Table t({Wide(), Wide()});
    for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
        t.Tap(icon);
    }
    t.Do("wait 1");
    EXPECT_EQ(t.Do("key back"), json({{"ok", true}}));
    t.Do("wait 1");
    json s = t.State();
    EXPECT_EQ(s["popups"], json({"PopupFail"})) << "a decision is not dismissed by back";
    EXPECT_FALSE(s["playing"]);

    t.Do("click replayBtn");
    t.Do("wait 1");
    t.g.SetIcons(Spread());
    for (int icon = 1; icon <= 7; ++icon) {
        for (int k = 0; k < 3; ++k) {
            t.Tap(icon);
        }
    }
    t.Do("wait 2");
    ASSERT_EQ(t.Popups(), (std::vector<std::string>{"PopupClear"}));
    t.Do("key back");
    t.Do("key back");
    t.Do("wait 1");
    EXPECT_EQ(t.g.root()->CurStage, 2) << "back is Next, once";
    EXPECT_TRUE(t.Popups().empty());
    EXPECT_EQ(t.Do("key jump")["error"],
              "usage: key back|undo|hint|shuffle|left|right|up|down|enter|space|tab|shift-tab|escape");
}

TEST(FairPlay, DamagedStoredCountsAreReadAsSoundOnes) {
    for (int stored : {0, 100, -3, 9}) {
        Table t;
        t.Do(fmt::format("set max_slot {}", stored));
        for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
            t.Tap(icon);
        }
        t.Do("wait 1");
        EXPECT_EQ(t.Popups(), (std::vector<std::string>{"PopupFail"}))
            << "max_slot " << stored << " counts as 7";
        EXPECT_EQ(t.Do("get max_slot")["value"], 7) << "and is rewritten";
    }
    Table t;
    t.Do("set undo_item -5");
    t.Do("key undo");
    t.Do("wait 1");
    ASSERT_NE(t.g.root()->popups.ShopAds(), nullptr) << "an empty booster opens the offer";
    t.Do("ad reward");
    t.Do("click showAdsBtn");
    t.Do("wait 4");
    EXPECT_EQ(t.Do("get undo_item")["value"], 1) << "a reward on -5 gives one, not -4";
}

TEST(FairPlay, CurrentTimeCountsTheEnginesRealTime) {
    Table t;
    t.Do("wait 2");
    EXPECT_DOUBLE_EQ(Vornhale::Utility::RealTimeSinceStart(), t.g.engine().realTime());
}

TEST(FairPlay, TheGameAgreesWithTheRulesModelMoveForMove) {
    // Seeded games of random legal taps on the shipped stages: the driver plays them in quick
    // bursts (0 to 3 frames apart), a model of its own move by move, and after each burst both show
    // the same board (order, icons, free tiles), the same bar and the same end.
    Game g({}, Scripted());
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    int line = 0;
    auto run = [&](const std::string& command) { return json::parse(d.Execute(command, ++line)); };
    const int stages = g.root()->dataMgr.GetTotalStageCnt();
    int moves = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const int stage = static_cast<int>(seed - 1) % stages + 1;
        run(fmt::format("stage {}", stage));
        const StageData& data = g.root()->dataMgr.GetStageData(stage);
        std::vector<int> icons;
        for (const Tile* t : g.BoardTiles()) {
            icons.push_back(t->TileInfo.tileIdx);
        }
        rules::BoardModel model;
        model.Lay(data, icons);
        platform::Random random(seed);
        while (model.Playing()) {
            const int burst = random.Range(1, 5);
            for (int k = 0; k < burst && model.Playing(); ++k) {
                std::vector<int> free;
                for (int id : model.BoardOrder()) {
                    if (model.IsFree(id)) {
                        free.push_back(id);
                    }
                }
                ASSERT_FALSE(free.empty());
                const int id = free[static_cast<size_t>(random.Range(0, static_cast<int>(free.size())))];
                const TileData& p = model.Place(id);
                ASSERT_EQ(run(fmt::format("tap {} {} {}", p.row, p.col, p.floor))["tapped"], true)
                    << "seed " << seed << ": the model's free tile is tappable";
                model.Tap(id, 7);
                // Some taps come between the same two frames as the one before.
                run(fmt::format("frames {}", random.Range(0, 4)));
                ++moves;
            }
            // Past the landing and the cleared board's hold.
            run("wait 1.5");
            const json s = run("state");
            json board = json::array();
            for (int id : model.BoardOrder()) {
                const TileData& p = model.Place(id);
                board.push_back({p.row, p.col, p.floor, model.Icon(id), model.IsFree(id)});
            }
            json shown = json::array();
            for (const json& t : s["board"]) {
                shown.push_back({t["row"], t["col"], t["floor"], t["icon"], t["free"]});
            }
            ASSERT_EQ(shown, board) << "seed " << seed << ", stage " << stage;
            json bar = json::array();
            for (int id : model.Bar()) {
                const TileData& p = model.Place(id);
                bar.push_back({p.row, p.col, p.floor, model.Icon(id)});
            }
            json shownBar = json::array();
            for (const json& t : s["bar"]) {
                shownBar.push_back({t["row"], t["col"], t["floor"], t["icon"]});
            }
            ASSERT_EQ(shownBar, bar) << "seed " << seed << ", stage " << stage;
            ASSERT_EQ(s["playing"].get<bool>(), model.Playing()) << "seed " << seed;
        }
        const auto popups = run("state")["popups"].get<std::vector<std::string>>();
        EXPECT_EQ(popups, std::vector<std::string>{model.phase() == rules::Phase::Cleared ? "PopupClear"
                                                                                          : "PopupFail"})
            << "seed " << seed;
        // Closing what the stage left open: the next stage starts from a clean screen.
        while (!g.root()->popups.OpenPopups().empty()) {
            for (const char* name : {"closeBtn", "replayBtn"}) {
                run(fmt::format("click {}", name));
            }
            run("wait 1");
        }
    }
    EXPECT_GT(moves, 1500) << "the games were played";
}
