/*
 * Picks a plan and one of its layouts for a date, sets the icon count, and deals the stage into a
 * rules model. Both steps draw from generators seeded by the date, so the order of the draws is
 * part of the result.
 */
#include "game/data/DailyStage.h"

#include "game/rules/Solver.h"
#include "game/stagetools/StageTools.h"
#include "platform/loop/Random.h"

#include <algorithm>

namespace Daily {

std::optional<StageData> MakeStage(const Date& date, std::string_view designText, int maxIcons,
                                   std::string* problem) {
    std::vector<stagetools::PlannedStage> plans;
    if (std::string why = stagetools::ReadPlans(std::string(designText), plans); !why.empty()) {
        *problem = "the stage designs do not read: " + why;
        return std::nullopt;
    }
    // Plans with a fixed icon count are the first lessons; the rest from easiest to hardest.
    std::erase_if(plans, [](const stagetools::PlannedStage& p) { return p.icons > 0; });
    if (plans.empty()) {
        *problem = "the stage designs hold no stage plan to make a daily stage from";
        return std::nullopt;
    }
    // The sum of a band's ends stands for its middle, and a higher one sorts first as easier. Ties
    // keep the designs' order.
    std::stable_sort(plans.begin(), plans.end(), [](const auto& a, const auto& b) {
        return a.band.min + a.band.max > b.band.min + b.band.max;
    });
    const int n = static_cast<int>(plans.size());
    const int w = Weekday(date);
    // Each weekday takes a seventh of the sorted plans: of ten, Monday gets index 0 and Sunday 8
    // and 9. With fewer than seven plans a slice could be empty, so it is widened to one.
    const int first = w * n / 7;
    const int end = std::max(first + 1, (w + 1) * n / 7);
    platform::Random random(Seed(date));
    const stagetools::PlannedStage& plan = plans[static_cast<size_t>(random.Range(first, std::min(end, n)))];
    StageData stage =
        plan.layouts[static_cast<size_t>(random.Range(0, static_cast<int>(plan.layouts.size())))];
    stage.stage = 0;
    stage.blockTypeCnt = stagetools::IconsForBand(stage, plan.band, kIconDeals, maxIcons);
    return stage;
}

void Deal(rules::BoardModel& model, const StageData& stage, const Date& date, int slots) {
    // Apart from the seed that chose the plan, so the deal is not tied to that choice.
    platform::Random random(Seed(date) ^ 0x9e3779b9u);
    model.SetSlots(slots);
    rules::DealWinnable(model, stage, random, stagetools::kSlots, kDealBudget);
}

} // namespace Daily
