// What the player sees and hears around the rules: the centred bar and booster row, the
// drop-in that holds taps back, the depth of covered tiles, the match and combo feedback, the
// faded boosters, the no-video message and the stored sound and music switches.

#include "GameFixture.h"
#include "framework/ui/UIBase.h"
#include "game/core/BoardFx.h"
#include "game/screens/PopupOption.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "game/screens/Toast.h"
#include "platform/services/ScriptedAdsSdk.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"

#include <algorithm>

using namespace testgame;
using platform::Rect;
using platform::Vec3;

namespace {

// The world span (left, right) of the active children of `row`.
std::pair<float, float> Span(platform::Object* row) {
    // The limits start inside out, so the first active child replaces both. A row with no active
    // child returns 1e9 and -1e9, which passes a "stays within" check such as the one in
    // QuickTapsKeepEveryBarTileOverTheWells.
    float left = 1e9f, right = -1e9f;
    for (size_t i = 0; i < row->childCount(); ++i) {
        platform::Object* c = row->child(i);
        // A hidden child keeps its place in the hierarchy. Counting it would widen the span and
        // shift its middle, for example by a well that is not in use.
        if (!c->activeSelf()) {
            continue;
        }
        const Rect r = c->node().WorldRect();
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.w);
    }
    return {left, right};
}

float CentreX(platform::Object* o) {
    const Rect r = o->node().WorldRect();
    return r.x + r.w * 0.5f;
}

// A stage of three tiles stacked one on another over a fourth (floors 1 to 4) and two free
// ones beside them: depths 3, 2, 1 and 0 from the bottom.
StageData Tower() {
    return StageData{1, 2, false, {{4, 4, 1}, {4, 4, 2}, {4, 4, 3}, {4, 4, 4}, {0, 0, 1}, {8, 9, 1}}};
}

} // namespace

TEST(Centring, TheBarsWellsAndTilesAreCentredForSevenAndEightSlots) {
    for (int slots : {7, 8}) {
        SCOPED_TRACE(std::to_string(slots) + " slots");
        Game g({Wide()});
        ASSERT_TRUE(g.Start());
        // The slot count is changed after the start here, so the running board has to lay its
        // wells out again; the two frames give it time to do so.
        g.root()->SetSetting(Vornhale::Config::MAX_SLOT_KEY, slots);
        g.Frames(2);
        platform::Object* wells = g.board()->ExtraWell->parent();
        platform::Object* bar = wells->parent();
        const auto [left, right] = Span(wells);
        EXPECT_NEAR((left + right) * 0.5f, CentreX(bar), 0.5f);
        // The expected width grows by 76 for each slot: 76 * 7 - 4 = 528 for seven and 76 * 8 - 4
        // = 604 for eight. A well left hidden, or one too many, misses this by far more than the
        // tolerance.
        EXPECT_NEAR(right - left, 76.0f * static_cast<float>(slots) - 4, 0.5f) << "every well shows";
        // A full bar: its tiles stand in the wells.
        g.SetIcons(Spread());
        // One tile of each icon makes no triple, so the tiles stay in the bar. With seven slots
        // the icons are 1 to 6: the bar keeps one slot free, and the last tile belongs over well
        // 5, which is slots - 2 counted from zero.
        for (int icon = 1; icon <= slots - 1; ++icon) {
            ASSERT_TRUE(g.TapIcon(icon));
        }
        // Tiles fly to the bar after a tap. Measured before they land, they would be somewhere
        // between the board and their wells.
        g.Frames(kLandFrames);
        auto tiles = g.root()->InSlotTiles();
        ASSERT_EQ(static_cast<int>(tiles.size()), slots - 1);
        EXPECT_NEAR(CentreX(tiles.front()->object()), CentreX(wells->child(0)), 0.5f);
        EXPECT_NEAR(CentreX(tiles.back()->object()), CentreX(wells->child(static_cast<size_t>(slots - 2))),
                    0.5f);
    }
}

