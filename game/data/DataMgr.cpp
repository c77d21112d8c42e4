/*
 * Loads the stage table from JSON, checks it, answers lookups by stage number and writes edited
 * stages back. Loading runs in two passes: ParseStageFile checks keys and types and fills the
 * structures, then ValidateStages applies the content rules. The helpers return an empty string
 * for success or a message that names the place, and the first problem ends the work.
 * LoadStandardStages takes the result of an earlier ReadAhead if there is one, or else reads the
 * file itself, and fills Stages only after both passes succeed.
 */
#include "game/data/DataMgr.h"

#include "game/rules/Cover.h"
#include "platform/assets/JsonReader.h"
#include "platform/services/Log.h"
#include "platform/settings/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

namespace {

using Json = nlohmann::json;

// --- Reading the file ----------------------------------------------------------------------

std::string Found(const Json& value) {
    if (value.is_primitive()) {
        // A stray long string should not swamp the message.
        std::string text = value.dump();
        // The cut text is 37 characters and three dots, so it stays within the limit of 40.
        return text.size() > 40 ? text.substr(0, 37) + "..." : text;
    }
    return std::string("an ") + value.type_name(); // "an array", "an object"
}

// The largest stage file the game reads; the shipped one is well under 1 MB.
constexpr std::size_t kMaxStageFileBytes = 16u << 20;

// Each reader returns an empty string or the problem with `key` in `object` at `where`.
std::string Missing(const std::string& where, const char* key) {
    return fmt::format("{}missing key \"{}\"", where, key);
}

std::string ReadInt(const Json& object, const char* key, const std::string& where, int& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return Missing(where, key);
    }
    if (it->is_number_integer()) {
        // The library keeps signed and unsigned integers apart, so each is compared in its own
        // type before narrowing. Without this, 4294967297 would wrap to 1 and be accepted as a
        // valid value.
        const bool fits =
            it->is_number_unsigned()
                ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                : it->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                      it->get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (fits) {
            out = it->get<int>();
            return {};
        }
    }
    // Reached both for a value of another type, such as 1.5 or "3", and for an integer outside the
    // range; `out` is left untouched.
    return fmt::format("{}\"{}\" must be a 32-bit integer, found {}", where, key, Found(*it));
}

std::string ReadBool(const Json& object, const char* key, const std::string& where, bool& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return Missing(where, key);
    }
    if (!it->is_boolean()) {
        return fmt::format("{}\"{}\" must be true or false, found {}", where, key, Found(*it));
    }
    out = it->get<bool>();
    return {};
}

// Returns null exactly when `problem` has been set. The pointer leads into `object`, so it holds
// only as long as the parsed document does.
const Json* ReadArray(const Json& object, const char* key, const std::string& where, std::string& problem) {
    const auto it = object.find(key);
    if (it == object.end()) {
        problem = Missing(where, key);
        return nullptr;
    }
    if (!it->is_array()) {
        problem = fmt::format("{}\"{}\" must be an array, found {}", where, key, Found(*it));
        return nullptr;
    }
    return &*it;
}

// A key the reader does not know is most likely a typing mistake that would otherwise be
// ignored silently.
std::string UnknownKey(const Json& object, std::initializer_list<const char*> known,
                       const std::string& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            std::string list;
            for (const char* k : known) {
                list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
            }
            return fmt::format("{}unknown key {}; the keys are {}", where, Found(Json(key)), list);
        }
    }
    return {};
}

std::string ReadTile(const Json& value, const std::string& where, TileData& tile) {
    if (!value.is_object()) {
        return fmt::format("{}must be an object, found {}", where, Found(value));
    }
    for (auto [key, field] : {std::pair{"row", &tile.row}, {"col", &tile.col}, {"floor", &tile.floor}}) {
        if (std::string problem = ReadInt(value, key, where, *field); !problem.empty()) {
            return problem;
        }
    }
    // Checked after the required keys, so a tile with "colum" in place of "col" is reported as
    // missing "col", not as having an unknown key.
    return UnknownKey(value, {"row", "col", "floor"}, where);
}

