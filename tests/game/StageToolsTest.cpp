// The stage checks beyond the reader, the difficulty band in the file and the generator.

#include "game/stagetools/StageTools.h"
#include "game/rules/BoardFit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(PEBBLEFORD_FIXTURES) / "stages";

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StageCheck, EachRuleReportsItsStageAndPlace) {
    struct Case {
        const char* file;
        std::vector<std::string> fragments;
    };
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
        ASSERT_EQ(faults.size(), 1u);
        for (const std::string& f : c.fragments) {
            EXPECT_NE(faults[0].find(f), std::string::npos) << faults[0] << "\n  wanted: " << f;
        }
    }
    JsonData data;
    EXPECT_TRUE(stagetools::CheckFile(Read(kFixtures / "valid.json"), 40, 200, data).empty());
}

TEST(StageStats, ALostOrUnprovenDealNeverReadsAsAllSolvable) {
    struct Case {
        int deals, solved;
        double shown;
    };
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
    StageData stage{1, 4, false, {}};
    for (int f = 1; f <= 4; ++f) {
        for (int r = 0; r < 3; ++r) {
            stage.tiles.push_back({r, 0, f});
        }
    }
    stagetools::StatsOptions options;
    options.deals = 20;
    options.greedy8 = false;
    options.nodeBudget = 1;
    options.retryBudget = 0;
    const stagetools::StageStats tight = stagetools::MeasureStage(stage, options);
    EXPECT_GT(tight.unknown, 0) << "one position is too few to decide a deal";
    options.retryBudget = rules::Solver::kToolBudget;
    const stagetools::StageStats again = stagetools::MeasureStage(stage, options);
    EXPECT_EQ(again.unknown, 0);
    EXPECT_EQ(again.solved + again.lost, again.deals);
}

TEST(StageCheck, TheTileSizeIsTheGamesBoardScale) {
    // Eight across and seven down, several floors: the shipped stages' largest span.
    StageData s{1, 1, true, {{0, 0, 1}, {7, 6, 1}, {0, 0, 2}}, {}};
    EXPECT_NEAR(rules::TileSizePx(s), 130.0f * 640.0f / (7 * 130 + 65), 0.01f);
    EXPECT_GE(rules::TileSizePx(s), rules::kShippedTilePx);
    s.tiles.push_back({8, 0, 1}); // nine across
    EXPECT_LT(rules::TileSizePx(s), rules::kShippedTilePx);
    EXPECT_GE(rules::TileSizePx(s), rules::kMinTilePx);
}

TEST(StageCheck, TheBandIsWrittenAndReadBack) {
    JsonData data{{StageData{1, 2, false, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, StageBand{35, 50}},
                   StageData{2, 1, false, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, {}}}};
    const std::string text = StageFileText(data);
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
    stats.solve = false;
    EXPECT_EQ(stagetools::MeasureStage(s, stats).Greedy7Pct(), 100.0);
    StageData more = s;
    ++more.blockTypeCnt;
    EXPECT_LT(stagetools::MeasureStage(more, stats).Greedy7Pct(), 100.0);
    JsonData checked;
    EXPECT_TRUE(stagetools::CheckFile(StageFileText(out), 40, 200, checked).empty());

    struct Case {
        const char* text;
        const char* fragment;
    };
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
        ASSERT_FALSE(faults.empty()) << c.text;
        EXPECT_NE(faults[0].find(c.fragment), std::string::npos) << faults[0] << "\n  wanted: " << c.fragment;
    }
}

} // namespace
