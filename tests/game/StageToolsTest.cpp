// The stage checks beyond the reader, the difficulty band in the file and the generator.

#include "game/stagetools/StageTools.h"
#include "game/rules/BoardFit.h"
#include "game/rules/Cover.h"
#include "game/rules/Greedy.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(PEBBLEFORD_FIXTURES) / "stages";

// Binary mode keeps the bytes as they are, without newline translation. A file that can't be
// opened gives an empty string and no error here, so a misspelt name shows up later as a failed
// check or parse.
std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each faulty file must give exactly one fault, so a fixture may break one rule and no other. A
// new rule that also catches an old fixture fails here, even when its own message is right.
TEST(StageCheck, EachRuleReportsItsStageAndPlace) {
    struct Case {
        const char* file;
        std::vector<std::string> fragments;
    };
    // Some numbers can be worked out from the files: six tiles make 6 / 3 = 2 triples, so
    // blockTypeCnt 3 is one icon too many. Rows and columns count from 0, so row 8, col 8 is the
    // ninth cell in both directions. The 200 in the messages is the deal count passed to
    // CheckFile.
    const std::vector<Case> cases = {
        {"check_tile_size.json",
         {"stage 2: tiles are 67.4 px on the 720x1280 screen, must be at least 70",
          "9 cells across and 9 down", "tile 80 at row 8, col 8, floor 1"}},
        {"check_band.json", {"stage 1: the greedy player clears 100.0 % of 200 deals", "band 0 to 10 %"}},
        {"band_malformed.json", {"Stages[0] (stage 1): band [90,10]: the minimum is above the maximum"}},
        {"band_range.json",
         {"Stages[0] (stage 1): band [90,150]: min and max must be whole percents, 0 to 100"}},
        {"check_no_stages.json", {"\"Stages\" lists no stage; the game needs at least one"}},
        {"check_icons.json", {"stage 1: blockTypeCnt is 3, but its 6 tiles carry at most 2 icons"}},
        // A column of five icons: most deals leave the bar unable to match. No band needed.
        {"check_unwinnable.json", {"stage 1: ", "% of 200 deals proven winnable", "lost", "under 99.5 %"}},
        // The reader's own rules come through unchanged.
        {"same_place.json", {"stage 1: tiles 0 and 2 are both at row 0, col 0, floor 1"}},
        {"drawing_order.json", {"stage 1: tile 1 (row 1, col 1, floor 2) is listed before tile 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        JsonData data;
        const std::vector<std::string> faults =
            stagetools::CheckFile(Read(kFixtures / c.file), 40, 200, data);
        // An assertion rather than an expectation, because the loop below reads faults[0] and
        // would run off an empty list.
        ASSERT_EQ(faults.size(), 1u);
        for (const std::string& f : c.fragments) {
            EXPECT_NE(faults[0].find(f), std::string::npos) << faults[0] << "\n  wanted: " << f;
        }
    }
    JsonData data;
    // The counterpart to the cases above: without it, a check that refused every file for the
    // right reasons and more could go unnoticed.
    EXPECT_TRUE(stagetools::CheckFile(Read(kFixtures / "valid.json"), 40, 200, data).empty());
}

TEST(StageStats, ALostOrUnprovenDealNeverReadsAsAllSolvable) {
    struct Case {
        int deals, solved;
        double shown;
    };
    // The shown percentage is cut to one decimal, not rounded: 1999 of 2000 is 99.95 and shows
    // 99.9, and 2 of 3 is 66.67 and shows 66.6. So 100.0 appears only when every deal is solved.
    // No deals at all must give 0.0 rather than a division by zero.
    const Case cases[] = {
        {2000, 2000, 100.0}, {2000, 1999, 99.9}, {1000, 999, 99.9}, {3, 2, 66.6}, {0, 0, 0.0}};
    for (const Case& c : cases) {
        stagetools::StageStats st;
        st.deals = c.deals;
        st.solved = c.solved;
        st.lost = c.deals - c.solved;
        EXPECT_DOUBLE_EQ(st.SolvablePctShown(), c.shown) << c.solved << " of " << c.deals;
    }
}

TEST(StageStats, DealsTheFirstBudgetGivesUpOnAreSearchedAgain) {
    // Twelve tiles, three on each of four floors, with four icons: 12 / 3 = 4 is the most they can
    // carry, which leaves the solver real choices to search.
    StageData stage{1, 4, false, {}};
    for (int f = 1; f <= 4; ++f) {
        for (int r = 0; r < 3; ++r) {
            stage.tiles.push_back({r, 0, f});
        }
    }
    stagetools::StatsOptions options;
    options.deals = 20;
    options.greedy8 = false;
    // One position for the first search and none for the second, so a deal that isn't decided at
    // once stays unknown.
    options.nodeBudget = 1;
    options.retryBudget = 0;
    const stagetools::StageStats tight = stagetools::MeasureStage(stage, options);
    EXPECT_GT(tight.unknown, 0) << "one position is too few to decide a deal";
    // Only the second budget changes; the first is still one position. That unknown falls to 0 is
    // therefore the work of the repeated search.
    options.retryBudget = rules::Solver::kToolBudget;
    const stagetools::StageStats again = stagetools::MeasureStage(stage, options);
    EXPECT_EQ(again.unknown, 0);
    // Each deal searched again must move from unknown to solved or lost and be counted once, or
    // the sum would miss the number of deals.
    EXPECT_EQ(again.solved + again.lost, again.deals);
}

TEST(StageCheck, TheTileSizeIsTheGamesBoardScale) {
    // Eight across and seven down, several floors: the shipped stages' largest span.
    StageData s{1, 1, true, {{0, 0, 1}, {7, 6, 1}, {0, 0, 2}}, {}};
    // Eight cells across give 130 * 640 / 975, about 85.3 px. With one more cell the same formula
    // gives 130 * 640 / 1105, about 75.3 px.
    EXPECT_NEAR(rules::TileSizePx(s), 130.0f * 640.0f / (7 * 130 + 65), 0.01f);
    EXPECT_GE(rules::TileSizePx(s), rules::kShippedTilePx);
    s.tiles.push_back({8, 0, 1}); // nine across
    EXPECT_LT(rules::TileSizePx(s), rules::kShippedTilePx);
    // Two limits are at work: nine across is smaller than the shipped stages' size and still
    // allowed by the minimum.
    EXPECT_GE(rules::TileSizePx(s), rules::kMinTilePx);
}

TEST(StageCheck, TheBandIsWrittenAndReadBack) {
    // One stage has a band and the other an empty one, so the round trip covers both forms.
    JsonData data{{StageData{1, 2, false, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, StageBand{35, 50}},
                   StageData{2, 1, false, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, {}}}};
    const std::string text = StageFileText(data);
    // The exact text is compared, so the order of the keys, the lack of spaces and the place of
    // the band after the tiles are all part of what is checked.
    EXPECT_NE(
        text.find(
            R"("tiles":[{"row":0,"col":0,"floor":1},{"row":1,"col":0,"floor":1},{"row":2,"col":0,"floor":1}],"band":[35,50]})"),
        std::string::npos)
        << text;
    JsonData back;
    ASSERT_EQ(ParseStageFile(text, back), "");
    EXPECT_EQ(back, data);
}

TEST(StageGen, DesignRulesAndTheBandSearch) {
    // The stage gives no icon count, so the generator has to look for one itself. A band of 100 to
    // 100 accepts only a count with which the greedy player clears every deal tried.
    const std::string good = R"({"shapes": {"block": ["xxxx", "xxxx", "xxxx"]},
        "designs": {"block-2": {"shape": "block", "floors": 2}},
        "stages": [{"design": ["block-2"], "band": [100, 100]}]})";
    stagetools::GenOptions options;
    options.quiet = true;
    options.searchDeals = 200;
    JsonData out;
    ASSERT_EQ(stagetools::Generate(good, options, out), std::vector<std::string>{});
    ASSERT_EQ(out.Stages.size(), 1u);
    const StageData& s = out.Stages[0];
    EXPECT_EQ(s.tiles.size(), 18u); // 12 below, 6 resting on them
    EXPECT_EQ(s.band, (StageBand{100, 100}));
    // The most icons that keep every deal cleared: one more loses some.
    stagetools::StatsOptions stats;
    // Only the greedy rate is read from these measurements, so the solver's search is left out.
    stats.solve = false;
    EXPECT_EQ(stagetools::MeasureStage(s, stats).Greedy7Pct(), 100.0);
    // A copy, because s refers to the generated stage, which is written out and checked further
    // down.
    StageData more = s;
    ++more.blockTypeCnt;
    EXPECT_LT(stagetools::MeasureStage(more, stats).Greedy7Pct(), 100.0);
    JsonData checked;
    // The generator's result goes through the file writer and the same checks as a handmade file,
    // so the two tools have to agree on what a good stage is.
    EXPECT_TRUE(stagetools::CheckFile(StageFileText(out), 40, 200, checked).empty());

    struct Case {
        const char* text;
        const char* fragment;
    };
    // In a drawing, a character's place in its string is the row, counted across, and the string's
    // place in the list is the col, counted down. The lone x of "x." is thus row 0, col 1, and
    // nine x in one string span nine across and one down. The design "block" has three tiles and
    // so room for one icon: every deal is cleared, and 100 % can't fall within 0 to 5.
    const std::vector<Case> bad = {
        {R"({"designs": {"lopsided": {"floors": [["xx", "x."]]}}, "stages": [{"design": "lopsided", "band": [0, 100]}]})",
         "design \"lopsided\": not left-right symmetric: row 0, col 1, floor 1 has no mirror tile"},
        {R"({"designs": {"wide": {"floors": [["xxxxxxxxx"]]}}, "stages": [{"design": "wide", "band": [0, 100]}]})",
         "design \"wide\": spans 9 cells across and 1 down"},
        {R"({"designs": {"float": {"even_interval_y": false, "floors": [["x..x", "x..x", "x..x"], ["", "", "", "", "xxx"]]}}, "stages": [{"design": "float", "band": [0, 100]}]})",
         "rests on nothing of floor 1"},
        {R"({"designs": {"block": {"floors": [["xxx"]]}}, "stages": [{"design": "block", "band": [0, 5]}]})",
         "stage 1 (design \"block\", 3 tiles): no icon count puts the greedy win rate in 0 to 5 %"},
        {R"({"designs": {}, "stages": [{"design": "nothing", "band": [0, 5]}]})",
         "stages[0]: no design named \"nothing\""},
    };
    for (const Case& c : bad) {
        const std::vector<std::string> faults = stagetools::Generate(c.text, options, out);
        // Unlike in the file checks, more than one fault is allowed here; only the first is
        // compared.
        ASSERT_FALSE(faults.empty()) << c.text;
        EXPECT_NE(faults[0].find(c.fragment), std::string::npos) << faults[0] << "\n  wanted: " << c.fragment;
    }
}

