// The end of a stage: from the move that ends it until its end popup shows, nothing but that
// popup takes input; the next deal or a revive closes every popup of the stage before it; the
// extra slot is offered only while the bar has seven slots, across a relaunch too.

#include "GameFixture.h"
#include "game/screens/PopupShopAds.h"

#include "game/automation/Driver.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "platform/services/ScriptedAdsSdk.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

using namespace testgame;
using nlohmann::json;
using Vornhale::Config;

namespace {

constexpr int kLoadFrames = 3;

// examples/clear_stage1.pf: the shipped stage 1, seed 1, cleared by nine taps.
const std::vector<std::string> kClearStage1 = {"tap 3 4 1", "tap 3 5 1", "tap 3 6 1", "wait 0.5",
                                               "tap 4 4 1", "tap 4 5 1", "tap 5 5 1", "wait 0.5",
                                               "tap 5 4 1", "tap 4 6 1", "tap 5 6 1"};
// Wide() with Spread() icons: the tile at (r, c) shows icon r + 1, so one tile of each icon
// fills the seven slots and the eighth fails the stage.
const std::vector<std::string> kFailWide = {"tap 0 0 1", "tap 1 0 1", "tap 2 0 1", "tap 3 0 1",
                                            "tap 4 0 1", "tap 5 0 1", "tap 6 0 1", "tap 0 1 1"};

// Two stages of Wide().
std::vector<StageData> TwoWide() {
    StageData second = Wide();
    second.stage = 2;
    return {Wide(), second};
}

bool Contains(const json& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool HasEvent(const json& events, const std::string& name) {
    return std::any_of(events.begin(), events.end(), [&](const json& e) { return e["name"] == name; });
}

// "max_stage" in the stored settings' file, as a crash would leave it; -1 when absent.
int SavedMaxStage(Game& g) {
    std::ifstream in(g.session().settings().File());
    const json saved = json::parse(in, nullptr, false);
    return saved.is_object() && saved.contains("max_stage") ? saved["max_stage"].get<int>() : -1;
}

// A game played up to the move that ends its stage: the shipped stage 1 cleared, or a stage of
// seven icons failed; played through the driver as a script plays it.
class Ending {
public:
    explicit Ending(bool cleared)
        : m_cleared(cleared), m_game(cleared ? std::vector<StageData>{} : TwoWide(), Scripted()),
          m_driver(m_game.session()) {
        if (!m_game.Start()) {
            ADD_FAILURE() << "the stage did not start";
            return;
        }
        if (!cleared) {
            m_game.SetIcons(Spread());
        }
        m_game.Frames(5); // the ads SDK initialises and loads its first ad
    }

    json operator()(const std::string& line) { return json::parse(m_driver.Execute(line, 1)); }
    Game& game() { return m_game; }
    GameRoot& root() { return *m_game.root(); }
    int AdsShown() { return m_game.session().services().scriptedAds()->showRequests(); }
    const char* EndPopup() const { return m_cleared ? "PopupClear" : "PopupFail"; }

    // Every tap but the ending one.
    void PlayToTheLastTap() {
        const auto& taps = m_cleared ? kClearStage1 : kFailWide;
        for (size_t i = 0; i + 1 < taps.size(); ++i) {
            (*this)(taps[i]);
        }
        (*this)("wait 0.5");
    }
    void LastTap() {
        const auto& taps = m_cleared ? kClearStage1 : kFailWide;
        EXPECT_EQ((*this)(taps.back())["tapped"], true);
        EXPECT_FALSE(root().model.Playing()) << "the move ended the stage";
    }
    // Taps a free board tile; whether the tap was taken.
    bool TapAFreeTile() {
        const json s = (*this)("state");
        for (const json& t : s["board"]) {
            if (t["free"] == true && t["visible"] == true) {
                const std::string tap = "tap " + std::to_string(t["row"].get<int>()) + " " +
                                        std::to_string(t["col"].get<int>()) + " " +
                                        std::to_string(t["floor"].get<int>());
                return (*this)(tap)["tapped"] == true;
            }
        }
        return false;
    }

private:
    bool m_cleared;
    Game m_game;
    Driver m_driver;
};

} // namespace

TEST(StageEnd, OnlyItsEndPopupActsFromTheEndingMoveOn) {
    struct Press {
        const char* name;
        std::vector<std::string> lines; // pressed in the frame after the ending tap
    };
    // What each press would open is tried at once: the pause popup's replay and stage list,
    // the reward offer's ad.
    const Press presses[] = {
        {"nothing", {}},
        {"back", {"key back"}},
        {"the pause button", {"click PuaseBtn"}},
        {"undo at 0", {"set undo_item 0", "click UndoBtn"}},
        {"hint at 0", {"set hint_item 0", "click HintBtn"}},
        {"shuffle at 0", {"set mix_item 0", "click MixBtn"}},
        {"the extra slot", {"click AddSlotBtn"}},
    };
    for (const bool cleared : {true, false}) {
        for (const Press& p : presses) {
            SCOPED_TRACE(std::string(cleared ? "clear, " : "fail, ") + p.name);
            Ending e(cleared);
            e.PlayToTheLastTap();
            e("state");
            const int ads = e.AdsShown();
            e.LastTap();
            e("frames 1");
            for (const std::string& line : p.lines) {
                e(line);
            }
            e("frames " + std::to_string(kLoadFrames + 1));
            EXPECT_EQ(e("state")["popups"], json::array()) << "nothing opens during the last flight";
            for (const char* button : {"replayBtn", "stageBtn", "showAdsBtn"}) {
                EXPECT_EQ(e(std::string("click ") + button)["clicked"], false) << button;
            }
            e("wait 1");

            const json s = e("state");
            EXPECT_EQ(s["popups"], json::array({e.EndPopup()}));
            EXPECT_EQ(s["stage"], 1) << "no new deal";
            EXPECT_EQ(s["slots"], 7);
            EXPECT_NE(s["settings"].value("max_slot", 7), 8) << "no extra slot granted";
            EXPECT_EQ(e.AdsShown(), ads) << "no rewarded ad shown";
            EXPECT_TRUE(Contains(s["sounds"], cleared ? "clear" : "fail"));
            if (cleared) {
                EXPECT_TRUE(HasEvent(s["events"], "m_stage_clear"));
                EXPECT_EQ(s["settings"].value("max_stage", 1), 2);
                EXPECT_EQ(SavedMaxStage(e.game()), 2) << "on disk as the clear shows";
            } else {
                EXPECT_EQ(e.root().model.phase(), rules::Phase::Failed);
                EXPECT_EQ(s["bar"].size(), 8u) << "the fail shows the eight tiles of the move";
            }
        }
    }
}

TEST(StageEnd, APopupOpenedInTheFrameOfTheEndingMoveClosesBeforeTheFlightEnds) {
    struct Case {
        const char* name;
        bool madeBefore; // the popup's template was loaded by an earlier opening
        std::function<void(GameRoot&)> open;
    };
    const Case cases[] = {
        {"the pause popup, made before", true, [](GameRoot& r) { r.popups.ShowStop(); }},
        {"the pause popup, loading", false, [](GameRoot& r) { r.popups.ShowStop(); }},
        {"the reward offer, made before", true, [](GameRoot& r) { r.popups.ShowShopAds(ItemType::Hint); }},
        {"the reward offer, loading", false, [](GameRoot& r) { r.popups.ShowShopAds(ItemType::Hint); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ending e(true);
        if (c.madeBefore) {
            c.open(e.root());
            e("frames 4");
            ASSERT_EQ(e("state")["popups"].size(), 1u);
            e("key back");
            e("wait 0.5");
        }
        e.PlayToTheLastTap();
        // In one frame: the popup opens and the last tile is tapped (the tap decided by the
        // rules, whatever lies over the tile).
        c.open(e.root());
        Tile* last = e.root().GetTile(5, 6, 1);
        ASSERT_NE(last, nullptr);
        last->OnClick();
        ASSERT_FALSE(e.root().model.Playing());
        e("frames " + std::to_string(kLoadFrames + 1));
        EXPECT_EQ(e("state")["popups"], json::array());
        EXPECT_EQ(e("click replayBtn")["clicked"], false);
        e("wait 1");
        const json s = e("state");
        EXPECT_EQ(s["popups"], json::array({"PopupClear"}));
        EXPECT_EQ(s["settings"].value("max_stage", 1), 2);
    }
}

TEST(StageEnd, ANewDealInTheLandingFrameShowsNoResultOfTheOldOne) {
    for (const bool cleared : {true, false}) {
        SCOPED_TRACE(cleared ? "clear" : "fail");
        Ending e(cleared);
        e.PlayToTheLastTap();
        e.LastTap();
        int frames = 0;
        while (e.root().isStartGame && frames++ < 60) {
            e("frames 1");
        }
        ASSERT_FALSE(e.root().isStartGame) << "the end showed";
        const int ads = e.AdsShown();
        e.root().ReplayGame(); // as a replay pressed in the frame of the landing
        e("frames " + std::to_string(kLoadFrames + 2));
        EXPECT_EQ(e("state")["popups"], json::array());
        EXPECT_TRUE(e.root().model.Playing());

        // A revive asked for now, on a stage that has not failed, spends no ad.
        if (PopupFail* fail = e.root().popups.Fail()) {
            fail->OnClickResurrection();
            e("frames 5");
        }
        const json s = e("state");
        EXPECT_EQ(e.AdsShown(), ads);
        EXPECT_FALSE(HasEvent(s["events"], "m_ad_resurrection"));
        EXPECT_EQ(s["popups"], json::array());
        EXPECT_TRUE(e.TapAFreeTile());
    }
}

TEST(StageEnd, EveryPopupOfAStageClosesWhenTheNextDealOrARevivesBegins) {
    struct Case {
        const char* name;
        bool cleared;
        std::vector<std::string> during; // pressed during the last flight
        std::vector<std::string> next;   // on the end popup
        int stage;                       // afterwards
    };
    const Case cases[] = {
        {"back, then replay", false, {"key back"}, {"click replayBtn"}, 1},
        {"back, then revive", false, {"key back"}, {"ad reward", "click resurrectionBtn"}, 1},
        {"back, then next", true, {"key back"}, {"click closeBtn"}, 2},
        {"a booster at 0, then replay", false, {"set hint_item 0", "click HintBtn"}, {"click replayBtn"}, 1},
        {"a booster at 0, then revive",
         false,
         {"set hint_item 0", "click HintBtn"},
         {"ad reward", "click resurrectionBtn"},
         1},
        {"a booster at 0, then next", true, {"set undo_item 0", "click UndoBtn"}, {"click closeBtn"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ending e(c.cleared);
        e.PlayToTheLastTap();
        e.LastTap();
        e("frames 1");
        for (const std::string& line : c.during) {
            e(line);
        }
        e("wait 1.5"); // past the landing and a cleared board's hold
        for (const std::string& line : c.next) {
            e(line);
        }
        e("wait 1");
        const json s = e("state");
        EXPECT_EQ(s["popups"], json::array());
        EXPECT_EQ(s["stage"], c.stage);
        EXPECT_TRUE(e.root().model.Playing());
        EXPECT_TRUE(e.TapAFreeTile()) << "the next tap is taken";
    }
}

TEST(StageEnd, BackAndANewStageInOneFrameLeaveNoPausePopup) {
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "the pause popup made before" : "its first opening");
        Ending e(true);
        if (cached) {
            e("key back");
            e("frames 4");
            ASSERT_EQ(e("state")["popups"], json::array({"PopupStop"}));
            e("key back");
            e("wait 0.5");
        }
        e("key back");
        e("stage 2");
        e("frames 5");
        const json s = e("state");
        EXPECT_EQ(s["popups"], json::array());
        EXPECT_EQ(s["stage"], 2);
        EXPECT_FALSE(e.root().popups.IsPaused()) << "the combo clock runs";
        EXPECT_TRUE(e.TapAFreeTile());
    }
}

TEST(ExtraSlot, IsOfferedOnlyWhileTheBarHasSevenSlotsAcrossARelaunch) {
    const fs::path dir = FreshDir("slot");
    {
        Game g(TwoWide(), Scripted(), dir);
        g.session().settings().SetInt(Config::MAX_STAGE_KEY, 2);
        ASSERT_TRUE(g.Start());
        g.Frames(5);
        g.board()->AddSlotBtn->Invoke();
        g.Frames(kLoadFrames);
        ASSERT_NE(g.root()->popups.ShopAds(), nullptr) << "the slot is offered first";
        g.root()->popups.ShopAds()->showAdsBtn->Invoke();
        g.Frames(5);
        EXPECT_EQ(g.Setting(Config::MAX_SLOT_KEY, 7), 8);
        EXPECT_FALSE(g.board()->AddSlotBtn->object()->activeSelf());
        g.root()->OnApplicationPause(true); // the app goes to the background, then is closed
    }
    Game g(TwoWide(), Scripted(), dir);
    ASSERT_TRUE(g.Start());
    g.Frames(5);
    auto* sdk = g.session().services().scriptedAds();
    EXPECT_EQ(g.root()->MaxSlot(), 8);
    EXPECT_TRUE(g.board()->ExtraWell->activeSelf()) << "eight wells";
    EXPECT_FALSE(g.board()->AddSlotBtn->object()->activeSelf()) << "the extra slot is already there";
    g.board()->OnClickAddSlot();
    g.Frames(5);
    EXPECT_EQ(sdk->showRequests(), 0) << "no second ad for nothing";

    // A replay keeps the eighth slot; another stage chosen gives it back to offer.
    g.root()->ReplayGame();
    g.Frames(1);
    EXPECT_EQ(g.root()->MaxSlot(), 8);
    EXPECT_FALSE(g.board()->AddSlotBtn->object()->activeSelf());
    g.root()->popups.ShowStop();
    g.Frames(kLoadFrames);
    g.root()->popups.Stop()->stageBtn->Invoke();
    g.Frames(kLoadFrames);
    ASSERT_NE(g.root()->popups.Stages(), nullptr);
    ASSERT_EQ(g.root()->CurStage, 2) << "play resumes at the highest stage reached";
    g.root()->popups.Stages()->itemList[0]->GetComponent<platform::Button>()->Invoke();
    g.Frames(1);
    EXPECT_EQ(g.root()->CurStage, 1);
    EXPECT_EQ(g.root()->MaxSlot(), 7);
    EXPECT_TRUE(g.board()->AddSlotBtn->object()->activeSelf());
}

TEST(ExtraSlot, TwoPressesBeforeTheAdShowsAskForOneAdAndGrantTheSlot) {
    Game g(TwoWide(), Scripted());
    ASSERT_TRUE(g.Start());
    g.Frames(5);
    g.board()->AddSlotBtn->Invoke();
    g.board()->AddSlotBtn->Invoke();
    g.Frames(kLoadFrames);
    ASSERT_NE(g.root()->popups.ShopAds(), nullptr);
    g.root()->popups.ShopAds()->showAdsBtn->Invoke();
    g.root()->popups.ShopAds()->showAdsBtn->Invoke();
    g.Frames(5);
    EXPECT_EQ(g.session().services().scriptedAds()->showRequests(), 1);
    EXPECT_EQ(g.Setting(Config::MAX_SLOT_KEY, 7), 8) << "the ad watched gives the slot";
    EXPECT_FALSE(g.board()->AddSlotBtn->object()->activeSelf());
}
