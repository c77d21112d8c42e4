// Undo, hint, shuffle and the HUD that spends the booster counts.

#include "GameFixture.h"

#include "app/Shortcuts.h"
#include "game/automation/Driver.h"
#include "game/core/Boosters.h"
#include "game/screens/GoodsEffect.h"
#include "game/screens/PopupShopAds.h"
#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

using namespace testgame;
using Vornhale::Config;

namespace {

// Returns the names in the order they were sent. The tests count on TakeSent handing over only
// what was sent since the last call, so a bare EventNames(g) throws away earlier events and the
// next call shows what one action caused.
std::vector<std::string> EventNames(Game& g) {
    std::vector<std::string> names;
    for (auto& e : g.root()->pluginMgr.Analytics().TakeSent()) {
        names.push_back(e.name);
    }
    return names;
}

// Frames to run after an action that opens the offer or starts the goods flight, before the test
// looks for the object.
constexpr int kLoadFrames = 3;

} // namespace

// Matching does not prune the undo stack; undo drops matched entries when it meets them. From A,
// B, C, A, A the first undo drops two As and returns C, leaving A, B. The second returns B. The
// third finds only the matched A, drops it and reports false.
TEST(Undo, SkipsMatchedEntriesAndTakesBackTheLatestTileStillInTheBar) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    // Moves A, B, C, A, A: the last completes the A triple.
    for (int icon : {1, 2, 3, 1, 1}) {
        ASSERT_TRUE(g.TapIcon(icon));
        g.Frames(1);
    }
    // The bar is compared only after the flights have ended and the triple has gone, which leaves
    // B and C.
    g.Frames(kLandFrames);
    ASSERT_EQ(g.BarIcons(), (std::vector<int>{2, 3}));
    // Still five entries, one for each tap, although three of the tiles are already matched and
    // gone.
    ASSERT_EQ(g.root()->Undo.stack_undo().size(), 5u);

    EXPECT_TRUE(g.root()->UseUndo());
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{2})) << "C comes back; the two A entries on top are dropped";
    EXPECT_EQ(g.root()->Undo.stack_undo().size(), 2u) << "the first A's entry stays below B";
    EXPECT_TRUE(g.root()->UseUndo());
    EXPECT_TRUE(g.BarIcons().empty());
    EXPECT_FALSE(g.root()->UseUndo()) << "the remaining A was matched";
    EXPECT_TRUE(g.root()->Undo.stack_undo().empty());
}

// The tile is back in the board's data at once, while its picture waits for the flying copy. The
// checks before the 20 frames cover the first half, those after them the second.
TEST(Undo, PutsTheTileBackOnItsCellAboveTheBoardAndShowsItWhenItsCopyArrives) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    Tile* t = g.At(3, 1, 1);
    const auto cell = t->node().localPosition();
    const int icon = t->TileInfo.tileIdx;
    // Clicked directly rather than through TapIcon, because the test needs this very tile and its
    // cell, not just some tile with the same icon.
    t->OnClick();
    g.Frames(kLandFrames);
    ASSERT_TRUE(g.root()->UseUndo());
    EXPECT_EQ(t->object()->parent(), g.board()->tileTrans.get());
    // The last sibling index is childCount - 1: the tile goes on top of its siblings, not back to
    // its old place among them.
    EXPECT_EQ(t->object()->SiblingIndex(), static_cast<int>(g.board()->tileTrans->childCount()) - 1);
    EXPECT_EQ(t->node().localPosition(), cell);
    EXPECT_EQ(t->TileInfo.tileIdx, icon);
    EXPECT_FALSE(t->isShown()) << "invisible until its copy lands";
    EXPECT_EQ(g.At(3, 1, 1), t);
    g.Frames(20);
    EXPECT_TRUE(t->isShown());
    // The returned tile joins the end of the board list. The order matters elsewhere: a hint takes
    // the last matching tiles of that list.
    EXPECT_EQ(g.root()->InBoardTiles.back().get(), t);
}

