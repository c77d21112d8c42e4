// The popups: opening and closing, the backdrop, the pause and the combo clock, the stage
// list, the clear and fail popups, the options popup, the reward offer and its flight, and
// the back action.

#include "GameFixture.h"

#include "framework/ui/UIBase.h"
#include "game/core/Vibration.h"
#include "game/data/Daily.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupOption.h"
#include "game/screens/PopupShopAds.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "platform/loop/Engine.h"
#include "platform/services/Haptics.h"
#include "platform/services/Publisher.h"
#include "platform/services/ScriptedAdsSdk.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/EventSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace testgame;
using Vornhale::Config;
using Vornhale::UIBase;
using Names = std::vector<std::string>;

namespace {

// A popup's template is instantiated on a later frame than the request.
constexpr int kLoadFrames = 3;
// Longer than a popup's hide animation.
constexpr float kHideSeconds = 0.3f;

// Stages of three tiles of one icon each: a stage is cleared by three taps.
std::vector<StageData> Stages(int count) {
    // Stage numbers start at 1, so stage n stands at index n - 1. The same offset is used for the
    // entries of the stage list.
    std::vector<StageData> out;
    for (int n = 1; n <= count; ++n) {
        out.push_back(StageData{n, 1, false, Block(0, 2, 0, 0, 1)});
    }
    return out;
}

// Searches depth first and returns the first match, a child before its own descendants. The
// starting object itself is not compared, and null means that nothing below it has the name.
platform::Object* FindNamed(platform::Object* o, const std::string& name) {
    for (size_t i = 0; i < o->childCount(); ++i) {
        platform::Object* c = o->child(i);
        if (c->name() == name) {
            return c;
        }
        if (platform::Object* deeper = FindNamed(c, name)) {
            return deeper;
        }
    }
    return nullptr;
}

// Null both when no object has the name and when the object found carries no button. The popup
// itself must not be null.
platform::Button* ButtonNamed(UIBase* popup, const std::string& name) {
    platform::Object* o = FindNamed(popup->object(), name);
    return o ? o->GetComponent<platform::Button>() : nullptr;
}

// Gives the pixel at which the object's position is shown, in the form HitButton takes. The tests
// use it to ask which button a tap there would reach.
platform::Vec2 ScreenPoint(Game& g, platform::Object* o) {
    return g.engine().camera().WorldToScreenPoint(o->node().position()).xy();
}

size_t Count(const Names& names, const std::string& key) {
    return static_cast<size_t>(std::count(names.begin(), names.end(), key));
}

// Opens the pause popup and the stage list over it.
PopupStage* OpenStageList(Game& g) {
    g.root()->popups.ShowStop();
    // The wait is needed before the next step, which uses the pause popup without a null check.
    // The list gets its own wait and may still be null when returned, so callers assert it.
    g.Frames(kLoadFrames);
    g.root()->popups.Stop()->stageBtn->Invoke();
    g.Frames(kLoadFrames);
    return g.root()->popups.Stages();
}

// Six tiles of two icons: a resumed stage goes on after the first triple.
std::vector<StageData> TwoIconStages() {
    return {StageData{1, 2, false, Block(0, 5, 0, 0, 1)}, StageData{2, 2, false, Block(0, 5, 0, 0, 1)}};
}

} // namespace