TEST(StageGen, ALayoutAndIconCountAreNeverTakenTwice) {
    // A block of two floors (12 below, 6 on them) that every icon count up to four clears, the
    // same under another name, and one of a single floor.
    const std::string head = R"({"shapes": {"block": ["xxxx", "xxxx", "xxxx"]}, "designs": {)";
    // Keyed by name so that a case writes out just the designs it uses. The single-floor one has
    // six tiles and can carry two icons at most.
    const std::map<std::string, std::string> designs = {
        {"block-2", R"({"shape": "block", "floors": 2})"},
        {"also-block-2", R"({"shape": "block", "floors": 2})"},
        {"block-1", R"({"floors": [["xxx", "xxx"]]})"},
    };
    struct Case {
        std::vector<std::pair<std::string, int>> stages; // design, icons
        bool distinct;
        const char* fragment; // empty: generated
    };
    // The flag only tightens the rule: the same places with the same icon count are refused
    // without it, and the same places with another count are refused only with it. The later stage
    // is the one blamed, and the earlier one is named as the place's owner.
    const std::vector<Case> cases = {
        {{{"block-2", 2}, {"block-2", 2}},
         false,
         "stage 2 (design \"block-2\", 2 icons) lays its tiles on the places of stage 1 (design \"block-2\", "
         "2 "
         "icons) with the same icon count"},
        // Another name for the same places is no way round it.
        {{{"block-2", 3}, {"also-block-2", 3}},
         false,
         "stage 2 (design \"also-block-2\", 3 icons) lays its tiles on the places of stage 1"},
        // The same places with another icon count: refused only when every layout must be its own.
        {{{"block-2", 2}, {"block-2", 3}}, false, ""},
        {{{"block-2", 2}, {"block-2", 3}},
         true,
         "stage 2 (design \"block-2\", 3 icons) lays its tiles on the places of stage 1 (design \"block-2\", "
         "2 "
         "icons); give it a design of its own"},
        {{{"block-2", 2}, {"block-1", 2}}, true, ""},
    };
    for (const Case& c : cases) {
        std::string text = head, list;
        std::set<std::string> named;
        for (const auto& [design, icons] : c.stages) {
            list += fmt::format("{}{{\"design\": \"{}\", \"band\": [100, 100], \"icons\": {}}}",
                                list.empty() ? "" : ", ", design, icons);
            // The insertion succeeds only the first time a name is seen, so a design used by two
            // stages is defined once, while the stage list still gets both entries. The name is
            // already in the set when its size is tested, so the comma is left out before the
            // first definition and written before later ones.
            if (named.insert(design).second) {
                text += fmt::format("{}\"{}\": {}", named.size() > 1 ? ", " : "", design, designs.at(design));
            }
        }
        // Closes the object of designs opened in the head and adds the stage list, which could not
        // be finished until the loop had seen every entry.
        text += "}, \"stages\": [" + list + "]}";
        SCOPED_TRACE(text);
        stagetools::GenOptions options;
        options.quiet = true;
        options.searchDeals = 50;
        options.distinctLayouts = c.distinct;
        JsonData out;
        const std::vector<std::string> faults = stagetools::Generate(text, options, out);
        // An empty fragment marks a case that must generate. It is settled here, since there would
        // be no faults[0] to read below.
        if (*c.fragment == '\0') {
            EXPECT_EQ(faults, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find(c.fragment), std::string::npos) << faults[0] << "\n  wanted: " << c.fragment;
    }
}

TEST(StageGen, TheRateMustLieTheMarginInsideTheBand) {
    // Ten icons on three floors of a 5 by 4 block: the greedy player wins some deals and loses
    // others.
    const std::string design = R"({"shapes": {"block": ["xxxxx", "xxxxx", "xxxxx", "xxxxx"]},
        "designs": {"stack": {"shape": "block", "floors": 3, "support": 2}}, "stages": [)";
    stagetools::GenOptions options;
    options.quiet = true;
    options.searchDeals = 200;
    JsonData out;
    // The band from 0 to 100 accepts whatever rate ten icons give, so this call serves only to
    // obtain a stage to measure. The design text stops inside the stage list, and each call adds
    // its one stage and the closing brackets.
    ASSERT_EQ(stagetools::Generate(design + R"({"design": "stack", "band": [0, 100], "icons": 10}]})",
                                   options, out),
              std::vector<std::string>{});
    stagetools::StatsOptions stats;
    stats.solve = false;
    const double rate = stagetools::MeasureStage(out.Stages[0], stats).Greedy7Pct();
    // A rate above 10 keeps the lower edge computed below at 9 or more, so the band can't start
    // under 0.
    ASSERT_GT(rate, 10.0);
    ASSERT_LT(rate, 90.0);
    // A band whose lower edge is a point under the rate: in it, but not two points inside.
    const int low = static_cast<int>(std::floor(rate)) - 1;
    // For a rate of 43.5 the band is 42 to 62. Rounding down and taking one off puts the rate at
    // least one point but less than two above the edge, so it passes with no margin and fails with
    // a margin of two, which would need 44.
    const std::string band = design + R"({"design": "stack", "band": [)" + std::to_string(low) + ", " +
                             std::to_string(low + 20) + R"(], "icons": 10}]})";
    EXPECT_EQ(stagetools::Generate(band, options, out), std::vector<std::string>{});
    // The band text is the same as in the call before; only the margin differs, so the fault can
    // come from nothing else.
    options.bandMargin = 2;
    const std::vector<std::string> faults = stagetools::Generate(band, options, out);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("(2 points inside it)"), std::string::npos) << faults[0];
}