// UseUndo checks the count itself, so a caller that bypasses the button is refused too. The
// refusal comes before the stack is touched: the one entry stays and can still be undone once the
// count is above 0.
TEST(Undo, NothingMovesWithoutBoosters) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.TapIcon(g.BoardTiles().front()->TileInfo.tileIdx));
    g.session().settings().SetInt(Config::UNDO_KEY, 0);
    EXPECT_FALSE(g.root()->UseUndo());
    EXPECT_EQ(g.root()->Undo.stack_undo().size(), 1u);
}

// With 1, 1, 2 in the bar, the leftmost group is the pair of 1s and needs one more tile. The hint
// fetches one 1, the triple matches for 15 points, and the 2 stays.
TEST(Hint, CompletesTheLeftmostGroupWithTheLastMatchingBoardTiles) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    ASSERT_TRUE(g.TapIcon(1));
    ASSERT_TRUE(g.TapIcon(1));
    ASSERT_TRUE(g.TapIcon(2));
    g.Frames(kLandFrames);
    // The last A in the board list is taken, whether free or not.
    Tile* lastA = nullptr;
    for (Tile* t : g.BoardTiles()) {
        if (t->TileInfo.tileIdx == 1) {
            lastA = t;
        }
    }
    ASSERT_NE(lastA, nullptr);
    g.root()->UseHint();
    // Read before a frame has run: the tile belongs to the bar from the moment of the hint, not
    // from its landing.
    EXPECT_TRUE(lastA->IsInSlot);
    g.Frames(kLandFrames + 2);
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{2}));
    EXPECT_EQ(g.root()->Score.Value(), 15);
}

// With nothing in the bar to complete, the hint chooses the icon by floor. Five tiles lie on floor
// 1 and one on floor 3, and the six icons are handed out so that the floor 3 tile holds a 2. The
// hint must therefore take the 2s, two of them from floor 1.
TEST(Hint, WithAnEmptyBarTakesThreeOfAnIconFromTheHighestFloor) {
    // Floor 1: icons 1 and 2 (two of each run), floor 3: one tile of icon 2.
    const auto tiles = Concat({Block(0, 4, 0, 0, 1), {{8, 9, 3}}});
    // Several seeds, so that a random choice of icon that happens to hit 2 once does not pass.
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SessionOptions opt;
        opt.seed = seed;
        Game g({StageData{1, 2, false, tiles}}, opt);
        ASSERT_TRUE(g.Start());
        g.SetIcons({1, 1, 1, 2, 2, 2});
        g.root()->UseHint();
        // Long enough for the tiles to leave the board; the score is checked only after the
        // further second that lets them land and match.
        g.Frames(3);
        for (Tile* t : g.BoardTiles()) {
            EXPECT_NE(t->TileInfo.tileIdx, 2) << "seed " << seed << ": the three 2s left the board";
        }
        EXPECT_EQ(g.At(8, 9, 3), nullptr);
        g.Seconds(1);
        EXPECT_EQ(g.root()->Score.Value(), 15) << "and matched when they landed";
    }
}

TEST(Shuffle, IsACyclicPermutationOfTheBoardIcons) {
    // Sattolo: no element stays in place, for every seed and length; short lists unchanged.
    Game g({StageData{1, 1, false, Block(0, 2, 0, 0, 1)}});
    ASSERT_TRUE(g.Start());
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        g.engine().random().Seed(seed);
        // Lengths 0 and 1 are the edge cases: there is nothing to swap with, and the list must
        // come back as it was.
        for (int n : {0, 1, 2, 3, 7, 20}) {
            std::vector<int> list(static_cast<size_t>(n));
            std::iota(list.begin(), list.end(), 0);
            g.root()->GetShuffleList(list);
            // The n >= 2 condition leaves out the single element, which has nowhere else to go.
            for (int i = 0; i < n && n >= 2; ++i) {
                EXPECT_NE(list[static_cast<size_t>(i)], i) << "n=" << n << " seed=" << seed;
            }
            // Sorting the result must give 0 to n - 1 again, which shows that no element was lost
            // or doubled on the way.
            std::sort(list.begin(), list.end());
            std::vector<int> expected(static_cast<size_t>(n));
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(list, expected);
        }
        // Three tiles of different icons: each receives one of the other two.
        g.SetIcons({1, 2, 3});
        // SetIcons puts 1, 2, 3 back for each seed, so the expectations do not depend on the
        // previous round. Only 2, 3, 1 and 3, 1, 2 leave no icon in place.
        g.root()->MixBoardTiles();
        const auto tiles = g.BoardTiles();
        EXPECT_NE(tiles[0]->TileInfo.tileIdx, 1);
        EXPECT_NE(tiles[1]->TileInfo.tileIdx, 2);
        EXPECT_NE(tiles[2]->TileInfo.tileIdx, 3);
    }
}