TEST(Centring, QuickTapsKeepEveryBarTileOverTheWells) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    g.Frames(2);
    platform::Object* wells = g.board()->ExtraWell->parent();
    const auto [left, right] = Span(wells);
    // Three pairs, then a tap a frame: each completes a triple whose tiles stay in the bar,
    // shrinking, while the next ones fly in beside them.
    for (int icon : {1, 1, 2, 2, 3, 3}) {
        ASSERT_TRUE(g.TapIcon(icon));
    }
    // The six tiles rest in the bar before the quick taps begin, so what the loop below measures
    // comes from those taps alone.
    g.Frames(kLandFrames);
    // Six tiles wait in the bar, so the taps on 1, 2 and 3 each bring the third of a kind. The
    // taps on 4, 5, 6 and 4 complete nothing: their tiles arrive while the earlier triples are
    // still going.
    for (int icon : {1, 2, 3, 4, 5, 6, 4}) {
        ASSERT_TRUE(g.TapIcon(icon));
        for (int frame = 0; frame < 4; ++frame) {
            g.Frames(1);
            // The span is taken at each frame and not just at the end, because a tile pushed past
            // the wells would slide back and leave no trace. The limits allow 2 units of overshoot
            // on either side.
            const auto [tilesLeft, tilesRight] = Span(g.board()->slotTrans.get());
            EXPECT_GE(tilesLeft, left - 2) << "after the tap on " << icon << ", frame " << frame;
            EXPECT_LE(tilesRight, right + 2) << "after the tap on " << icon << ", frame " << frame;
        }
    }
}

TEST(Centring, TheBoosterRowCentresOnTheButtonsShowing) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    GameBoard* b = g.board();
    for (bool slotShown : {true, false}) {
        SCOPED_TRACE(slotShown ? "with the extra-slot button" : "without it");
        // The button is switched off directly, without going through the game's rules, so both
        // layouts can be tried on one board. The row then gets two frames to settle.
        b->AddSlotBtn->object()->SetActive(slotShown);
        g.Frames(2);
        std::vector<float> xs;
        for (platform::Button* btn :
             {b->UndoBtn.get(), b->HintBtn.get(), b->MixBtn.get(), b->AddSlotBtn.get()}) {
            if (btn->object()->activeSelf()) {
                xs.push_back(CentreX(btn->object()));
            }
        }
        // The count guards the checks below: a missing button could still leave the others centred
        // and evenly spaced.
        ASSERT_EQ(xs.size(), slotShown ? 4u : 3u);
        float mean = 0;
        for (float x : xs) {
            mean += x / static_cast<float>(xs.size());
        }
        EXPECT_NEAR(mean, CentreX(b->object()), 0.5f);
        // Each button between two others compares the gap on its left with the gap on its right.
        // Four buttons give two comparisons, three give one, at i = 1.
        for (size_t i = 1; i + 1 < xs.size(); ++i) {
            EXPECT_NEAR(xs[i] - xs[i - 1], xs[i + 1] - xs[i], 0.5f) << "evenly spaced";
        }
    }
}

TEST(DropIn, TapsAreTakenOnceTheTilesHaveLanded) {
    Game g({Tower()});
    // RunUntilPlaying returns while the drop-in is still running, which this test needs. Tests
    // that tap right away go through Start instead.
    ASSERT_TRUE(g.session().RunUntilPlaying());
    Tile* top = g.At(4, 4, 4);
    ASSERT_NE(top, nullptr);
    // Being free is a matter of which tiles lie on top; being interactable is whether the button
    // takes a tap. During the drop the two differ, and this pair of checks holds them apart.
    EXPECT_TRUE(top->isFree());
    EXPECT_FALSE(top->TileBtn->interactable) << "the tiles are still dropping in";
    EXPECT_TRUE(g.board()->IsDroppingIn());
    int frames = 0;
    // The cap of 120 frames keeps a drop-in that never ends from hanging the test. The count then
    // stands at 120 and fails the limit of 31 below.
    while (g.board()->IsDroppingIn() && frames < 120) {
        g.Frames(1);
        ++frames;
    }
    EXPECT_LE(frames, 31) << "at most half a second";
    EXPECT_TRUE(top->TileBtn->interactable);
    EXPECT_FALSE(g.At(4, 4, 3)->TileBtn->interactable) << "covered tiles stay closed";
    // The drop moved the look only: the tile stands at its cell all along.
    EXPECT_EQ(top->node().localPosition(), Tile::CellPosition(4, 4, 4, false));
}

