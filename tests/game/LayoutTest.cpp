// Laying a stage out: the dealt icons, board scale and placement, tile geometry, and the
// free test.

#include "GameFixture.h"

#include <algorithm>

using namespace testgame;
using platform::Rect;
using platform::Vec3;

namespace {

std::map<int, int> IconCounts(Game& g) {
    std::map<int, int> counts;
    for (Tile* t : g.BoardTiles()) {
        ++counts[t->TileInfo.tileIdx];
    }
    return counts;
}

StageData Stage(int n, int icons, bool evenY, std::vector<TileData> tiles) {
    return StageData{n, icons, evenY, std::move(tiles)};
}

} // namespace

TEST(Layout, DealsIconsInRunsOfThreeWrappingAtTheIconCount) {
    struct Case {
        int tiles;
        int icons;
        std::map<int, int> expected;
    };
    const Case cases[] = {
        {12, 2, {{1, 6}, {2, 6}}},
        {18, 4, {{1, 6}, {2, 6}, {3, 3}, {4, 3}}},
        {9, 5, {{1, 3}, {2, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<TileData> tiles;
        for (int i = 0; i < c.tiles; ++i) {
            tiles.push_back({i % 9, i / 9, 1});
        }
        Game g({Stage(1, c.icons, false, tiles)});
        ASSERT_TRUE(g.Start());
        EXPECT_EQ(IconCounts(g), c.expected) << c.tiles << " tiles, " << c.icons << " icons";
    }
}

TEST(Layout, ShuffleMovesEveryDealtIcon) {
    // The layout's shuffle is one cycle over all tiles, which cannot keep the dealt order
    // of three runs, whatever the seed; the multiset stays.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SessionOptions opt;
        opt.seed = seed;
        Game g({Stage(1, 3, false, Block(0, 8, 0, 0, 1))}, opt);
        ASSERT_TRUE(g.Start());
        std::vector<int> shown;
        for (Tile* t : g.BoardTiles()) {
            shown.push_back(t->TileInfo.tileIdx);
        }
        EXPECT_NE(shown, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3})) << "seed " << seed;
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    }
}

TEST(Layout, BoardScaleFollowsScreenWidthAndFloors) {
    // 9 x 10 cells: R = 9, C = 10.
    const auto full1 = Block(0, 8, 0, 9, 1);
    struct Case {
        int w, h;
        bool multiFloor;
        float expected;
    };
    const Case cases[] = {
        // G*W = 720: horizontal 684/1080, vertical 640/1300; the vertical fit wins.
        {720, 1280, false, 640.0f / 1300.0f},
        {1080, 1920, false, (720.0f / 1080.0f) * 1920 * 0.5f / 1300.0f},
        // G = 1 on a narrow screen: G*W is the width itself (tall enough for it to decide).
        {600, 1600, false, 600 * 0.95f / 1080.0f},
        // Two floors: margins 60 and 65.
        {720, 1280, true, 640.0f / 1365.0f},
    };
    for (const Case& c : cases) {
        SessionOptions opt;
        opt.screenWidth = c.w;
        opt.screenHeight = c.h;
        auto tiles = full1;
        tiles.resize(87);
        if (c.multiFloor) {
            tiles.resize(84);
            tiles.push_back({0, 0, 2});
            tiles.push_back({1, 0, 2});
            tiles.push_back({2, 0, 2});
        }
        Game g({Stage(1, 3, false, tiles)}, opt);
        ASSERT_TRUE(g.Start());
        EXPECT_NEAR(g.root()->m_boardScale, c.expected, 1e-4) << c.w << "x" << c.h;
        const Vec3 scale = g.board()->tileTrans->node().localScale();
        EXPECT_FLOAT_EQ(scale.x, g.root()->m_boardScale);
    }
}

TEST(Layout, ScaleNeverExceedsOneAndMarginsStayAfterAMultiFloorStage) {
    const auto small = Block(3, 5, 4, 4, 1); // 3 x 1
    const auto twoFloors = Concat({Block(0, 8, 0, 9, 1), Block(0, 2, 0, 0, 2)});
    std::vector<TileData> two = twoFloors;
    two.erase(two.begin() + 87, two.end() - 3);
    Game g({Stage(1, 1, false, small), Stage(2, 3, false, two), Stage(3, 1, false, Block(0, 8, 0, 0, 1))});
    ASSERT_TRUE(g.Start());
    EXPECT_FLOAT_EQ(g.root()->m_boardScale, 1.0f);

    // A 9 x 1 single floor laid out first: no margins, fit 684 / 1080.
    g.root()->StartGame(3);
    EXPECT_NEAR(g.root()->m_boardScale, 684.0f / 1080.0f, 1e-4);
    g.root()->StartGame(2);
    ASSERT_EQ(g.root()->MaxFloor(), 2);
    // The same single floor after a two-floor stage keeps the margins: 684 / 1140.
    g.root()->StartGame(3);
    EXPECT_NEAR(g.root()->m_boardScale, 684.0f / 1140.0f, 1e-4);
}