// Each booster shows either its counter badge or its plus sign, depending on whether the count is
// above 0. The test then presses each button around that border and compares the setting, the text
// and the events sent.
TEST(Hud, FreshInstallShowsTenOfEachAndSpendsAsTheButtonsSay) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.Frames(1);
    GameBoard* b = g.board();
    for (auto* cnt : {b->UndoCnt.get(), b->HintCnt.get(), b->MixCnt.get()}) {
        EXPECT_EQ(cnt->text, "10");
        EXPECT_TRUE(cnt->object()->parent()->activeSelf());
    }
    for (auto* plus : {b->UndoPlus.get(), b->HintPlus.get(), b->MixPlus.get()}) {
        EXPECT_FALSE(plus->activeSelf());
    }
    // Drops the events of the start, so that the checks below see only those of the presses.
    EventNames(g);

    // Undo with nothing to undo spends nothing and sends nothing, but redraws.
    g.session().settings().SetInt(Config::UNDO_KEY, 1);
    // SetInt alone does not redraw the counter. The text goes from 10 to 1 here because the press
    // redraws even when it undoes nothing.
    b->OnClickUndo();
    EXPECT_EQ(g.Setting(Config::UNDO_KEY, -1), 1);
    EXPECT_EQ(b->UndoCnt->text, "1");
    EXPECT_TRUE(EventNames(g).empty());

    // Undo that moves a tile spends one and reports it.
    ASSERT_TRUE(g.TapIcon(g.BoardTiles().front()->TileInfo.tileIdx));
    // Undo is paid for only when it took a tile back, so the count goes from 1 to 0 here but
    // stayed at 1 above.
    b->OnClickUndo();
    EXPECT_EQ(g.Setting(Config::UNDO_KEY, -1), 0);
    EXPECT_EQ(EventNames(g), (std::vector<std::string>{"m_undo"}));
    EXPECT_TRUE(b->UndoPlus->activeSelf());

    // A hint is paid for before it runs: the count is 0 as soon as it is tapped.
    g.session().settings().SetInt(Config::HINT_KEY, 1);
    b->OnClickHint();
    EXPECT_EQ(g.Setting(Config::HINT_KEY, -1), 0);
    EXPECT_TRUE(b->HintPlus->activeSelf());
    EXPECT_FALSE(b->HintCnt->object()->parent()->activeSelf());
    EXPECT_EQ(EventNames(g), (std::vector<std::string>{"m_hint"}));
    b->OnClickHint(); // used up: the reward offer, nothing spent, no event
    EXPECT_EQ(g.Setting(Config::HINT_KEY, -1), 0);
    EXPECT_TRUE(EventNames(g).empty());

    // A negative count behaves like 0; long counts show in full.
    g.session().settings().SetInt(Config::MIX_KEY, -3);
    // The count must stay at -3: a press at or below 0 takes the used-up path and never subtracts.
    b->OnClickMix();
    EXPECT_EQ(g.Setting(Config::MIX_KEY, 0), -3);
    for (int n : {12, 130}) {
        g.session().settings().SetInt(Config::MIX_KEY, n);
        b->DrawMix();
        EXPECT_EQ(b->MixCnt->text, std::to_string(n));
    }
    b->OnClickMix();
    EXPECT_EQ(g.Setting(Config::MIX_KEY, 0), 129);
    EXPECT_EQ(EventNames(g), (std::vector<std::string>{"m_shuffle"}));
    EXPECT_EQ(b->GetBtnTrans(ItemType::None), b->UndoBtn->object());
    EXPECT_EQ(b->GetBtnTrans(ItemType::Shuffle), b->MixBtn->object());
}

