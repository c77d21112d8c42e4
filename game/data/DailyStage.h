#pragma once
// The daily challenge's stage: made by the stage generator from the designs with the date's
// seed alone, so every player gets the same one that day, and dealt proven winnable. The
// weekday sets the difficulty: Monday's plans are the designs' easiest, Sunday's the hardest.

#include "game/data/Daily.h"
#include "game/data/StageData.h"
#include "game/rules/BoardModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace Daily {

// Deals the icon count is chosen on; enough to tell the bands apart, quick at start-up.
constexpr int kIconDeals = 60;
// The solver's budget for each deal tried; past it (or after rules::kMaxDeals deals) the deal
// is one built to be won, from the same seed.
constexpr int64_t kDealBudget = 200'000;

// The stage of `date`; nullopt and *problem when the designs do not read or hold no plan.
std::optional<StageData> MakeStage(const Date& date, std::string_view designText, int maxIcons,
                                   std::string* problem);
// Lays `stage` (the stage of `date`) into `model` with `slots` slots, dealt from the date's
// seed and proven winnable with seven.
void Deal(rules::BoardModel& model, const StageData& stage, const Date& date, int slots);

} // namespace Daily
