/*
 * Plays a position out by a fixed rule, taking the best-ranked free tile until the board is won,
 * the bar overflows or no tile is free. The two players share the ranking and the play loop and
 * differ only in how they class an icon. The board serves as scratch space and is wound back
 * before the result is returned.
 */
#include "game/rules/Greedy.h"

#include <bit>
#include <tuple>

namespace rules {

namespace {

// The free tile with the largest (class, tiles it frees, floor); the first listed on a tie.
template <typename ClassOf> int BestFree(const CompactBoard& board, ClassOf classOf) {
    const CompactBoard::Bits& free = board.FreeBits();
    int best = -1;
    std::tuple<int, int, int> bestKey{};
    for (size_t w = 0; w < free.size(); ++w) {
        // Clearing the lowest set bit each round visits the free tiles in ascending order.
        for (uint64_t bits = free[w]; bits != 0; bits &= bits - 1) {
            const int t = static_cast<int>(w * 64) + std::countr_zero(bits);
            const int icon = board.Icon(t);
            // Tuples compare from the left, so (6, 0, 0) beats (5, 4, 2).
            const std::tuple<int, int, int> key{classOf(icon), board.Uncovers(t), board.Floor(t)};
            // Tiles come in list order, so a tie keeps the first.
            if (best < 0 || key > bestKey) {
                best = t;
                bestKey = key;
            }
        }
    }
    return best;
}

template <typename Choose> GreedyResult Play(CompactBoard& board, Choose choose) {
    GreedyResult result;
    while (!board.Won()) {
        const int t = choose(board);
        if (t < 0) {
            break;
        }
        // Recorded before the overflow test, because an overflowing move has still changed the
        // board and must be undone too.
        result.moves.push_back(t);
        if (!board.Move(t)) {
            break;
        }
    }
    // Read before the rewind, which puts the tiles back.
    result.won = board.Won();
    for (size_t i = result.moves.size(); i-- > 0;) {
        board.Undo(result.moves[i]);
    }
    return result;
}

} // namespace

int GreedyChoice(const CompactBoard& board) {
    return BestFree(board, [&](int icon) { return GreedyClass(board.BarOf(icon), board.FreeOf(icon)); });
}

int SimpleChoice(const CompactBoard& board) {
    return BestFree(board, [&](int icon) { return SimpleClass(board.BarOf(icon)); });
}

GreedyResult PlayGreedy(CompactBoard& board) {
    return Play(board, GreedyChoice);
}

GreedyResult PlaySimple(CompactBoard& board) {
    return Play(board, SimpleChoice);
}

} // namespace rules