// Runs one table of popups through the same life: request, load, show animation, hide animation,
// and a second opening without the animator. Each case has a game of its own, so the list of open
// popups can be compared with a single name.
TEST(Popups, EachOpensOverABackdropAndClosesWithItsAnimation) {
    struct Case {
        const char* name;
        std::function<void(GameRoot&)> open;
        std::function<UIBase*(GameRoot&)> popup;
        Names buttons; // the driver clicks these by object name
    };
    const Case cases[] = {
        {"PopupStop",
         [](GameRoot& r) { r.popups.ShowStop(); },
         [](GameRoot& r) -> UIBase* { return r.popups.Stop(); },
         {"stageBtn", "continueBtn", "replayBtn", "mapBtn", "optionBtn"}},
        {"PopupFail",
         [](GameRoot& r) { r.popups.ShowFail(); },
         [](GameRoot& r) -> UIBase* { return r.popups.Fail(); },
         {"replayBtn", "resurrectionBtn"}},
        {"PopupClear",
         [](GameRoot& r) { r.popups.ShowClear(r.CurStage, r.Score.Value()); },
         [](GameRoot& r) -> UIBase* { return r.popups.Clear(); },
         {"closeBtn"}},
        {"PopupStage",
         [](GameRoot& r) { r.popups.ShowStage(); },
         [](GameRoot& r) -> UIBase* { return r.popups.Stages(); },
         {"OptionBtn", "closeBtn", "Stage1"}},
        {"PopupOption",
         [](GameRoot& r) { r.popups.ShowOption(); },
         [](GameRoot& r) -> UIBase* { return r.popups.Option(); },
         {"soundBtn", "shareBtn", "closeBtn"}},
        {"PopupShopAds",
         [](GameRoot& r) { r.popups.ShowShopAds(ItemType::Hint); },
         [](GameRoot& r) -> UIBase* { return r.popups.ShopAds(); },
         {"showAdsBtn", "closeBtn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g(Stages(3), Scripted());
        ASSERT_TRUE(g.Start());
        GameRoot& root = *g.root();
        platform::Object* undo = g.board()->UndoBtn->object();
        // The starting point for the later checks: without a popup a tap here reaches the undo
        // button. Otherwise the check that the backdrop blocks it could pass for another reason.
        ASSERT_EQ(g.engine().events().HitButton(ScreenPoint(g, undo)), g.board()->UndoBtn.get());
        // Drops the sounds made so far, so that the count below covers this opening alone.
        g.TakeSounds();

        c.open(root);
        EXPECT_EQ(c.popup(root), nullptr) << "the template is ready on a later frame";
        g.Frames(kLoadFrames);
        UIBase* popup = c.popup(root);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->object()->parent(), root.UITrans.get());
        EXPECT_EQ(root.popups.OpenPopups(), (Names{c.name}));
        EXPECT_EQ(Count(g.TakeSounds(), "popup"), 1u);
        for (const std::string& b : c.buttons) {
            EXPECT_NE(ButtonNamed(popup, b), nullptr) << b;
        }
        EXPECT_NE(g.engine().events().HitButton(ScreenPoint(g, undo)), g.board()->UndoBtn.get())
            << "the backdrop keeps taps off the board";

        // The show animation: the panel pops in (grows with an overshoot, opaque from the start)
        // over a fraction of a second.
        platform::Object* panel = FindNamed(popup->object(), "Panel");
        ASSERT_NE(panel, nullptr);
        // After the few loading frames the animation is still in its growing part.
        EXPECT_LT(panel->node().localScale().x, 1.0f);
        // The scale is sampled after each of 24 frames and the largest kept, because the overshoot
        // is brief and one fixed moment could miss it.
        float widest = 0;
        for (int i = 0; i < 24; ++i) {
            g.Frames(1);
            widest = std::max(widest, panel->node().localScale().x);
        }
        EXPECT_GT(widest, 1.0f) << "an overshoot";
        // Time to settle: the overshoot must end at exactly full size, not merely near it.
        g.Seconds(0.4f);
        EXPECT_FLOAT_EQ(panel->GetComponent<platform::CanvasGroup>()->alpha, 1.0f);
        EXPECT_FLOAT_EQ(panel->node().localScale().x, 1.0f);

        // Animated: the hide ends on a later frame.
        popup->Hide();
        // One frame into the hide the popup is still active but has begun to fade, which tells an
        // animated hide from an immediate one.
        g.Frames(1);
        EXPECT_TRUE(popup->object()->activeSelf());
        EXPECT_LT(panel->GetComponent<platform::CanvasGroup>()->alpha, 1.0f);
        g.Seconds(kHideSeconds);
        EXPECT_FALSE(popup->object()->activeSelf());
        EXPECT_TRUE(root.popups.OpenPopups().empty());
        // With the popup inactive its backdrop is gone too, and the same point reaches the board
        // again.
        EXPECT_EQ(g.engine().events().HitButton(ScreenPoint(g, undo)), g.board()->UndoBtn.get());

        // Without its animator the same element shows and hides at once.
        c.open(root);
        // One frame is enough this time, as the popup made by the first opening is used again.
        // That is also why the pointer taken earlier still serves.
        g.Frames(1);
        popup->activeAnimator.reset();
        // No frame is run between this call and the check, so the popup must be inactive by the
        // time Hide returns.
        popup->Hide();
        EXPECT_FALSE(popup->object()->activeSelf());
    }
}

TEST(StageList, MarksFollowTheHighestStageReached) {
    Game g(Stages(8), Scripted());
    // Stored before the start. With 5 as the highest stage reached, stages 1 to 4 carry the check,
    // stage 5 carries neither mark, and stages 6 to 8 are locked.
    g.session().settings().SetInt(Config::MAX_STAGE_KEY, 5);
    ASSERT_TRUE(g.Start());
    PopupStage* list = OpenStageList(g);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->itemList.size(), 8u);
    for (int stage = 1; stage <= 8; ++stage) {
        SCOPED_TRACE(stage);
        ItemStage* entry = list->itemList[static_cast<size_t>(stage - 1)].get();
        EXPECT_EQ(entry->object()->name(), "Stage" + std::to_string(stage));
        EXPECT_EQ(entry->stage_idx, stage);
        EXPECT_EQ(entry->stageTxt->text, std::to_string(stage));
        EXPECT_EQ(entry->lockStageTxt->text, std::to_string(stage));
        EXPECT_EQ(entry->ClearCheck->activeSelf(), stage <= 4);
        EXPECT_EQ(entry->LockObj->activeSelf(), stage >= 6);
    }

    // Every opening refreshes the marks from the stored value.
    list->closeBtn->Invoke();
    // The list has to finish hiding before it is opened again. The object is kept, so the entries
    // read below are the same ones as above.
    g.Seconds(kHideSeconds);
    EXPECT_EQ(g.root()->popups.OpenPopups(), (Names{"PopupStop"})) << "the pause popup stays under the list";
    g.session().settings().SetInt(Config::MAX_STAGE_KEY, 7);
    g.root()->popups.ShowStage();
    g.Frames(1);
    // With 7 stored, index 5 is stage 6 and now cleared, index 6 is stage 7 and open, and index 7
    // is stage 8 and still locked.
    EXPECT_TRUE(list->itemList[5]->ClearCheck->activeSelf());
    EXPECT_FALSE(list->itemList[6]->LockObj->activeSelf());
    EXPECT_TRUE(list->itemList[7]->LockObj->activeSelf());
}