// The optional difficulty band: [min, max], whole percents, 0 <= min <= max <= 100.
std::string ReadBand(const Json& object, const std::string& where, std::optional<StageBand>& band) {
    // Cleared first, so a stage without the key ends up with no band, whatever the structure held
    // before.
    band.reset();
    const auto it = object.find("band");
    if (it == object.end()) {
        return {};
    }
    // An unsigned value too large for 64 signed bits turns negative here and is refused with the
    // rest. 50.0 is refused as well, since it is not stored as an integer.
    const auto percent = [](const Json& v) {
        return v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 100;
    };
    // Settles the shape before the two elements are used below. Fractions pass this test on
    // purpose of the order: they are numbers, and the next check gives them the more exact
    // message.
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
        return fmt::format(
            "{}\"band\" must be [min, max], whole percents with 0 <= min <= max <= 100, found {}", where,
            Found(*it));
    }
    // The two numbers are shown as written: the file's own words say best what is wrong.
    const std::string shown = "band " + it->dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!percent((*it)[0]) || !percent((*it)[1])) {
        return fmt::format("{}{}: min and max must be whole percents, 0 to 100", where, shown);
    }
    // Equal ends are allowed: [40, 40] passes, [60, 40] does not.
    if ((*it)[0].get<int>() > (*it)[1].get<int>()) {
        return fmt::format("{}{}: the minimum is above the maximum", where, shown);
    }
    band = StageBand{(*it)[0].get<int>(), (*it)[1].get<int>()};
    return {};
}

std::string ReadStage(const Json& value, std::size_t index, StageData& stage) {
    std::string where = fmt::format("Stages[{}]: ", index);
    if (!value.is_object()) {
        return fmt::format("{}must be an object, found {}", where, Found(value));
    }
    // Read before the other keys, so that every later message can give the stage's own number
    // beside its position in the file.
    if (std::string problem = ReadInt(value, "stage", where, stage.stage); !problem.empty()) {
        return problem;
    }
    where = fmt::format("Stages[{}] (stage {}): ", index, stage.stage);
    std::string problem = ReadInt(value, "blockTypeCnt", where, stage.blockTypeCnt);
    if (problem.empty()) {
        problem = ReadBool(value, "even_interval_y", where, stage.even_interval_y);
    }
    if (!problem.empty()) {
        return problem;
    }
    const Json* tiles = ReadArray(value, "tiles", where, problem);
    if (!tiles) {
        return problem;
    }
    // Comes before the tiles are read, so a mistyped stage key is reported ahead of any problem
    // inside a tile.
    problem = UnknownKey(value, {"stage", "blockTypeCnt", "even_interval_y", "tiles", "band"}, where);
    if (!problem.empty()) {
        return problem;
    }
    // Sized once and filled in place, which keeps a tile's index here the same as its index in the
    // file; the messages and the listing order rule depend on that.
    stage.tiles.resize(tiles->size());
    for (std::size_t j = 0; j < tiles->size(); ++j) {
        problem = ReadTile((*tiles)[j], fmt::format("{}tiles[{}]: ", where, j), stage.tiles[j]);
        if (!problem.empty()) {
            return problem;
        }
    }
    return ReadBand(value, where, stage.band);
}

// --- Content rules -------------------------------------------------------------------------

std::string Describe(const TileData& t, std::size_t index) {
    return fmt::format("tile {} (row {}, col {}, floor {})", index, t.row, t.col, t.floor);
}

// Reports the first rule broken. The order is icon count, tile count, ranges, shared places, then
// covering, so the cover graph is built only from tiles that lie within the board and have a place
// of their own.
std::string ValidateOne(const StageData& s, int maxIcons) {
    const std::string where = fmt::format("stage {}: ", s.stage);
    if (s.blockTypeCnt < 1 || s.blockTypeCnt > maxIcons) {
        return fmt::format("{}blockTypeCnt is {}, must be 1 to {} (the number of icon sprites)", where,
                           s.blockTypeCnt, maxIcons);
    }
    if (s.tiles.empty()) {
        return where + "has no tiles";
    }
    if (s.tiles.size() % 3 != 0) {
        return fmt::format("{}has {} tiles; the count must be a multiple of three", where, s.tiles.size());
    }
    for (std::size_t j = 0; j < s.tiles.size(); ++j) {
        const TileData& t = s.tiles[j];
        std::string rule;
        // Both ends are allowed for rows and columns, which start at 0; floors start at 1.
        if (t.row < 0 || t.row > STAGE_MAX_ROW) {
            rule = fmt::format("row must be 0 to {}", STAGE_MAX_ROW);
        } else if (t.col < 0 || t.col > STAGE_MAX_COL) {
            rule = fmt::format("col must be 0 to {}", STAGE_MAX_COL);
        } else if (t.floor < 1 || t.floor > STAGE_MAX_FLOOR) {
            rule = fmt::format("floor must be 1 to {}", STAGE_MAX_FLOOR);
        }
        if (!rule.empty()) {
            return fmt::format("{}{}: {}", where, Describe(t, j), rule);
        }
    }
    std::map<std::tuple<int, int, int>, std::size_t> places;
    for (std::size_t j = 0; j < s.tiles.size(); ++j) {
        const TileData& t = s.tiles[j];
        // When the place is taken, emplace leaves the old entry alone, so it->second is still the
        // index of the first tile there and the message can name both.
        const auto [it, added] = places.emplace(std::tuple{t.row, t.col, t.floor}, j);
        if (!added) {
            return fmt::format("{}tiles {} and {} are both at row {}, col {}, floor {}", where, it->second, j,
                               t.row, t.col, t.floor);
        }
    }
    // Each tile is drawn above the ones listed before it, so a covering tile listed first
    // would be hidden under the tile it covers.
    const rules::CoverGraph cover(s.tiles, s.even_interval_y);
    for (std::size_t u = 0; u < s.tiles.size(); ++u) {
        // `u` is the covered tile and `t` one above it, so `t` must have the larger index. If tile
        // 0 on floor 2 covers tile 1 on floor 1, the check at u = 1 finds 0 < 1 and refuses the
        // stage.
        for (int t : cover.Above(static_cast<int>(u))) {
            if (static_cast<std::size_t>(t) < u) {
                return fmt::format(
                    "{}{} is listed before {}, which it covers; a tile must come after every tile "
                    "it covers",
                    where, Describe(s.tiles[static_cast<std::size_t>(t)], static_cast<std::size_t>(t)),
                    Describe(s.tiles[u], u));
            }
        }
    }
    return {};
}

} // namespace