TEST(StageBanner, OpensEachStageOverItsBoardThenGoesWithoutTakingATap) {
    StageData second = Wide();
    second.stage = 2;
    Game g({Wide(), second});
    ASSERT_TRUE(g.session().RunUntilPlaying());
    // The search is made anew at each call. The banner goes away by itself, so a pointer kept from
    // an earlier search must not be read once its time is up.
    const auto banners = [&g] {
        std::vector<StageBanner*> found;
        g.board()->object()->GetComponentsInChildren(found, false);
        return found;
    };
    g.root()->StartGame(2);
    g.Frames(1);
    ASSERT_EQ(banners().size(), 1u) << "one banner, the new stage's";
    StageBanner* banner = banners().front();
    EXPECT_EQ(banner->GetComponent<platform::Text>()->text, "STAGE 2");
    // Over the middle of the board's tiles.
    platform::Rect tiles = g.BoardTiles().front()->node().WorldRect();
    for (Tile* t : g.BoardTiles()) {
        const platform::Rect r = t->node().WorldRect();
        // The right and top edges are worked out before x and y move, because w and h are measured
        // from the old corner. A box from 0 to 10 joined by a tile from -5 to 5 keeps its right
        // edge at 10, moves x to -5 and gets the width 15.
        const float right = std::max(tiles.x + tiles.w, r.x + r.w),
                    top = std::max(tiles.y + tiles.h, r.y + r.h);
        tiles.x = std::min(tiles.x, r.x);
        tiles.y = std::min(tiles.y, r.y);
        tiles.w = right - tiles.x;
        tiles.h = top - tiles.y;
    }
    EXPECT_TRUE(tiles.Contains(banner->node().WorldRect().Center()));
    // Tiles take no taps while they drop in, so the drop is ended by hand before asking what a
    // pointer would hit.
    g.board()->EndDropIn();
    // What a pointer at the banner's middle reaches is the tile under it.
    const platform::Vec2 c = banner->node().WorldRect().Center();
    // HitButton works in screen coordinates, while the banner's rectangle is in world ones, so the
    // point goes through the camera first.
    platform::Button* hit =
        g.engine().events().HitButton(g.engine().camera().WorldToScreenPoint({c.x, c.y, 0}).xy());
    ASSERT_NE(hit, nullptr) << "the banner takes no tap";
    const auto tiles_ = g.BoardTiles();
    EXPECT_TRUE(std::any_of(tiles_.begin(), tiles_.end(), [hit](Tile* t) { return t->TileBtn.get() == hit; }))
        << hit->object()->name();
    g.Seconds(StageBanner::kSeconds + 0.1f);
    EXPECT_TRUE(banners().empty());
}