// Choosing the stage in play just resumes it, another open stage starts afresh, and a locked one
// changes nothing. The slot count and the score serve as traces of a restart.
TEST(StageList, ChoosingAnEntry) {
    struct Case {
        const char* name;
        int chosen;
        int stage;   // CurStage afterwards
        int maxSlot; // stored "max_slot" afterwards
        bool restarted;
        bool closes;
        // A choice that closes both the list and the pause popup gives 1 click + 2 hides = 3
        // sounds. A locked entry gives its click alone.
        size_t btns;
    };
    // Stage 3 is being played with the extra slot; stages 1 to 5 are open.
    const Case cases[] = {
        {"the stage being played", 3, 3, 8, false, true, 3},
        {"another open stage", 2, 2, 7, true, true, 3},
        {"a locked stage", 6, 3, 8, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g(Stages(8), Scripted());
        g.session().settings().SetInt(Config::MAX_STAGE_KEY, 5);
        ASSERT_TRUE(g.Start());
        g.root()->StartGame(3);
        // Set after StartGame, because starting a stage puts the stored slot count back to 7, as
        // the second case shows.
        g.session().settings().SetInt(Config::MAX_SLOT_KEY, 8);
        // Any score but 0 would do: it survives a resume and is wiped by a restart.
        g.root()->Score = 45;
        PopupStage* list = OpenStageList(g);
        ASSERT_NE(list, nullptr);
        // Opening the two popups made sounds of its own, which must not enter the count.
        g.TakeSounds();

        // Invoked on the button itself, so the entry need not be scrolled into view or hit by a
        // tap.
        list->itemList[static_cast<size_t>(c.chosen - 1)]->GetComponent<platform::Button>()->Invoke();
        EXPECT_EQ(g.root()->CurStage, c.stage);
        EXPECT_EQ(g.Setting(Config::MAX_SLOT_KEY, 0), c.maxSlot);
        EXPECT_EQ(g.root()->Score.Value(), c.restarted ? 0 : 45);
        EXPECT_EQ(Count(g.TakeSounds(), "btn"), c.btns) << "the entry's click and one per hide";
        g.Seconds(kHideSeconds);
        EXPECT_EQ(g.root()->popups.OpenPopups(), c.closes ? Names{} : (Names{"PopupStop", "PopupStage"}));
    }
}

// There are two ways out of a pause. Continue keeps the clock stopped until the hide animation is
// over, while replay skips the animation and starts the clock from its full value.
TEST(Pause, StopsTheComboClockUntilTheHideHasEnded) {
    Game g(Stages(3), Scripted());
    ASSERT_TRUE(g.Start());
    g.board()->PuaseBtn->Invoke();
    g.Frames(kLoadFrames);
    ASSERT_TRUE(g.root()->popups.IsPaused());
    // Taken once the popup is open, since the clock still ran during the frames in which it
    // loaded.
    const float before = g.root()->model.ComboTimer();
    g.Seconds(1);
    EXPECT_FLOAT_EQ(g.root()->model.ComboTimer(), before) << "stands still while paused";

    // Continue: the clock runs again only once the popup has gone.
    g.root()->popups.Stop()->continueBtn->Invoke();
    // A few frames into the hide, well short of its end: the game must still count as paused.
    g.Frames(6);
    EXPECT_TRUE(g.root()->popups.IsPaused());
    EXPECT_FLOAT_EQ(g.root()->model.ComboTimer(), before);
    g.Seconds(kHideSeconds);
    EXPECT_FALSE(g.root()->popups.IsPaused());
    EXPECT_LT(g.root()->model.ComboTimer(), before);

    // Replay: gone at once, silently but for the click, and the clock runs in the next frame.
    g.root()->popups.ShowStop();
    // Long enough for the pause popup to be open again before its replay button is used.
    g.Frames(20);
    g.TakeSounds();
    // Empties the queue of events, so that the one found at the end must come from the replay.
    g.root()->pluginMgr.Analytics().TakeSent();
    g.root()->popups.Stop()->replayBtn->Invoke();
    // Checked without running a frame: the pause ends within the click itself, and the clock has
    // been reset but has not yet moved.
    EXPECT_FALSE(g.root()->popups.IsPaused());
    EXPECT_FLOAT_EQ(g.root()->model.ComboTimer(), Config::CHECK_BONUS_TIME);
    g.Frames(1);
    EXPECT_LT(g.root()->model.ComboTimer(), Config::CHECK_BONUS_TIME);
    // Other closings add a second "btn" for the hide. This one adds none.
    EXPECT_EQ(Count(g.TakeSounds(), "btn"), 1u);
    const auto events = g.root()->pluginMgr.Analytics().TakeSent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "m_ad_retry_stop");
}

