// The clear's stars and confetti, the refused tap on a covered tile, the extra slot's offer,
// and the player's switches of calmer motion, higher contrast and larger text.

#include "GameFixture.h"
#include "game/automation/Driver.h"
#include "game/core/Accessibility.h"
#include "game/core/BoardFx.h"
#include "game/rules/Stars.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupOption.h"
#include "game/screens/PopupShopAds.h"
#include "game/screens/Toast.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/services/ScriptedAdsSdk.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

using namespace testgame;
using Vornhale::Config;
using json = nlohmann::json;

namespace {

// Runs whole games through the fixture and checks what a player would see and hear: stars after a
// clear, the answer to a tap on a covered tile, ad offers, and the accessibility switches. A test
// starts a Game, sets its switches, acts through a tap, a pointer event or a button's Invoke, then
// steps frames until the effect shows. Recorded sounds are drained just before an action where a
// test counts them, so older ones don't leak into the result. Several tests repeat the same steps
// in full and in calm motion and compare the two.
constexpr int kLoadFrames = 3;

// One floor of three tiles of one icon: three taps clear it.
StageData Three() {
    return StageData{1, 1, false, Block(0, 0, 0, 2, 1)};
}

// A tile half under another (an even floor lies half a cell aside), and a free one apart.
StageData HalfCovered() {
    return StageData{1, 1, false, {{4, 4, 1}, {4, 4, 2}, {0, 0, 1}}};
}

// Counts exact matches, so a longer key that merely contains this one is not counted.
int Count(const std::vector<std::string>& sounds, const std::string& key) {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), key));
}

// Stores the switch as 1 or 0 under its row's setting key and applies afterwards; applying first
// would leave the game running on the old value. It goes around the options popup, whose buttons
// have their own test below.
void SetSwitch(Game& g, Accessibility::Switch which, bool on) {
    g.session().settings().SetInt(Accessibility::RowOf(which).settingKey, on ? 1 : 0);
    Accessibility::Apply();
}

// Clears Three() and runs until the clear popup has opened.
PopupClear* ClearAndOpen(Game& g) {
    // The stage holds three tiles of icon 1, so the third tap completes the match and empties the
    // board.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.TapIcon(1));
    }
    // Waits up to 240 frames, four seconds at 60 a second. Clear() is tested for null before its
    // object is asked for, because the popup does not exist until it has been loaded.
    for (int i = 0;
         i < 240 && !(g.root()->popups.Clear() && g.root()->popups.Clear()->object()->activeSelf()); ++i) {
        g.Frames(1);
    }
    // After a timeout this can be null, or a popup that exists but is not active yet, so the
    // caller checks the pointer before using it.
    return g.root()->popups.Clear();
}

// A screen point on `tile` that a pointer reaches it at (not the tile over it), if any.
std::optional<platform::Vec2> ReachablePoint(Game& g, Tile* tile) {
    // Works in screen coordinates, the same space in which the event system tests a pointer.
    const platform::Rect r = tile->TileBtn->targetGraphic->ScreenRect(g.engine());
    // Tries a grid of nine by nine points inside the face. Steps 1 to 9 leave out the edges, where
    // rounding could decide whether a point still counts as a hit.
    for (int iy = 1; iy < 10; ++iy) {
        for (int ix = 1; ix < 10; ++ix) {
            // With a face starting at x 100 and 50 wide, ix 3 gives 100 + 50 * 3 / 10 = 115.
            const platform::Vec2 p{r.x + r.w * static_cast<float>(ix) / 10,
                                   r.y + r.h * static_cast<float>(iy) / 10};
            // HitButton answers with the button that would take the pointer, so a point where
            // another tile lies on top gives that tile's button and is passed over.
            if (g.engine().events().HitButton(p) == tile->TileBtn.get()) {
                return p;
            }
        }
    }
    // No sampled point reaches the tile: it is fully covered, or the part that shows is narrower
    // than the grid's step.
    return std::nullopt;
}

// The x offset of the tile's face from where it was authored.
float FaceOffset(Tile* tile) {
    // Reads the face's own node and not the tile's, because the shake moves the face while the
    // tile stays in place.
    return tile->TileBtn->targetGraphic->node().anchoredPosition().x;
}

} // namespace

