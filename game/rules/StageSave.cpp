/*
 * Turns a stage in progress into one JSON line and back. Write formats a snapshot of the model.
 * Read parses such text through the Reader helper and gives up at the first member it cannot take,
 * checking shapes and number types but not the rules of the game. Apply then compares the stored
 * places with the stage's own and hands the state to the model's Restore, which has the last word.
 * Load in that order: Read, find the stage, Apply.
 */
#include "game/rules/StageSave.h"

#include "platform/assets/JsonReader.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace rules {

namespace {

// Indexed by Use and by the snapshot's used counters alike, so the order must follow the enum. The
// names are also the keys inside "used", which Read requires, so changing one makes texts already
// stored unreadable.
constexpr std::array<const char*, static_cast<size_t>(Use::Count)> kUseNames{"undo", "hint", "shuffle",
                                                                             "revive"};

// Reading: each accessor names the member it could not take.
struct Reader {
    // Only a reference: the parsed tree must outlive the Reader and the pointers Member returns.
    const nlohmann::json& root;
    std::string problem;

    const nlohmann::json* Member(const char* key) {
        const auto it = root.find(key);
        if (it == root.end()) {
            problem = std::string("\"") + key + "\" is missing";
            return nullptr;
        }
        return &*it;
    }
    // Judged by how the number is written: 2.0 is refused as a fraction type, and 3000000000 is an
    // integer but does not fit int. On false, out keeps its old value.
    static bool ToInt(const nlohmann::json& v, int& out) {
        if (!v.is_number_integer()) {
            return false;
        }
        const auto wide = v.get<int64_t>();
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
            return false;
        }
        out = static_cast<int>(wide);
        return true;
    }
    bool Int(const char* key, int& out) {
        const nlohmann::json* v = Member(key);
        if (v && !ToInt(*v, out)) {
            problem = std::string("\"") + key + "\" is not a whole number";
            return false;
        }
        // A null v means the member is absent, and Member has already put that in problem.
        return v != nullptr;
    }
    bool Ints(const char* key, std::vector<int>& out) {
        const nlohmann::json* v = Member(key);
        if (!v) {
            return false;
        }
        if (!v->is_array()) {
            problem = std::string("\"") + key + "\" is not a list";
            return false;
        }
        for (const auto& e : *v) {
            int x = 0;
            if (!ToInt(e, x)) {
                problem = std::string("\"") + key + "\" holds something that is not a whole number";
                return false;
            }
            // Appends, so the caller passes an empty list; after a failure it may hold the
            // elements read before the bad one.
            out.push_back(x);
        }
        return true;
    }
};

} // namespace

std::string StageSave::Write(int stage, const BoardModel& model, const std::string& daily) {
    // Written by hand, not through a JSON tree: it is written after every move.
    const BoardModel::Snapshot s = model.Save();
    fmt::memory_buffer out;
    const auto at = std::back_inserter(out);
    // Each list starts with its own comma, so it can only follow a member already written. An
    // empty one still appears as [], since Read takes a missing list as an error.
    const auto list = [&](const char* key, const std::vector<int>& ids) {
        fmt::format_to(at, ",\"{}\":[{}]", key, fmt::join(ids, ","));
    };
    // Milliseconds for the clock, so that the text round-trips exactly.
    fmt::format_to(
        at,
        "{{\"format\":{},\"stage\":{},\"phase\":\"{}\",\"score\":{},\"combo\":{},\"combo_timer_ms\":{},"
        "\"slots\":{},\"revives\":{},\"used\":{{",
        kFormat, stage, PhaseName(s.phase), s.score, s.combo, std::lround(s.comboTimer * 1000.0f), s.slots,
        s.revives);
    for (size_t k = 0; k < kUseNames.size(); ++k) {
        fmt::format_to(at, "{}\"{}\":{}", k == 0 ? "" : ",", kUseNames[k], s.used[k]);
    }
    // One row per tile: row, col, floor, icon now, icon dealt.
    fmt::format_to(at, "}},\"tiles\":[");
    // The tile's id is not stored: it is the row's position in the list, so rows must go out in id
    // order.
    for (int id = 0; id < model.TileCount(); ++id) {
        const TileData& p = model.Place(id);
        fmt::format_to(at, "{}[{},{},{},{},{}]", id == 0 ? "" : ",", p.row, p.col, p.floor,
                       s.icons[static_cast<size_t>(id)], s.dealt[static_cast<size_t>(id)]);
    }
    fmt::format_to(at, "]");
    // Left out for a numbered stage; Read then leaves the date empty.
    if (!daily.empty()) {
        // Written from a checked date: digits and dashes only.
        fmt::format_to(at, ",\"daily\":\"{}\"", daily);
    }
    list("board", s.board);
    list("bar", s.bar);
    list("undo", s.undo);
    fmt::format_to(at, "}}\n");
    return fmt::to_string(out);
}

