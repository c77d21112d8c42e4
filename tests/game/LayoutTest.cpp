// Laying a stage out: the dealt icons, board scale and placement, tile geometry, and the
// free test.

#include "GameFixture.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "platform/ui/Screen.h"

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
        // A narrow screen is a canvas 720 units wide as any other: the board takes 684 of them
        // (tall enough for the width to decide).
        {600, 1600, false, 684.0f / 1080.0f},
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

// ---- Screen shapes --------------------------------------------------------------------------

namespace {

using platform::Object;
using platform::Screen;
using platform::ScreenInsets;
using platform::Vec2;

struct Shape {
    int w, h;
    ScreenInsets insets;
};

std::string Name(const Shape& s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

// A shipped stage by number, or a stage of the test's own (the largest board a stage file may
// have, two floors).
struct StageCase {
    const char* name;
    int shipped;
};

StageData LargestBoard() {
    auto tiles = Block(0, 8, 0, 9, 1);
    tiles.resize(84);
    for (int r = 0; r < 3; ++r) {
        tiles.push_back({r, 0, 2});
    }
    return Stage(1, 3, false, tiles);
}

std::unique_ptr<Game> Playing(const StageCase& c, const Shape& shape, const std::string& tag) {
    SessionOptions opt;
    opt.screenWidth = shape.w;
    opt.screenHeight = shape.h;
    std::vector<StageData> stages;
    if (c.shipped > 0) {
        opt.stage = c.shipped;
    } else {
        stages.push_back(LargestBoard());
    }
    auto g = std::make_unique<Game>(stages, opt, FreshDir(tag));
    g->engine().screen().insets = shape.insets;
    EXPECT_TRUE(g->Start());
    g->Frames(1);
    return g;
}

Rect Union(Rect a, Rect b) {
    const float left = std::min(a.x, b.x), bottom = std::min(a.y, b.y);
    return {left, bottom, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - bottom};
}

// Touching edges do not count: the rectangles share no area.
bool Overlaps(Rect a, Rect b) {
    constexpr float e = 0.01f;
    return a.x + e < b.x + b.w && b.x + e < a.x + a.w && a.y + e < b.y + b.h && b.y + e < a.y + a.h;
}

bool Inside(Rect inner, Rect outer) {
    constexpr float e = 0.01f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.w <= outer.x + outer.w + e &&
           inner.y + inner.h <= outer.y + outer.h + e;
}

std::string Str(Rect r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h) + "]";
}

// What the player reads and taps around the board, as world rectangles: the HUD's parts, the
// bar, each booster button showing with its label and badge.
struct Control {
    std::string name;
    Rect rect;
    bool hud; // the HUD's parts are one authored row, the stage label's box touching the score's
};

std::vector<Control> Controls(Game& g) {
    GameBoard* b = g.board();
    std::vector<Control> out;
    for (Object* o : {b->StageText->object(), b->ScoreText->object()->parent(), b->PuaseBtn->object()}) {
        out.push_back({o->name(), o->node().WorldRect(), true});
    }
    out.push_back({"bar", b->slotTrans->parent()->node().WorldRect(), false});
    for (platform::Button* button : b->BoosterButtons()) {
        if (!button->object()->activeSelf()) {
            continue;
        }
        Rect r = button->node().WorldRect();
        for (const char* part : {"Label", "Badge", "Plus"}) {
            if (Object* o = button->object()->Find(part); o && o->activeSelf()) {
                r = Union(r, o->node().WorldRect());
            }
        }
        out.push_back({button->object()->name(), r, false});
    }
    return out;
}

// Every tile and control inside the insets, no tile under a control, no control over another.
void ExpectClearLayout(Game& g) {
    const Rect safe = g.engine().screen().SafeArea();
    const std::vector<Control> controls = Controls(g);
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        EXPECT_TRUE(Inside(c.rect, safe))
            << c.name << " " << Str(c.rect) << " outside the safe area " << Str(safe);
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (!(c.hud && controls[j].hud)) {
                EXPECT_FALSE(Overlaps(c.rect, controls[j].rect))
                    << c.name << " overlaps " << controls[j].name;
            }
        }
    }
    for (Tile* t : g.BoardTiles()) {
        const Rect r = t->node().WorldRect();
        EXPECT_TRUE(Inside(r, safe)) << "tile " << t->TileInfo.pos_x << "," << t->TileInfo.pos_y << " "
                                     << Str(r);
        for (const Control& c : controls) {
            EXPECT_FALSE(Overlaps(r, c.rect)) << "tile " << t->TileInfo.pos_x << "," << t->TileInfo.pos_y
                                              << "/" << t->TileInfo.floor << " under " << c.name;
        }
    }
}

