// The daily challenge's calendar and stage: dates read strictly, one stage per date whatever
// the game's own seed, the streak over gaps and repeats, the week's rising difficulty.

#include "game/data/Daily.h"
#include "game/data/DailyStage.h"
#include "game/data/DataMgr.h"
#include "game/data/StageDesigns.h"
#include "game/rules/Solver.h"
#include "game/rules/StageSave.h"

#include <gtest/gtest.h>

using Daily::Date;

namespace {

// Checks the daily challenge from the calendar up: strict reading of dates, the streak kept
// between clears, and the stage made and dealt from a date alone. D() turns a literal into a Date;
// a bad literal is reported as a failure and becomes a default Date, so the test carries on. Stage
// tests then go from date to stage through Made(), and from stage to a filled board through
// Deal(), which needs the same date again. Comparing the icon lists of two boards shows whether
// the deals are equal.
Date D(const char* text) {
    std::string problem;
    const std::optional<Date> d = Daily::Parse(text, &problem);
    EXPECT_TRUE(d) << text << ": " << problem;
    return d.value_or(Date{});
}

} // namespace

// Covers both kinds of refusal: text of the wrong shape, such as a one-digit month, and
// well-formed text that names no real day. A day of 00 is answered with the month's length, just
// as a day too high is.
TEST(DailyDate, BadDatesAreRefusedWithTheReason) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"2026-02-30", "February 2026 has 28 days"},
        {"2025-02-29", "February 2025 has 28 days"},
        {"2026-04-31", "April 2026 has 30 days"},
        {"2026-13-01", "the month must be 01 to 12"},
        {"2026-00-10", "the month must be 01 to 12"},
        {"2026-01-00", "January 2026 has 31 days"},
        {"1969-12-31", "1970 or later"},
        {"garbage", "is not a date written YYYY-MM-DD"},
        {"", "is not a date written YYYY-MM-DD"},
        {"2026-1-05", "is not a date written YYYY-MM-DD"},
        {"2026/01/05", "is not a date written YYYY-MM-DD"},
        {"2026-01-05x", "is not a date written YYYY-MM-DD"},
        {"+026-01-05", "is not a date written YYYY-MM-DD"},
        {"2026-0a-05", "is not a date written YYYY-MM-DD"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(Daily::Parse(c.text, &problem)) << c.text;
        // Looks for a part of the message, so the wording around the reason may change.
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << ": " << problem;
    }
}

TEST(DailyDate, RealDatesReadAndCount) {
    const struct {
        const char* text;
        // Day 0 was a Thursday, which is 3 here, so the weekday is (day + 3) mod 7. For 20815 that
        // is 20818 mod 7 = 0, a Monday.
        int weekday; // Monday 0
        int64_t day; // since 1970-01-01
    } cases[] = {
        {"1970-01-01", 3, 0},     {"2000-02-29", 1, 11016},   {"2024-02-29", 3, 19782},
        {"2026-12-26", 5, 20813}, {"2026-12-28", 0, 20815},   {"2027-01-03", 6, 20821},
        {"2100-03-01", 0, 47541}, {"9999-12-31", 4, 2932896},
    };
    for (const auto& c : cases) {
        const Date d = D(c.text);
        EXPECT_EQ(Daily::ToString(d), c.text);
        EXPECT_EQ(Daily::Weekday(d), c.weekday) << c.text;
        EXPECT_EQ(Daily::DayNumber(d), c.day) << c.text;
        // Counts back from the day number, so both directions must agree, leap days and the year
        // 9999 included.
        EXPECT_EQ(Daily::FromDayNumber(c.day), d) << c.text;
        // The stored form is one integer with the digits of the date, such as 20261226.
        EXPECT_EQ(Daily::FromSetting(Daily::ToSetting(d)), d) << c.text;
    }
    // Has the right number of digits but means 30 February, so reading a setting checks the
    // calendar too.
    EXPECT_FALSE(Daily::FromSetting(20260230));
    EXPECT_FALSE(Daily::FromSetting(0));
    EXPECT_FALSE(Daily::FromSetting(-5));
}