// The text follows an assignment to Score at once, with no frame between. ReplayGame must bring
// back the add-slot button as well as the zero.
TEST(Hud, ScoreTextFollowsTheScoreAndResetsEachStage) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.Frames(1);
    g.root()->Score = 45;
    EXPECT_EQ(g.board()->ScoreText->text, "45");
    g.root()->ReplayGame();
    EXPECT_EQ(g.board()->ScoreText->text, "0");
    EXPECT_TRUE(g.board()->AddSlotBtn->object()->activeSelf());
}

TEST(Hint, TheButtonFadesExactlyWhenAHintCouldDoNothing) {
    // What the hint's look says is what a press does: it fades when the stage has ended (from
    // the move that ends it on) and shows again when a revive lets the stage go on.
    struct Case {
        const char* what;
        std::vector<StageData> stages;
        std::vector<int> taps; // icons tapped, without a frame between
        // 0 leaves the last tiles in flight, so the case tests the moment between the deciding
        // move and its end on screen.
        int waitFrames;
        bool revive;
        bool can;
    };
    const StageData three{1, 1, false, Block(0, 2, 0, 0, 1)};
    // The eight taps 1 to 7 and then 1 again hold no icon three times, so nothing matches and the
    // bar fills up; the eighth is the move that fails. On the three-tile stage 1, 1, 1 clears the
    // board.
    const Case cases[] = {
        {"a fresh stage", {Wide()}, {}, 1, false, true},
        {"a pair in the bar", {Wide()}, {1, 1}, 1, false, true},
        {"the move that fails, still flying", {Wide()}, {1, 2, 3, 4, 5, 6, 7, 1}, 0, false, false},
        {"a failed stage", {Wide()}, {1, 2, 3, 4, 5, 6, 7, 1}, kLandFrames + 30, false, false},
        {"a failed stage revived", {Wide()}, {1, 2, 3, 4, 5, 6, 7, 1}, kLandFrames + 30, true, true},
        {"the move that clears, still flying", {three}, {1, 1, 1}, 0, false, false},
        {"a cleared stage", {three}, {1, 1, 1}, kLandFrames + 30, false, false},
    };
    for (const Case& c : cases) {
        Game g(c.stages, Scripted());
        ASSERT_TRUE(g.Start()) << c.what;
        // Spread's icons fit only a board with as many tiles. The three-tile stage has a single
        // icon kind, so its taps on icon 1 work without them.
        if (c.stages.front().tiles.size() == Spread().size()) {
            g.SetIcons(Spread());
        }
        for (int icon : c.taps) {
            ASSERT_TRUE(g.TapIcon(icon)) << c.what;
        }
        g.Frames(c.waitFrames);
        if (c.revive) {
            g.root()->Resurrect();
            g.Frames(kLandFrames + 30);
        }
        EXPECT_EQ(g.board()->CanUse(ItemType::Hint), c.can) << c.what;
        // CanUse answers at once, but the button's alpha is brought up to date in a frame, so one
        // must pass before it is read.
        g.Frames(1);
        const float alpha = g.board()->HintBtn->GetComponent<platform::CanvasGroup>()->alpha;
        EXPECT_EQ(alpha == 1.0f, c.can) << c.what << ": alpha " << alpha;
        // Last, because a hint that works changes the board that the checks above look at.
        EXPECT_EQ(g.root()->UseHint(), c.can) << c.what << ": the press does what the look says";
    }
}

TEST(Hint, PressesWithoutAFrameBetweenTakeNoNewSoundSourceEachTime) {
    // Every press plays its click; the same clip started again before the next frame sounds
    // once, so the sources do not grow with the presses (each one cost a scan of all of them).
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    // Far more than the three presses need, so the count cannot end the test early.
    g.session().settings().SetInt(Config::HINT_KEY, 100000);
    auto* sound = Vornhale::SoundPlayer::Instance();
    g.TakeSounds();
    const size_t onBoard = g.BoardTiles().size();
    // Three hints take nine tiles. The board must hold more, or the last press would find the
    // stage over.
    ASSERT_GT(onBoard, 9u);
    for (int k = 0; k < 3; ++k) {
        g.board()->OnClickHint();
    }
    EXPECT_EQ(g.BoardTiles().size(), onBoard - 9) << "three hints of three tiles each";
    const size_t sources = sound->cachedSources.size();
    EXPECT_LE(sources, 8u);
    // Once the hints have emptied the board the stage is over and its buttons are silent, so
    // the clips themselves are started many times in the frame.
    for (int k = 0; k < 500; ++k) {
        sound->PlaySound("btn");
        sound->PlaySound("tile");
    }
    EXPECT_EQ(sound->cachedSources.size(), sources);
    const auto played = g.TakeSounds();
    // 3 presses and 500 direct starts make 503; for the tile clip it is the 9 tiles the hints took
    // plus 500, so 509. The report counts starts, not sources.
    EXPECT_EQ(std::count(played.begin(), played.end(), "btn"), 503) << "each start is still reported";
    EXPECT_EQ(std::count(played.begin(), played.end(), "tile"), 509);
    g.Frames(1);
    sound->PlaySound("btn");
    EXPECT_LE(sound->cachedSources.size(), sources + 1) << "a frame later the click plays again";
}