// The pause popup, and the stage list over it (the tallest popup), open whole inside the
// insets, in the middle of the screen.
void ExpectWholePopups(Game& g) {
    g.root()->popups.ShowStop();
    g.Frames(40);
    g.root()->popups.ShowStage();
    g.Frames(40);
    const std::pair<const char*, Vornhale::UIBase*> popups[] = {{"pause", g.root()->popups.Stop()},
                                                                {"stage list", g.root()->popups.Stages()}};
    for (const auto& [name, popup] : popups) {
        ASSERT_NE(popup, nullptr) << name;
        EXPECT_TRUE(popup->object()->activeSelf()) << name;
        Object* panel = popup->object()->Find("Panel");
        ASSERT_NE(panel, nullptr) << name;
        const Rect r = panel->node().WorldRect();
        EXPECT_TRUE(Inside(r, g.engine().screen().SafeArea())) << name << " " << Str(r);
        EXPECT_NEAR(r.Center().x, 0.0f, 0.5f) << name;
        EXPECT_NEAR(r.Center().y, 0.0f, 0.5f) << name;
    }
}

// A cell's height on the screen, in pixels.
float CellPx(Game& g) {
    return g.root()->m_boardScale * static_cast<float>(rules::kCellHeight) *
           g.engine().screen().CanvasScale();
}

// Devices held upright and turned, each way with the insets a phone of the kind keeps clear.
struct Device {
    Shape upright;
    Shape turned;
};

const Device kDevices[] = {
    {{390, 844, {0, 47, 0, 34}}, {844, 390, {47, 0, 47, 21}}},  // a phone with a notch
    {{820, 1180, {0, 24, 0, 20}}, {1180, 820, {0, 24, 0, 20}}}, // a tablet
    {{900, 1600, {}}, {1600, 900, {}}},                         // a desktop window
    {{720, 1280, {}}, {1280, 720, {}}},                         // the design screen
    {{1000, 1000, {}}, {1000, 1000, {}}},                       // square: laid out upright
};

const StageCase kStages[] = {{"stage 1", 1}, {"stage 13", 13}, {"stage 70", 70}, {"largest board", 0}};

} // namespace

TEST(Layout, AnyScreenShapeKeepsTheBoardClearOfTheControlsAndInsideTheInsets) {
    int n = 0;
    for (const Device& d : kDevices) {
        for (const StageCase& c : kStages) {
            float upright = 0;
            for (const Shape* shape : {&d.upright, &d.turned}) {
                SCOPED_TRACE(Name(*shape) + " " + c.name);
                auto g = Playing(c, *shape, "shape" + std::to_string(n++));
                ExpectClearLayout(*g);
                if (shape == &d.upright) {
                    upright = CellPx(*g);
                } else {
                    // Turning the device leaves the cells at least 0.8 of their upright size.
                    EXPECT_GE(CellPx(*g), 0.8f * upright) << "upright " << upright;
                    EXPECT_EQ(g->board()->CurrentLayout().landscape, shape->w > shape->h);
                }
                if (c.shipped == 1) {
                    ExpectWholePopups(*g);
                }
            }
        }
    }
}

TEST(Layout, UprightTheHudKeepsToTheTopEdgeAndTheBoostersToTheBottom) {
    const Shape shapes[] = {
        {390, 844, {0, 47, 0, 34}}, {390, 844, {}}, {720, 1280, {}}, {820, 1180, {0, 24, 0, 20}}};
    int n = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(Name(shape));
        auto g = Playing(kStages[1], shape, "upright" + std::to_string(n++));
        const Rect safe = g->engine().screen().SafeArea();
        GameBoard* b = g->board();
        // As far from the insets' edges as the design puts them from the design screen's.
        const Rect pause = b->PuaseBtn->node().WorldRect();
        EXPECT_NEAR(safe.y + safe.h - (pause.y + pause.h), 640.0f - (572 + 42), 0.01f);
        const Rect undo = b->UndoBtn->node().WorldRect();
        EXPECT_NEAR(undo.y - safe.y, -505 - 60 + 640.0f, 0.01f);
        // The board's room is all that lies between (684 x 640 on the 720 x 1280 design screen).
        const GameBoard::Layout& l = b->CurrentLayout();
        EXPECT_NEAR(l.room.y, 640.0f + (safe.h - 1280.0f), 0.01f);
        EXPECT_NEAR(l.room.x, 0.95f * safe.w, 0.01f);
    }
}

