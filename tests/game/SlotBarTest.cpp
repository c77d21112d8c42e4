// Moves into the bar, the landing check, matching, scoring and replays during flights.

#include "GameFixture.h"

using namespace testgame;
using Vornhale::Config;

TEST(SlotBar, InsertsAfterTheLastTileOfItsIcon) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    // Bar [A, B, B], then A: the new A goes between the A and the first B.
    ASSERT_TRUE(g.TapIcon(1));
    ASSERT_TRUE(g.TapIcon(2));
    ASSERT_TRUE(g.TapIcon(2));
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{1, 2, 2}));
    ASSERT_TRUE(g.TapIcon(1));
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{1, 1, 2, 2}));
    // The row layout has moved the B tiles one slot right by the end of the frame.
    g.Frames(1);
    auto bar = g.root()->InSlotTiles();
    for (size_t i = 1; i < bar.size(); ++i) {
        EXPECT_GT(bar[i]->node().position().x, bar[i - 1]->node().position().x);
    }
}

TEST(SlotBar, OverflowFailsWhenTheEighthLandsAndTheExtraSlotAllowsOneMore) {
    for (int slots : {7, 8}) {
        Game g({Wide()});
        ASSERT_TRUE(g.Start());
        g.SetIcons(Spread());
        g.session().settings().SetInt(Config::MAX_SLOT_KEY, slots);
        // A, A, then one each of B to F: 7 tiles, no triple.
        for (int icon : {1, 1, 2, 3, 4, 5, 6}) {
            ASSERT_TRUE(g.TapIcon(icon));
            g.Frames(2);
        }
        g.Frames(kLandFrames);
        EXPECT_TRUE(g.root()->isStartGame) << "seven tiles fit";
        ASSERT_TRUE(g.TapIcon(7)); // G
        g.Frames(kLandFrames);
        EXPECT_EQ(g.root()->isStartGame, slots == 8) << slots << " slots, 8 tiles";
        if (slots == 8) {
            ASSERT_TRUE(g.TapIcon(7)); // a ninth tile, G again: two G, still no triple
            g.Frames(kLandFrames);
            EXPECT_FALSE(g.root()->isStartGame) << "nine tiles in eight slots";
        }
        auto sounds = g.TakeSounds();
        EXPECT_NE(std::find(sounds.begin(), sounds.end(), "fail"), sounds.end());
    }
}

TEST(SlotBar, ATripleMatchesEvenInAFullBar) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    for (int icon : {1, 1, 2, 3, 4, 5, 6}) {
        ASSERT_TRUE(g.TapIcon(icon));
        g.Frames(1);
    }
    ASSERT_TRUE(g.TapIcon(1));
    g.Frames(kLandFrames);
    EXPECT_TRUE(g.root()->isStartGame);
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(g.root()->Score.Value(), 15);
    auto sounds = g.TakeSounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "match"), sounds.end());
    g.Seconds(0.5f);
    EXPECT_EQ(g.board()->slotTrans->childCount(), 5u) << "matched tiles went back to the pool";
}

TEST(SlotBar, AMatchCanTakeATileWhoseFlightHasNotLanded) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    ASSERT_TRUE(g.TapIcon(2));
    ASSERT_TRUE(g.TapIcon(2));
    g.Frames(kLandFrames);
    // Bar [B, B]; B then C quickly: C lands after the B match has taken the three B tiles.
    ASSERT_TRUE(g.TapIcon(2));
    g.Frames(3);
    ASSERT_TRUE(g.TapIcon(3));
    g.Frames(kLandFrames);
    EXPECT_EQ(g.BarIcons(), (std::vector<int>{3}));
    EXPECT_TRUE(g.root()->isStartGame);
}

TEST(SlotBar, ComboScoresUnderAFixedStep) {
    Game g({Wide()});
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    std::vector<int> scores;
    auto match = [&](int icon) {
        const int before = g.root()->Score.Value();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(g.TapIcon(icon));
        }
        g.Frames(kLandFrames);
        scores.push_back(g.root()->Score.Value() - before);
    };
    match(1);
    g.Seconds(1);
    match(2);
    g.Seconds(1);
    match(3);
    g.Seconds(6);
    match(4);
    g.Seconds(1);
    match(5);
    g.Seconds(1);
    match(6);
    EXPECT_EQ(scores, (std::vector<int>{15, 30, 45, 15, 15, 30}));
}

TEST(SlotBar, TheLastMatchClearsTheStageBeforeTheShrinkEnds) {
    Game g({StageData{1, 1, false, Block(0, 2, 0, 0, 1)}});
    ASSERT_TRUE(g.Start());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(g.TapIcon(1));
    }
    g.Frames(kLandFrames);
    EXPECT_FALSE(g.root()->isStartGame);
    EXPECT_EQ(g.Setting(Config::MAX_STAGE_KEY, 0), 0) << "no next stage";
    // Still shrinking, still drawn.
    EXPECT_EQ(g.board()->slotTrans->childCount(), 3u);
    EXPECT_TRUE(g.board()->slotTrans->child(0)->activeSelf());
}

TEST(SlotBar, ReplayDuringFlightsAndShrinksLeavesTheNewBoardAlone) {
    // Replay within 0.1 s of a tap, and within 0.1 s of a match: the old board's pending
    // steps must not reach the tiles that the pool hands to the new board.
    for (bool afterMatch : {false, true}) {
        Game g({Wide()});
        ASSERT_TRUE(g.Start());
        g.SetIcons(Spread());
        if (afterMatch) {
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(g.TapIcon(1));
            }
            g.Frames(kLandFrames - 1);
            while (g.root()->Score.Value() == 0) {
                g.Frames(1);
            }
        } else {
            ASSERT_TRUE(g.TapIcon(1));
            ASSERT_TRUE(g.TapIcon(2));
        }
        g.Frames(5); // under 0.1 s
        g.root()->ReplayGame();
        g.Seconds(1.5f);
        EXPECT_TRUE(g.BarIcons().empty()) << (afterMatch ? "after a match" : "after taps");
        EXPECT_EQ(g.board()->slotTrans->childCount(), 0u);
        EXPECT_EQ(g.root()->InBoardTiles.size(), 21u);
        for (Tile* t : g.BoardTiles()) {
            EXPECT_TRUE(t->object()->activeSelf());
            EXPECT_TRUE(t->isShown());
            EXPECT_FLOAT_EQ(t->node().localScale().x, 1.0f);
            EXPECT_EQ(t->object()->parent(), g.board()->tileTrans.get());
        }
        EXPECT_TRUE(g.root()->isStartGame);
        EXPECT_EQ(g.root()->Score.Value(), 0);
    }
}