TEST(StageShape, PiecesTallStacksAndTheirOutline) {
    // Lays tiles on one floor at a fixed col, from the first row to the last, both included: 0 to
    // 2 gives three tiles.
    const auto row = [](int floor, int col, int from, int to) {
        std::vector<TileData> tiles;
        for (int r = from; r <= to; ++r) {
            tiles.push_back({r, col, floor});
        }
        return tiles;
    };
    // Joins the parts in the order given, so callers list the lower floor first.
    const auto join = [](std::vector<std::vector<TileData>> parts) {
        std::vector<TileData> tiles;
        for (auto& p : parts) {
            tiles.insert(tiles.end(), p.begin(), p.end());
        }
        return tiles;
    };
    struct Case {
        const char* name;
        StageData stage;
        int pieces;
        std::vector<std::string> faults;
    };
    // A tent: a row of five, then four, three, two and one, each resting on two below.
    std::vector<TileData> tent;
    for (int f = 1; f <= 5; ++f) {
        // Floor 3 lies right over floor 1, so the first row moves on by one only every two floors.
        // The whole division gives rows 0 to 4, 0 to 3, 1 to 3, 1 to 2 and 2 for floors 1 to 5,
        // which is 6 - f tiles on floor f.
        const int first = (f - 1) / 2;
        const auto floor = row(f, 0, first, first + 5 - f);
        tent.insert(tent.end(), floor.begin(), floor.end());
    }
    // The same five floors, the upper ones only at the two ends: the inside stays in view.
    std::vector<TileData> walls = row(1, 0, 0, 5);
    for (int f = 2; f <= 5; ++f) {
        walls.push_back({0, 0, f});
        // Even floors end one row earlier than odd ones: the right-hand stack uses row 4 on floors
        // 2 and 4, and row 5 on floors 3 and 5, over the end of the bottom row.
        walls.push_back({5 - (f % 2 == 0 ? 1 : 0), 0, f});
    }
    // The order matters: the last check of this test picks the tent by its index, 4. The tent and
    // the walls are equally tall, which shows that height alone is no fault; what counts is how
    // much of the figure the free tiles show.
    const std::vector<Case> cases = {
        {"one row", {1, 1, false, row(1, 0, 0, 2), {}}, 1, {}},
        {"two rows apart",
         {2, 1, false, join({row(1, 0, 0, 2), row(1, 2, 0, 2)}), {}},
         2,
         {"stage 2: its tiles fall apart into 2 pieces"}},
        // Corners touching are two pieces to the eye.
        {"corner to corner",
         {3, 1, false, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}, {}},
         3,
         {"stage 3: its tiles fall apart into 3 pieces"}},
        // A bridge on floor 2 joins them.
        {"bridged",
         {4, 1, true, join({row(1, 0, 0, 2), row(1, 2, 0, 2), {{0, 0, 2}, {0, 1, 2}}}), {}},
         1,
         {}},
        {"tent",
         {5, 1, false, tent, {}},
         1,
         {"stage 5: a stack of 5 floors whose free tiles show 20 % of the figure at the start, under 33 %"}},
        {"walls", {6, 1, false, walls, {}}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stagetools::Pieces(c.stage), c.pieces);
        const std::vector<std::string> faults = stagetools::ShapeFaults(c.stage);
        ASSERT_EQ(faults.size(), c.faults.size());
        for (size_t i = 0; i < faults.size(); ++i) {
            // The text must stand at the very start of the fault; anything may follow it.
            EXPECT_EQ(faults[i].find(c.faults[i]), 0u) << faults[i];
        }
    }
    // Only the tip of the tent is free at the start, one tile over a bottom row of five, so the
    // share is 1 / 5, the 20 % of the message.
    EXPECT_DOUBLE_EQ(stagetools::ShownShare(cases[4].stage), 1.0 / 5.0);
}