// The shuffle changes the rules' icons at once but the pictures only in the middle of the flip,
// when the tile is edge-on. The test notes the frame in which each sprite changes and how wide the
// tile is then.
TEST(Shuffle, TheNewIconsShowWhenTheFlipHidesTheTiles) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    g.Frames(1);
    std::vector<std::string> before;
    for (Tile* t : g.BoardTiles()) {
        before.push_back(t->TileImg->sprite.name);
    }
    g.board()->OnClickMix();
    const auto tiles = g.BoardTiles();
    int changed = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->TileInfo.tileIdx, g.root()->model.Icon(tiles[i]->modelId))
            << "the rules have the new icons at once";
        // Sprite names carry two digits, so icon 3 is Symbol_03. A tile can receive the same icon
        // from another tile, so not every picture has to change.
        changed += fmt::format("Symbol_{:02d}", tiles[i]->TileInfo.tileIdx) != before[i] ? 1 : 0;
    }
    // Enough changed pictures for the timing checks below to mean something.
    ASSERT_GT(changed, 10);
    // Adding 0.5 rounds to the nearest whole frame at 60 frames a second; a flip of 0.5 seconds
    // would give 30.
    const int flipFrames = static_cast<int>(GameBoard::kFlipSeconds * 60.0f + 0.5f);
    std::vector<int> turnedAt(tiles.size(), 0);
    for (int frame = 1; frame <= flipFrames + 1; ++frame) {
        g.Frames(1);
        for (size_t i = 0; i < tiles.size(); ++i) {
            const bool turned = tiles[i]->TileImg->sprite.name != before[i];
            // Only the first change counts; 0 means that the tile has not turned yet.
            if (turned && turnedAt[i] == 0) {
                turnedAt[i] = frame;
                const float width = tiles[i]->object()->child(0)->node().localScale().x;
                EXPECT_LT(width, 0.1f)
                    << "tile " << i << " turned at frame " << frame << " while showing its face";
            }
        }
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        const std::string icon = fmt::format("Symbol_{:02d}", tiles[i]->TileInfo.tileIdx);
        EXPECT_EQ(tiles[i]->TileImg->sprite.name, icon) << "tile " << i;
        // Tiles that got the same icon keep turnedAt at 0 and are left out. For the others one
        // frame either side of the middle is allowed: with 30 frames, 14 to 16.
        if (icon != before[i]) {
            EXPECT_GE(turnedAt[i], flipFrames / 2 - 1) << "tile " << i << ": not before the flip's middle";
            EXPECT_LE(turnedAt[i], flipFrames / 2 + 1) << "tile " << i;
        }
    }
}

// ---- The booster table ----------------------------------------------------------------------

