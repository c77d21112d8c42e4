// The model's play state beyond the board: scoring with the combo and its clock, undo, and the
// stored form of a stage in progress (stage.json), which must rebuild the model exactly and
// refuse anything it could not play.

#include "game/rules/BoardModel.h"
#include "game/rules/StageSave.h"
#include "platform/loop/Random.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using rules::BoardModel;
using rules::Phase;
using rules::StageSave;

namespace {

// Two floors: 18 tiles on the first, 6 over its left half; eight icons.
StageData TwoFloors() {
    // Eighteen and six make 24 tiles, enough for eight icons to appear three times each. A tile's
    // id is its index in this list, so the first floor takes ids 0 to 17 and the second 18 to 23.
    StageData stage{4, 8, false, {}};
    for (int c = 0; c <= 2; ++c) {
        for (int r = 0; r <= 5; ++r) {
            stage.tiles.push_back({r, c, 1});
        }
    }
    for (int c = 0; c <= 1; ++c) {
        for (int r = 0; r <= 2; ++r) {
            // These lie at the same places as first-floor tiles 0 to 2 and 6 to 8, so part of the
            // first floor starts out covered.
            stage.tiles.push_back({r, c, 2});
        }
    }
    return stage;
}

// One tap as a careful player makes it: a free tile of the bar's first icon, else the first
// free tile. -1 when nothing is free.
int CarefulTap(const BoardModel& m) {
    int any = -1;
    for (int id : m.BoardOrder()) {
        if (!m.IsFree(id)) {
            continue;
        }
        // The first bar tile sets the goal: the player gathers that icon until its triple
        // vanishes, then turns to the new front. An empty bar has no front, hence the check before
        // it.
        if (!m.Bar().empty() && m.Icon(id) == m.Icon(m.Bar().front())) {
            return id;
        }
        if (any < 0) {
            any = id;
        }
    }
    return any;
}

// Makes fewer than count moves if the stage ends first. A failed ASSERT leaves only this helper,
// not the test that called it.
void Taps(BoardModel& m, int count) {
    for (int k = 0; k < count && m.Playing(); ++k) {
        const int id = CarefulTap(m);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(m.Tap(id).taken);
    }
}

// Taps one free tile of each icon not yet in the bar until the stage fails.
void Overfill(BoardModel& m) {
    // Seven different icons fill the usual seven slots without a triple, which fails the stage.
    // This needs a stage with at least as many icons as slots.
    while (m.Playing()) {
        int pick = -1;
        for (int id : m.BoardOrder()) {
            bool inBar = false;
            for (int b : m.Bar()) {
                inBar = inBar || m.Icon(b) == m.Icon(id);
            }
            if (m.IsFree(id) && !inBar) {
                pick = id;
                break;
            }
        }
        // With no new icon free, any free tile will do to uncover more, and the search starts
        // again on the next turn.
        if (pick < 0) {
            pick = CarefulTap(m);
        }
        ASSERT_GE(pick, 0);
        m.Tap(pick);
    }
}

} // namespace

TEST(PlayState, MatchesScoreWithTheComboWhileItsWindowIsOpen) {
    // Three triples of one floor: 1,1,1 then 2,2,2 then 3,3,3.
    StageData stage{1, 3, false, {}};
    for (int r = 0; r < 9; ++r) {
        stage.tiles.push_back({r, 0, 1});
    }
    BoardModel m;
    m.Lay(stage, BoardModel::DealtIcons(stage));
    // The third tap completes the triple, so its result is the one that carries the points.
    const auto triple = [&](int first) {
        rules::MoveResult last;
        for (int id = first; id < first + 3; ++id) {
            last = m.Tap(id);
        }
        return last;
    };
    EXPECT_EQ(triple(0).points, std::vector<int>{15});
    EXPECT_EQ(m.Combo(), 1);
    m.Tick(4.9f);
    EXPECT_EQ(triple(3).points, std::vector<int>{30}) << "inside the window: 15 + 15 x 1";
    EXPECT_EQ(m.Combo(), 2);
    // Reaching the end of the window exactly already closes it. The next match starts from combo 0
    // and earns the bare 15, so the score is 15 + 30 + 15 = 60.
    m.Tick(5.0f);
    EXPECT_EQ(m.Combo(), 0) << "the window ran out";
    EXPECT_EQ(triple(6).points, std::vector<int>{15});
    EXPECT_EQ(m.Score(), 60);
    EXPECT_EQ(m.phase(), Phase::Cleared);
    // The last match set the timer to the full window, and ten seconds would have used it up had
    // the clock still run.
    m.Tick(10.0f);
    EXPECT_EQ(m.ComboTimer(), rules::kComboWindow) << "the clock stands still once the stage is over";
}