TEST(DailyDate, SeedComesFromTheDateAlone) {
    EXPECT_EQ(Daily::Seed(D("2026-12-26")), Daily::Seed(D("2026-12-26")));
    EXPECT_NE(Daily::Seed(D("2026-12-26")), Daily::Seed(D("2026-12-27")));
    // The same month and day in another year, so the year must take part in the seed.
    EXPECT_NE(Daily::Seed(D("2026-12-26")), Daily::Seed(D("2027-12-26")));
}

TEST(DailyStreak, ConsecutiveDaysGapsAndRepeats) {
    using Daily::Streak;
    // A streak holds the current run, the last cleared date as an integer, and the best run. From
    // 4, 20261130, 6 a clear on 1 December gives 5, 20261201, 6: the integers lie 71 apart but the
    // days only one, and the best stays because 5 is below 6.
    const struct {
        const char* name;
        Streak before;
        const char* cleared;
        Streak after;
    } cases[] = {
        {"first clear ever", {0, 0, 0}, "2026-12-26", {1, 20261226, 1}},
        {"the next day", {1, 20261226, 1}, "2026-12-27", {2, 20261227, 2}},
        {"over a month's end", {4, 20261130, 6}, "2026-12-01", {5, 20261201, 6}},
        {"over a year's end", {2, 20261231, 2}, "2027-01-01", {3, 20270101, 3}},
        {"over a leap day", {7, 20280228, 7}, "2028-02-29", {8, 20280229, 8}},
        {"the same day twice", {3, 20261226, 5}, "2026-12-26", {3, 20261226, 5}},
        {"after a gap of one day", {6, 20261224, 6}, "2026-12-26", {1, 20261226, 6}},
        {"after a long gap", {2, 20250101, 9}, "2026-12-26", {1, 20261226, 9}},
        {"an older daily again", {3, 20261226, 3}, "2026-12-20", {3, 20261226, 3}},
        {"a damaged last date", {4, 20261399, 4}, "2026-12-26", {1, 20261226, 4}},
    };
    for (const auto& c : cases) {
        // A gap or an unreadable last date starts the run again at 1 and keeps the best. A repeat
        // or an older date changes nothing, so replaying can't lengthen a streak.
        EXPECT_EQ(Daily::AfterClear(c.before, D(c.cleared)), c.after) << c.name;
    }
}

namespace {

// Lists the icons in order of tile id, so two lists are equal only if each id holds the same icon.
std::vector<int> Icons(const rules::BoardModel& m) {
    std::vector<int> icons;
    for (int id = 0; id < m.TileCount(); ++id) {
        icons.push_back(m.Icon(id));
    }
    return icons;
}

// A failed build is reported with its reason and gives an empty stage, which the callers' later
// checks would also reject.
StageData Made(const Date& d) {
    std::string problem;
    const std::optional<StageData> s = Daily::MakeStage(d, StageDesignsText(), DEFAULT_MAX_ICONS, &problem);
    EXPECT_TRUE(s) << problem;
    return s.value_or(StageData{});
}

} // namespace

TEST(DailyStage, SameDateSameBoardNextDateAnother) {
    const Date day = D("2026-12-26");
    const StageData a = Made(day);
    const StageData b = Made(day);
    ASSERT_FALSE(a.tiles.empty());
    EXPECT_EQ(a, b);
    // Tiles leave in threes, so any other count could not be cleared.
    EXPECT_EQ(a.tiles.size() % 3, 0u);
    rules::BoardModel first, second;
    Daily::Deal(first, a, day, 7);
    Daily::Deal(second, b, day, 7);
    EXPECT_EQ(Icons(first), Icons(second));
    // The deal is proven winnable with the seven slots of a fresh stage.
    rules::Solver solver;
    // Takes the solver's proof within the deal's own budget, which is stricter than merely not
    // having found a loss.
    EXPECT_TRUE(rules::ProvenWinnable(solver, first, 7, Daily::kDealBudget));
    // Every other day of a week gives another board.
    for (const char* other : {"2026-12-27", "2026-12-28", "2026-12-29", "2027-12-26"}) {
        const StageData c = Made(D(other));
        rules::BoardModel dealt;
        Daily::Deal(dealt, c, D(other), 7);
        // A difference in either the places or the icons is enough, as two dates may share a
        // layout and still be dealt differently.
        EXPECT_TRUE(c.tiles != a.tiles || Icons(dealt) != Icons(first)) << other;
    }
}