namespace {

// What each kind is, written out here rather than read from the table under test.
struct KindCase {
    ItemType type;
    const char* shortcut;
    SDL_Keycode key;
    bool ctrl;
    const char* settingKey;
    // Pointers to members, since each test builds its own board; b->*k.button gives the button of
    // that board.
    platform::Ref<platform::Button> GameBoard::*button;
    platform::Ref<platform::Text> GameBoard::*counter;
    const char* useEvent;
    const char* adEvent;
    const char* title;
    const char* sprite;
};

const KindCase kKinds[] = {
    {ItemType::Undo, "undo", SDLK_z, true, Config::UNDO_KEY, &GameBoard::UndoBtn, &GameBoard::UndoCnt,
     "m_undo", "m_ad_undo", "UNDO <color=#f6e388>+1", "Ingame_Icon_Undo_Big"},
    {ItemType::Hint, "hint", SDLK_h, false, Config::HINT_KEY, &GameBoard::HintBtn, &GameBoard::HintCnt,
     "m_hint", "m_ad_hint", "HINT <color=#f6e388>+1", "Ingame_Icon_Hint_Big"},
    {ItemType::Shuffle, "shuffle", SDLK_s, false, Config::MIX_KEY, &GameBoard::MixBtn, &GameBoard::MixCnt,
     "m_shuffle", "m_ad_shuffle", "SHUFFLE <color=#f6e388>+1", "Ingame_Icon_Shuffle_Big"},
};

// All other fields are zero, so only the key and the left Ctrl modifier can decide the shortcut.
SDL_KeyboardEvent KeyEvent(SDL_Keycode sym, bool ctrl) {
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.keysym.sym = sym;
    e.keysym.mod = ctrl ? KMOD_LCTRL : KMOD_NONE;
    return e;
}

} // namespace

TEST(BoosterTable, EveryKindHasOneRowFoundByItsKindAndItsShortcut) {
    // Equal sizes rule out an extra row, and the loop below rules out a missing one.
    ASSERT_EQ(AllBoosters().size(), std::size(kKinds));
    for (const KindCase& k : kKinds) {
        const Booster* row = FindBooster(k.type);
        ASSERT_NE(row, nullptr) << k.shortcut;
        EXPECT_EQ(row->type, k.type) << k.shortcut;
        // Both lookups must return the same row, not two with equal contents.
        EXPECT_EQ(FindBoosterByShortcut(k.shortcut), row) << k.shortcut;
        EXPECT_STREQ(row->settingKey, k.settingKey) << k.shortcut;
        EXPECT_EQ(row->IconSprite(), k.sprite) << k.shortcut;
        // The desktop and the page map the keys through the rows; Ctrl is needed for undo only.
        EXPECT_STREQ(ShortcutFor(KeyEvent(k.key, true)), k.shortcut) << k.shortcut;
        const char* bare = ShortcutFor(KeyEvent(k.key, false));
        // ShortcutFor returns null for a key without a shortcut, and a std::string must not be
        // built from null. Null becomes the empty text expected for Z without Ctrl.
        EXPECT_EQ(bare ? std::string(bare) : std::string(), k.ctrl ? "" : k.shortcut) << k.shortcut;
    }
    EXPECT_EQ(FindBooster(ItemType::None), nullptr);
    // Values outside the enum must find no row, so the kind cannot simply be used as an index.
    EXPECT_EQ(FindBooster(static_cast<ItemType>(-1)), nullptr);
    EXPECT_EQ(FindBooster(static_cast<ItemType>(9)), nullptr);
    EXPECT_EQ(FindBoosterByShortcut("back"), nullptr);
    EXPECT_EQ(FindBoosterByShortcut("Undo"), nullptr) << "names compare exactly";
    EXPECT_STREQ(ShortcutFor(KeyEvent(SDLK_ESCAPE, false)), "back");
    EXPECT_EQ(ShortcutFor(KeyEvent(SDLK_x, true)), nullptr);
}

