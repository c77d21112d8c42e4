#pragma once
// Which target the arrow keys move the focus to: pure geometry over the targets' centres, so
// that the board's tiles and a popup's buttons move the same way and a table test covers it.
//
// Points have y running down (the board's rows, the page's reading order). A move in a
// direction looks at the targets ahead of the focus in that direction (the half-plane past
// it) and takes the one with the least distance ahead plus twice the distance aside, so a
// target in line beats a nearer one off to the side. Ties go to the smaller distance aside,
// then to reading order (the upper one, then the left one), then to the earlier in the list.

#include <span>
#include <vector>

namespace keyfocus {

enum class Direction { Left, Right, Up, Down };

struct Point {
    float x = 0;
    float y = 0;
};

// The target the focus at `from` moves to, as an index into `targets`; -1 when none lies
// ahead in that direction.
int Nearest(std::span<const Point> targets, Point from, Direction direction);
// The target nearest to `from` in any direction (where the focus goes when its own target
// leaves); ties by reading order, then list order. -1 for an empty list.
int Closest(std::span<const Point> targets, Point from);
// Where the focus starts: the first target in reading order (the top row, its left end).
int First(std::span<const Point> targets);
// The indices of `targets` in reading order (list order among level ones): Tab's order.
std::vector<int> ReadingOrder(std::span<const Point> targets);

} // namespace keyfocus