TEST(Depth, CoveredTilesDarkenWithTheChainAboveThem) {
    Game g({Tower()});
    ASSERT_TRUE(g.Start());
    // Indexed by floor - 1: the bottom tile has three tiles over it and the top one has none.
    const int expected[] = {3, 2, 1, 0};
    float previous = 2;
    for (int floor = 1; floor <= 4; ++floor) {
        Tile* t = g.At(4, 4, floor);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Depth(), expected[floor - 1]) << "floor " << floor;
        if (floor < 4) {
            // Deeper is darker.
            const float shade = t->TileBtn->targetGraphic->color.r;
            EXPECT_LT(shade, previous + 1e-6f) << "floor " << floor;
            EXPECT_TRUE(t->Dim->activeSelf());
        }
    }
    // Walks the covered tiles from the top down, comparing each shade with that of the tile right
    // above. Floor 3 has no covered tile over it and is compared with 2, which is more than a full
    // colour channel; floor 2 is compared with floor 3, and floor 1 with floor 2.
    for (int floor = 3; floor >= 1; --floor) {
        const float deeper = g.At(4, 4, floor)->TileBtn->targetGraphic->color.r;
        const float shallower = floor < 3 ? g.At(4, 4, floor + 1)->TileBtn->targetGraphic->color.r : 2;
        EXPECT_LT(deeper, shallower);
    }
    // Taking the top tile lifts every tile under it one step.
    g.At(4, 4, 4)->OnClick();
    g.Frames(1);
    // Three tiles lay over the bottom one and two remain. Floor 3 had one above it and is now the
    // top, so its depth falls from 1 to 0.
    EXPECT_EQ(g.At(4, 4, 1)->Depth(), 2);
    EXPECT_EQ(g.At(4, 4, 3)->Depth(), 0);
    // Upper floors cast a shadow on the floor below; the first floor has none to cast on.
    EXPECT_TRUE(g.At(4, 4, 2)->Shadow->activeSelf());
    EXPECT_FALSE(g.At(4, 4, 1)->Shadow->activeSelf());
}

TEST(MatchFeedback, PointsRiseAtEachMatchAndTheComboCounterRunsWithTheWindow) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    // Searches the whole scene for labels that are active now. A label that has faded out drops
    // from the list, so the same helper shows both that points appear and that they go.
    auto floating = [&] {
        std::vector<std::string> out;
        for (platform::Object* o : g.engine().scene().ActiveObjects()) {
            if (o->GetComponent<FloatingText>()) {
                out.push_back(o->GetComponent<platform::Text>()->text);
            }
        }
        return out;
    };
    platform::Text* combo = g.board()->ComboLabel();
    ASSERT_NE(combo, nullptr);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(g.TapIcon(1));
    }
    g.Frames(kLandFrames);
    EXPECT_EQ(floating(), (std::vector<std::string>{"+15"}));
    EXPECT_FALSE(combo->object()->activeSelf()) << "one match is no combo yet";
    // The second triple follows within the combo window, so it pays 30 where the first paid 15 and
    // raises the counter to 2.
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(g.TapIcon(2));
    }
    g.Frames(kLandFrames);
    EXPECT_NE(std::find(floating().begin(), floating().end(), "+30"), floating().end());
    EXPECT_TRUE(combo->object()->activeSelf());
    EXPECT_EQ(combo->text, "Combo x2");
    // The points fade away; the counter goes when the combo window has run out.
    g.Seconds(FloatingText::kSeconds + 0.1f);
    EXPECT_TRUE(floating().empty());
    // This wait comes on top of the landing frames and the fade already spent since the second
    // match, so the window has surely run out by the check.
    g.Seconds(Vornhale::Config::CHECK_BONUS_TIME);
    EXPECT_FALSE(combo->object()->activeSelf());
}

TEST(MatchFeedback, PointsOfTriplesVanishingTogetherDoNotCoverEachOther) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    // Two triples tapped without a pause vanish a few frames apart, over neighbouring slots.
    for (int icon : {1, 1, 1, 2, 2, 2}) {
        ASSERT_TRUE(g.TapIcon(icon));
    }
    // The extra 12 frames let the second triple vanish too, while the first label is still up.
    // Both must be on screen together, which the count of two confirms.
    g.Frames(kLandFrames + 12);
    std::vector<platform::Vec2> labels;
    for (platform::Object* o : g.engine().scene().ActiveObjects()) {
        if (o->GetComponent<FloatingText>()) {
            labels.push_back(o->node().anchoredPosition());
        }
    }
    ASSERT_EQ(labels.size(), 2u);
    // Two boxes of one size overlap only when they are too close on both axes, so enough distance
    // on either one will do. The height gets a tenth of slack: with a height of 70, labels 63
    // apart pass.
    const bool apart = std::abs(labels[0].x - labels[1].x) >= FloatingText::kWidth ||
                       std::abs(labels[0].y - labels[1].y) >= FloatingText::kHeight * 0.9f;
    EXPECT_TRUE(apart) << labels[0].x << "," << labels[0].y << " and " << labels[1].x << "," << labels[1].y;
}

