#pragma once
// The casual player that stage difficulty is measured with: sees only the free tiles and
// prefers, in this order, to complete a triple; to extend a pair whose third is free; to start
// a triple whose three tiles are free; to extend a pair; to start a pair (another of the icon
// is free); anything else. Ties go to the tile that leaves most tiles free, then to the higher
// floor, then to the tile listed first.

#include "game/rules/CompactBoard.h"

#include <vector>

namespace rules {

// The preference class of a free tile, 6 (completes a triple) down to 1 (anything), from how
// many of its icon the bar holds and how many of its icon are free (the tile included).
constexpr int GreedyClass(int inBar, int freeOfIcon) {
    if (inBar == 2) {
        return 6;
    }
    if (inBar == 1) {
        return freeOfIcon >= 2 ? 5 : 3;
    }
    if (freeOfIcon >= 3) {
        return 4;
    }
    return freeOfIcon >= 2 ? 2 : 1;
}

// The greedy player's next tap, or -1 when no tile is free.
int GreedyChoice(const CompactBoard& board);

struct GreedyResult {
    bool won = false;
    std::vector<int> moves; // every tap, the overflowing one last when lost
};

// Plays the position to its end; the board is left as it was.
GreedyResult PlayGreedy(CompactBoard& board);

// A weaker player, the yardstick below the greedy one: completes a triple; else takes an icon
// the bar already holds; else the tile that leaves most tiles free. Ties as the greedy player.
constexpr int SimpleClass(int inBar) {
    return inBar >= 2 ? 3 : (inBar == 1 ? 2 : 1);
}
int SimpleChoice(const CompactBoard& board);
GreedyResult PlaySimple(CompactBoard& board);

} // namespace rules