TEST(StageGen, ARimLeavesTheInsideOfTheFigureInView) {
    // Both designs have the same shape, floors and support; the rim is the only difference, so
    // what the two figures show differently is its effect. One icon and a band from 0 to 100 keep
    // the win rate out of it.
    const std::string text = R"({"shapes": {"block": ["xxxxx", "xxxxx", "xxxxx", "xxxxx", "xxxxx"]},
        "designs": {"full": {"shape": "block", "floors": 3, "support": 2},
                    "rim": {"shape": "block", "floors": 3, "support": 2, "rim": 1}},
        "stages": [{"design": "full", "band": [0, 100], "icons": 1}, {"design": "rim", "band": [0, 100], "icons": 1}]})";
    stagetools::GenOptions options;
    options.quiet = true;
    options.searchDeals = 20;
    JsonData out;
    ASSERT_EQ(stagetools::Generate(text, options, out), std::vector<std::string>{});
    const StageData& full = out.Stages[0];
    const StageData& rim = out.Stages[1];
    // The generator centres the figure: find the block's corner.
    const auto offTheEdge = [](const StageData& s, int floor) {
        // 99 is larger than any row or col on these boards, so the first floor 1 tile replaces it.
        int minRow = 99, minCol = 99;
        for (const TileData& t : s.tiles) {
            minRow = t.floor == 1 ? std::min(minRow, t.row) : minRow;
            minCol = t.floor == 1 ? std::min(minCol, t.col) : minCol;
        }
        // Counts the tiles of a floor in the inner 3 by 3 cells of the 5 by 5 block. With the
        // corner subtracted, the edge cells are 0 and 4, and both are left out by the strict
        // comparisons.
        return std::count_if(s.tiles.begin(), s.tiles.end(), [&](const TileData& t) {
            const int r = t.row - minRow, c = t.col - minCol;
            return t.floor == floor && r > 0 && r < 4 && c > 0 && c < 4;
        });
    };
    // Floor 3 lies right over floor 1: the rim keeps it to the block's edge cells, and the
    // middle of floor 1 free.
    EXPECT_GT(offTheEdge(full, 3), 0);
    EXPECT_EQ(offTheEdge(rim, 3), 0);
    // The zero above would also hold if the rim design had no third floor at all; this rules that
    // out.
    EXPECT_GT(
        std::count_if(rim.tiles.begin(), rim.tiles.end(), [](const TileData& t) { return t.floor == 3; }), 0);
    const auto middleFree = [](const StageData& s) {
        // Index 12 is 2 * 5 + 2, the third tile of the third group of five. It is the middle only
        // as long as floor 1 comes first in the list.
        const TileData& centre = s.tiles[12]; // floor 1 is listed row by row, five by five
        // The centre tile is compared with itself as well, so the result depends on Covers being
        // false for a tile and itself.
        return std::none_of(s.tiles.begin(), s.tiles.end(),
                            [&](const TileData& t) { return rules::Covers(t, centre, s.even_interval_y); });
    };
    EXPECT_FALSE(middleFree(full));
    EXPECT_TRUE(middleFree(rim));
    // Clearing the middle must not break the figure apart: the block on floor 1 still holds it
    // together.
    EXPECT_EQ(stagetools::Pieces(rim), 1);
}