// Checks the form alone; tile ranges, numbering and an empty stage list are left to the
// validation. `out` is emptied at the start and again when a stage fails, so a caller does not
// receive a half-filled table.
std::string ParseStageFile(std::string_view text, JsonData& out) {
    out = {};
    platform::JsonLimits limits;
    limits.maxBytes = kMaxStageFileBytes;
    // The format itself nests five deep: the root object, the stage list, a stage, its tile list
    // and a tile.
    limits.maxDepth = 16;
    limits.maxString = 1024;
    std::string error;
    const std::optional<Json> parsed = platform::ParseJson(text, &error, limits);
    if (!parsed) {
        return error;
    }
    const Json& root = *parsed;
    if (!root.is_object()) {
        return fmt::format("the file must hold an object with the key \"Stages\", found {}", Found(root));
    }
    std::string problem;
    const Json* stages = ReadArray(root, "Stages", "", problem);
    if (!stages) {
        return problem;
    }
    problem = UnknownKey(root, {"Stages"}, "");
    if (!problem.empty()) {
        return problem;
    }
    out.Stages.resize(stages->size());
    for (std::size_t i = 0; i < stages->size(); ++i) {
        problem = ReadStage((*stages)[i], i, out.Stages[i]);
        if (!problem.empty()) {
            out = {};
            return problem;
        }
    }
    return {};
}

std::optional<std::string> ReadStageFileText(const std::filesystem::path& path, std::string* error) {
    // A level designer's draft may be a link; the shipped file lies in the resource folder.
    return platform::ReadFileLimited(path, kMaxStageFileBytes, error, platform::LinkPolicy::Follow);
}