// One round per kind: two boosters, one spent by its key, then none left, an offer, a rewarded ad
// and one booster again. All of it is driven by script lines, so the shortcut's whole path is
// covered.
TEST(BoosterTable, EachKindIsSpentThroughItsKeyAndRefilledThroughItsOffer) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.shortcut);
        Game g({Wide()}, Scripted());
        ASSERT_TRUE(g.Start());
        g.SetIcons(Spread());
        ASSERT_TRUE(g.TapIcon(1)); // something to undo
        g.Frames(kLandFrames);
        GameBoard* b = g.board();
        Driver d(g.session());
        EventNames(g);
        auto run = [&](const std::string& line) { return d.Execute(line, 1); };

        EXPECT_TRUE(b->CanUse(k.type));
        g.Frames(1);
        EXPECT_EQ((b->*k.button)->GetComponent<platform::CanvasGroup>()->alpha, 1.0f);
        g.session().settings().SetInt(k.settingKey, 2);
        ASSERT_EQ(run(std::string("key ") + k.shortcut), R"({"ok":true})");
        EXPECT_EQ(g.Setting(k.settingKey, -1), 1);
        EXPECT_EQ((b->*k.counter)->text, "1");
        EXPECT_EQ(EventNames(g), (std::vector<std::string>{k.useEvent}));
        // Lets the tiles moved by the booster come to rest before the next press.
        g.Frames(kLandFrames + 30);

        // Used up: the key opens the offer for this kind; a rewarded ad refills one.
        g.session().settings().SetInt(k.settingKey, 0);
        ASSERT_EQ(run(std::string("key ") + k.shortcut), R"({"ok":true})");
        g.Frames(kLoadFrames);
        PopupShopAds* offer = g.root()->popups.ShopAds();
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->curType, k.type);
        EXPECT_EQ(offer->titleText->text, k.title);
        EXPECT_EQ(offer->itemIcon->sprite.name, k.sprite);
        EXPECT_STREQ(PopupShopAds::ItemKey(k.type), k.settingKey);
        // Opening the offer is not a use and must not be reported as one.
        EXPECT_TRUE(EventNames(g).empty());
        // The ad's outcome is set before the click that shows it.
        ASSERT_EQ(run("ad reward"), R"({"ok":true})");
        ASSERT_EQ(run("click showAdsBtn"), R"({"ok":true,"clicked":true})");
        g.Frames(kLoadFrames);
        // The booster is credited without waiting for the goods flight, which is still on screen
        // below.
        EXPECT_EQ(g.Setting(k.settingKey, -1), 1);
        EXPECT_EQ(EventNames(g), (std::vector<std::string>{k.adEvent}));
        // The goods flight shows this kind's icon and lands on its button.
        platform::Object* flight = g.engine().scene().FindActiveByName("GoodsEffect");
        ASSERT_NE(flight, nullptr);
        EXPECT_EQ(flight->GetComponent<GoodsEffect>()->icon->sprite.name, k.sprite);
        EXPECT_EQ(b->GetBtnTrans(k.type), (b->*k.button)->object());
        g.Seconds(2.5f);
        EXPECT_EQ((b->*k.counter)->text, "1");
    }
}

// GetBtnTrans needs some target and falls back to the undo button, but that must not make None
// usable: a press spends nothing, offers nothing and sends nothing.
TEST(BoosterTable, AKindWithoutARowLandsOnTheUndoButtonAndIsNeverUsed) {
    Game g({Wide()}, Scripted());
    ASSERT_TRUE(g.Start());
    GameBoard* b = g.board();
    EXPECT_EQ(b->GetBtnTrans(ItemType::None), b->UndoBtn->object());
    EXPECT_FALSE(b->CanUse(ItemType::None));
    EventNames(g);
    b->OnClickBooster(ItemType::None);
    g.Frames(kLoadFrames);
    EXPECT_FALSE(g.root()->popups.ShopAds()) << "nothing to offer";
    EXPECT_TRUE(EventNames(g).empty());
}

TEST(BoosterTable, NoCodeOutsideTheTableTellsTheKindsApart) {
    // A switch or a comparison on the kind anywhere else is a fact the table should hold.
    const fs::path root = PEBBLEFORD_SOURCE_DIR;
    // Only this file is exempt; its header is searched like the others. The tests directory is not
    // walked, so the kinds may be named here.
    const fs::path table = root / "game" / "core" / "Boosters.cpp";
    int files = 0;
    for (const char* dir : {"game", "framework", "app", "platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") || entry.path() == table) {
                continue;
            }
            ++files;
            std::ifstream in(entry.path());
            int lineNo = 0;
            for (std::string line; std::getline(in, line);) {
                ++lineNo;
                // A plain text search line by line, so a comment containing one of these also
                // counts as a hit.
                for (const char* telling : {"case ItemType::", "== ItemType::", "!= ItemType::"}) {
                    EXPECT_EQ(line.find(telling), std::string::npos)
                        << fs::relative(entry.path(), root).string() << ":" << lineNo << ": " << line;
                }
            }
        }
    }
    // With hardly any files read, the loop above would pass without having checked anything.
    EXPECT_GT(files, 100) << "the source tree was not found";
}
