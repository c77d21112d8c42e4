// The board geometry against places worked out by hand (cells of 120 by 130, even floors half a
// cell right, and half a cell down with even_interval_y), and the editor and the game putting
// one stage's tiles in the same places.

#include "game/rules/BoardGeometry.h"
#include "game/GameFixture.h"
#include "game/core/Tile.h"
#include "game/editor/StageEditor.h"
#include "game/rules/BoardFit.h"
#include "game/rules/Cover.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

TEST(BoardGeometry, TileCentresAndBoxes) {
    struct Case {
        TileData t;
        bool evenIntervalY;
        float x, y;                       // centre, y down
        int64_t left, top, right, bottom; // box
    };
    const Case cases[] = {
        {{0, 0, 1}, false, 60, 65, 0, 0, 120, 130},
        {{0, 0, 1}, true, 60, 65, 0, 0, 120, 130}, // odd floors ignore even_interval_y
        {{3, 2, 1}, true, 420, 325, 360, 260, 480, 390},
        {{3, 2, 2}, false, 480, 325, 420, 260, 540, 390}, // half a cell right
        {{3, 2, 2}, true, 480, 390, 420, 325, 540, 455},  // and half a cell down
        {{3, 2, 3}, true, 420, 325, 360, 260, 480, 390},  // floor 3 back on the grid
        {{3, 2, 4}, true, 480, 390, 420, 325, 540, 455},
        {{8, 9, 4}, true, 1080, 1300, 1020, 1235, 1140, 1365}, // the board area's far corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.t.row << " col " << c.t.col << " floor " << c.t.floor
                                        << (c.evenIntervalY ? " even_interval_y" : ""));
        const rules::Point p = rules::CentreOf(c.t.row, c.t.col, c.t.floor, c.evenIntervalY);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        const rules::Box b = rules::BoxOf(c.t, c.evenIntervalY);
        EXPECT_EQ(std::tie(b.left, b.top, b.right, b.bottom), std::tie(c.left, c.top, c.right, c.bottom));
        // The scene's y runs up.
        EXPECT_EQ(Tile::CellPosition(c.t.row, c.t.col, c.t.floor, c.evenIntervalY),
                  platform::Vec3(c.x, -c.y, 0));
    }
    EXPECT_EQ(rules::kBoardWidth, 9 * 120 + 60);
    EXPECT_EQ(rules::kBoardHeight, 10 * 130 + 65);
}

