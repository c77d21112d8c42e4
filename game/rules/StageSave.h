#pragma once
// The stage in progress as stored text (stage.json beside settings.json): the stage number and
// the rules model's whole state, so that a run killed at any moment goes on from its last
// settled move. Written after every settled move; read once at start-up.

#include "game/data/StageData.h"
#include "game/rules/BoardModel.h"

#include <optional>
#include <string>

namespace rules {

struct SavedStage {
    int stage = 1;
    // The daily challenge's date (YYYY-MM-DD) when that is what is played; its stage is made
    // again from the date. Empty for a numbered stage.
    std::string daily;
    std::vector<TileData> places; // by tile, as the stage file lays them out
    BoardModel::Snapshot state;
};

class StageSave {
public:
    static constexpr int kFormat = 1;
    static constexpr const char* kFileName = "stage.json";
    // A larger file is refused unread (600 tiles take about 20 KiB).
    static constexpr std::size_t kMaxBytes = 1u << 20;

    // The text stored for `model` playing stage `stage` (or the daily of `daily`).
    static std::string Write(int stage, const BoardModel& model, const std::string& daily = {});
    // The stored stage; nullopt and *problem ("line L, column C: ...", or what is wrong) for
    // text that is not a stored stage of this format.
    static std::optional<SavedStage> Read(const std::string& text, std::string* problem);
    // Whether the text is a stored stage of this format, for stores that only keep it.
    static bool Check(const std::string& text, std::string* problem) {
        return Read(text, problem).has_value();
    }
    // Rebuilds `model` from `saved` for its stage: false (model untouched) when the stored
    // tiles are not that stage's places or the state breaks a rule (*problem says which).
    static bool Apply(const SavedStage& saved, const StageData& stage, BoardModel& model,
                      std::string* problem);
};

} // namespace rules
