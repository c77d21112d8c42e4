// The solver and the greedy player against the board model: known answers on hand-made deals,
// an exhaustive search on the model itself for many small random ones, and replays of their
// lines tap by tap.

#include "game/rules/Solver.h"
#include "game/rules/Greedy.h"
#include "platform/loop/Random.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

namespace {

using rules::BoardModel;
using rules::Outcome;

// Plays taps on the model, one move each; true when the stage is cleared at the end
// and no tap failed or was refused.
bool ReplayWins(const StageData& stage, const std::vector<int>& icons, const std::vector<int>& taps,
                int slots) {
    BoardModel model;
    model.Lay(stage, icons);
    for (int t : taps) {
        if (!model.IsFree(t)) {
            return false;
        }
        const rules::MoveResult r = model.Tap(t, slots);
        if (r.failed) {
            return false;
        }
    }
    return model.phase() == rules::Phase::Cleared;
}

// Exhaustive search on the model itself, no table, no pruning. `completeFirst`: when some free
// tile completes a triple, only such tiles are tried (the rule that is not safe).
bool ModelWinnable(const BoardModel& model, int slots, bool completeFirst) {
    if (model.phase() == rules::Phase::Cleared) {
        return true;
    }
    std::vector<int> free;
    std::vector<int> completing;
    for (int i = 0; i < model.TileCount(); ++i) {
        if (model.IsFree(i)) {
            free.push_back(i);
            int inBar = 0;
            for (int b : model.Bar()) {
                inBar += model.Icon(b) == model.Icon(i) ? 1 : 0;
            }
            if (inBar == 2) {
                completing.push_back(i);
            }
        }
    }
    for (int t : completeFirst && !completing.empty() ? completing : free) {
        BoardModel next = model;
        if (!next.Tap(t, slots).failed && ModelWinnable(next, slots, completeFirst)) {
            return true;
        }
    }
    return false;
}

// One column of tiles stacked on floors 1..n: only the top one is free.
StageData Column(int n) {
    StageData s{1, 2, false, {}, {}};
    for (int f = 1; f <= n; ++f) {
        s.tiles.push_back({0, 0, f});
    }
    return s;
}

rules::SolveResult SolveLaid(const StageData& stage, const std::vector<int>& icons, int slots) {
    BoardModel model;
    model.Lay(stage, icons);
    rules::Solver solver;
    return solver.Solve(model, slots);
}

TEST(Solver, KnownAnswersOnHandMadeDeals) {
    struct Case {
        const char* name;
        StageData stage;
        std::vector<int> icons; // file order; the top of a column is its last tile
        int slots;
        Outcome expected;
    };
    const StageData flat{1, 2, false, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}}, {}};
    const std::vector<Case> cases = {
        {"flat board, two icons", flat, {1, 2, 1, 2, 1, 2}, 7, Outcome::Win},
        {"flat board, two slots", flat, {1, 2, 1, 2, 1, 2}, 2, Outcome::Win},
        // From the top: A B A B A B. Four slots hold A B A B, the fifth tile makes a triple.
        {"column, four slots", Column(6), {2, 1, 2, 1, 2, 1}, 4, Outcome::Win},
        {"column, three slots", Column(6), {2, 1, 2, 1, 2, 1}, 3, Outcome::Lose},
        // From the top A B C A B C A B C: the bar must hold six before the first triple.
        {"column of three icons, five slots", Column(9), {3, 2, 1, 3, 2, 1, 3, 2, 1}, 5, Outcome::Lose},
        {"column of three icons, six slots", Column(9), {3, 2, 1, 3, 2, 1, 3, 2, 1}, 6, Outcome::Win},
    };
    for (const Case& c : cases) {
        const rules::SolveResult r = SolveLaid(c.stage, c.icons, c.slots);
        EXPECT_EQ(r.outcome, c.expected) << c.name;
        if (r.outcome == Outcome::Win) {
            EXPECT_TRUE(ReplayWins(c.stage, c.icons, r.moves, c.slots))
                << c.name << ": the line does not replay";
        }
    }
}