TEST(PlayState, UndoPassesOverTilesThatHaveLeftTheBar) {
    // Moves A, B, C, A, A: the A triple vanishes; undo drops its two entries and takes C back.
    StageData stage{1, 3, false, {}};
    for (int r = 0; r < 9; ++r) {
        stage.tiles.push_back({r, 0, 1});
    }
    BoardModel m;
    // Icons 1, 2 and 3 stand for A, B and C. Tiles 0, 3 and 4 carry icon 1, so the fifth tap
    // removes them and leaves tiles 1 and 2 in the bar.
    m.Lay(stage, {1, 2, 3, 1, 1, 2, 3, 2, 3});
    for (int id : {0, 1, 2, 3, 4}) {
        ASSERT_TRUE(m.Tap(id).taken);
    }
    // The history is 0, 1, 2, 3, 4. Going back from its end, 4 and 3 are dropped and 2 is the
    // first still in the bar.
    EXPECT_EQ(m.TakeBack(), 2);
    EXPECT_EQ(m.UndoHistory(), (std::vector<int>{0, 1}));
    EXPECT_EQ(m.TakeBack(), 1);
    EXPECT_EQ(m.TakeBack(), -1) << "the first A left the bar with its triple";
    EXPECT_TRUE(m.UndoHistory().empty());
}

TEST(StageSave, RebuildsTheModelExactlyAndPlaysOnTheSame) {
    struct Case {
        const char* name;
        // Gets the generator that made the deal, so a case that shuffles draws on from there and
        // stays repeatable.
        std::function<void(BoardModel&, platform::Random&)> play;
    };
    const std::vector<Case> cases = {
        {"at the deal", [](BoardModel&, platform::Random&) {}},
        {"mid-stage", [](BoardModel& m, platform::Random&) { Taps(m, 7); }},
        {"after undo",
         [](BoardModel& m, platform::Random&) {
             Taps(m, 5);
             ASSERT_GE(m.TakeBack(), 0);
             m.CountUse(rules::Use::Undo);
         }},
        {"after shuffle",
         [](BoardModel& m, platform::Random& r) {
             Taps(m, 4);
             m.Shuffle(r);
             m.CountUse(rules::Use::Shuffle);
         }},
        {"with eight slots",
         [](BoardModel& m, platform::Random&) {
             m.SetSlots(8);
             Taps(m, 6);
         }},
        {"failed", [](BoardModel& m, platform::Random&) { Overfill(m); }},
        {"revived",
         [](BoardModel& m, platform::Random& r) {
             Overfill(m);
             // Resume must come first: Overfill leaves the stage failed, and the hint's tiles can
             // be taken once it is in play again.
             ASSERT_TRUE(m.Resume());
             m.CountUse(rules::Use::Revive);
             const rules::HintChoice hint = m.ChooseHint(r);
             ASSERT_TRUE(m.Take(m.HintTiles(hint.icon, hint.count)).taken);
         }},
        {"combo clock running",
         [](BoardModel& m, platform::Random&) {
             Taps(m, 9);
             m.Tick(1.25f);
         }},
    };
    const StageData stage = TwoFloors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator with the same seed gives each case the same deal, whatever the cases
        // before it drew.
        platform::Random random(7);
        BoardModel played;
        played.Deal(stage, random);
        c.play(played, random);

        const std::string text = StageSave::Write(4, played);
        std::string problem;
        const auto saved = StageSave::Read(text, &problem);
        ASSERT_TRUE(saved) << problem;
        EXPECT_EQ(saved->stage, 4);
        BoardModel resumed;
        ASSERT_TRUE(StageSave::Apply(*saved, stage, resumed, &problem)) << problem;
        EXPECT_TRUE(resumed.Save() == played.Save());
        EXPECT_EQ(StageSave::Write(4, resumed), text);
        // Which tiles are free depends on what still lies above them, so both models are asked
        // tile by tile besides comparing their snapshots.
        for (int id = 0; id < static_cast<int>(stage.tiles.size()); ++id) {
            ASSERT_EQ(resumed.IsFree(id), played.IsFree(id)) << "tile " << id;
        }
        // Both go on alike: the same taps give the same results, to the end of the stage.
        if (resumed.phase() == Phase::Failed) {
            // The loop below runs only while the stage is in play, so without this the failed case
            // would compare no moves.
            ASSERT_TRUE(resumed.Resume() && played.Resume());
        }
        while (played.Playing()) {
            const int id = CarefulTap(played);
            ASSERT_EQ(CarefulTap(resumed), id);
            const rules::MoveResult a = played.Tap(id), b = resumed.Tap(id);
            ASSERT_EQ(a.matches, b.matches);
            ASSERT_EQ(a.points, b.points);
            ASSERT_EQ(a.failed, b.failed);
        }
        EXPECT_TRUE(resumed.Save() == played.Save());
    }
}

