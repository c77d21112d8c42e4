#pragma once
// What the player has reached on each stage, kept in the stored settings: the best stars
// ("stars") and the best score ("best_score"), each a table from the stage number to the
// value. A worse replay never lowers either.

namespace platform {
class Settings;
}

namespace Progress {

constexpr const char* kStarsKey = "stars";
constexpr const char* kBestScoreKey = "best_score";

// Keeps a clear of `stage` with `stars` and `score` where it beats what is kept (each on its
// own); not saved here.
void KeepClear(platform::Settings& settings, int stage, int stars, int score);
// The best so far; 0 for a stage never cleared.
int BestStars(const platform::Settings& settings, int stage);
int BestScore(const platform::Settings& settings, int stage);

} // namespace Progress