// A random small stage: a few floors over a 3 x 3 area, tiles listed floor by floor.
StageData SmallStage(platform::Random& random, int icons, int across = 3, int floors = 3) {
    StageData s{1, icons, random.Range(0, 2) == 1, {}, {}};
    for (int f = 1; f <= floors; ++f) {
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < across; ++r) {
                if (random.Range(0, 3) > 0) {
                    s.tiles.push_back({r, c, f});
                }
            }
        }
    }
    s.tiles.resize(s.tiles.size() / 3 * 3);
    return s;
}

TEST(Solver, AgreesWithExhaustiveSearchOnTheModelAndItsLinesReplay) {
    platform::Random random(7);
    int wins = 0, losses = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const StageData stage = SmallStage(random, 3 + trial % 3);
        if (stage.tiles.size() < 6 || stage.tiles.size() > 15) {
            continue;
        }
        const int slots = 2 + trial % 3;
        BoardModel model;
        model.Deal(stage, random);
        rules::Solver solver;
        const rules::SolveResult r = solver.Solve(model, slots);
        const bool exact = ModelWinnable(model, slots, false);
        ASSERT_NE(r.outcome, Outcome::Unknown);
        EXPECT_EQ(r.outcome == Outcome::Win, exact) << "trial " << trial;
        std::vector<int> icons;
        for (int i = 0; i < model.TileCount(); ++i) {
            icons.push_back(model.Icon(i));
        }
        if (r.outcome == Outcome::Win) {
            ++wins;
            EXPECT_TRUE(ReplayWins(stage, icons, r.moves, slots)) << "trial " << trial;
        } else {
            ++losses;
        }
    }
    // Both answers occur, or the comparison says little.
    EXPECT_GT(wins, 20);
    EXPECT_GT(losses, 20);
}

TEST(Solver, FindsTheWinThatAlwaysCompletingATripleMisses) {
    // Found by searching small random deals for one that the exhaustive search wins and the
    // search that completes a triple whenever it can loses (three slots).
    const StageData stage{1,
                          3,
                          true,
                          {{0, 0, 1},
                           {1, 0, 1},
                           {0, 1, 1},
                           {1, 1, 1},
                           {0, 2, 1},
                           {1, 2, 1},
                           {1, 0, 2},
                           {0, 1, 2},
                           {1, 1, 2},
                           {0, 2, 2},
                           {0, 0, 3},
                           {1, 0, 3},
                           {1, 1, 3},
                           {0, 0, 4},
                           {1, 0, 4},
                           {0, 1, 4},
                           {1, 1, 4},
                           {0, 2, 4}},
                          {}};
    const std::vector<int> icons = {2, 1, 2, 3, 3, 1, 2, 1, 2, 1, 1, 3, 3, 2, 2, 1, 3, 3};
    BoardModel model;
    model.Lay(stage, icons);
    ASSERT_TRUE(ModelWinnable(model, 3, false));
    ASSERT_FALSE(ModelWinnable(model, 3, true));
    const rules::SolveResult r = SolveLaid(stage, icons, 3);
    ASSERT_EQ(r.outcome, Outcome::Win);
    EXPECT_TRUE(ReplayWins(stage, icons, r.moves, 3));
}

TEST(Solver, RunsOutOfBudgetAsUnknown) {
    const std::vector<int> icons = {3, 2, 1, 3, 2, 1, 3, 2, 1};
    BoardModel model;
    model.Lay(Column(9), icons);
    rules::Solver solver;
    EXPECT_EQ(solver.Solve(model, 6, 3).outcome, Outcome::Unknown);
    EXPECT_EQ(solver.Solve(model, 6).outcome, Outcome::Win) << "the table of the cut search must not linger";
}

TEST(Solver, StartsFromThePositionInPlay) {
    // A B A B A B from the top, four slots: after taking A and B the bar holds A B.
    BoardModel model;
    model.Lay(Column(6), {2, 1, 2, 1, 2, 1});
    for (int t : {5, 4}) {
        model.Tap(t, 4);
    }
    rules::Solver solver;
    const rules::SolveResult r = solver.Solve(model, 4);
    ASSERT_EQ(r.outcome, Outcome::Win);
    EXPECT_EQ(r.moves, (std::vector<int>{3, 2, 1, 0}));
    // With three slots from here the fourth tile overflows.
    EXPECT_EQ(solver.Solve(model, 3).outcome, Outcome::Lose);
}