TEST(MatchFeedback, ALabelStacksAboveTheOnesItWouldCoverAndStops) {
    using platform::Vec2;
    struct Case {
        const char* name;
        Vec2 at;
        std::vector<Vec2> others;
        float expectedY;
    };
    const float h = FloatingText::kHeight;
    // 200.000015f + 70 rounds to 270, which measures a hair under 70 from 200.000015f: the
    // stacking once went round that pair for ever.
    const Case cases[] = {
        {"nothing near", {0, 0}, {{400, 0}}, 0},
        {"one below", {0, 10}, {{0, 0}}, h},
        {"a stack of two", {0, 0}, {{0, 0}, {10, h}}, 2 * h},
        {"rounding at the edge", {0, 250}, {{0, 0x1.900002p+7f}}, 270},
    };
    // In "one below" the label at 10 is within a height of the one at 0 and goes up to 0 + 70 =
    // 70. In "a stack of two" that first step lands on the second label, so a further one takes it
    // to 140. "Nothing near" is 400 away sideways and does not move. The x coordinate stays as
    // given throughout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 placed = FloatingText::StackedAbove(c.at, c.others);
        EXPECT_FLOAT_EQ(placed.x, c.at.x);
        EXPECT_FLOAT_EQ(placed.y, c.expectedY);
    }
}

TEST(BoosterLook, ABoosterThatCanDoNothingIsFaded) {
    {
        // One tile left on the board: nothing to shuffle.
        Game one({StageData{1, 1, false, Block(0, 2, 0, 0, 1)}});
        ASSERT_TRUE(one.Start());
        one.Frames(1);
        EXPECT_FLOAT_EQ(one.board()->MixBtn->GetComponent<platform::CanvasGroup>()->alpha, 1.0f);
        // Two tiles of one icon make no match, so they wait in the bar, the stage goes on, and the
        // board is left with a single tile.
        ASSERT_TRUE(one.TapIcon(1));
        ASSERT_TRUE(one.TapIcon(1));
        one.Frames(2);
        EXPECT_LT(one.board()->MixBtn->GetComponent<platform::CanvasGroup>()->alpha, 1.0f);
    }
    // The first game ended with its block above, so the two games do not run side by side.
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.Frames(1);
    auto alpha = [&](platform::Button* b) { return b->GetComponent<platform::CanvasGroup>()->alpha; };
    GameBoard* b = g.board();
    EXPECT_LT(alpha(b->UndoBtn.get()), 1.0f) << "nothing to take back";
    EXPECT_FLOAT_EQ(alpha(b->MixBtn.get()), 1.0f);
    EXPECT_FLOAT_EQ(alpha(b->HintBtn.get()), 1.0f);
    // Which tile is taken does not matter, as one move is enough to give undo something to take
    // back. The icon of a tile on the board is used so that the test does not depend on how the
    // icons were dealt.
    ASSERT_TRUE(g.TapIcon(g.BoardTiles().front()->TileInfo.tileIdx));
    g.Frames(1);
    EXPECT_FLOAT_EQ(alpha(b->UndoBtn.get()), 1.0f);
    // Faded is a look: the button still answers (here, taking the move back).
    EXPECT_TRUE(b->UndoBtn->IsInteractable());
}