namespace {
// Falls back to a readable text when the caption or its text component is missing, so that a
// comparison fails with a message instead of a crash.
std::string ClearCaption(PopupClear& popup) {
    platform::Object* caption = popup.object()->Find("Panel/StageBox/Caption");
    platform::Text* text = caption ? caption->GetComponent<platform::Text>() : nullptr;
    return text ? text->text : "(no caption)";
}
} // namespace

// Shows a daily first and a plain stage second in the same popup, so anything the first leaves
// behind would be seen in the second.
TEST(ClearPopup, ADailyIsNamedByItsDateAndStreakThenAStageByItsNumber) {
    Game g(Stages(3), Scripted());
    ASSERT_TRUE(g.Start());
    std::string problem;
    const std::optional<Daily::Date> date = Daily::Parse("2026-12-28", &problem);
    ASSERT_TRUE(date) << problem;
    ASSERT_TRUE(g.root()->StartDaily(*date, &problem)) << problem;
    g.Seconds(1);
    g.root()->popups.ShowClear(g.root()->CurStage, 0);
    g.Seconds(0.2f); // the template is made on a later frame
    PopupClear* popup = g.root()->popups.Clear();
    ASSERT_NE(popup, nullptr);
    // The date without its year: "2026-12-28" is shown as "12-28".
    EXPECT_EQ(popup->descText->text, "12-28");
    EXPECT_EQ(ClearCaption(*popup), "DAILY");
    EXPECT_TRUE(popup->streakText->object()->activeSelf());

    popup->Hide();
    // The popup must be closed before the second ShowClear, which does nothing while a clear popup
    // is open.
    g.Seconds(kHideSeconds);
    g.root()->StartGame(2);
    g.Seconds(1);
    g.root()->popups.ShowClear(g.root()->CurStage, 0);
    g.Seconds(0.2f);
    EXPECT_EQ(popup->descText->text, "2");
    EXPECT_EQ(ClearCaption(*popup), "STAGE") << "the daily's caption is not kept";
    EXPECT_FALSE(popup->streakText->object()->activeSelf());
}