// Turning the phone, or resizing the window, lays the stage in play out again in the next
// frame, as a fresh start on that screen would, the bar's tiles and the score kept.
TEST(Layout, AScreenChangeInPlayLaysTheBoardOutAgainAtOnce) {
    const Shape shapes[] = {{844, 390, {47, 0, 47, 21}}, {1600, 900, {}}, {390, 844, {0, 47, 0, 34}}};
    struct Laid {
        float scale;
        Vec3 area;
        Vec2 pause, bar, undo;
    };
    const auto laid = [](Game& g) {
        GameBoard* b = g.board();
        return Laid{g.root()->m_boardScale, b->tileTrans->node().localPosition(),
                    b->PuaseBtn->node().anchoredPosition(), b->slotTrans->parent()->node().anchoredPosition(),
                    b->UndoBtn->node().anchoredPosition()};
    };
    std::vector<Laid> fresh;
    for (const Shape& shape : shapes) {
        auto g = Playing(kStages[1], shape, "fresh" + Name(shape));
        fresh.push_back(laid(*g));
    }
    auto g = Playing(kStages[1], {390, 844, {0, 47, 0, 34}}, "turned");
    Tile* free = nullptr;
    for (Tile* t : g->BoardTiles()) {
        if (t->isFree()) {
            free = t;
            break;
        }
    }
    ASSERT_NE(free, nullptr);
    free->OnClick();
    g->Frames(kLandFrames);
    ASSERT_EQ(g->root()->InSlotTiles().size(), 1u);
    for (size_t i = 0; i < std::size(shapes); ++i) {
        SCOPED_TRACE(Name(shapes[i]));
        Screen& screen = g->engine().screen();
        screen.width = shapes[i].w;
        screen.height = shapes[i].h;
        screen.insets = shapes[i].insets;
        g->Frames(1);
        const Laid now = laid(*g);
        EXPECT_FLOAT_EQ(now.scale, fresh[i].scale);
        EXPECT_EQ(now.area, fresh[i].area);
        EXPECT_EQ(now.pause, fresh[i].pause);
        EXPECT_EQ(now.bar, fresh[i].bar);
        EXPECT_EQ(now.undo, fresh[i].undo);
        // The screen's canvas follows: the background covers the new shape.
        Object* canvas = g->root()->object()->Find("Canvas");
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->node().size(), screen.CanvasSize());
        EXPECT_EQ(g->root()->InSlotTiles().size(), 1u);
        ExpectClearLayout(*g);
    }
}

TEST(Layout, TheFailPopupStandsClearOfTheFullBarOnEveryScreenShape) {
    int n = 0;
    for (const Device& d : kDevices) {
        for (const Shape* shape : {&d.upright, &d.turned}) {
            SCOPED_TRACE(Name(*shape));
            SessionOptions opt;
            opt.screenWidth = shape->w;
            opt.screenHeight = shape->h;
            Game g({Wide()}, opt, FreshDir("fail" + std::to_string(n++)));
            g.engine().screen().insets = shape->insets;
            ASSERT_TRUE(g.Start());
            g.SetIcons(Spread());
            // Seven different icons fill the bar; an eighth tile overfills it.
            for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
                ASSERT_TRUE(g.TapIcon(icon));
            }
            g.Seconds(1.5f);
            PopupFail* fail = g.root()->popups.Fail();
            ASSERT_NE(fail, nullptr);
            ASSERT_TRUE(fail->object()->activeSelf());
            const Rect panel = fail->object()->Find("Panel")->node().WorldRect();
            const Rect bar = g.board()->SlotTrans()->parent()->node().WorldRect();
            EXPECT_FALSE(Overlaps(panel, bar)) << "panel " << Str(panel) << ", bar " << Str(bar);
            EXPECT_TRUE(Inside(panel, g.engine().screen().SafeArea())) << Str(panel);
            EXPECT_LT(g.board()->AddSlotBtn->GetComponent<platform::CanvasGroup>()->alpha, 1.0f)
                << "the extra slot fades with the other boosters";
        }
    }
}
