// The arrow keys' choice of the next target, as a table: in-line targets, ties, nothing ahead.

#include "game/core/KeyFocus.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using keyfocus::Direction;
using keyfocus::Point;

namespace {

// A board of three columns and three rows at the tile grid's steps (120 across, 130 down).
const std::vector<Point> kGrid = {{0, 0},     {120, 0}, {240, 0},   {0, 130},  {120, 130},
                                  {240, 130}, {0, 260}, {120, 260}, {240, 260}};

struct MoveCase {
    std::string what;
    std::vector<Point> targets;
    Point from;
    Direction direction;
    int expected;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.what;
}

class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, PickTheNearestAheadWithItsTieRule) {
    const MoveCase& c = GetParam();
    EXPECT_EQ(keyfocus::Nearest(c.targets, c.from, c.direction), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    KeyFocus, Moves,
    ::testing::Values(
        MoveCase{"right from the middle", kGrid, {120, 130}, Direction::Right, 5},
        MoveCase{"left from the middle", kGrid, {120, 130}, Direction::Left, 3},
        MoveCase{"up from the middle", kGrid, {120, 130}, Direction::Up, 1},
        MoveCase{"down from the middle", kGrid, {120, 130}, Direction::Down, 7},
        MoveCase{"right at the right edge finds nothing", kGrid, {240, 130}, Direction::Right, -1},
        MoveCase{"up at the top edge finds nothing", kGrid, {0, 0}, Direction::Up, -1},
        MoveCase{"nothing at all", {}, {0, 0}, Direction::Down, -1},
        MoveCase{"a target level with the focus is not ahead", {{0, 50}}, {0, 0}, Direction::Left, -1},
        MoveCase{"a target behind is never taken", {{-120, 0}}, {0, 0}, Direction::Right, -1},
        // 130 ahead in line scores 130; 60 ahead and 65 aside scores 190.
        MoveCase{"in line beats nearer off to the side", {{60, 65}, {130, 0}}, {0, 0}, Direction::Right, 1},
        // 60 ahead and 20 aside scores 100, as 100 ahead in line does: the smaller aside wins.
        MoveCase{"an equal score goes to the smaller distance aside",
                 {{60, 20}, {100, 0}},
                 {0, 0},
                 Direction::Right,
                 1},
        MoveCase{"a tie across goes to the upper one", {{120, 65}, {120, -65}}, {0, 0}, Direction::Right, 1},
        MoveCase{"a tie up goes to the left one", {{60, -130}, {-60, -130}}, {0, 0}, Direction::Up, 1},
        MoveCase{
            "the same place twice goes to the earlier", {{120, 0}, {120, 0}}, {0, 0}, Direction::Right, 0},
        // Only off to the side ahead: still taken (the half-plane), the least off first.
        MoveCase{"far aside is taken when nothing is in line",
                 {{10, 390}, {20, 260}},
                 {0, 0},
                 Direction::Right,
                 1},
        // An even floor's tile sits half a cell right and down of the odd floor's grid.
        MoveCase{"down onto a half-shifted floor", {{60, 65}, {0, 260}}, {0, 0}, Direction::Down, 0}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return "case" + std::to_string(info.index); });

struct PickCase {
    std::string what;
    std::vector<Point> targets;
    Point from;
    int closest;
    int first;
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.what;
}

class Picks : public ::testing::TestWithParam<PickCase> {};

TEST_P(Picks, ClosestAndFirstInReadingOrder) {
    const PickCase& c = GetParam();
    EXPECT_EQ(keyfocus::Closest(c.targets, c.from), c.closest) << c.what;
    EXPECT_EQ(keyfocus::First(c.targets), c.first) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    KeyFocus, Picks,
    ::testing::Values(PickCase{"empty", {}, {0, 0}, -1, -1},
                      PickCase{"the grid from its middle", kGrid, {120, 130}, 4, 0},
                      PickCase{"equally far: the upper one", {{0, 100}, {100, 0}}, {0, 0}, 1, 1},
                      PickCase{"equally far on one row: the left one", {{100, 0}, {-100, 0}}, {0, 0}, 1, 1},
                      PickCase{
                          "the top row's left end starts", {{240, 0}, {0, 130}, {120, 0}}, {250, 120}, 0, 2}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
