#pragma once
// The stage store: reads the stage data file once at start-up and answers which stages exist
// and what each holds. Also writes the file back for the stage editor.

#include "game/data/StageData.h"
#include "platform/assets/Resources.h"

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Floors are 1 to this; the free test and the drawing order look at every floor above a tile.
constexpr int STAGE_MAX_FLOOR = 16;
// Icons available when the icon atlas has not told us otherwise.
constexpr int DEFAULT_MAX_ICONS = 40;

// Parses the text of a stage data file into `out`. Returns an empty string on success,
// otherwise one message: the line and column of a JSON syntax error, or the place
// ("Stages[2] (stage 3): tiles[7]") and key of a missing, mistyped or unknown value, or the
// limit broken (size, nesting, a number no double holds). Indexes count from 0, as in the
// file's arrays.
std::string ParseStageFile(std::string_view text, JsonData& out);

// The text of a stage file, refusing one too large to be a stage file; on failure nullopt and
// *error names the file.
std::optional<std::string> ReadStageFileText(const std::filesystem::path& path, std::string* error);

// Checks what the game relies on: stages numbered 1..N in order, a positive multiple of three
// tiles, blockTypeCnt in 1..maxIcons, cells on the board, floors 1 to STAGE_MAX_FLOOR, no two tiles at one
// place, and every tile listed after the tiles it covers. Returns an empty string when all
// holds, else a message about the first fault found, naming the stage and tile indexes.
std::string ValidateStages(const std::vector<StageData>& stages, int maxIcons);

// The content rules of one stage record alone (all of the above but the numbering), as the
// stage editor checks a stage while it is being drawn.
std::string ValidateStage(const StageData& stage, int maxIcons);

// The file text: compact JSON, keys in record order, one line break at the end.
std::string StageFileText(const JsonData& data);

// A stage file read and parsed (not yet checked against the icons): the stages, or the one
// message that refused the file (naming it).
struct ParsedStageFile {
    std::string fileName;
    JsonData data;
    std::string error;
};

class DataMgr {
public:
    DataMgr() = default;
    // The loader below captures `this`.
    DataMgr(const DataMgr&) = delete;
    DataMgr& operator=(const DataMgr&) = delete;

    std::vector<StageData> Stages;
    int loadCnt = 0;
    std::vector<std::function<void()>> loadTbls;

    // Number of icon sprites; the game sets it from the icon atlas before loading.
    int maxIcons = DEFAULT_MAX_ICONS;
    // Read from this file instead of the resource "Table/Stage" when set.
    std::filesystem::path sourcePath;
    // Where SaveData writes.
    std::filesystem::path savePath = platform::Resources::Path("Table/Stage.json");

    void LoadTables();
    // Reads and parses the file of `sourcePath` (empty: the shipped one) on a worker thread;
    // the next LoadTables of a store given the result waits for it instead of reading.
    static std::shared_future<ParsedStageFile> ReadAhead(std::filesystem::path sourcePath);
    void UseReadAhead(std::shared_future<ParsedStageFile> ahead) { m_ahead = std::move(ahead); }
    // The sourcePath of the last load: a store whose path changed since must load again.
    const std::filesystem::path& loadedSource() const { return m_loadedSource; }
    bool isLoaded() const { return loadCnt >= static_cast<int>(loadTbls.size()); }
    // A missing, unparsable or invalid file leaves Stages empty, does not count the loader
    // as finished and sets loadError() (also written to the error log).
    void LoadStandardStages();

    // The first record with that number, or an empty record.
    const StageData& GetStageData(int stage) const;
    bool ExistStage(int stage) const;
    int GetTotalStageCnt() const { return static_cast<int>(Stages.size()); }

    // Replaces the first record numbered `stage` with `data` (or adds it), sorts by stage
    // and rewrites savePath atomically. Returns false (and logs) if the file could not be
    // written; the list in memory is changed either way.
    bool SaveData(int stage, StageData data);

    // Whether a failed load writes its message to the error log; off when the caller reports it.
    bool logLoadErrors = true;
    // Why the last load failed, naming the file; empty after a successful load.
    const std::string& loadError() const { return m_loadError; }

private:
    void FailLoad(std::string message);

    std::string m_loadError;
    std::shared_future<ParsedStageFile> m_ahead;
    std::filesystem::path m_loadedSource;
};