// ---- The clear ------------------------------------------------------------------------------

TEST(ClearStars, FlyInOneByOneEachWithItsSound) {
    // Clears the same small stage in four ways. The boosters used decide how many stars are
    // earned; calm motion takes away the confetti but neither a star nor its sound.
    struct Case {
        const char* way;
        rules::Use used; // Use::Count: none
        bool calm;
        int stars;
    };
    const Case cases[] = {
        {"no booster", rules::Use::Count, false, 3},
        {"an undo", rules::Use::Undo, false, 2},
        {"a revive", rules::Use::Revive, false, 1},
        {"no booster, calm motion", rules::Use::Count, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        Game g({Three()});
        ASSERT_TRUE(g.Start());
        // Set before the clear, since the popup either has its confetti or lacks it by the time it
        // opens.
        SetSwitch(g, Accessibility::Switch::ReduceMotion, c.calm);
        if (c.used != rules::Use::Count) {
            // Records the use in the model without performing it, so the board stays at three
            // tiles and the clear runs the same in each case. One undo leaves two stars, one
            // revive leaves one.
            g.root()->model.CountUse(c.used);
        }
        PopupClear* popup = ClearAndOpen(g);
        ASSERT_NE(popup, nullptr);
        // Throws away the sounds of the taps and of the clear, so the loop below starts from an
        // empty list.
        g.TakeSounds();
        StarsFlight* stars = popup->Stars();
        ASSERT_NE(stars, nullptr);
        // Confetti bursts with the popup, except in calm motion.
        platform::Object* confetti = popup->object()->Find("Confetti");
        if (c.calm) {
            EXPECT_EQ(confetti, nullptr);
        } else {
            // Asserted, not expected, because the next line dereferences it.
            ASSERT_NE(confetti, nullptr);
            auto* burst = confetti->GetComponent<platform::ParticleSystem>();
            ASSERT_NE(burst, nullptr);
            EXPECT_TRUE(burst->isPlaying());
        }
        EXPECT_EQ(stars->earned(), c.stars);
        EXPECT_EQ(stars->landed(), 0) << "the popup opens before the first star";
        // Each star lands on its own, with its sound, before the next one does.
        std::vector<int> landedAtSound;
        // Sounds are taken after every single frame, so each star sound is paired with the number
        // of stars landed in that same frame. Stepping many frames at once would lose that
        // pairing.
        for (int f = 0; f < 240; ++f) {
            g.Frames(1);
            for (const std::string& s : g.TakeSounds()) {
                if (s == "star") {
                    landedAtSound.push_back(stars->landed());
                }
            }
        }
        // For three stars this is 1, 2, 3. Two stars landing in one frame would record 2, 2 and
        // fail, and a missing or doubled sound would change the length of the list.
        std::vector<int> expected;
        for (int i = 1; i <= c.stars; ++i) {
            expected.push_back(i);
        }
        EXPECT_EQ(landedAtSound, expected);
        // Goes over all the star places and not just the earned ones: an unearned star still has
        // its object, which must stay inactive.
        for (int i = 0; i < rules::kMaxStars; ++i) {
            platform::Object* star = stars->Star(i);
            ASSERT_NE(star, nullptr);
            EXPECT_EQ(star->activeSelf(), i < c.stars) << "star " << i;
            if (i < c.stars) {
                EXPECT_NEAR(star->node().anchoredPosition().y, 0, 0.01f) << "star " << i << " in its place";
            }
        }
    }
}

// ---- A covered tile -------------------------------------------------------------------------

TEST(BlockedTap, ACoveredTileStaysShakesAndSaysBlocked) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm motion" : "full motion");
        Game g({HalfCovered()});
        ASSERT_TRUE(g.Start());
        // Set before the tap, because the tile starts its shake, or skips it, when the tap is
        // refused.
        SetSwitch(g, Accessibility::Switch::ReduceMotion, calm);
        g.Frames(2);
        Tile* under = g.At(4, 4, 1);
        ASSERT_NE(under, nullptr);
        // Guards the layout: if the tile were free, the tap would take it and the checks below
        // would fail for a misleading reason.
        ASSERT_FALSE(g.root()->model.IsFree(under->modelId)) << "the fixture's tile must be covered";
        // The middle of the face may lie under the upper tile, so a fixed point could press the
        // wrong one. The search finds a spot in the part that shows.
        const auto at = ReachablePoint(g, under);
        ASSERT_TRUE(at.has_value()) << "part of the covered tile shows";
        const platform::Vec3 before = under->node().position();
        g.TakeSounds();
        // Press and release at one point make a full click through the event system's hit test.
        // Calling OnClick directly would not show that a covered tile receives the pointer at all.
        g.engine().events().Process(
            {{platform::PointerEvent::Type::Down, *at}, {platform::PointerEvent::Type::Up, *at}});
        const auto sounds = g.TakeSounds();
        EXPECT_EQ(Count(sounds, "blocked"), 1);
        EXPECT_EQ(Count(sounds, "tile"), 0) << "nothing was taken";
        // Read before any frame is stepped, so the shake has to begin with the tap itself.
        EXPECT_EQ(under->IsShaking(), !calm);
        float reach = 0;
        for (int f = 0; f < 30; ++f) {
            g.Frames(1);
            // Keeps the widest swing over half a second. A single sample could fall where the
            // shake passes through its rest position and look like no movement.
            reach = std::max(reach, std::abs(FaceOffset(under)));
        }
        if (calm) {
            EXPECT_EQ(reach, 0.0f) << "no shake in calm motion";
        } else {
            EXPECT_GT(reach, 1.0f) << "the tile shook";
        }
        EXPECT_NEAR(FaceOffset(under), 0, 0.001f) << "and came back to rest";
        EXPECT_TRUE(g.root()->model.OnBoard(under->modelId));
        EXPECT_TRUE(g.root()->model.Bar().empty());
        EXPECT_EQ(under->node().position(), before) << "the tile itself never moved";
    }
}

