// The rules model on its own: the cover relation as drawn, the bar's insertion rule, the
// landing check with matching and the overflow test, the end of a stage, and the deal.

#include "game/rules/BoardModel.h"
#include "platform/loop/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using rules::BoardModel;
using rules::Phase;

namespace {

// A single floor of `n` tiles in a row (all free), with these icons in list order.
BoardModel Row(const std::vector<int>& icons) {
    StageData stage{1, 1, false, {}};
    for (size_t i = 0; i < icons.size(); ++i) {
        stage.tiles.push_back({static_cast<int>(i % 9), static_cast<int>(i / 9), 1});
    }
    BoardModel m;
    m.Lay(stage, icons);
    return m;
}

std::vector<int> BarIcons(const BoardModel& m) {
    std::vector<int> out;
    for (int id : m.Bar()) {
        out.push_back(m.Icon(id));
    }
    return out;
}

// The first board tile with this icon.
int FirstOf(const BoardModel& m, int icon) {
    for (int id : m.BoardOrder()) {
        if (m.Icon(id) == icon) {
            return id;
        }
    }
    return -1;
}

// Taps each icon's first board tile, one move after the other.
void Play(BoardModel& m, const std::vector<int>& icons, int maxSlot = 7) {
    for (int icon : icons) {
        const int id = FirstOf(m, icon);
        ASSERT_GE(id, 0) << "no board tile with icon " << icon;
        ASSERT_TRUE(m.Tap(id, maxSlot).taken);
    }
}

} // namespace

TEST(Cover, FollowsWhatIsDrawnByFloorParityAndEvenIntervalY) {
    struct Case {
        const char* what;
        TileData lower;
        TileData upper;
        bool withEvenY;
        bool withoutEvenY;
    };
    const Case cases[] = {
        // Odd under even: even floors sit half a cell right (and, with even_interval_y, down).
        {"odd under even (x-1,y-1)", {3, 3, 1}, {2, 2, 2}, true, false},
        {"odd under even (x,y-1)", {3, 3, 1}, {3, 2, 2}, true, false},
        {"odd under even (x-1,y)", {3, 3, 1}, {2, 3, 2}, true, true},
        {"odd under even (x,y)", {3, 3, 1}, {3, 3, 2}, true, true},
        {"odd under even (x+1,y)", {3, 3, 1}, {4, 3, 2}, false, false},
        {"odd under even (x,y+1)", {3, 3, 1}, {3, 4, 2}, false, false},
        // Even under odd: the cells to the right and below.
        {"even under odd (x+1,y+1)", {3, 3, 2}, {4, 4, 3}, true, false},
        {"even under odd (x+1,y)", {3, 3, 2}, {4, 3, 3}, true, true},
        {"even under odd (x,y+1)", {3, 3, 2}, {3, 4, 3}, true, false},
        {"even under odd (x-1,y)", {3, 3, 2}, {2, 3, 3}, false, false},
        // Same parity lines up: only the same cell, however many floors apart.
        {"1 under 3, same cell", {3, 3, 1}, {3, 3, 3}, true, true},
        {"2 under 4, (x+1,y)", {3, 3, 2}, {4, 3, 4}, false, false},
        {"1 under 4, (x-1,y-1)", {3, 3, 1}, {2, 2, 4}, true, false},
        // Never from below or beside.
        {"same floor, same cell", {3, 3, 2}, {3, 3, 2}, false, false},
        {"upper below lower", {3, 3, 3}, {3, 3, 2}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules::Covers(c.upper, c.lower, true), c.withEvenY) << c.what << ", even_interval_y";
        EXPECT_EQ(rules::Covers(c.upper, c.lower, false), c.withoutEvenY) << c.what << ", flat";
    }
}

