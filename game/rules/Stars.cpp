/*
 * Grades a stage's state by the first test that matches, from no stars upwards.
 */
#include "game/rules/Stars.h"

namespace rules {

int StarsEarned(const BoardModel::Snapshot& stage) {
    if (stage.phase != Phase::Cleared) {
        return 0;
    }
    if (stage.revives > 0 || stage.used[static_cast<size_t>(Use::Revive)] > 0) {
        return 1;
    }
    // Slots beyond kSlots count as help even when every booster counter is zero.
    const bool helped = stage.slots > kSlots || stage.used[static_cast<size_t>(Use::Undo)] > 0 ||
                        stage.used[static_cast<size_t>(Use::Hint)] > 0 ||
                        stage.used[static_cast<size_t>(Use::Shuffle)] > 0;
    return helped ? 2 : kMaxStars;
}

} // namespace rules