// Makes the same two taps through the driver's text commands, whose replies are JSON, so a script
// learns of a refusal from the reply and from the sound.
TEST(BlockedTap, TheDriversTapOnACoveredTileSaysBlockedAndAFreeOneDoesNot) {
    Game g({HalfCovered()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    g.Frames(2);
    // A state reply hands over the sounds gathered since the one before. This first call empties
    // the list, so the next reply holds just the refused tap's sounds.
    d.Execute("state", 1);
    EXPECT_EQ(json::parse(d.Execute("tap 4 4 1", 2))["tapped"], false);
    json s = json::parse(d.Execute("state", 3));
    EXPECT_EQ(Count(s["sounds"].get<std::vector<std::string>>(), "blocked"), 1);
    EXPECT_EQ(json::parse(d.Execute("tap 0 0 1", 4))["tapped"], true);
    s = json::parse(d.Execute("state", 5));
    // Zero here also shows that the earlier reply used up its blocked sound and does not report it
    // twice.
    EXPECT_EQ(Count(s["sounds"].get<std::vector<std::string>>(), "blocked"), 0);
    EXPECT_EQ(Count(s["sounds"].get<std::vector<std::string>>(), "tile"), 1);
}

// ---- The extra slot's offer -----------------------------------------------------------------

TEST(SlotOffer, TheSlotIsOfferedBeforeAnyAdAndAnAdClosedEarlySaysNoReward) {
    // One row for an ad watched to its end and one for an ad closed early, with the slots and the
    // toast each should leave.
    struct Case {
        platform::ScriptedAdOutcome outcome;
        int slots;
        const char* toast;
    };
    const Case cases[] = {
        {platform::ScriptedAdOutcome::Reward, 8, ""},
        {platform::ScriptedAdOutcome::Close, 7, "No reward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        Game g({Wide()}, Scripted());
        ASSERT_TRUE(g.Start());
        g.Frames(5);
        auto* sdk = g.session().services().scriptedAds();
        g.board()->AddSlotBtn->Invoke();
        // The popup is loaded over a few frames, so it can't be looked up right after the button.
        g.Frames(kLoadFrames);
        EXPECT_EQ(sdk->showRequests(), 0) << "no ad before the player asks for it";
        PopupShopAds* offer = g.root()->popups.ShopAds();
        ASSERT_NE(offer, nullptr);
        EXPECT_TRUE(offer->object()->activeSelf());
        EXPECT_TRUE(offer->slotOffer);
        // Compares just the first five characters, which name the item offered; the rest of the
        // title is free to change.
        EXPECT_EQ(offer->titleText->text.substr(0, 5), "SLOT ");
        platform::Object* mark = offer->object()->Find("Panel/showAdsBtn/AdMark");
        ASSERT_NE(mark, nullptr);
        EXPECT_TRUE(mark->activeInHierarchy()) << "the AD mark says what the button does";
        // Chosen before the button is pressed, because the scripted SDK needs its outcome by the
        // time the ad is shown.
        sdk->SetNextOutcome(c.outcome);
        offer->showAdsBtn->Invoke();
        g.Frames(5);
        EXPECT_EQ(sdk->showRequests(), 1);
        EXPECT_EQ(g.root()->MaxSlot(), c.slots);
        // The add-slot button goes away once the eighth slot is there and stays while the bar
        // still has seven.
        EXPECT_EQ(g.board()->AddSlotBtn->object()->activeSelf(), c.slots == 7);
        EXPECT_EQ(Toast::Showing(), c.toast);
        if (c.slots == 7) {
            // The offer stays, and its button asks again: the ad closed early ended nothing else.
            ASSERT_TRUE(offer->object()->activeSelf());
            // No outcome is set this time. The scripted Close applied to one ad only, so this
            // second one pays out and the bar reaches eight slots.
            offer->showAdsBtn->Invoke();
            g.Frames(5);
            EXPECT_EQ(sdk->showRequests(), 2);
            EXPECT_EQ(g.root()->MaxSlot(), 8);
        }
    }
}

// Opens the slot's offer first and a hint's offer second. Both are reached through ShopAds(), so a
// flag, title or hidden icon left over from the first would show up in the second.
TEST(SlotOffer, ABoostersOfferAfterTheSlotsNamesTheBoosterAgain) {
    Game g({Wide()}, Scripted());
    ASSERT_TRUE(g.Start());
    g.board()->AddSlotBtn->Invoke();
    g.Frames(kLoadFrames);
    g.root()->popups.ShopAds()->Hide();
    // Gives the popup half a second to finish hiding before it is asked for again.
    g.Frames(30);
    // With no hints left, the hint button opens the offer instead of spending one.
    g.root()->SetSetting(Config::HINT_KEY, 0);
    g.board()->HintBtn->Invoke();
    g.Frames(kLoadFrames);
    PopupShopAds* offer = g.root()->popups.ShopAds();
    EXPECT_FALSE(offer->slotOffer);
    EXPECT_EQ(offer->titleText->text.substr(0, 5), "HINT ");
    EXPECT_TRUE(offer->itemIcon->object()->activeSelf());
    offer->showAdsBtn->Invoke();
    g.Frames(5);
    EXPECT_EQ(g.root()->MaxSlot(), 7) << "a hint's ad gives a hint";
    // The count goes from 0 to 1. The default of -1 keeps a missing setting from passing for a
    // real count.
    EXPECT_EQ(g.Setting(Config::HINT_KEY, -1), 1);
}

// ---- The switches ---------------------------------------------------------------------------

TEST(AccessSwitches, EachIsStoredFromItsOptionsRowAndSavedAtOnce) {
    // Runs over the switch table itself, so a switch added there without a button in the options
    // fails here.
    for (const Accessibility::SwitchRow& row : Accessibility::Switches()) {
        SCOPED_TRACE(row.settingKey);
        Game g({Wide()});
        ASSERT_TRUE(g.Start());
        g.root()->popups.ShowOption();
        g.Frames(kLoadFrames);
        PopupOption* options = g.root()->popups.Option();
        ASSERT_NE(options, nullptr);
        // The popup's arrays are indexed by the switch's enum value, not by its position in the
        // table.
        const auto i = static_cast<std::size_t>(row.which);
        ASSERT_TRUE(options->accessBtn[i]) << "the options have a row for it";
        ASSERT_TRUE(options->accessOffObj[i]);
        EXPECT_TRUE(options->accessOffObj[i]->activeSelf()) << "off at first";
        // Two presses, on and then off, so the button is shown to toggle and to store both values.
        for (int on : {1, 0}) {
            g.TakeSounds();
            options->accessBtn[i]->Invoke();
            EXPECT_EQ(g.Setting(row.settingKey, -1), on);
            EXPECT_EQ(Accessibility::IsOn(row.which), on == 1);
            EXPECT_EQ(options->accessOffObj[i]->activeSelf(), on == 0);
            EXPECT_EQ(Count(g.TakeSounds(), "btn"), 1);
            // Reads the file from disk while the game is still running, so a value held in memory
            // until shutdown would fail.
            std::ifstream file(g.session().dataDir() / "settings.json");
            const json saved = json::parse(file);
            EXPECT_EQ(saved.value(row.settingKey, -1), on) << "saved to disk at once";
        }
    }
}

// The system's wish acts as a default: it counts while the player has stored nothing, and a stored
// choice wins over it afterwards.
TEST(AccessSwitches, TheSystemsReducedMotionHoldsUntilThePlayerChooses) {
    SessionOptions options;
    options.systemReducedMotion = true;
    Game g({Wide()}, options);
    ASSERT_TRUE(g.Start());
    EXPECT_TRUE(Accessibility::ReduceMotion());
    g.root()->popups.ShowOption();
    g.Frames(kLoadFrames);
    PopupOption* popup = g.root()->popups.Option();
    const auto i = static_cast<std::size_t>(Accessibility::Switch::ReduceMotion);
    EXPECT_FALSE(popup->accessOffObj[i]->activeSelf()) << "the switch shows the system's wish";
    // The switch already shows on, so the first press turns it off. That stores an explicit 0,
    // which differs from having no setting and therefore overrides the system.
    popup->accessBtn[i]->Invoke();
    EXPECT_FALSE(Accessibility::ReduceMotion());
    EXPECT_EQ(g.Setting("reduce_motion", -1), 0);
}

TEST(AccessSwitches, CalmMotionShortensEveryTimedMoveAndLeavesNoneOut) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    for (const Accessibility::MotionRow& row : Accessibility::Motions()) {
        SCOPED_TRACE(row.name);
        SetSwitch(g, Accessibility::Switch::ReduceMotion, false);
        // Exact float equality is right here, as the value should be the row's own number and not
        // a computed one.
        EXPECT_EQ(Accessibility::Seconds(row.which), row.seconds);
        SetSwitch(g, Accessibility::Switch::ReduceMotion, true);
        EXPECT_EQ(Accessibility::Seconds(row.which), row.calmSeconds);
        EXPECT_LT(row.calmSeconds, row.seconds);
        EXPECT_GE(row.calmSeconds, 0.0f);
    }
    // The loop's last step left calm motion on, and these three checks rely on that.
    EXPECT_FALSE(Accessibility::Shakes());
    EXPECT_FALSE(Accessibility::Confetti());
    EXPECT_FALSE(Accessibility::Pulses());
    // The full durations are those the board and its effects are written with.
    const auto full = [](Accessibility::Motion m) {
        // Uses the enum value as an index, so the table's rows must stand in the order of the
        // enum; a swapped pair would compare the wrong durations.
        return Accessibility::Motions()[static_cast<std::size_t>(m)].seconds;
    };
    EXPECT_EQ(full(Accessibility::Motion::DropIn), GameBoard::kDropInSeconds);
    EXPECT_EQ(full(Accessibility::Motion::TileDrop), GameBoard::kDropSeconds);
    EXPECT_EQ(full(Accessibility::Motion::Flip), GameBoard::kFlipSeconds);
    EXPECT_EQ(full(Accessibility::Motion::StarFlight), StarsFlight::kFlightSeconds);
    EXPECT_EQ(full(Accessibility::Motion::Banner), StageBanner::kSeconds);
}

TEST(AccessSwitches, ATappedTileLandsSoonerInCalmMotion) {
    // Frames from the tap until the tile shows in the bar, for each setting.
    std::map<bool, int> frames;
    for (bool calm : {false, true}) {
        Game g({Wide()});
        ASSERT_TRUE(g.Start());
        SetSwitch(g, Accessibility::Switch::ReduceMotion, calm);
        Tile* tile = g.At(0, 0, 1);
        ASSERT_NE(tile, nullptr);
        tile->OnClick();
        int n = 0;
        // Stops after 120 frames, so a tile that never lands gives a failed comparison and not an
        // endless loop.
        while (n < 120 && !tile->isShown()) {
            g.Frames(1);
            ++n;
        }
        frames[calm] = n;
    }
    // Row 0 is the motion a tapped tile follows on its way to the bar, so moving that row within
    // the table breaks this test.
    const float full = Accessibility::Motions()[0].seconds, calm = Accessibility::Motions()[0].calmSeconds;
    // Seconds times 60 gives frames: a row of 0.25 seconds would expect 15. Two frames are allowed
    // for starting and for landing between steps.
    EXPECT_NEAR(frames[false], full * 60, 2);
    EXPECT_NEAR(frames[true], calm * 60, 2);
}

TEST(AccessSwitches, CalmMotionHoldsTheBarWarningSteadyFromItsFirstFrame) {
    std::map<bool, std::vector<float>> reds;
    for (bool calm : {false, true}) {
        Game g({Wide()});
        ASSERT_TRUE(g.Start());
        SetSwitch(g, Accessibility::Switch::ReduceMotion, calm);
        // Lays out different icons so that six taps make no match; three of a kind would leave the
        // bar and the warning would not come.
        g.SetIcons(Spread());
        // Six tiles of six icons: one short of the seven slots.
        for (int icon = 1; icon <= 6; ++icon) {
            ASSERT_TRUE(g.TapIcon(icon));
        }
        // Sampling starts after the tiles have landed, so their flight does not mix with the
        // warning's colour.
        g.Frames(kLandFrames);
        // The bar's picture sits on the parent of the slots, not on the slots themselves.
        auto* bar = g.board()->slotTrans->parent()->GetComponent<platform::Image>();
        for (int f = 0; f < 40; ++f) {
            g.Frames(1);
            reds[calm].push_back(bar->color.g);
        }
    }
    // Compares the extremes over 40 frames, as two neighbouring samples of a slow pulse could be
    // almost equal.
    const auto [lo, hi] = std::minmax_element(reds[false].begin(), reds[false].end());
    EXPECT_GT(*hi - *lo, 0.05f) << "full motion pulses";
    const auto [clo, chi] = std::minmax_element(reds[true].begin(), reds[true].end());
    // Exact equality: even a short fade into the steady colour would differ in one of the samples.
    EXPECT_EQ(*clo, *chi) << "calm motion does not";
}

TEST(AccessSwitches, HighContrastOutlinesFreeTilesAndDarkensCoveredOnes) {
    Game g({HalfCovered()});
    ASSERT_TRUE(g.Start());
    Tile* under = g.At(4, 4, 1);
    Tile* top = g.At(4, 4, 2);
    ASSERT_NE(under, nullptr);
    ASSERT_NE(top, nullptr);
    // Taken before the switch is turned on, since the darker shade is judged against it.
    const float normalShade = under->TileBtn->targetGraphic->color.r;
    EXPECT_FALSE(top->outline()->activeSelf());
    Accessibility::SetOn(Accessibility::Switch::HighContrast, true);
    // The tiles take on the new look during a frame, so one has to pass before they are read.
    g.Frames(1);
    EXPECT_TRUE(top->outline()->activeSelf()) << "a free tile is outlined";
    EXPECT_FALSE(under->outline()->activeSelf()) << "a covered one is not";
    EXPECT_LT(under->TileBtn->targetGraphic->color.r, normalShade) << "and is darker";
    // The outline follows the free test: the top tile taken, the one under it gets the ring.
    top->OnClick();
    // Lets the taken tile reach the bar, after which neither its cover nor its ring should remain
    // on the board.
    g.Frames(kLandFrames);
    EXPECT_TRUE(under->outline()->activeSelf());
    EXPECT_FALSE(top->outline()->activeSelf()) << "no ring in the bar";
    Accessibility::SetOn(Accessibility::Switch::HighContrast, false);
    g.Frames(1);
    EXPECT_FALSE(under->outline()->activeSelf());
}

TEST(AccessSwitches, LargerTextScalesEveryLabelByTheSwitch) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(g.engine().textScale(), 1.0f);
    Accessibility::SetOn(Accessibility::Switch::LargeText, true);
    // Read with no frame in between: the engine's scale must change as part of setting the switch.
    EXPECT_EQ(g.engine().textScale(), Accessibility::kLargeTextScale);
    Accessibility::SetOn(Accessibility::Switch::LargeText, false);
    EXPECT_EQ(g.engine().textScale(), 1.0f);
}

TEST(AccessSwitches, LargerTextIsKeptAcrossARelaunch) {
    const fs::path dir = FreshDir("large");
    {
        // The inner block ends the first game before the second opens the same folder, so the
        // value can come only from what was stored there.
        Game g({Wide()}, {}, dir);
        ASSERT_TRUE(g.Start());
        Accessibility::SetOn(Accessibility::Switch::LargeText, true);
    }
    Game g({Wide()}, {}, dir);
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(g.engine().textScale(), Accessibility::kLargeTextScale);
}

TEST(SlotOffer, AReviveWhoseAdWasClosedEarlyCanBeAskedForAgain) {
    Game g({Wide()}, Scripted());
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    // Seven different icons fill the seven slots without a match, and the eighth tap, a second 1,
    // makes only a pair. The stage is therefore lost.
    for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
        ASSERT_TRUE(g.TapIcon(icon));
    }
    // The popup is created some time after the loss, so its existence is polled for up to two
    // seconds.
    for (int i = 0; i < 120 && !g.root()->popups.Fail(); ++i) {
        g.Frames(1);
    }
    g.Frames(30);
    PopupFail* fail = g.root()->popups.Fail();
    ASSERT_NE(fail, nullptr);
    auto* sdk = g.session().services().scriptedAds();
    sdk->SetNextOutcome(platform::ScriptedAdOutcome::Close);
    fail->resurrectionBtn->Invoke();
    g.Frames(5);
    EXPECT_EQ(Toast::Showing(), "No reward");
    // An ad closed early must leave the stage lost, with the button still working for another try.
    EXPECT_EQ(g.root()->model.phase(), rules::Phase::Failed);
    fail->resurrectionBtn->Invoke();
    g.Frames(5);
    EXPECT_EQ(sdk->showRequests(), 2) << "the second tap asked for another ad";
    EXPECT_EQ(g.root()->model.phase(), rules::Phase::Playing);
}

