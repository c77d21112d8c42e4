// What a clear earns and what is kept of it: the stars for each way of clearing, and the best
// stars and score of each stage, which a worse replay never lowers.

#include "GameFixture.h"

#include "game/data/Progress.h"
#include "game/rules/Stars.h"

#include <gtest/gtest.h>

using namespace testgame;
using rules::BoardModel;
using rules::Phase;
using rules::Use;

TEST(Stars, EachWayOfClearing) {
    struct Case {
        const char* name;
        std::function<void(BoardModel::Snapshot&)> play;
        int stars;
    };
    const auto use = [](Use u) { return [u](BoardModel::Snapshot& s) { ++s.used[static_cast<size_t>(u)]; }; };
    const Case cases[] = {
        {"no help", [](BoardModel::Snapshot&) {}, 3},
        {"an undo", use(Use::Undo), 2},
        {"a hint", use(Use::Hint), 2},
        {"a shuffle", use(Use::Shuffle), 2},
        {"the eighth slot", [](BoardModel::Snapshot& s) { s.slots = 8; }, 2},
        {"a revive", [](BoardModel::Snapshot& s) { s.revives = 1; }, 1},
        {"a revive and boosters",
         [&](BoardModel::Snapshot& s) {
             s.revives = 1;
             use(Use::Hint)(s);
             s.slots = 8;
         },
         1},
        {"still playing", [](BoardModel::Snapshot& s) { s.phase = Phase::Playing; }, 0},
        {"failed", [](BoardModel::Snapshot& s) { s.phase = Phase::Failed; }, 0},
    };
    for (const Case& c : cases) {
        BoardModel::Snapshot s;
        s.phase = Phase::Cleared;
        c.play(s);
        EXPECT_EQ(rules::StarsEarned(s), c.stars) << c.name;
    }
}

namespace {

// Stages of six tiles of one icon: two matches clear one, worth 15 + 30 in a row, 15 + 15 when
// the combo window runs out between them.
std::vector<StageData> SixTileStages(int count) {
    std::vector<StageData> out;
    for (int n = 1; n <= count; ++n) {
        out.push_back(StageData{n, 1, false, Block(0, 5, 0, 0, 1)});
    }
    return out;
}

} // namespace

TEST(Progress, TheBestOfEachStageIsKeptAndNeverLowered) {
    struct Clear {
        const char* name;
        bool hintFirst; // the hint takes the first three tiles
        bool slowly;    // the combo window runs out between the two matches
        int stars;      // earned by this clear
        int score;
        int bestStars; // kept after it
        int bestScore;
    };
    const Clear clears[] = {
        {"slowly, with the hint", true, true, 2, 30, 2, 30},
        {"quickly without help", false, false, 3, 45, 3, 45},
        {"slowly without help", false, true, 3, 30, 3, 45},
        {"quickly with the hint", true, false, 2, 45, 3, 45},
    };
    Game g(SixTileStages(2), Scripted());
    ASSERT_TRUE(g.Start());
    for (const Clear& c : clears) {
        SCOPED_TRACE(c.name);
        g.root()->StartGame(1);
        g.board()->EndDropIn();
        EXPECT_EQ(g.root()->LastStars(), 0) << "nothing earned while playing";
        if (c.hintFirst) {
            g.board()->OnClickHint();
        } else {
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(g.TapIcon(1));
            }
        }
        g.Frames(kLandFrames);
        if (c.slowly) {
            g.Seconds(rules::kComboWindow + 1);
        }
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(g.TapIcon(1));
        }
        g.Frames(kLandFrames);
        ASSERT_EQ(g.root()->model.phase(), Phase::Cleared);
        EXPECT_EQ(g.root()->LastStars(), c.stars);
        EXPECT_EQ(g.root()->model.Score(), c.score);
        // On disk as the clear shows: the next launch finds it.
        platform::Settings stored(g.session().settings().File());
        EXPECT_EQ(Progress::BestStars(stored, 1), c.bestStars);
        EXPECT_EQ(Progress::BestScore(stored, 1), c.bestScore);
        EXPECT_EQ(Progress::BestStars(stored, 2), 0) << "a stage never cleared has none";
    }
}