// The tile area is placed so that the bounding box of the stage's tiles is centred on the
// board view's point (0, BOARD_Y), whatever the stage. (This replaces the fixed placement
// x = D - 1140 S / 2 + 10, y = 1365 S / 2 + 130, which put most stages off centre: stage 1's
// middle tile stood 20 px left of the screen's middle.)
TEST(Layout, TheTilesBoundingBoxIsCentredWhateverTheStage) {
    struct Case {
        const char* name;
        StageData stage;
    };
    const Case cases[] = {
        {"OddSpan", Stage(1, 1, false, Block(3, 5, 0, 0, 1))},
        {"EvenSpan", Stage(1, 1, false, Block(2, 5, 0, 2, 1))},
        {"OffToOneSide", Stage(1, 1, false, Block(0, 2, 6, 8, 1))},
        {"EvenFloorsOffset", Stage(1, 2, false, Concat({Block(0, 3, 0, 2, 1), Block(0, 2, 0, 1, 2)}))},
        {"EvenIntervalY", Stage(1, 2, true, Concat({Block(0, 3, 0, 2, 1), Block(0, 2, 0, 1, 2)}))},
        {"WholeArea", Stage(1, 3, false,
                            [] {
                                auto t = Block(0, 8, 0, 9, 1);
                                t.resize(87);
                                return t;
                            }())},
    };
    for (const auto& [w, h] : {std::pair{720, 1280}, std::pair{1080, 1920}, std::pair{600, 1600}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            SessionOptions opt;
            opt.screenWidth = w;
            opt.screenHeight = h;
            Game g({c.stage}, opt);
            ASSERT_TRUE(g.Start());
            float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
            for (Tile* t : g.BoardTiles()) {
                const Vec3 p = t->node().localPosition();
                minX = std::min(minX, p.x - 60);
                maxX = std::max(maxX, p.x + 60);
                minY = std::min(minY, p.y - 65);
                maxY = std::max(maxY, p.y + 65);
            }
            const float s = g.root()->m_boardScale;
            const Vec3 area = g.board()->tileTrans->node().localPosition();
            EXPECT_NEAR(area.x + s * (minX + maxX) * 0.5f, 0.0f, 1e-3);
            EXPECT_NEAR(area.y + s * (minY + maxY) * 0.5f, 130.0f, 1e-3);
            // And on the screen: the box's middle is the screen's middle.
            const Rect first = g.BoardTiles().front()->node().WorldRect();
            float left = first.x, right = first.x + first.w;
            for (Tile* t : g.BoardTiles()) {
                const Rect r = t->node().WorldRect();
                left = std::min(left, r.x);
                right = std::max(right, r.x + r.w);
            }
            const float mid = g.engine().camera().WorldToScreenPoint({(left + right) * 0.5f, 0, 0}).x;
            EXPECT_NEAR(mid, w * 0.5f, 0.5f);
        }
    }
}

TEST(Layout, EvenFloorsAreOffsetHalfACell) {
    for (bool evenY : {false, true}) {
        Game g({Stage(1, 2, evenY, Concat({Block(0, 1, 0, 1, 1), Block(0, 1, 0, 0, 2)}))});
        ASSERT_TRUE(g.Start());
        const Vec3 odd = g.At(1, 1, 1)->node().localPosition();
        EXPECT_EQ(odd, Vec3(1 * 120 + 60, -(1 * 130) - 65, 0));
        const Vec3 even = g.At(1, 0, 2)->node().localPosition();
        EXPECT_EQ(even, Vec3(1 * 120 + 60 + 60, -65.0f - (evenY ? 65.0f : 0.0f), 0))
            << "even_interval_y " << evenY;
    }
}