TEST(ClearPopup, ShowsTheResultAndItsCloseGoesToTheNextStage) {
    Game g(Stages(3), Scripted());
    ASSERT_TRUE(g.Start());
    for (int i = 0; i < 3; ++i) {
        // The stage has three tiles of icon 1, so these taps make its one triple and empty the
        // board.
        ASSERT_TRUE(g.TapIcon(1));
    }
    g.Seconds(0.5f);
    EXPECT_EQ(g.root()->popups.Clear(), nullptr) << "the board holds, its last burst in view";
    // Added to the half second already run, this takes the test past the hold, and the popup is
    // there but its score is still counting.
    g.Seconds(GameRoot::kClearHoldSeconds);
    const int score = g.root()->Score.Value();
    ASSERT_GT(score, 0);
    PopupClear* popup = g.root()->popups.Clear();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->descText->text, "1");
    EXPECT_EQ(ClearCaption(*popup), "STAGE");
    // The score counts up from 0 and then stays at the stage's score.
    EXPECT_NE(popup->scoreText->text, std::to_string(score)) << "counting up";
    g.Seconds(1);
    EXPECT_EQ(popup->scoreText->text, std::to_string(score));
    const Names sounds = g.TakeSounds();
    // The search for "popup" starts where "clear" was found, so a popup sound heard earlier would
    // not satisfy it. This checks the order and not just the presence of both.
    auto clear = std::find(sounds.begin(), sounds.end(), "clear");
    ASSERT_NE(clear, sounds.end());
    EXPECT_NE(std::find(clear, sounds.end(), "popup"), sounds.end()) << "\"clear\", then \"popup\"";

    g.root()->popups.ShowClear(g.root()->CurStage, g.root()->Score.Value());
    EXPECT_TRUE(g.TakeSounds().empty()) << "an open clear popup is left alone";

    popup->closeBtn->Invoke();
    // The next stage has begun by the time the click returns, while the popup is still fading out
    // over it.
    EXPECT_EQ(g.root()->CurStage, 2);
    EXPECT_TRUE(g.root()->isStartGame);
    g.Seconds(kHideSeconds);
    EXPECT_FALSE(popup->object()->activeSelf());
}

TEST(FailPopup, ReplayAndResurrection) {
    Game g(TwoIconStages(), Scripted());
    ASSERT_TRUE(g.Start());
    // Puts one tile in the bar, so that the resumed stage has a triple to complete.
    ASSERT_TRUE(g.TapIcon(1));
    g.Seconds(0.5f);
    // The failure is called directly instead of by overfilling the bar, which this small board
    // could not do.
    g.root()->FailGame();
    g.Frames(kLoadFrames);
    PopupFail* popup = g.root()->popups.Fail();
    ASSERT_NE(popup, nullptr);
    g.root()->pluginMgr.Analytics().TakeSent();

    // No reward: nothing happens and the popup stays.
    popup->OnRewardAD(false);
    g.Seconds(kHideSeconds);
    EXPECT_TRUE(popup->object()->activeSelf());
    EXPECT_TRUE(g.root()->pluginMgr.Analytics().TakeSent().empty());

    // A reward resumes the stage where it failed, clock included.
    popup->OnRewardAD(true);
    EXPECT_TRUE(g.root()->isStartGame);
    const auto events = g.root()->pluginMgr.Analytics().TakeSent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "m_ad_resurrection");
    g.Seconds(1);
    EXPECT_FALSE(popup->object()->activeSelf());
    // Of the six tiles one was tapped and two more were brought down to match it: 6 - 3 = 3 stay
    // on the board, and the bar is empty again.
    EXPECT_EQ(g.root()->InBoardTiles.size(), 3u) << "the hint brought the rest of the triple";
    EXPECT_TRUE(g.BarIcons().empty());
    EXPECT_TRUE(g.root()->isStartGame);

    // Replay: the stage again, and "btn" from the click and from the hide.
    g.root()->StartGame(2);
    // The same popup object is used for this second failure, so the pointer from before is kept.
    g.root()->FailGame();
    g.Frames(kLoadFrames);
    g.TakeSounds();
    popup->replayBtn->Invoke();
    EXPECT_EQ(Count(g.TakeSounds(), "btn"), 2u);
    EXPECT_TRUE(g.root()->isStartGame);
    EXPECT_EQ(g.root()->InBoardTiles.size(), 6u);
    // at(0) throws when no event was sent, which fails the test, where [0] would read past the
    // end.
    EXPECT_EQ(g.root()->pluginMgr.Analytics().TakeSent().at(0).name, "m_ad_retry_fail");
}