TEST(BoardGeometry, CoverIsOverlapFromAHigherFloor) {
    struct Case {
        TileData upper, lower;
        bool evenIntervalY;
        bool covers;
        const char* why;
    };
    const Case cases[] = {
        // The shifted floor 2 tile at (3, 2) overlaps four floor-1 cells by a half cell...
        {{3, 2, 2}, {3, 2, 1}, true, true, "half a cell right and down"},
        {{3, 2, 2}, {4, 2, 1}, true, true, "half a cell left and down"},
        {{3, 2, 2}, {3, 3, 1}, true, true, "half a cell right and up"},
        {{3, 2, 2}, {4, 3, 1}, true, true, "half a cell left and up"},
        // ...and only touches the ones a cell further.
        {{3, 2, 2}, {2, 2, 1}, true, false, "touches at a corner column"},
        {{3, 2, 2}, {3, 1, 1}, true, false, "touches at the top edge"},
        {{3, 2, 2}, {5, 2, 1}, true, false, "a cell and a half apart"},
        // Without even_interval_y the shift is across only: two cells, the next row touches.
        {{3, 2, 2}, {3, 2, 1}, false, true, "half a cell right"},
        {{3, 2, 2}, {4, 2, 1}, false, true, "half a cell left"},
        {{3, 2, 2}, {3, 3, 1}, false, false, "edges touch below"},
        {{3, 2, 2}, {3, 1, 1}, false, false, "edges touch above"},
        // The same parity: only the same cell.
        {{3, 2, 3}, {3, 2, 1}, true, true, "same cell two floors up"},
        {{3, 2, 3}, {4, 2, 1}, true, false, "side by side"},
        {{3, 2, 4}, {3, 2, 2}, true, true, "same cell, both shifted"},
        {{3, 2, 4}, {4, 3, 2}, true, false, "diagonal neighbours touch at a corner"},
        // Only from above.
        {{3, 2, 1}, {3, 2, 2}, true, false, "from below"},
        {{3, 2, 2}, {3, 2, 2}, true, false, "the same floor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules::Covers(c.upper, c.lower, c.evenIntervalY), c.covers) << c.why;
        EXPECT_EQ(rules::Overlap(c.upper, c.lower, c.evenIntervalY),
                  rules::Overlap(c.lower, c.upper, c.evenIntervalY))
            << c.why;
    }
    // The graph finds the same four places below a shifted tile, and the one above.
    const std::vector<TileData> tiles = {{3, 2, 1}, {4, 2, 1}, {3, 3, 1}, {4, 3, 1}, {2, 2, 1}, {3, 2, 2}};
    const rules::CoverGraph graph(tiles, true);
    std::vector<int> below = graph.Below(5);
    std::sort(below.begin(), below.end());
    EXPECT_EQ(below, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(graph.Above(4).empty());
    EXPECT_EQ(rules::OverlapsOfOtherParity(true), 4);
    EXPECT_EQ(rules::OverlapsOfOtherParity(false), 2);
}

TEST(BoardGeometry, SpanBoundsAndExtent) {
    const StageData stage{1, 1, true, {{1, 2, 1}, {4, 2, 1}, {2, 7, 2}}, {}};
    const rules::BoardSpan span = rules::SpanOf(stage);
    EXPECT_EQ(std::tie(span.across, span.down, span.maxFloor), std::make_tuple(4, 6, 2));
    const rules::BoardSpan none = rules::SpanOf(StageData{});
    EXPECT_EQ(std::tie(none.across, none.down, none.maxFloor), std::make_tuple(0, 0, 0));

    // Floor 2's tile at (2, 7) reaches 2 * 120 + 60 + 120 across and 7 * 130 + 65 + 130 down.
    struct BoundsCase {
        bool evenIntervalY;
        int64_t left, top, right, bottom;
    };
    for (const BoundsCase& c :
         {BoundsCase{true, 120, 260, 600, 1105}, BoundsCase{false, 120, 260, 600, 1040}}) {
        const rules::Box b = rules::BoundsOf(stage.tiles, c.evenIntervalY);
        EXPECT_EQ(std::tie(b.left, b.top, b.right, b.bottom), std::tie(c.left, c.top, c.right, c.bottom))
            << "even_interval_y " << c.evenIntervalY;
    }

    // Floor 1 spans rows 1..4, an even count: half a cell; one more row makes it odd.
    struct ShiftCase {
        std::vector<TileData> tiles;
        int64_t shift;
    };
    const ShiftCase shifts[] = {
        {stage.tiles, 60},
        {{{1, 2, 1}, {4, 2, 1}, {5, 0, 1}, {2, 7, 2}}, 0},
        {{{2, 7, 2}, {3, 7, 2}}, 0}, // no floor 1
        {{{6, 0, 1}}, 0},
    };
    for (const ShiftCase& c : shifts) {
        EXPECT_EQ(rules::FloorOneShift(c.tiles), c.shift) << c.tiles.size() << " tiles";
    }

    struct ExtentCase {
        int across, down;
        bool multiFloor;
        float width, height;
    };
    const ExtentCase extents[] = {
        {9, 10, false, 1080, 1300},
        {9, 10, true, 1140, 1365}, // the whole board area
        {3, 1, true, 420, 195},
    };
    for (const ExtentCase& c : extents) {
        const rules::Extent e = rules::BoardExtent(c.across, c.down, c.multiFloor);
        EXPECT_EQ(e.width, c.width) << c.across << "x" << c.down;
        EXPECT_EQ(e.height, c.height) << c.across << "x" << c.down;
    }
}

TEST(BoardGeometry, TheEditorAndTheGamePlaceAStageAlike) {
    using Place = std::tuple<int, int, int>;
    const StageData stage{
        1, 3, true, testgame::Concat({testgame::Block(2, 5, 3, 5, 1), testgame::Block(2, 4, 3, 3, 2)}), {}};
    const testgame::fs::path dir = testgame::FreshDir("geometry");
    const testgame::fs::path file = dir / "stages.json";
    std::ofstream(file) << StageFileText(JsonData{{stage}});

    // The editor on floor 2: floor 1 dimmed below, the stage's floor-2 tiles shown.
    std::map<Place, platform::Vec3> editor;
    platform::Vec2 editorArea;
    {
        platform::Engine engine(platform::Engine::Options{720, 1280, 1});
        std::string error;
        StageEditor* e = StageEditor::Create(file, &error);
        ASSERT_NE(e, nullptr) << error;
        e->NextFloor(1);
        engine.Step(1.0f / 60.0f);
        std::vector<Tile*> tiles;
        engine.scene().root(0)->GetComponentsInChildren(tiles, false);
        for (Tile* t : tiles) {
            if (t->isShown()) {
                editor[{t->TileInfo.pos_x, t->TileInfo.pos_y, t->TileInfo.floor}] = t->node().localPosition();
                editorArea = t->object()->parent()->node().size();
            }
        }
    }
    testgame::Game g({stage});
    ASSERT_TRUE(g.Start());
    ASSERT_EQ(editor.size(), stage.tiles.size());
    for (Tile* t : g.BoardTiles()) {
        const Place place{t->TileInfo.pos_x, t->TileInfo.pos_y, t->TileInfo.floor};
        ASSERT_EQ(editor.count(place), 1u);
        const rules::Point c = rules::CentreOf(t->TileInfo.pos_x, t->TileInfo.pos_y, t->TileInfo.floor, true);
        EXPECT_EQ(t->node().localPosition(), platform::Vec3(c.x, -c.y, 0));
        EXPECT_EQ(editor[place], t->node().localPosition());
    }
    EXPECT_EQ(editorArea, g.board()->tileTrans->node().size());
    EXPECT_EQ(editorArea, platform::Vec2(rules::kBoardWidth, rules::kBoardHeight));
    testgame::fs::remove_all(dir);
}

} // namespace
