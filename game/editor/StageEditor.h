#pragma once
// The stage editor: the authoring scene "ToolScene". Tiles live there in tool mode; the
// designer picks a stage and a floor and toggles cells, each a tile or a green-grid empty cell
// picked through its box area. Live: the check's faults, the tile count, the free tiles at the
// start and, after a short pause, the greedy win rate and solvable share over 200 deals. Saves
// through the stage store to the one file it was opened with, and only what passes the check.
//
// Screen layout (720 x 1280, top-left origin): the board area at scale kScale with its top-left
// corner at (kLeft, kTop), so a tile is centred at (kLeft, kTop) + kScale * rules::CentreOf.

#include "game/core/Tile.h"
#include "game/data/DataMgr.h"
#include "game/stagetools/StageTools.h"

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

// The authoring scene's marker behaviour.
class ToolScene final : public platform::Component {
public:
    const char* TypeName() const override { return "ToolScene"; }
};

class StageEditor final : public platform::Component {
public:
    const char* TypeName() const override { return "StageEditor"; }

    static constexpr float kScale = 0.6f;
    static constexpr float kLeft = 18.0f;
    static constexpr float kTop = 190.0f;
    static constexpr float kStatsDelay = 0.4f;
    static constexpr int kStatsDeals = 200;
    static constexpr int kFloors = 7;

    // Builds the scene "ToolScene" in the current engine: its root carries ToolScene and the
    // editor. Opens `file` (a missing file starts one empty stage); null with *error when the
    // file cannot be read or breaks a rule of the reader.
    static StageEditor* Create(const std::filesystem::path& file, std::string* error);

    // ---- Edits -----------------------------------------------------------------------------
    // Toggles the cell of the current floor at a screen point (top-left origin), picked
    // through the tiles' box areas; false when the point is on no cell.
    bool ClickAt(platform::Vec2 screen);
    // Toggles a cell of the current floor.
    void Toggle(int row, int col);
    void ChangeIcons(int delta);
    void DropBand();
    void Undo();
    void Redo();
    void NextFloor(int delta);
    void NextStage(int delta);
    void NewStage();
    // Writes the file when every stage passes the check and the file may be replaced (not a
    // link, not read-only); the message says what happened.
    bool Save(std::string* message);

    // ---- State -------------------------------------------------------------------------------
    const StageData& Current() const { return m_data.Stages[m_stage]; }
    int floor() const { return m_floor; }
    const std::vector<std::string>& faults() const { return m_faults; }
    // The last figures measured for the current stage; deals is 0 while measuring.
    const stagetools::StageStats& stats() const { return m_stats; }
    bool measuring() const { return m_pending.valid() || m_delay > 0; }
    // Waits for the measurement in progress (tests, screenshots).
    void FinishMeasuring();
    std::string HudText() const;

    void Update(float dt) override;

private:
    struct Snapshot {
        size_t stage;
        StageData data;
    };
    void Edited();
    void Rebuild();
    void Refresh();
    void StartMeasure();
    Tile* MakeTile(int row, int col, int floor, bool shown, bool dim);

    DataMgr m_store;
    JsonData m_data;
    size_t m_stage = 0;
    int m_floor = 1;
    std::vector<Snapshot> m_undo;
    std::vector<Snapshot> m_redo;
    std::vector<std::string> m_faults;
    std::string m_status;
    stagetools::StageStats m_stats;
    float m_delay = 0;
    std::future<stagetools::StageStats> m_pending;
    platform::Prefab m_tilePref;
    platform::Ref<platform::Object> m_area;
    platform::Ref<platform::Text> m_hud;
    platform::Ref<platform::Text> m_help;
    std::vector<platform::Ref<Tile>> m_cells; // the current floor, row-major by col
};