TEST(Cover, GraphHoldsExactlyThePairsThatCover) {
    // A dense random pile: the graph's lists must be the pairwise relation, nothing more.
    platform::Random random(7);
    for (bool evenY : {false, true}) {
        std::set<std::tuple<int, int, int>> places;
        std::vector<TileData> tiles;
        while (tiles.size() < 120) {
            const TileData t{random.Range(0, 6), random.Range(0, 6), random.Range(1, 7)};
            if (places.insert({t.row, t.col, t.floor}).second) {
                tiles.push_back(t);
            }
        }
        const rules::CoverGraph graph(tiles, evenY);
        for (int lower = 0; lower < static_cast<int>(tiles.size()); ++lower) {
            std::set<int> expected;
            for (int upper = 0; upper < static_cast<int>(tiles.size()); ++upper) {
                if (rules::Covers(tiles[static_cast<size_t>(upper)], tiles[static_cast<size_t>(lower)],
                                  evenY)) {
                    expected.insert(upper);
                }
            }
            const auto& above = graph.Above(lower);
            EXPECT_EQ(std::set<int>(above.begin(), above.end()), expected) << "tile " << lower;
            EXPECT_EQ(above.size(), expected.size()) << "no pair twice";
            for (int upper : above) {
                const auto& below = graph.Below(upper);
                EXPECT_NE(std::find(below.begin(), below.end(), lower), below.end());
            }
        }
    }
}

TEST(Cover, FreeFollowsTheTilesStillOnTheBoard) {
    // Floor 1: (0,0) and (1,0); floor 2 at (0,0) lies on both with even_interval_y false.
    BoardModel m;
    m.Lay(StageData{1, 1, false, {{0, 0, 1}, {1, 0, 1}, {0, 0, 2}}}, {1, 1, 1});
    EXPECT_FALSE(m.IsFree(0));
    EXPECT_FALSE(m.IsFree(1));
    EXPECT_TRUE(m.IsFree(2));
    ASSERT_TRUE(m.Tap(2, 7).taken);
    EXPECT_TRUE(m.IsFree(0));
    EXPECT_TRUE(m.IsFree(1));
    m.ReturnToBoard(2);
    EXPECT_FALSE(m.IsFree(0)) << "undo covers them again";
}

TEST(Bar, TileGoesRightAfterTheLastOfItsIconOrAtTheEnd) {
    struct Case {
        std::vector<int> bar;
        int tapped;
        std::vector<int> expected;
        int after; // index in `bar` of the tile it goes behind; -1: the front
    };
    const Case cases[] = {
        {{1, 2, 2}, 1, {1, 1, 2, 2}, 0},
        {{1, 2, 3}, 2, {1, 2, 2, 3}, 1},
        {{1, 2}, 3, {1, 2, 3}, 1},
        {{}, 4, {4}, -1},
    };
    for (const Case& c : cases) {
        std::vector<int> icons = c.bar;
        icons.push_back(c.tapped);
        BoardModel m = Row(icons);
        for (size_t i = 0; i + 1 < icons.size(); ++i) {
            m.Tap(static_cast<int>(i), 7);
        }
        const rules::MoveResult r = m.Tap(static_cast<int>(icons.size()) - 1, 7);
        EXPECT_EQ(BarIcons(m), c.expected);
        ASSERT_EQ(r.after.size(), 1u);
        EXPECT_EQ(r.after[0], c.after); // in a row laid out and tapped in order, ids are indexes
    }
}

TEST(Move, TheTripleAMoveCompletesVanishesBeforeTheNextTapGoesIn) {
    // A A B B C C D, then the third B, A and C: each vanishes with its own move.
    BoardModel m = Row({1, 1, 2, 2, 3, 3, 4, 2, 1, 3});
    Play(m, {1, 1, 2, 2, 3, 3, 4});
    for (int icon : {2, 1, 3}) {
        const rules::MoveResult r = m.Tap(FirstOf(m, icon), 7);
        ASSERT_EQ(r.matches.size(), 1u) << icon;
        EXPECT_EQ(m.Icon(r.matches[0][0]), icon);
        EXPECT_FALSE(r.failed);
    }
    EXPECT_EQ(BarIcons(m), (std::vector<int>{4})) << "no triple stays in the bar";

    // Bar C C A A B B, then C and C: the second C goes behind B, not in front of A.
    BoardModel order = Row({3, 3, 1, 1, 2, 2, 3, 3});
    Play(order, {3, 3, 1, 1, 2, 2, 3, 3});
    EXPECT_EQ(BarIcons(order), (std::vector<int>{1, 1, 2, 2, 3}));
}