TEST(Greedy, PrefersAsListedAndTiesToWhatUncoversMost) {
    // One floor of nine tiles; tile 8 also lies under a floor-2 tile (9) that covers it alone.
    StageData stage{1, 4, false, {}, {}};
    for (int r = 0; r < 9; ++r) {
        stage.tiles.push_back({r, 0, 1});
    }
    struct Case {
        const char* name;
        std::vector<int> icons; // tiles 0..8 on floor 1
        std::vector<int> taken; // played first, in order
        int expected;
    };
    const std::vector<Case> cases = {
        // Bar A: A (extend a pair, third free) beats B B B (start a triple).
        {"extend a pair whose third is free", {1, 1, 1, 2, 2, 2, 3, 3, 3}, {0}, 1},
        // Bar A with no other A free: B B B (start a triple) beats extending.
        {"start a triple over a lone pair", {1, 1, 2, 2, 2, 3, 3, 4, 4}, {0}, 2},
        // Bar A A: complete it.
        {"complete a triple", {1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 1}, 2},
        // Nothing but pairs to start: the first listed.
        {"start a pair, the first listed", {1, 2, 3, 4, 1, 2, 3, 4, 5}, {}, 0},
    };
    for (Case c : cases) {
        c.icons.resize(9);
        BoardModel model;
        StageData s = stage;
        model.Lay(s, c.icons);
        for (int t : c.taken) {
            model.Tap(t, 7);
        }
        rules::CompactBoard board;
        ASSERT_TRUE(board.Load(model, 7));
        EXPECT_EQ(rules::GreedyChoice(board), c.expected) << c.name;
    }
    // Tile 9 on floor 2 covers tile 8. Icon 9 is on tiles 7 and 9, both free, both starting a
    // pair; 9 frees tile 8 and wins the tie.
    stage.tiles.push_back({8, 0, 2});
    BoardModel model;
    model.Lay(stage, {1, 2, 3, 4, 5, 6, 7, 9, 1, 9});
    rules::CompactBoard board;
    ASSERT_TRUE(board.Load(model, 7));
    EXPECT_EQ(rules::GreedyChoice(board), 9) << "ties go to the tile that leaves most tiles free";
}

TEST(Greedy, TheSimplePlayerTakesWhatTheBarHoldsBeforeAnyPlan) {
    // One floor of nine tiles; tile 9 on floor 2 covers tile 8 alone.
    StageData stage{1, 4, false, {}, {}};
    for (int r = 0; r < 9; ++r) {
        stage.tiles.push_back({r, 0, 1});
    }
    stage.tiles.push_back({8, 0, 2});
    struct Case {
        const char* name;
        std::vector<int> icons; // tiles 0..9
        std::vector<int> taken; // played first, in order
        int simple, greedy;
    };
    const std::vector<Case> cases = {
        {"complete a triple", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4}, {0, 1}, 2, 2},
        // Bar A, its last A free, B B B free: the greedy player starts the triple.
        {"an icon the bar holds", {1, 1, 2, 2, 2, 3, 3, 4, 4, 5}, {0}, 1, 2},
        // Empty bar: no plan, the tile that frees most (9 frees 8).
        {"the tile that frees most", {1, 1, 2, 2, 2, 3, 3, 4, 4, 5}, {}, 9, 2},
    };
    for (const Case& c : cases) {
        BoardModel model;
        model.Lay(stage, c.icons);
        for (int t : c.taken) {
            model.Tap(t, 7);
        }
        rules::CompactBoard board;
        ASSERT_TRUE(board.Load(model, 7));
        EXPECT_EQ(rules::SimpleChoice(board), c.simple) << c.name;
        EXPECT_EQ(rules::GreedyChoice(board), c.greedy) << c.name;
    }
}

TEST(Greedy, TheSimplePlayersGamesReplayOnTheModel) {
    platform::Random random(5);
    int won = 0, lost = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const StageData stage = SmallStage(random, 4 + trial % 3);
        if (stage.tiles.size() < 9) {
            continue;
        }
        BoardModel model;
        model.Deal(stage, random);
        rules::CompactBoard board;
        ASSERT_TRUE(board.Load(model, 4));
        const rules::GreedyResult g = rules::PlaySimple(board);
        for (size_t i = 0; i < g.moves.size(); ++i) {
            ASSERT_TRUE(model.IsFree(g.moves[i])) << "trial " << trial;
            model.Tap(g.moves[i], 4);
        }
        EXPECT_EQ(model.phase() == rules::Phase::Cleared, g.won) << "trial " << trial;
        (g.won ? won : lost) += 1;
    }
    EXPECT_GT(won, 10);
    EXPECT_GT(lost, 10);
}