TEST(FailPopup, ResurrectionThroughTheAdsSdk) {
    Game g(TwoIconStages(), Scripted());
    ASSERT_TRUE(g.Start());
    g.Frames(5); // the SDK initialises and loads its first ad
    ASSERT_TRUE(g.TapIcon(1));
    g.Seconds(0.5f);
    g.root()->FailGame();
    g.Frames(kLoadFrames);
    PopupFail* popup = g.root()->popups.Fail();
    ASSERT_NE(popup, nullptr);
    auto* sdk = g.session().services().scriptedAds();
    ASSERT_NE(sdk, nullptr);

    // The outcome holds for one ad. The second press below sets none and gets its reward.
    sdk->SetNextOutcome(platform::ScriptedAdOutcome::Fail);
    popup->resurrectionBtn->Invoke();
    // Leaves time for the ad to run and report back. The stage must still be stopped after it.
    g.Seconds(1);
    EXPECT_TRUE(popup->object()->activeSelf()) << "a failed ad grants nothing";
    EXPECT_FALSE(g.root()->isStartGame);

    popup->resurrectionBtn->Invoke();
    g.Seconds(1);
    EXPECT_FALSE(popup->object()->activeSelf());
    EXPECT_TRUE(g.root()->isStartGame);
}

namespace {
// The options popup of a stage in play, once its template has loaded; none when it did not.
PopupOption* OpenOptions(Game& g) {
    g.root()->popups.ShowOption();
    g.Frames(kLoadFrames);
    return g.root()->popups.Option();
}
} // namespace

TEST(OptionPopup, VibrationSwitchIsStoredAndFeltAtOnce) {
    Game g(Stages(3), Scripted());
    ASSERT_TRUE(g.Start());
    PopupOption* popup = OpenOptions(g);
    ASSERT_NE(popup, nullptr);
    // Asserted apart from the popup because the button is used directly in the steps below.
    ASSERT_NE(popup->vibrateBtn.get(), nullptr);
    EXPECT_FALSE(popup->vibrateOffObj->activeSelf()) << "on until switched off";
    // The count of buzzes is shared by the whole process, so those of earlier tests are cleared
    // first.
    platform::Haptics::ResetForTests();

    popup->vibrateBtn->Invoke();
    EXPECT_TRUE(popup->vibrateOffObj->activeSelf());
    // The fallback of -1 tells a stored 0 from a setting that was never written.
    EXPECT_EQ(g.Setting(Vibration::kOnKey, -1), 0);
    EXPECT_EQ(platform::Haptics::Count(), 0) << "switched off: nothing to feel";

    popup->vibrateBtn->Invoke();
    EXPECT_FALSE(popup->vibrateOffObj->activeSelf());
    EXPECT_EQ(g.Setting(Vibration::kOnKey, -1), 1);
    EXPECT_EQ(platform::Haptics::Count(), 1) << "switched on: felt once";
}

TEST(Vibration, AMatchAClearAndAFailBuzzUnlessSwitchedOff) {
    struct Case {
        const char* name;
        bool on;
        bool fail; // overfill the bar of a seven-icon board, else clear a three-tile stage
        // Clearing the stage buzzes twice, once for the match and once for the clear, and the
        // clear's comes last. A fail buzzes once.
        int count;
        int last;
    };
    const Case cases[] = {
        {"a match that clears", true, false, 2, Vibration::kClearMs},
        {"a fail", true, true, 1, Vibration::kFailMs},
        {"a match that clears, switched off", false, false, 0, 0},
        {"a fail, switched off", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fail cases need a board with seven different icons, the others a stage that one
        // triple clears.
        Game g(c.fail ? std::vector<StageData>{Wide()} : Stages(1), Scripted());
        g.session().settings().SetInt(Vibration::kOnKey, c.on ? 1 : 0);
        ASSERT_TRUE(g.Start());
        platform::Haptics::ResetForTests();
        if (c.fail) {
            g.SetIcons(Spread());
            // Seven different icons fill the bar; an eighth tile overfills it.
            for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
                // Seven different icons make no triple, so nothing leaves the bar. The eighth tile
                // is a second icon 1, which is just a pair and cannot free a place either.
                ASSERT_TRUE(g.TapIcon(icon));
            }
        } else {
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(g.TapIcon(1));
            }
        }
        g.Frames(kLandFrames);
        // Checked in the switched-off cases too: it proves that the stage really ended, so a count
        // of 0 means silence and not that nothing happened.
        EXPECT_EQ(g.root()->model.phase(), c.fail ? rules::Phase::Failed : rules::Phase::Cleared);
        EXPECT_EQ(platform::Haptics::Count(), c.count);
        EXPECT_EQ(platform::Haptics::LastMilliseconds(), c.last);
    }
}