TEST(AccessSwitches, CalmMotionFadesTheStageBannerWithoutItsPop) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm motion" : "full motion");
        StageData second = Wide();
        second.stage = 2;
        Game g({Wide(), second});
        ASSERT_TRUE(g.Start());
        SetSwitch(g, Accessibility::Switch::ReduceMotion, calm);
        // Starting the second stage after the switch is set gives a fresh banner that is built
        // under the chosen motion.
        g.root()->StartGame(2);
        // Starting values outside the expected scales, so the first sample replaces both.
        float lo = 10, hi = 0;
        int frames = 0;
        for (; frames < 120; ++frames) {
            g.Frames(1);
            std::vector<StageBanner*> found;
            g.board()->object()->GetComponentsInChildren(found, false);
            // The banner is gone, so the loop counter now holds the number of frames it was seen.
            // If it never appeared, that is 0 and the duration check fails.
            if (found.empty()) {
                break;
            }
            const float s = found.front()->node().localScale().x;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        if (calm) {
            EXPECT_EQ(lo, 1.0f);
            EXPECT_EQ(hi, 1.0f) << "no pop";
        } else {
            EXPECT_LT(lo, 1.0f);
            EXPECT_GT(hi, 1.0f) << "it pops in";
        }
        // Calm motion drops the scaling but still shows the banner for its own shorter time. The
        // tolerance of 0.05 seconds is three frames.
        EXPECT_NEAR(static_cast<float>(frames) / 60, Accessibility::Seconds(Accessibility::Motion::Banner),
                    0.05f);
    }
}
