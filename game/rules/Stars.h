#pragma once
// The stars a clear earns: 3 without any booster and without a revive, 2 with boosters (the
// eighth slot among them) but no revive, 1 after a revive; none for a stage not cleared.

#include "game/rules/BoardModel.h"

namespace rules {

constexpr int kMaxStars = 3;

int StarsEarned(const BoardModel::Snapshot& stage);

} // namespace rules
