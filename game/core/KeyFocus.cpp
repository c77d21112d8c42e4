/*
 * Picks a target from a list of centre points, either ahead in a direction, closest of all, or by
 * reading order, and hands back its index. The searches keep a running best and share one
 * tolerance and one reading-order test, so near-equal targets are settled alike. Nothing is kept
 * between calls, and an empty list gives -1 or an empty order.
 */
#include "game/core/KeyFocus.h"

#include <cmath>

namespace keyfocus {
namespace {

// Centres closer than this count as level (board units and screen points are far coarser).
constexpr float kLevel = 0.5f;

// Whether `a` comes before `b` in reading order: the upper one, then the left one.
bool ReadsBefore(Point a, Point b) {
    // The tolerance makes rows out of slightly uneven centres: y 10.0 and 10.3 are one row and x
    // decides, while 10.0 and 10.6 are two rows. Two points level on both axes give false both
    // ways, which leaves the earlier one in the list as the best.
    if (std::abs(a.y - b.y) > kLevel) {
        return a.y < b.y;
    }
    return a.x < b.x - kLevel;
}

} // namespace

int Nearest(std::span<const Point> targets, Point from, Direction direction) {
    int best = -1;
    float bestScore = 0, bestAside = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const float dx = targets[i].x - from.x, dy = targets[i].y - from.y;
        float ahead = 0, aside = 0;
        switch (direction) {
        case Direction::Left:
            ahead = -dx, aside = std::abs(dy);
            break;
        case Direction::Right:
            ahead = dx, aside = std::abs(dy);
            break;
        case Direction::Up:
            ahead = -dy, aside = std::abs(dx);
            break;
        case Direction::Down:
            ahead = dy, aside = std::abs(dx);
            break;
        }
        // This also drops the focused target itself, whose distance ahead is 0, so callers can
        // pass it in the list.
        if (ahead <= kLevel) {
            continue;
        }
        // For a move right from (0, 0), a target at (30, 0) scores 30 and one at (10, 12) scores
        // 10 + 24 = 34, so the farther one in line wins.
        const float score = ahead + 2 * aside;
        bool better = best < 0;
        if (!better) {
            const Point& b = targets[static_cast<std::size_t>(best)];
            if (std::abs(score - bestScore) > kLevel) {
                better = score < bestScore;
            } else if (std::abs(aside - bestAside) > kLevel) {
                better = aside < bestAside;
            } else {
                better = ReadsBefore(targets[i], b);
            }
        }
        if (better) {
            best = static_cast<int>(i);
            bestScore = score;
            bestAside = aside;
        }
    }
    return best;
}

// A target lying exactly at `from` counts here, with distance 0.
int Closest(std::span<const Point> targets, Point from) {
    int best = -1;
    float bestDistance = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const float d = std::hypot(targets[i].x - from.x, targets[i].y - from.y);
        bool better = best < 0;
        if (!better) {
            better = std::abs(d - bestDistance) > kLevel
                         ? d < bestDistance
                         : ReadsBefore(targets[i], targets[static_cast<std::size_t>(best)]);
        }
        if (better) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

int First(std::span<const Point> targets) {
    int best = -1;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (best < 0 || ReadsBefore(targets[i], targets[static_cast<std::size_t>(best)])) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<int> ReadingOrder(std::span<const Point> targets) {
    // The first of those left, again and again: level centres compare with a tolerance, which
    // a sort's comparison may not have.
    std::vector<int> order;
    std::vector<bool> taken(targets.size(), false);
    order.reserve(targets.size());
    for (std::size_t n = 0; n < targets.size(); ++n) {
        int best = -1;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // Fewer than n targets are taken on each pass, so an untaken one is found and `best`
            // is a valid index below.
            if (!taken[i] && (best < 0 || ReadsBefore(targets[i], targets[static_cast<std::size_t>(best)]))) {
                best = static_cast<int>(i);
            }
        }
        taken[static_cast<std::size_t>(best)] = true;
        order.push_back(best);
    }
    return order;
}

} // namespace keyfocus