TEST(Move, OverflowFailsOnlyWithoutATripleAndEndsTheStage) {
    struct Case {
        const char* what;
        int maxSlot;
        int tapped; // the icon tapped onto A A B C D E F
        bool failed;
    };
    const Case cases[] = {
        {"the third A completes a triple", 7, 1, false},
        {"an eighth odd tile", 7, 7, true},
        {"an eighth odd tile with eight slots", 8, 7, false},
    };
    for (const Case& c : cases) {
        BoardModel m = Row({1, 1, 2, 3, 4, 5, 6, 1, 7, 7});
        Play(m, {1, 1, 2, 3, 4, 5, 6}, c.maxSlot);
        const rules::MoveResult r = m.Tap(FirstOf(m, c.tapped), c.maxSlot);
        EXPECT_EQ(r.failed, c.failed) << c.what;
        EXPECT_EQ(m.phase(), c.failed ? Phase::Failed : Phase::Playing) << c.what;
        if (c.failed) {
            EXPECT_EQ(static_cast<int>(m.Bar().size()), c.maxSlot + 1) << c.what;
            EXPECT_FALSE(m.Tap(FirstOf(m, 1), c.maxSlot).taken) << "no move after the end";
        }
    }
}

TEST(Move, StageIsClearedByTheLastMoveOnlyAndAFailedOneResumes) {
    BoardModel m = Row({1, 1, 1, 2, 2, 2});
    int clears = 0;
    for (int id = 0; id < 6; ++id) {
        const rules::MoveResult r = m.Tap(id, 7);
        clears += r.cleared ? 1 : 0;
        EXPECT_TRUE(!r.cleared || id == 5) << "cleared by the last move";
    }
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(m.phase(), Phase::Cleared);

    BoardModel failed = Row({1, 2, 3, 4, 5, 6, 7, 8, 1, 1});
    Play(failed, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(failed.phase(), Phase::Failed);
    ASSERT_TRUE(failed.Resume());
    // The resurrection's hint brings the first icon's two missing tiles as one move.
    platform::Random random(1);
    const rules::HintChoice hint = failed.ChooseHint(random);
    EXPECT_EQ(hint.icon, 1);
    EXPECT_EQ(hint.count, 2);
    const rules::MoveResult r = failed.Take(failed.HintTiles(hint.icon, hint.count), 7);
    EXPECT_EQ(r.matches.size(), 1u);
    EXPECT_FALSE(r.failed) << "one move: the overflow test comes after its triple";
    EXPECT_EQ(failed.phase(), Phase::Playing);
    EXPECT_EQ(failed.Bar().size(), 7u);
}

TEST(Move, UndoPutsATileBackAtTheEndOfTheList) {
    BoardModel m = Row({5, 6, 5, 5});
    Play(m, {5, 6});
    const int six = m.Bar().back();
    ASSERT_TRUE(m.ReturnToBoard(six));
    EXPECT_EQ(m.BoardOrder().back(), six);
    EXPECT_FALSE(m.ReturnToBoard(six)) << "not in the bar any more";
    EXPECT_EQ(BarIcons(m), (std::vector<int>{5}));
}

TEST(Deal, IconsInRunsOfThreeThenACyclicShuffleFromTheSeed) {
    const StageData stage{1,
                          2,
                          false,
                          {{0, 0, 1},
                           {1, 0, 1},
                           {2, 0, 1},
                           {3, 0, 1},
                           {4, 0, 1},
                           {5, 0, 1},
                           {6, 0, 1},
                           {7, 0, 1},
                           {8, 0, 1},
                           {0, 1, 1},
                           {1, 1, 1},
                           {2, 1, 1}}};
    EXPECT_EQ(BoardModel::DealtIcons(stage), (std::vector<int>{1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2}));
    auto deal = [&](uint32_t seed) {
        platform::Random random(seed);
        BoardModel m;
        m.Deal(stage, random);
        std::vector<int> icons;
        for (int id = 0; id < m.TileCount(); ++id) {
            icons.push_back(m.Icon(id));
        }
        return icons;
    };
    const std::vector<int> one = deal(1);
    EXPECT_EQ(one, deal(1)) << "a seed gives the same deal";
    EXPECT_NE(one, deal(2));
    std::vector<int> sorted = one;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2})) << "the multiset is kept";
    // Pinned: replays and bug reports need the same deal on every standard library.
    EXPECT_EQ(one, (std::vector<int>{2, 1, 1, 1, 2, 1, 1, 2, 2, 2, 2, 1}));
}