TEST(DailyStage, HarderThroughTheWeek) {
    // Monday 2026-12-28 to Sunday 2027-01-03: the plans chosen go from the designs' easiest
    // bands to their hardest.
    std::vector<double> middles;
    for (int i = 0; i < 7; ++i) {
        // Adding to the day number carries the week over the year's end without special handling.
        const Date d = Daily::FromDayNumber(Daily::DayNumber(D("2026-12-28")) + i);
        ASSERT_EQ(Daily::Weekday(d), i);
        const StageData s = Made(d);
        ASSERT_TRUE(s.band);
        // The middle of the band stands for the plan: a band from 40 to 60 would count as 50.
        // Higher means easier, so the values should fall through the week.
        middles.push_back((s.band->min + s.band->max) / 2.0);
    }
    for (size_t i = 1; i < middles.size(); ++i) {
        // Neighbouring days may share a band; the check after the loop asks for a real drop from
        // Monday to Sunday.
        EXPECT_LE(middles[i], middles[i - 1]) << "weekday " << i;
    }
    EXPECT_LT(middles.back(), middles.front());
}

TEST(DailyStage, DesignsThatDoNotReadAreAClearError) {
    std::string problem;
    EXPECT_FALSE(Daily::MakeStage(D("2026-12-26"), "{not json", 40, &problem));
    EXPECT_NE(problem.find("the stage designs do not read"), std::string::npos) << problem;
    // Well-formed JSON without any stages, so this passes the reading step and fails later, when a
    // plan is picked.
    EXPECT_FALSE(Daily::MakeStage(D("2026-12-26"), R"({"designs": {}, "stages": []})", 40, &problem));
    EXPECT_NE(problem.find("no stage plan"), std::string::npos) << problem;
}

TEST(DailyStage, TheStoredStageNamesItsDate) {
    const Date day = D("2026-12-26");
    const StageData stage = Made(day);
    rules::BoardModel model;
    Daily::Deal(model, stage, day, 7);
    // Written without a date, the save reads back with an empty daily field, which is how a
    // numbered stage is told from a daily one.
    const std::string numbered = rules::StageSave::Write(12, model);
    const std::string daily = rules::StageSave::Write(12, model, "2026-12-26");
    std::string problem;
    const std::optional<rules::SavedStage> a = rules::StageSave::Read(numbered, &problem);
    const std::optional<rules::SavedStage> b = rules::StageSave::Read(daily, &problem);
    ASSERT_TRUE(a && b) << problem;
    EXPECT_EQ(a->daily, "");
    EXPECT_EQ(b->daily, "2026-12-26");
    EXPECT_EQ(b->stage, 12);
    EXPECT_EQ(b->places, stage.tiles);
    // Its state applies to the stage made again from the date.
    rules::BoardModel again;
    // The model starts out empty and is never dealt, so the icons compared below must come from
    // the save.
    EXPECT_TRUE(rules::StageSave::Apply(*b, Made(day), again, &problem)) << problem;
    EXPECT_EQ(Icons(again), Icons(model));

    std::string bad = daily;
    // Replaces the ten characters of the date and its two quotes with a bare 5. The text is still
    // valid JSON, so it is the type check that must refuse it.
    bad.replace(bad.find("\"2026-12-26\""), 12, "5");
    EXPECT_FALSE(rules::StageSave::Read(bad, &problem));
    EXPECT_NE(problem.find("\"daily\" is not a date text"), std::string::npos) << problem;
}