TEST(OptionPopup, SoundSwitchAndShare) {
    Game g(Stages(3), Scripted());
    ASSERT_TRUE(g.Start());
    PopupOption* popup = OpenOptions(g);
    ASSERT_NE(popup, nullptr);
    auto* player = Vornhale::SoundPlayer::Instance();
    EXPECT_FALSE(popup->soundOffObj->activeSelf());
    g.TakeSounds();

    popup->soundBtn->Invoke();
    EXPECT_FALSE(player->soundOn);
    EXPECT_TRUE(player->bgmOn) << "the music has its own switch";
    EXPECT_TRUE(popup->soundOffObj->activeSelf());
    EXPECT_EQ(g.TakeSounds(), (Names{"btn"})) << "the click is heard before the sound goes off";

    // Closing and opening again, silently, shows the marker again.
    popup->closeBtn->Invoke();
    g.Seconds(kHideSeconds);
    // Sets the marker wrong on purpose. If it is right again after the opening, ShowOption must
    // have refreshed it from the player's state.
    popup->soundOffObj->SetActive(false);
    g.root()->popups.ShowOption();
    // No frame is needed here: the popup already exists and is refreshed within the call.
    EXPECT_TRUE(popup->soundOffObj->activeSelf());
    popup->soundBtn->Invoke();
    EXPECT_TRUE(player->soundOn);
    EXPECT_FALSE(popup->soundOffObj->activeSelf());
    // Covers everything since the last take: the click on close, the hide, the opening, and the
    // click that turned the sound on, which is handled before the switch changes.
    EXPECT_TRUE(g.TakeSounds().empty()) << "neither the opening nor the click while off is heard";

    // The share count is also kept for the whole process and has to start from 0.
    platform::ShareSheet::ResetForTests();
    popup->shareBtn->Invoke();
    EXPECT_EQ(platform::ShareSheet::ShareCount(), 1);
    EXPECT_EQ(platform::ShareSheet::LastShared().subject, "Invite your friends every day!");
    Names lines;
    std::stringstream text(platform::ShareSheet::LastShared().text);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // An assertion, since the lines are indexed below. getline gives no extra line for a newline
    // at the very end, so that is checked separately on the last character.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Try playing [ Pebbleford ] in your break time.");
    EXPECT_EQ(lines[2], "- Relaxing and Peaceful game");
    EXPECT_EQ(lines[4], platform::Publisher::Get(platform::Publisher::kStoreLink));
    EXPECT_NE(platform::ShareSheet::LastShared().text.back(), '\n');
    EXPECT_TRUE(popup->object()->activeSelf()) << "the popup stays open";
}

namespace {

// The stored settings as they are on disk.
int Saved(Game& g, const char* key) {
    // Reads the file itself, where Setting asks the running game. The two can differ between a
    // change and the next save.
    std::ifstream in(g.session().settings().File());
    if (!in) {
        return -1;
    }
    // With exceptions turned off, broken JSON gives a discarded value that is not an object. It
    // therefore ends as -1, like a missing file or a missing key.
    const auto json = nlohmann::json::parse(in, nullptr, false);
    return json.is_object() && json.contains(key) ? json[key].get<int>() : -1;
}

} // namespace