TEST(NoVideo, APlayerWhoAsksForAnAdIsToldWhenThereIsNone) {
    // The told field covers both results: when it is set, the callback must bring false and the
    // message must show; otherwise the callback must bring true and no message may show.
    struct Case {
        const char* name;
        platform::ScriptedAdOutcome outcome;
        bool loadFails;
        bool told;
    };
    const Case cases[] = {
        {"NoneReady", platform::ScriptedAdOutcome::Reward, true, true},
        {"FailsToShow", platform::ScriptedAdOutcome::Fail, false, true},
        {"Rewarded", platform::ScriptedAdOutcome::Reward, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g({Wide()}, Scripted());
        ASSERT_TRUE(g.Start());
        g.Frames(5); // the SDK initialises and loads its first ad
        auto* sdk = g.session().services().scriptedAds();
        ASSERT_NE(sdk, nullptr);
        // Runs after the SDK has had its frames to start. In NoneReady the scripted outcome is
        // still a reward, so the failed load alone must lead to the message.
        if (c.loadFails) {
            sdk->FailLoadNow();
        }
        sdk->SetNextOutcome(c.outcome);
        // Starting at true makes the two failing cases depend on the callback: if it never came,
        // the result would stay true and the check below would fail.
        bool result = true;
        g.root()->pluginMgr.AdProp().ShowRewardAD([&](bool r) { result = r; });
        g.Seconds(0.5f);
        EXPECT_EQ(result, !c.told);
        EXPECT_EQ(Toast::Showing(), c.told ? "No video available, try again later" : "");
        g.Seconds(Toast::kShowSeconds + Toast::kFadeSeconds + 0.1f);
        EXPECT_EQ(Toast::Showing(), "") << "the message goes by itself";
    }
}

TEST(StoredSound, TheSoundAndMusicSwitchesSurviveARestart) {
    // The three games below share this folder, and each reads what the one before it stored. The
    // first two stand in blocks of their own so that each is closed before the next one opens the
    // folder.
    const fs::path dir = FreshDir("sound");
    {
        Game g({Wide()}, Scripted(), dir);
        ASSERT_TRUE(g.Start());
        auto* player = Vornhale::SoundPlayer::Instance();
        EXPECT_TRUE(player->soundOn);
        EXPECT_TRUE(player->bgmOn);
        g.root()->popups.ShowOption();
        g.Frames(3);
        PopupOption* popup = g.root()->popups.Option();
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(popup->musicBtn.get(), nullptr);
        // Both switches start on, as checked above, so one press each turns them off.
        popup->soundBtn->Invoke();
        popup->musicBtn->Invoke();
        EXPECT_FALSE(player->bgmOn);
        EXPECT_TRUE(popup->musicOffObj->activeSelf());
        EXPECT_TRUE(player->BGMSource->mute()) << "the music goes quiet at once";
    }
    {
        Game g({Wide()}, Scripted(), dir);
        ASSERT_TRUE(g.Start());
        auto* player = Vornhale::SoundPlayer::Instance();
        EXPECT_FALSE(player->soundOn);
        EXPECT_FALSE(player->bgmOn);
        // The default given is 1, so a 0 can only come from a value that was really stored; a
        // missing key would read as on.
        EXPECT_EQ(g.Setting("sound_on", 1), 0);
        EXPECT_EQ(g.Setting("music_on", 1), 0);
        g.root()->popups.ShowOption();
        g.Frames(3);
        PopupOption* popup = g.root()->popups.Option();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->soundOffObj->activeSelf());
        EXPECT_TRUE(popup->musicOffObj->activeSelf());
        // Only the music is turned back on. The last game must then find the sound off and the
        // music on, which shows that the two switches are stored apart and that turning one on is
        // kept as well.
        popup->musicBtn->Invoke();
        EXPECT_TRUE(player->bgmOn);
    }
    Game g({Wide()}, Scripted(), dir);
    ASSERT_TRUE(g.Start());
    EXPECT_FALSE(Vornhale::SoundPlayer::Instance()->soundOn);
    EXPECT_TRUE(Vornhale::SoundPlayer::Instance()->bgmOn);
}