// Stage i must carry the number i + 1. Numbers 1, 2, 2 fail at index 2 as a stage listed twice,
// while 1, 3 fails at index 1 as a gap. An empty list passes here, and LoadStandardStages refuses
// it.
std::string ValidateStages(const std::vector<StageData>& stages, int maxIcons) {
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const int number = stages[i].stage;
        if (number != static_cast<int>(i) + 1) {
            for (std::size_t j = 0; j < i; ++j) {
                if (stages[j].stage == number) {
                    return fmt::format(
                        "stage {} is listed twice (Stages[{}] and Stages[{}]); stage numbers must be "
                        "unique",
                        number, j, i);
                }
            }
            return fmt::format(
                "Stages[{}] is stage {} where stage {} was expected; stages must be numbered 1, 2, "
                "3, ... in file order without gaps",
                i, number, i + 1);
        }
        if (std::string problem = ValidateOne(stages[i], maxIcons); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

// Applies the rules for a single stage without the numbering rule, so the stage may carry any
// number.
std::string ValidateStage(const StageData& stage, int maxIcons) {
    return ValidateOne(stage, maxIcons);
}

// The ordered type keeps keys in the order they were inserted, where the plain one would sort them
// by name. The text is a single line ending in a newline.
std::string StageFileText(const JsonData& data) {
    const nlohmann::ordered_json root = data;
    return root.dump() + "\n";
}

void DataMgr::LoadTables() {
    loadCnt = 0;
    loadTbls.clear();
    loadTbls.emplace_back([this] { LoadStandardStages(); });
    // By index: a loader may register another one.
    for (std::size_t i = 0; i < loadTbls.size(); ++i) {
        // Copied before the call: if the loader registers another, the vector may reallocate, and
        // the function being run would be destroyed under it.
        auto loader = loadTbls[i];
        loader();
    }
}

namespace {

// Works from its argument and touches no member of DataMgr, which lets ReadAhead run it on another
// thread. An empty path means the shipped file. Failures travel in `error`, and the content rules
// wait for LoadStandardStages, which knows maxIcons.
ParsedStageFile ReadAndParse(const std::filesystem::path& sourcePath) {
    ParsedStageFile out;
    out.fileName =
        sourcePath.empty() ? platform::Resources::Path("Table/Stage.json").string() : sourcePath.string();
    std::string error;
    // The shipped file lies in the resource folder, where links are not followed.
    const std::optional<std::string> text =
        sourcePath.empty() ? platform::ReadFileLimited(out.fileName, kMaxStageFileBytes, &error)
                           : ReadStageFileText(out.fileName, &error);
    if (!text) {
        out.error = error;
    } else if (std::string problem = ParseStageFile(*text, out.data); !problem.empty()) {
        out.error = out.fileName + ": " + problem;
    }
    return out;
}

} // namespace

// The path is moved into the task, so the caller's copy need not outlive the call. Letting go of
// the last copy of the future waits for the read to finish, as std::async futures do.
std::shared_future<ParsedStageFile> DataMgr::ReadAhead(std::filesystem::path sourcePath) {
    return std::async(std::launch::async, [path = std::move(sourcePath)] { return ReadAndParse(path); })
        .share();
}

void DataMgr::LoadStandardStages() {
    // Emptied before anything can fail, so a failed load leaves no stages from the one before.
    Stages.clear();
    m_loadError.clear();
    m_loadedSource = sourcePath;
    // Waits here if the read ahead is still running. The future is then dropped, so the next load
    // reads the file again and does not repeat the old result.
    ParsedStageFile parsed = m_ahead.valid() ? m_ahead.get() : ReadAndParse(sourcePath);
    m_ahead = {};
    if (!parsed.error.empty()) {
        FailLoad(parsed.error);
        return;
    }
    std::string problem = ValidateStages(parsed.data.Stages, maxIcons);
    if (problem.empty() && parsed.data.Stages.empty()) {
        // Nothing could be played: said here, where the file is known.
        problem = "\"Stages\" lists no stage; the game needs at least one";
    }
    if (!problem.empty()) {
        FailLoad(parsed.fileName + ": " + problem);
        return;
    }
    Stages = std::move(parsed.data.Stages);
    // Counts successful loads only; every failure above returns before it.
    ++loadCnt;
}

// The message is kept in every case; logLoadErrors decides only whether it is logged too.
void DataMgr::FailLoad(std::string message) {
    m_loadError = std::move(message);
    if (logLoadErrors) {
        platform::Log::Error(m_loadError);
    }
}

// An unknown number yields a shared empty stage, so the reference is valid either way; ExistStage
// tells the cases apart. A reference into Stages must not be kept across a load or SaveData, which
// change the list.
const StageData& DataMgr::GetStageData(int stage) const {
    static const StageData empty;
    const auto it =
        std::find_if(Stages.begin(), Stages.end(), [&](const StageData& s) { return s.stage == stage; });
    return it == Stages.end() ? empty : *it;
}

bool DataMgr::ExistStage(int stage) const {
    return std::any_of(Stages.begin(), Stages.end(), [&](const StageData& s) { return s.stage == stage; });
}

// Replaces the entry numbered `stage`, or adds one if there is none, then writes the whole table.
// The list in memory is changed before the write, so after a false return it still holds the new
// data.
bool DataMgr::SaveData(int stage, StageData data) {
    const auto it =
        std::find_if(Stages.begin(), Stages.end(), [&](const StageData& s) { return s.stage == stage; });
    if (it != Stages.end()) {
        Stages.erase(it);
    }
    Stages.push_back(std::move(data));
    // The new entry was appended at the end; sorting puts it back in number order, which the file
    // needs to pass ValidateStages when it is loaded.
    std::stable_sort(Stages.begin(), Stages.end(),
                     [](const StageData& a, const StageData& b) { return a.stage < b.stage; });
    std::string error;
    if (!platform::WriteFileAtomically(savePath, StageFileText(JsonData{Stages}), &error)) {
        platform::Log::Error("stage data: cannot save: " + error);
        return false;
    }
    return true;
}