TEST(RewardOffer, GrantsAtOnceAndRedrawsWhenTheFlightLands) {
    Game g(Stages(3), Scripted());
    // With no hints left, a click on the hint button brings up the offer instead of using one.
    g.session().settings().SetInt(Config::HINT_KEY, 0);
    ASSERT_TRUE(g.Start());
    g.board()->OnClickHint();
    g.Frames(kLoadFrames);
    PopupShopAds* offer = g.root()->popups.ShopAds();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->curType, ItemType::Hint);
    EXPECT_EQ(offer->titleText->text, "HINT <color=#f6e388>+1");
    EXPECT_EQ(offer->itemIcon->sprite.name, "Ingame_Icon_Hint_Big");
    EXPECT_TRUE(g.board()->HintPlus->activeSelf());
    g.root()->pluginMgr.Analytics().TakeSent();

    offer->OnRewardAD(false);
    // A fallback of 10 could not be mistaken for the 0 expected here or the 1 expected after the
    // reward.
    EXPECT_EQ(g.Setting(Config::HINT_KEY, 10), 0);
    EXPECT_TRUE(g.root()->pluginMgr.Analytics().TakeSent().empty());

    offer->OnRewardAD(true);
    EXPECT_EQ(g.Setting(Config::HINT_KEY, 10), 1) << "stored at once";
    // Any value but 1 will do, as the file may hold the old 0 or not exist yet.
    EXPECT_NE(Saved(g, Config::HINT_KEY), 1) << "but not saved yet";
    const auto events = g.root()->pluginMgr.Analytics().TakeSent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "m_ad_hint");
    EXPECT_EQ(events[0].stage, "001");

    // The flight: its template loads, then 0.5 + 0.5 + 1.3 s.
    g.Frames(kLoadFrames);
    // The flight takes 2.3 s, so 2.2 s stops just before it lands. The further 0.2 s below carries
    // it past the landing, and the counter must change in between.
    g.Seconds(2.2f);
    EXPECT_FALSE(offer->object()->activeSelf()) << "the offer closed as the flight began";
    EXPECT_TRUE(g.board()->HintPlus->activeSelf()) << "the board shows the old count during the flight";
    // Emptied just before the landing, so the "buy" counted below belongs to it.
    g.TakeSounds();
    g.Seconds(0.2f);
    EXPECT_FALSE(g.board()->HintPlus->activeSelf());
    EXPECT_EQ(g.board()->HintCnt->text, "1");
    EXPECT_EQ(Saved(g, Config::HINT_KEY), 1) << "saved when the counter is redrawn";
    EXPECT_EQ(Count(g.TakeSounds(), "buy"), 1u);
}

// The redraw at the landing goes by the booster on offer at that moment, not by the one that was
// granted. The grant itself is not lost, as the stored hint count shows.
TEST(RewardOffer, ReopeningForAnotherBoosterDuringAFlightRedrawsThatOne) {
    Game g(Stages(3), Scripted());
    g.session().settings().SetInt(Config::HINT_KEY, 0);
    g.session().settings().SetInt(Config::UNDO_KEY, 0);
    ASSERT_TRUE(g.Start());
    g.root()->popups.ShowShopAds(ItemType::Hint);
    g.Frames(kLoadFrames);
    g.root()->popups.ShopAds()->OnRewardAD(true);
    // One second into a flight of 2.3 s, so the second offer opens while the first reward is still
    // on its way.
    g.Seconds(1);
    g.root()->popups.ShowShopAds(ItemType::Undo);
    // Written to the settings alone, after the offer has been opened. The board can show this 3
    // only if the landing redraws the undo counter.
    g.session().settings().SetInt(Config::UNDO_KEY, 3);
    // Together with the second before, 3 s have passed, which is beyond the end of the flight.
    g.Seconds(2);
    EXPECT_EQ(g.board()->UndoCnt->text, "3");
    EXPECT_FALSE(g.board()->UndoPlus->activeSelf()) << "redrawn for the booster now on offer";
    EXPECT_TRUE(g.board()->HintPlus->activeSelf()) << "the granted booster waits for its next redraw";
    EXPECT_EQ(g.Setting(Config::HINT_KEY, 10), 1);
}

TEST(BackAction, ClosesTheTopPopupOrPauses) {
    Game g(Stages(3), Scripted());
    ASSERT_TRUE(g.Start());
    GameRoot& root = *g.root();
    // With no popup open, the back action opens the pause popup.
    root.OnBackButton();
    g.Frames(kLoadFrames);
    EXPECT_EQ(root.popups.OpenPopups(), (Names{"PopupStop"}));
    root.popups.Stop()->stageBtn->Invoke();
    g.Frames(kLoadFrames);
    EXPECT_EQ(root.popups.OpenPopups(), (Names{"PopupStop", "PopupStage"}));
    root.OnBackButton();
    g.Seconds(kHideSeconds);
    EXPECT_EQ(root.popups.OpenPopups(), (Names{"PopupStop"})) << "the stage list closes, the pause stays";
    EXPECT_TRUE(root.popups.IsPaused());
    root.OnBackButton();
    root.OnBackButton(); // while the pause closes: neither a second hide nor a new pause
    // One hide's length is enough for both calls. Had the second opened a new pause, a popup would
    // still be open and the game paused.
    g.Seconds(kHideSeconds);
    EXPECT_TRUE(root.popups.OpenPopups().empty());
    EXPECT_FALSE(root.popups.IsPaused());
}