TEST(ShippedStages, EveryLayoutItsOwnAndAFirstStretchThatRamps) {
    JsonData data;
    ASSERT_EQ(ParseStageFile(
                  Read(std::filesystem::path(PEBBLEFORD_SOURCE_RESOURCES) / "Table" / "Stage.json"), data),
              "");
    ASSERT_EQ(data.Stages.size(), 100u);
    std::set<std::vector<std::pair<int, int>>> silhouettes;
    for (size_t j = 0; j < data.Stages.size(); ++j) {
        const StageData& s = data.Stages[j];
        // Compares each stage with the earlier ones only, so every pair is tested once: 100 * 99 /
        // 2 = 4950 pairs.
        for (size_t i = 0; i < j; ++i) {
            EXPECT_FALSE(stagetools::SamePlaces(data.Stages[i], s)) << "stages " << i + 1 << " and " << j + 1;
        }
        EXPECT_EQ(stagetools::ShapeFaults(s), std::vector<std::string>{});
        // Row and col pairs can be ordered, which the set needs to drop duplicates.
        std::vector<std::pair<int, int>> ground;
        for (const TileData& t : stagetools::GroundSilhouette(s)) {
            ground.push_back({t.row, t.col});
        }
        silhouettes.insert(ground);
    }
    // Stages may share a ground outline as long as their tiles differ elsewhere, so this asks for
    // 40 different outlines among the 100 rather than one for each.
    EXPECT_GE(silhouettes.size(), 40u);
    // Compares stages 2 to 10 each with the one before; an equal number of tiles is allowed, a
    // drop is not.
    for (size_t i = 1; i < 10; ++i) {
        EXPECT_GE(data.Stages[i].tiles.size(), data.Stages[i - 1].tiles.size()) << "stage " << i + 1;
    }
    // The greedy rate on deals the generator never saw.
    stagetools::StatsOptions options;
    options.deals = 300;
    options.firstSeed = 1000001;
    // The solver and the other players are switched off because only the seven-slot greedy rate is
    // read, which matters with 20 stages of 300 deals each.
    options.solve = false;
    options.greedy8 = false;
    options.simple = false;
    std::vector<double> rate;
    for (size_t i = 0; i < 20; ++i) {
        rate.push_back(stagetools::MeasureStage(data.Stages[i], options).Greedy7Pct());
    }
    // Stages 1 to 5 must be won on every deal: a single loss in 300 already gives 99.67 and fails.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rate[i], 100.0) << "stage " << i + 1;
    }
    // Indices 5 to 9 are stages 6 to 10, and 15 to 19 are stages 16 to 20. Averaging five stages
    // lets neighbours go up and down, as long as the later group is at least five points harder:
    // 95 against 90 just passes. Stages 11 to 15 are measured but not compared.
    const double early = (rate[5] + rate[6] + rate[7] + rate[8] + rate[9]) / 5;
    const double late = (rate[15] + rate[16] + rate[17] + rate[18] + rate[19]) / 5;
    EXPECT_GE(early - late, 5.0) << "stages 6-10: " << early << " %, 16-20: " << late << " %";
}

} // namespace
