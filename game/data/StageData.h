#pragma once
// The records of the stage data file. Field names are the file's JSON keys, and the writer
// emits them in the order declared here.

#include <nlohmann/json.hpp>

#include <concepts>
#include <optional>
#include <vector>

// Limits of the stage content: the board is 9 cells wide and 10 high.
constexpr int STAGE_MAX_ROW = 8;
constexpr int STAGE_MAX_COL = 9;

struct TileData {
    int row = 0;   // horizontal cell, 0 at the left
    int col = 0;   // vertical cell, 0 at the top
    int floor = 0; // 1 is the bottom
    friend bool operator==(const TileData&, const TileData&) = default;
};

// A stage's difficulty band: the share of seeded deals, in percent, that the greedy player
// clears without boosters with seven slots. Optional in the file (key "band": [min, max]).
struct StageBand {
    int min = 0;
    int max = 100;
    friend bool operator==(const StageBand&, const StageBand&) = default;
};

struct StageData {
    int stage = 0;
    int blockTypeCnt = 0;
    bool even_interval_y = false;
    std::vector<TileData> tiles; // in drawing order
    std::optional<StageBand> band;
    friend bool operator==(const StageData&, const StageData&) = default;
};

struct JsonData {
    std::vector<StageData> Stages;
    friend bool operator==(const JsonData&, const JsonData&) = default;
};

// Conversions for both JSON flavours; ordered_json keeps the key order when writing. Reading
// through these throws nlohmann's exceptions on a missing key or a wrong type; the stage
// store reads the file with ParseStageFile instead, which explains what is wrong.
template <typename Json>
concept StageJson = std::same_as<Json, nlohmann::json> || std::same_as<Json, nlohmann::ordered_json>;

template <StageJson Json> void to_json(Json& j, const TileData& t) {
    j = Json::object();
    j["row"] = t.row;
    j["col"] = t.col;
    j["floor"] = t.floor;
}

template <StageJson Json> void from_json(const Json& j, TileData& t) {
    j.at("row").get_to(t.row);
    j.at("col").get_to(t.col);
    j.at("floor").get_to(t.floor);
}

template <StageJson Json> void to_json(Json& j, const StageData& s) {
    j = Json::object();
    j["stage"] = s.stage;
    j["blockTypeCnt"] = s.blockTypeCnt;
    j["even_interval_y"] = s.even_interval_y;
    j["tiles"] = s.tiles;
    if (s.band) {
        j["band"] = Json::array({s.band->min, s.band->max});
    }
}

template <StageJson Json> void from_json(const Json& j, StageData& s) {
    j.at("stage").get_to(s.stage);
    j.at("blockTypeCnt").get_to(s.blockTypeCnt);
    j.at("even_interval_y").get_to(s.even_interval_y);
    j.at("tiles").get_to(s.tiles);
    s.band.reset();
    if (const auto it = j.find("band"); it != j.end()) {
        s.band = StageBand{it->at(0).template get<int>(), it->at(1).template get<int>()};
    }
}

template <StageJson Json> void to_json(Json& j, const JsonData& d) {
    j = Json::object();
    j["Stages"] = d.Stages;
}

template <StageJson Json> void from_json(const Json& j, JsonData& d) {
    j.at("Stages").get_to(d.Stages);
}