TEST(StoredSound, TheOffMarkerCoversTheWholeSwitch) {
    Game g({Wide()}, Scripted());
    ASSERT_TRUE(g.Start());
    g.root()->popups.ShowOption();
    g.Frames(3);
    PopupOption* popup = g.root()->popups.Option();
    ASSERT_NE(popup, nullptr);
    for (platform::Object* off : {popup->soundOffObj.get(), popup->musicOffObj.get()}) {
        // The marker is a child of its switch, so the parent's rectangle is the area to cover. All
        // four edges are compared: a marker of the right size but shifted would leave a strip of
        // the switch showing.
        const Rect marker = off->node().WorldRect();
        const Rect sw = off->parent()->node().WorldRect();
        EXPECT_LE(marker.x, sw.x);
        EXPECT_LE(marker.y, sw.y);
        EXPECT_GE(marker.x + marker.w, sw.x + sw.w);
        EXPECT_GE(marker.y + marker.h, sw.y + sw.h);
    }
}

TEST(PopupStack, OptionsOverTheStageListShowOneDimLayerAndOneCloseButton) {
    Game g({Wide()}, Scripted());
    ASSERT_TRUE(g.Start());
    // The popups are opened in the order a player meets them, with frames between so that each is
    // up before the next one goes over it.
    g.root()->popups.ShowStop();
    g.Frames(3);
    g.root()->popups.ShowStage();
    g.Frames(3);
    g.root()->popups.ShowOption();
    g.Frames(3);
    g.Seconds(0.5f);
    // From the bottom of the stack to the top. The covered popups must still exist, since the test
    // reads their dim layers and buttons.
    Vornhale::UIBase* stack[] = {g.root()->popups.Stop(), g.root()->popups.Stages(),
                                 g.root()->popups.Option()};
    int dims = 0, closes = 0;
    for (Vornhale::UIBase* p : stack) {
        ASSERT_NE(p, nullptr);
        // A dim layer counts only if it has some opacity, so a covered popup may keep the object
        // and make it clear. A popup without one adds nothing.
        if (platform::Object* dim = p->object()->Find("Dim")) {
            dims += dim->GetComponent<platform::Image>()->color.a > 0 ? 1 : 0;
        }
        // The check looks up through the parents, so a button also counts as hidden when something
        // above it is switched off.
        if (p->closeBtn && p->closeBtn->object()->activeInHierarchy()) {
            ++closes;
        }
    }
    EXPECT_EQ(dims, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(g.root()->popups.Option()->closeBtn->object()->activeInHierarchy()) << "the top one's";
    // Closing the top one gives the close button back to the one under it.
    g.root()->popups.Option()->closeBtn->Invoke();
    g.Seconds(0.5f);
    EXPECT_TRUE(g.root()->popups.Stages()->closeBtn->object()->activeInHierarchy());
}

TEST(Depth, AMoveRedrawsTheBoardAsAWholeRefreshWould) {
    // Each move redraws only the tiles under the moved ones; what it leaves must be what a
    // refresh of every tile gives: the free test, the dim, the depth and the shade. Taps,
    // undos and hints on deep shipped stages.
    Game g;
    ASSERT_TRUE(g.Start());
    // A record of how each tile on the board looks. The model id is part of it, so a mismatch in
    // which tiles are listed, or in their order, shows up as well.
    const auto look = [&] {
        std::vector<std::tuple<int, bool, bool, int, float>> out;
        for (Tile* t : g.BoardTiles()) {
            out.emplace_back(t->modelId, t->TileBtn->interactable, t->Dim->activeSelf(), t->Depth(),
                             t->TileBtn->targetGraphic->color.r);
        }
        return out;
    };
    // The fixed seed makes the run repeat exactly, so a failing move number leads to the same move
    // next time.
    platform::Random random(5);
    int moved = 0; // moves that changed the board, so that the comparisons saw moves at all
    for (int stage : {40, 77, 100}) {
        SCOPED_TRACE(stage);
        for (int k = 0; k < 40; ++k) {
            // A game can end within the 40 moves, cleared or lost, and the stage is then started
            // again. The drop-in is ended at once because tiles take no taps during it and the
            // list of free tiles would be empty.
            if (k == 0 || !g.root()->model.Playing()) {
                g.root()->StartGame(stage);
                g.board()->EndDropIn();
            }
            const int boardBefore = g.root()->model.BoardCount();
            // The upper bound is left out, as the index into the free tiles below also relies on.
            // So 0 is an undo, 1 is a hint, and 2 to 9 are taps: about eight moves in ten.
            const int kind = random.Range(0, 10);
            if (kind == 0) {
                g.root()->UseUndo();
            } else if (kind == 1) {
                g.root()->UseHint();
            } else {
                std::vector<Tile*> free;
                for (Tile* t : g.BoardTiles()) {
                    if (t->TileBtn->interactable) {
                        free.push_back(t);
                    }
                }
                ASSERT_FALSE(free.empty());
                free[static_cast<size_t>(random.Range(0, static_cast<int>(free.size())))]->OnClick();
            }
            moved += g.root()->model.BoardCount() != boardBefore ? 1 : 0;
            // The look is taken before the full refresh and compared with the look after it. No
            // frame runs between the two, so a difference can only come from the refresh
            // correcting something the move left behind.
            const auto after = look();
            g.root()->RefreshClickAble();
            ASSERT_EQ(after, look()) << "move " << k;
            g.Frames(2);
        }
    }
    // Three stages of 40 moves give 120 tries. An undo or a hint that leaves the board count as it
    // was is not counted, so the limit leaves room for those.
    EXPECT_GT(moved, 90);
}

TEST(BarWarning, OneSlotShortOfFullTheBarTurnsRedAndWarnsOnce) {
    for (int slots : {7, 8}) {
        SCOPED_TRACE(std::to_string(slots) + " slots");
        Game g({Wide(8)});
        // The slot count is stored before the start, so the game comes up with it.
        g.session().settings().SetInt(Vornhale::Config::MAX_SLOT_KEY, slots);
        ASSERT_TRUE(g.Start());
        std::vector<int> icons;
        // Deals the icons 1 to 8 in turn, three times over: 24 tiles, three of each icon.
        for (int i = 0; i < 24; ++i) {
            icons.push_back(1 + i % 8);
        }
        g.SetIcons(icons);
        platform::Image* bar = g.board()->SlotTrans()->parent()->GetComponent<platform::Image>();
        ASSERT_NE(bar, nullptr);
        // A copy taken before the first tap. The bar's own colour changes with the warning, and
        // the checks below need the one it started with.
        const platform::Color authored = bar->color;
        // Taking the sounds also empties the list, so those of the start are not mixed with the
        // ones checked later.
        g.TakeSounds();
        // One tile of each icon: no match, the bar fills one by one.
        for (int icon = 1; icon < slots - 1; ++icon) {
            ASSERT_TRUE(g.TapIcon(icon));
            g.Frames(1);
        }
        EXPECT_FALSE(g.board()->BarWarning()) << "two slots left";
        EXPECT_EQ(bar->color, authored);
        // With seven slots the loop has put in icons 1 to 5, leaving two slots free; this sixth
        // tile leaves one. With eight slots it is the seventh tile.
        ASSERT_TRUE(g.TapIcon(slots - 1));
        g.Frames(kLandFrames);
        EXPECT_TRUE(g.board()->BarWarning());
        // The lead of red over green is compared, not red alone: a bar whose red is already full
        // can only look redder by losing green.
        EXPECT_GT(bar->color.r - bar->color.g, authored.r - authored.g) << "redder than authored";
        const auto sounds = g.TakeSounds();
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "warning"), 1) << "heard once";
        g.Seconds(2);
        // No sound of any kind may come in these two seconds, so a warning repeated while the bar
        // stays nearly full would be caught.
        EXPECT_EQ(g.TakeSounds().size(), 0u) << "not again while it stays";
        // Undo takes it back below: the bar is as authored again.
        ASSERT_TRUE(g.root()->UseUndo());
        g.Frames(kLandFrames);
        EXPECT_FALSE(g.board()->BarWarning());
        EXPECT_EQ(bar->color, authored);
    }
}
