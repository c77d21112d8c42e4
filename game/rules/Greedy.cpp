#include "game/rules/Greedy.h"

#include <bit>
#include <tuple>

namespace rules {

int GreedyChoice(const CompactBoard& board) {
    const CompactBoard::Bits& free = board.FreeBits();
    int best = -1;
    std::tuple<int, int, int> bestKey{};
    for (size_t w = 0; w < free.size(); ++w) {
        for (uint64_t bits = free[w]; bits != 0; bits &= bits - 1) {
            const int t = static_cast<int>(w * 64) + std::countr_zero(bits);
            const int icon = board.Icon(t);
            const std::tuple<int, int, int> key{GreedyClass(board.BarOf(icon), board.FreeOf(icon)),
                                                board.Uncovers(t), board.Floor(t)};
            // Tiles come in list order, so a tie keeps the first.
            if (best < 0 || key > bestKey) {
                best = t;
                bestKey = key;
            }
        }
    }
    return best;
}

GreedyResult PlayGreedy(CompactBoard& board) {
    GreedyResult result;
    while (!board.Won()) {
        const int t = GreedyChoice(board);
        if (t < 0) {
            break;
        }
        result.moves.push_back(t);
        if (!board.Move(t)) {
            break;
        }
    }
    result.won = board.Won();
    for (size_t i = result.moves.size(); i-- > 0;) {
        board.Undo(result.moves[i]);
    }
    return result;
}

} // namespace rules