TEST(Greedy, ItsGamesReplayOnTheModelWithTheSameEnd) {
    platform::Random random(3);
    int won = 0, lost = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const StageData stage = SmallStage(random, 4 + trial % 3);
        if (stage.tiles.size() < 9) {
            continue;
        }
        BoardModel model;
        model.Deal(stage, random);
        rules::CompactBoard board;
        ASSERT_TRUE(board.Load(model, 4));
        const rules::GreedyResult g = rules::PlayGreedy(board);
        bool failed = false;
        for (size_t i = 0; i < g.moves.size(); ++i) {
            ASSERT_TRUE(model.IsFree(g.moves[i])) << "trial " << trial;
            failed = model.Tap(g.moves[i], 4).failed;
            ASSERT_EQ(failed, !g.won && i + 1 == g.moves.size()) << "trial " << trial << ", tap " << i;
        }
        EXPECT_EQ(model.phase() == rules::Phase::Cleared, g.won) << "trial " << trial;
        (g.won ? won : lost) += 1;
    }
    EXPECT_GT(won, 10);
    EXPECT_GT(lost, 10);
}

TEST(Deal, DealIconsAreTheIconsOfTheDeal) {
    StageData stage = Column(12);
    stage.blockTypeCnt = 3;
    for (uint32_t seed : {1u, 2u, 99u}) {
        platform::Random a(seed), b(seed);
        BoardModel model;
        model.Deal(stage, a);
        const std::vector<int> icons = BoardModel::DealIcons(stage, b);
        for (int i = 0; i < model.TileCount(); ++i) {
            EXPECT_EQ(model.Icon(i), icons[static_cast<size_t>(i)]) << "seed " << seed << ", tile " << i;
        }
    }
}

TEST(Deal, TheGuardDealsAgainUntilProvenWinnable) {
    // Twelve tiles in one column with three slots: most deals are lost; the guard's deal wins,
    // and the same seed gives the same deal.
    StageData stage = Column(12);
    stage.blockTypeCnt = 2;
    int redealt = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        platform::Random a(seed), b(seed);
        BoardModel first, second;
        const int deals = rules::DealWinnable(first, stage, a, 3);
        EXPECT_EQ(rules::DealWinnable(second, stage, b, 3), deals);
        for (int i = 0; i < first.TileCount(); ++i) {
            ASSERT_EQ(first.Icon(i), second.Icon(i));
        }
        rules::Solver solver;
        EXPECT_EQ(solver.Solve(first, 3).outcome, Outcome::Win)
            << "seed " << seed << ", " << deals << " deals";
        redealt += deals > 1 ? 1 : 0;
    }
    EXPECT_GT(redealt, 0);
}

TEST(Deal, ADealBuiltToBeWonIsWonWithThreeSlotsOnEveryLayout) {
    // Layouts where most deals are lost, stacked and flat: the built deal keeps the stage's
    // icons and wins with three slots whatever the seed.
    StageData column = Column(15);
    column.blockTypeCnt = 5;
    StageData stacked{1, 4, false, {}};
    for (int f = 1; f <= 4; ++f) {
        for (int r = 0; r < 3; ++r) {
            stacked.tiles.push_back({r, 0, f});
        }
    }
    for (const StageData& stage : {column, stacked}) {
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            platform::Random random(seed);
            std::vector<int> icons = rules::WinnableByConstruction(stage, random);
            std::vector<int> dealt = BoardModel::DealtIcons(stage);
            BoardModel model;
            model.Lay(stage, icons);
            rules::Solver solver;
            EXPECT_EQ(solver.Solve(model, 3).outcome, Outcome::Win)
                << stage.tiles.size() << " tiles, seed " << seed;
            std::sort(icons.begin(), icons.end());
            std::sort(dealt.begin(), dealt.end());
            EXPECT_EQ(icons, dealt) << "the stage's own icons";
        }
    }
}

} // namespace