std::optional<SavedStage> StageSave::Read(const std::string& text, std::string* problem) {
    // Every refusal goes through here, so a caller may pass null when the reason does not matter.
    const auto fail = [&](const std::string& what) -> std::optional<SavedStage> {
        if (problem) {
            *problem = what;
        }
        return std::nullopt;
    };
    // Tested before parsing, so an oversized text costs no parse.
    if (text.size() > kMaxBytes) {
        return fail("it is larger than " + std::to_string(kMaxBytes) + " bytes");
    }
    std::string error;
    platform::JsonLimits limits;
    limits.maxBytes = kMaxBytes;
    // The deepest values Write makes lie in a tile's row: object, "tiles" list, row.
    limits.maxDepth = 4;
    const std::optional<nlohmann::json> parsed = platform::ParseJson(text, &error, limits);
    if (!parsed) {
        return fail(error);
    }
    if (!parsed->is_object()) {
        return fail("it is not a JSON object");
    }
    Reader r{*parsed, {}};
    int format = 0;
    if (!r.Int("format", format)) {
        return fail(r.problem);
    }
    // Settled before the other members are looked at, so a text of another format is reported as
    // that and not as a missing member.
    if (format != kFormat) {
        return fail("it is of format " + std::to_string(format) + "; this version reads format " +
                    std::to_string(kFormat));
    }
    SavedStage out;
    BoardModel::Snapshot& s = out.state;
    int timerMs = 0;
    // The chain stops at the first failure, which leaves r.problem describing that very member.
    if (!r.Int("stage", out.stage) || !r.Int("score", s.score) || !r.Int("combo", s.combo) ||
        !r.Int("combo_timer_ms", timerMs) || !r.Int("slots", s.slots) || !r.Int("revives", s.revives) ||
        !r.Ints("board", s.board) || !r.Ints("bar", s.bar) || !r.Ints("undo", s.undo)) {
        return fail(r.problem);
    }
    // Undoes the rounding in Write: 1.25 s is stored as 1250 and comes back as 1.25.
    s.comboTimer = static_cast<float>(timerMs) / 1000.0f;
    // The one optional member. Its text is kept as it stands; only its being a string is checked.
    if (const auto daily = parsed->find("daily"); daily != parsed->end()) {
        if (!daily->is_string()) {
            return fail("\"daily\" is not a date text");
        }
        out.daily = daily->get<std::string>();
    }
    const nlohmann::json* phase = r.Member("phase");
    if (!phase) {
        return fail(r.problem);
    }
    bool known = false;
    // Compared through PhaseName, the function Write uses, so the two spellings cannot drift
    // apart. A new phase must be added to this list or its saves are refused.
    for (Phase p : {Phase::Playing, Phase::Failed, Phase::Cleared}) {
        if (phase->is_string() && phase->get<std::string>() == PhaseName(p)) {
            s.phase = p;
            known = true;
        }
    }
    if (!known) {
        return fail("\"phase\" is not one of \"playing\", \"failed\", \"cleared\"");
    }
    const nlohmann::json* used = r.Member("used");
    if (!used || !used->is_object()) {
        // With used null the member is missing and r.problem says so; otherwise it is there with
        // the wrong type.
        return fail(used ? "\"used\" is not an object" : r.problem);
    }
    // A second Reader rooted at the inner object; its messages get a prefix to show where the key
    // was sought.
    Reader u{*used, {}};
    for (size_t k = 0; k < kUseNames.size(); ++k) {
        if (!u.Int(kUseNames[k], s.used[k])) {
            return fail("in \"used\": " + u.problem);
        }
    }
    const nlohmann::json* tiles = r.Member("tiles");
    if (!tiles || !tiles->is_array()) {
        return fail(tiles ? "\"tiles\" is not a list" : r.problem);
    }
    for (size_t i = 0; i < tiles->size(); ++i) {
        const nlohmann::json& row = (*tiles)[i];
        std::array<int, 5> v{};
        // The length is checked first so that row[k] stays in range, and ok ends the loop at the
        // first bad number. The row [2,3,0,5,7] becomes place 2,3,0 with icon 5 now and 7 dealt.
        bool ok = row.is_array() && row.size() == v.size();
        for (size_t k = 0; ok && k < v.size(); ++k) {
            ok = Reader::ToInt(row[k], v[k]);
        }
        if (!ok) {
            return fail("tile " + std::to_string(i) + " is not [row, col, floor, icon, dealt icon]");
        }
        // The three lists grow together, so one index means the same tile in all of them.
        out.places.push_back({v[0], v[1], v[2]});
        s.icons.push_back(v[3]);
        s.dealt.push_back(v[4]);
    }
    return out;
}

bool StageSave::Apply(const SavedStage& saved, const StageData& stage, BoardModel& model,
                      std::string* problem) {
    // Compares order as well as content: icons and the id lists refer to tiles by index, so the
    // same places in another order would put them on the wrong tiles.
    if (saved.places != stage.tiles) {
        if (problem) {
            *problem = "its tiles are not the places of stage " + std::to_string(saved.stage) +
                       " (the stage file has changed since)";
        }
        return false;
    }
    return model.Restore(stage, saved.state, problem);
}

} // namespace rules