TEST(FreeTest, CoverCasesByFloorParity) {
    struct Case {
        const char* what;
        TileData under;
        std::vector<TileData> above;
        bool covered;      // with even_interval_y
        bool coveredFlatY; // without: even floors are not shifted down, so rows apart never overlap
    };
    const Case cases[] = {
        {"odd under even at (x-1,y-1)", {3, 3, 1}, {{2, 2, 2}}, true, false},
        {"odd under even at (x-1,y)", {3, 3, 1}, {{2, 3, 2}}, true, true},
        {"odd under even at (x,y)", {3, 3, 1}, {{3, 3, 2}}, true, true},
        {"odd not under even at (x+1,y)", {3, 3, 1}, {{4, 3, 2}}, false, false},
        {"even under odd at (x+1,y+1)", {3, 3, 2}, {{4, 4, 3}}, true, false},
        {"even under odd at (x+1,y)", {3, 3, 2}, {{4, 3, 3}}, true, true},
        {"even under floor 4 at (x,y)", {3, 3, 2}, {{3, 3, 4}}, true, true},
        {"even not under floor 4 at (x+1,y)", {3, 3, 2}, {{4, 3, 4}}, false, false},
        {"floor 1 under floor 3 with nothing between", {3, 3, 1}, {{3, 3, 3}}, true, true},
        {"floor 1 beside floor 3", {3, 3, 1}, {{4, 3, 3}}, false, false},
    };
    for (const Case& c : cases) {
        // Fill up to a multiple of three with tiles far away on floor 1.
        std::vector<TileData> tiles{c.under};
        std::vector<TileData> filler{{8, 9, 1}, {7, 9, 1}, {6, 9, 1}, {5, 9, 1}};
        for (size_t i = 0; (tiles.size() + c.above.size()) % 3 != 0; ++i) {
            tiles.push_back(filler[i]);
        }
        std::sort(tiles.begin(), tiles.end(), [](auto& a, auto& b) { return a.floor < b.floor; });
        for (auto& a : c.above) {
            tiles.push_back(a);
        }
        for (bool evenY : {false, true}) {
            Game g({Stage(1, 1, evenY, tiles)});
            ASSERT_TRUE(g.Start()) << c.what;
            Tile* t = g.At(c.under.row, c.under.col, c.under.floor);
            ASSERT_NE(t, nullptr);
            const bool covered = evenY ? c.covered : c.coveredFlatY;
            EXPECT_EQ(!t->isFree(), covered) << c.what << ", even_interval_y " << evenY;
            EXPECT_EQ(t->Dim->activeSelf(), covered) << c.what << ", even_interval_y " << evenY;
            EXPECT_EQ(t->TileBtn->interactable, !covered) << c.what << ", even_interval_y " << evenY;
        }
    }
}

TEST(FreeTest, SingleFloorBoardIsAllFreeAndATakenTileIsNotFound) {
    Game g({Stage(1, 2, false, Block(0, 5, 0, 0, 1))});
    ASSERT_TRUE(g.Start());
    for (Tile* t : g.BoardTiles()) {
        EXPECT_TRUE(t->isFree());
    }
    Tile* first = g.At(0, 0, 1);
    first->OnClick();
    EXPECT_EQ(g.At(0, 0, 1), nullptr);
    const auto sounds = g.TakeSounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), "tile");
    first->OnClick(); // already in the bar: ignored
    EXPECT_TRUE(g.TakeSounds().empty());
    EXPECT_EQ(g.root()->InSlotTiles().size(), 1u);
}

TEST(FreeTest, UncoveredTileBecomesFreeInTheTapThatUncoversIt) {
    Game g({Stage(1, 1, false, Concat({Block(0, 1, 0, 0, 1), {{5, 5, 1}}, Block(0, 2, 0, 0, 2)}))});
    ASSERT_TRUE(g.Start());
    Tile* under = g.At(0, 0, 1);
    ASSERT_FALSE(under->isFree());
    g.At(0, 0, 2)->OnClick();
    EXPECT_TRUE(under->isFree()) << "the rules freed it: no frame between";
    EXPECT_FALSE(under->Dim->activeSelf());
    EXPECT_TRUE(under->TileBtn->interactable);
    g.Frames(1);
    EXPECT_TRUE(under->isFree());
}

TEST(IconSprite, NamesPadToTwoDigitsAndNeverCut) {
    Game g({Stage(1, 1, false, Block(0, 2, 0, 0, 1))});
    ASSERT_TRUE(g.Start());
    Tile* t = g.At(0, 0, 1);
    t->ChangeIdx(7);
    EXPECT_EQ(t->TileImg->sprite.name, "Symbol_07");
    t->ChangeIdx(12);
    EXPECT_EQ(t->TileImg->sprite.name, "Symbol_12");
    t->ChangeIdx(100); // the atlas has no such sprite: nothing is shown
    EXPECT_EQ(t->TileImg->sprite.texture, nullptr);
}
