/*
 * Keeps and reads one number per stage in the settings; writer and readers alike use the stage
 * number as text for the name, so all must form it the same way.
 */
#include "game/data/Progress.h"

#include "platform/settings/Settings.h"

#include <string>

namespace Progress {
namespace {

// A missing entry counts as 0, so a first value of 0 stores nothing; with 2 kept, a 3 replaces it
// and another 2 does not.
void KeepHigher(platform::Settings& settings, const char* key, int stage, int value) {
    const std::string name = std::to_string(stage);
    if (value > settings.GetIn(key, name).value_or(0)) {
        settings.SetIn(key, name, value);
    }
}

} // namespace

void KeepClear(platform::Settings& settings, int stage, int stars, int score) {
    KeepHigher(settings, kStarsKey, stage, stars);
    KeepHigher(settings, kBestScoreKey, stage, score);
}

int BestStars(const platform::Settings& settings, int stage) {
    return settings.GetIn(kStarsKey, std::to_string(stage)).value_or(0);
}

int BestScore(const platform::Settings& settings, int stage) {
    return settings.GetIn(kBestScoreKey, std::to_string(stage)).value_or(0);
}

} // namespace Progress
