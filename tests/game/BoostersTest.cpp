// Undo, hint, shuffle and the HUD that spends the booster counts.

#include "GameFixture.h"

#include "platform/loop/Engine.h"

#include <numeric>

using namespace testgame;
using Vornhale::Config;

namespace {

std::vector<std::string> EventNames(Game& g) {
    std::vector<std::string> names;
    for (auto& e : g.root()->pluginMgr.Analytics().TakeSent()) {
        names.push_back(e.name);
    }
    return names;
}

} // namespace

TEST(Undo, SkipsMatchedEntriesAndTakesBackTheLatestTileStillInTheBar) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    // Moves A, B, C, A, A: the last completes the A triple.
    for (int icon : {1, 2, 3, 1, 1}) {
        ASSERT_TRUE(g.TapIcon(icon));
        g.Frames(1);
    }
    g.Frames(kLandFrames);
    ASSERT_EQ(g.BarIcons(), (std::vector<int>{2, 3}));
    ASSERT_EQ(g.root()->Undo.stack_undo.size(), 5u);

    EXPECT_TRUE(g.root()->UseUndo());
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{2})) << "C comes back; the two A entries on top are dropped";
    EXPECT_EQ(g.root()->Undo.stack_undo.size(), 2u) << "the first A's entry stays below B";
    EXPECT_TRUE(g.root()->UseUndo());
    EXPECT_TRUE(g.BarIcons().empty());
    EXPECT_FALSE(g.root()->UseUndo()) << "the remaining A was matched";
    EXPECT_TRUE(g.root()->Undo.stack_undo.empty());
}

TEST(Undo, PutsTheTileBackOnItsCellAboveTheBoardAndShowsItWhenItsCopyArrives) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    Tile* t = g.At(3, 1, 1);
    const auto cell = t->node().localPosition();
    const int icon = t->TileInfo.tileIdx;
    t->OnClick();
    g.Frames(kLandFrames);
    ASSERT_TRUE(g.root()->UseUndo());
    EXPECT_EQ(t->object()->parent(), g.board()->tileTrans.get());
    EXPECT_EQ(t->object()->SiblingIndex(), static_cast<int>(g.board()->tileTrans->childCount()) - 1);
    EXPECT_EQ(t->node().localPosition(), cell);
    EXPECT_EQ(t->TileInfo.tileIdx, icon);
    EXPECT_FALSE(t->isShown()) << "invisible until its copy lands";
    EXPECT_EQ(g.At(3, 1, 1), t);
    g.Frames(20);
    EXPECT_TRUE(t->isShown());
    EXPECT_EQ(g.root()->InBoardTiles.back().get(), t);
}

TEST(Undo, NothingMovesWithoutBoosters) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.TapIcon(g.BoardTiles().front()->TileInfo.tileIdx));
    g.session().settings().SetInt(Config::UNDO_KEY, 0);
    EXPECT_FALSE(g.root()->UseUndo());
    EXPECT_EQ(g.root()->Undo.stack_undo.size(), 1u);
}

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
    EXPECT_TRUE(lastA->IsInSlot);
    g.Frames(kLandFrames + 2);
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{2}));
    EXPECT_EQ(g.root()->Score.Value(), 15);
}

TEST(Hint, WithAnEmptyBarTakesThreeOfAnIconFromTheHighestFloor) {
    // Floor 1: icons 1 and 2 (two of each run), floor 3: one tile of icon 2.
    const auto tiles = Concat({Block(0, 4, 0, 0, 1), {{8, 9, 3}}});
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SessionOptions opt;
        opt.seed = seed;
        Game g({StageData{1, 2, false, tiles}}, opt);
        ASSERT_TRUE(g.Start());
        g.SetIcons({1, 1, 1, 2, 2, 2});
        g.root()->UseHint();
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
        for (int n : {0, 1, 2, 3, 7, 20}) {
            std::vector<int> list(static_cast<size_t>(n));
            std::iota(list.begin(), list.end(), 0);
            g.root()->GetShuffleList(list);
            for (int i = 0; i < n && n >= 2; ++i) {
                EXPECT_NE(list[static_cast<size_t>(i)], i) << "n=" << n << " seed=" << seed;
            }
            std::sort(list.begin(), list.end());
            std::vector<int> expected(static_cast<size_t>(n));
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(list, expected);
        }
        // Three tiles of different icons: each receives one of the other two.
        g.SetIcons({1, 2, 3});
        g.root()->MixBoardTiles();
        const auto tiles = g.BoardTiles();
        EXPECT_NE(tiles[0]->TileInfo.tileIdx, 1);
        EXPECT_NE(tiles[1]->TileInfo.tileIdx, 2);
        EXPECT_NE(tiles[2]->TileInfo.tileIdx, 3);
    }
}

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
    EventNames(g);

    // Undo with nothing to undo spends nothing and sends nothing, but redraws.
    g.session().settings().SetInt(Config::UNDO_KEY, 1);
    b->OnClickUndo();
    EXPECT_EQ(g.Setting(Config::UNDO_KEY, -1), 1);
    EXPECT_EQ(b->UndoCnt->text, "1");
    EXPECT_TRUE(EventNames(g).empty());

    // Undo that moves a tile spends one and reports it.
    ASSERT_TRUE(g.TapIcon(g.BoardTiles().front()->TileInfo.tileIdx));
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