TEST(StageSave, RefusesWhatItCouldNotPlayAndSaysWhy) {
    const StageData stage = TwoFloors();
    platform::Random random(3);
    BoardModel m;
    m.Deal(stage, random);
    Taps(m, 4);
    const std::string good = StageSave::Write(2, m);
    ASSERT_TRUE(StageSave::Read(good, nullptr));
    // Changes the first match only. A pattern that is not found is reported, so a change of the
    // format cannot quietly leave a case with the good text. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Four taps complete at most one triple, so one or four tiles remain and front exists. The
    // negative-score case also relies on this deal giving no match, as it looks for a score of 0.
    const int barTile = m.Bar().front();
    const int boardTile = m.BoardOrder().front();
    std::string twice =
        replace("\"bar\":[" + std::to_string(barTile), "\"bar\":[" + std::to_string(boardTile));
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"not JSON", good.substr(0, good.size() / 2), "line 1"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"another format", replace("\"format\":1", "\"format\":2"), "format 2"},
        {"no format", replace("\"format\":1,", ""), "\"format\" is missing"},
        {"a member missing", replace("\"undo\":", "\"undone\":"), "\"undo\" is missing"},
        {"a wrong type", replace("\"score\":", "\"score\":\"0\",\"x\":"), "\"score\" is not a whole number"},
        {"an unknown phase", replace("\"playing\"", "\"paused\""), "\"phase\""},
        {"a short tile row", replace("\"tiles\":[[", "\"tiles\":[[9],["), "tile 0 is not"},
        {"a tile in two places", twice, "is in two places"},
        {"a tile not the stage's", replace("\"board\":[", "\"board\":[99,"), "tile 99"},
        {"nine slots", replace("\"slots\":7", "\"slots\":9"), "9 slots"},
        {"failed with room in the bar", replace("\"playing\"", "\"failed\""), "phase"},
        {"a negative score", replace("\"score\":0", "\"score\":-5"), "out of range"},
        {"another stage's places", replace("[0,0,1,", "[0,7,1,"), "stage file has changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const auto saved = StageSave::Read(c.text, &problem);
        // A text can be well formed and still not fit the stage. Read lets such a text through,
        // and Apply must then refuse it and give the reason.
        if (saved) {
            // The copy is in mid-play, so an Apply that stopped halfway would leave a visible
            // difference.
            BoardModel target = m;
            const auto before = target.Save();
            EXPECT_FALSE(StageSave::Apply(*saved, stage, target, &problem));
            EXPECT_TRUE(target.Save() == before) << "a refused file changes nothing";
        }
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}
