/*
 * Checks the files of the resource folder and stops at the first fault, which it returns as text;
 * an empty string means the check passed. CheckResources first makes sure the required files
 * exist, then reads the *.json files in sorted order and picks a shape check by path. The shape
 * checks run before the helpers that open images and fonts or look at root components, because
 * those helpers index the JSON without testing its types again.
 */
#include "platform/assets/ResourceCheck.h"

#include "platform/assets/AssetLoader.h"
#include "platform/assets/FileAccess.h"
#include "platform/assets/JsonReader.h"
#include "platform/assets/Resources.h"
#include "platform/audio/Audio.h"
#include "platform/loop/Engine.h"
#include "platform/render/Png.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

using Json = nlohmann::json;

// Worded for the end of a "found ..." message: objects and arrays take the article ("an object"),
// other kinds stand as they are, such as "string" or "null".
std::string TypeOf(const Json& j) {
    return j.is_object() || j.is_array() ? std::string("an ") + j.type_name() : std::string(j.type_name());
}

// With `required` the key must be there and hold at least one string; without it a missing key and
// an empty array both pass.
std::string StringList(const Json& json, const char* key, bool required) {
    if (!json.contains(key)) {
        return required ? fmt::format("missing key \"{}\"", key) : std::string();
    }
    const Json& list = json.at(key);
    if (!list.is_array() || (required && list.empty())) {
        return fmt::format("\"{}\" must be {} array of strings, found {}", key,
                           required ? "a non-empty" : "an", TypeOf(list));
    }
    // A fault is placed by key and zero-based index: ["a", 5] under "text" gives "text[1] must be
    // a string, found number".
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            return fmt::format("{}[{}] must be a string, found {}", key, i, TypeOf(list[i]));
        }
    }
    return {};
}

// Sizes 2 and 3 pass, as does a bare number; [1], [1, 2, 3, 4] and [1, "2"] do not.
bool IsNumberOrVector(const Json& j) {
    if (j.is_number()) {
        return true;
    }
    return j.is_array() && j.size() >= 2 && j.size() <= 3 &&
           std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); });
}

// Every number of a template is a float or an int of a field: one neither holds (1e300, an
// integer past 32 bits) is refused wherever it stands, as converting it is undefined.
std::string NumbersInRange(const Json& j, const std::string& where) {
    // True for signed and unsigned storage alike. The parser keeps non-negative whole numbers
    // unsigned, so those are compared as unsigned: 3000000000 is refused as above 2147483647, and
    // a value past the signed 64-bit range cannot turn negative and seem to fit. Negative ones
    // such as -5 take the signed branch.
    if (j.is_number_integer()) {
        const bool fits = j.is_number_unsigned()
                              ? j.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                              : j.get<std::int64_t>() >= INT_MIN && j.get<std::int64_t>() <= INT_MAX;
        return fits ? std::string()
                    : fmt::format("{}: the whole number {} is out of range (-2147483648 to 2147483647)",
                                  where.empty() ? "/" : where, j.dump());
    }
    // A whole number too long for 64 bits is parsed as a double and ends up here too. FLT_MAX is
    // about 3.4e38, so 1e38 passes and 1e39 is refused.
    if (j.is_number_float()) {
        const double v = j.get<double>();
        return std::isfinite(v) && std::fabs(v) <= FLT_MAX
                   ? std::string()
                   : fmt::format("{}: the number {} is out of range for a float", where.empty() ? "/" : where,
                                 j.dump());
    }
    // Goes depth first and returns the first fault, extending `where` on the way down: in
    // {"children":[{"size":[1e39,2]}]} the place is "/children[0]/size[0]". Strings, booleans and
    // null fall through to the empty result.
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (std::string p = NumbersInRange(value, where + "/" + key); !p.empty()) {
                return p;
            }
        }
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (std::string p = NumbersInRange(j[i], fmt::format("{}[{}]", where, i)); !p.empty()) {
                return p;
            }
        }
    }
    return {};
}

// Checks one node and then its children; `where` is the chain of names above it, empty for the
// root. Keys that are not listed here pass unchecked, so a new node field with a fixed shape needs
// its own test.
std::string CheckNode(const Json& node, const std::string& where) {
    if (!node.is_object()) {
        return fmt::format("{}: a node must be an object, found {}", where, TypeOf(node));
    }
    if (node.contains("name") && !node["name"].is_string()) {
        return fmt::format("{}: \"name\" must be a string, found {}", where, TypeOf(node["name"]));
    }
    // The type test above must come first, as value() throws when the key holds something other
    // than a string. A nameless child of a root called "Popup" is reported as "/Popup/Object".
    const std::string here = where + "/" + node.value("name", std::string("Object"));
    for (const char* key : {"anchors", "anchorMin", "anchorMax", "pivot", "size", "pos", "scale"}) {
        if (node.contains(key) && !IsNumberOrVector(node[key])) {
            return fmt::format("{}: \"{}\" must be a number or an array of 2 or 3 numbers", here, key);
        }
    }
    if (node.contains("active") && !node["active"].is_boolean()) {
        return fmt::format("{}: \"active\" must be true or false", here);
    }
    if (node.contains("components")) {
        const Json& list = node["components"];
        if (!list.is_array()) {
            return fmt::format("{}: \"components\" must be an array, found {}", here, TypeOf(list));
        }
        // RootComponents later reads "type" with value() and no test of its own, so it depends on
        // each component being an object with a string there.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_object() || !list[i].contains("type") || !list[i]["type"].is_string()) {
                return fmt::format("{}: components[{}] must be an object with a string \"type\"", here, i);
            }
        }
    }
    if (node.contains("children")) {
        const Json& list = node["children"];
        if (!list.is_array()) {
            return fmt::format("{}: \"children\" must be an array, found {}", here, TypeOf(list));
        }
        for (const Json& child : list) {
            // Recursion is bounded by the nesting limit the file was read with.
            if (std::string problem = CheckNode(child, here); !problem.empty()) {
                return problem;
            }
        }
    }
    return {};
}

} // namespace

// Looks at the shape only. CheckFontFiles opens the files afterwards and relies on "text" and
// "fallback" being arrays of strings.
std::string CheckFontsList(const Json& json) {
    if (!json.is_object()) {
        return "the fonts list must be an object, found " + TypeOf(json);
    }
    if (std::string problem = StringList(json, "text", true); !problem.empty()) {
        return problem;
    }
    if (json.contains("emoji") && !json["emoji"].is_string()) {
        return "\"emoji\" must be a string, found " + TypeOf(json["emoji"]);
    }
    return StringList(json, "fallback", false);
}

std::string CheckAtlas(const Json& json) {
    if (!json.is_object()) {
        return "an atlas must be an object, found " + TypeOf(json);
    }
    if (!json.contains("texture") || !json["texture"].is_string()) {
        return "\"texture\" must be the name of an image file beside the atlas";
    }
    const std::string texture = json["texture"].get<std::string>();
    // CheckResources joins this name to the atlas's own folder, so a separator or ".." could lead
    // out of it. The ".." is searched for in the whole text, which also refuses a name such as
    // "a..b.png".
    if (texture.empty() || texture.find('/') != std::string::npos ||
        texture.find("..") != std::string::npos) {
        return fmt::format("\"texture\" must be a file name in the same folder, not \"{}\"", texture);
    }
    if (!json.contains("sprites") || !json["sprites"].is_object()) {
        return "\"sprites\" must be an object of named rectangles";
    }
    for (const auto& [name, r] : json["sprites"].items()) {
        for (const char* key : {"x", "y", "w", "h"}) {
            // A position may be 0, but a width or height starts at 1, so an empty rectangle is
            // refused.
            const bool size = key[0] == 'w' || key[0] == 'h';
            // The order matters: the entry must be an object, hold the key and be a whole number
            // before get() is called. An unsigned value too large for long long converts to a
            // negative one and fails the lower bound. The cap of 16384 keeps the sums in
            // CheckAtlasImage at 32768 or less.
            if (!r.is_object() || !r.contains(key) || !r[key].is_number_integer() ||
                r[key].get<long long>() < (size ? 1 : 0) || r[key].get<long long>() > 16384) {
                return fmt::format("sprites/{}: \"{}\" must be a whole number from {} to 16384", name, key,
                                   size ? 1 : 0);
            }
        }
    }
    return {};
}

// The node check goes first because its messages name nodes. The number check then covers the
// whole tree, including component fields that CheckNode does not look into.
std::string CheckTemplate(const Json& json) {
    if (std::string problem = CheckNode(json, ""); !problem.empty()) {
        return problem;
    }
    return NumbersInRange(json, "");
}

std::string CheckPublisher(const Json& json) {
    if (!json.is_object()) {
        return "the publisher values must be an object, found " + TypeOf(json);
    }
    for (const auto& [key, value] : json.items()) {
        // The value is never echoed: one of them is the SDK key.
        if (!value.is_string()) {
            return fmt::format("\"{}\" must be a string", key);
        }
    }
    return {};
}

namespace {

constexpr std::size_t kMaxResourceFontBytes = 64u << 20;
constexpr const char* kMissing = "does not exist";

// `relative` is compared with a path from the resource root written with forward slashes. `check`
// is called without a null test, so it must point to a function.
struct FileRule {
    std::string relative;
    ResourceFileCheck check;
};

// A static inside a function is built on first use, so a registration made while another unit's
// globals are being initialised still finds the list ready.
std::vector<FileRule>& FileRules() {
    static std::vector<FileRule> rules;
    return rules;
}

// The templates the game builds by name, with the components it looks for on their root.
struct GameTemplate {
    // Stands for templates/<address>.json: CheckResources requires that file and later matches the
    // address against the file's stem.
    const char* address;
    std::vector<const char*> components;
};

const std::vector<GameTemplate>& GameTemplates() {
    static const std::vector<GameTemplate> list = {
        {"GameScene", {"GameRoot"}},
        {"GameBoard", {"GameBoard"}},
        {"Tile", {"Tile"}},
        {"MatchParticle", {"ParticleSystem"}},
        {"PopupClear", {"PopupClear"}},
        {"PopupFail", {"PopupFail"}},
        {"PopupStop", {"PopupStop"}},
        {"PopupStage", {"PopupStage"}},
        {"PopupOption", {"PopupOption"}},
        {"PopupShopAds", {"PopupShopAds"}},
        {"PopupStageItem", {"ItemStage"}},
        {"PopupMap", {"PopupMap"}},
        {"PopupMapNode", {"MapNode"}},
        {"PopupMapDot", {"Image"}},
        {"GoodsEffect", {"GoodsEffect"}},
        {"Tutorial", {"TutorialMap", "FirstRunTutorial"}},
    };
    return list;
}

// Looks only at the root's own list and needs CheckTemplate to have passed. Each type in the entry
// must be found, so "Tutorial" needs both of its two; further components do no harm. The
// contains() test is needed because indexing a const value by an absent key is undefined.
std::string RootComponents(const Json& json, const GameTemplate& t) {
    for (const char* type : t.components) {
        bool found = false;
        if (json.contains("components")) {
            for (const Json& c : json["components"]) {
                found = found || c.value("type", std::string()) == type;
            }
        }
        if (!found) {
            return fmt::format(
                "the root node must carry a \"{}\" component, which the game takes from the template \"{}\"",
                type, t.address);
        }
    }
    return {};
}

// "" when nothing on the way from the root to `relative` is a link and the file is regular;
// else "PATH: what is wrong", PATH being the step at fault.
std::string NoLinkOnTheWay(const std::filesystem::path& root, std::string_view relative) {
    // Adds one part per turn, so "fonts/a.ttf" is tested at the folder and then at the file. The
    // root itself is not tested. An empty path takes no turn and would pass, which is why
    // CheckResourcePath has to refuse it beforehand.
    std::filesystem::path at = root;
    const std::filesystem::path rel{std::string(relative)};
    for (auto it = rel.begin(); it != rel.end(); ++it) {
        at /= *it;
        const bool last = std::next(it) == rel.end();
        struct stat st {};
        const char* problem = nullptr;
        // lstat describes the link itself; stat would describe its target, and the link test below
        // could not match.
        if (::lstat(at.c_str(), &st) != 0) {
            problem = kMissing;
        } else if (S_ISLNK(st.st_mode)) {
            problem = "is a symbolic link, which is not followed";
        } else if (!last && !S_ISDIR(st.st_mode)) {
            problem = "is not a folder";
        } else if (last && S_ISDIR(st.st_mode)) {
            problem = "is a folder, not a file";
        } else if (last && !S_ISREG(st.st_mode)) {
            problem = "is not a regular file";
        }
        if (problem) {
            return at.string() + ": " + problem;
        }
    }
    return {};
}

// Recognises the fault by its ending, so the ": " and kMissing used in NoLinkOnTheWay must stay in
// step with this test. An empty string does not match.
bool IsMissing(const std::string& problem) {
    return problem.ends_with(std::string(": ") + kMissing);
}

// The image beside an atlas: a regular file, a PNG whose chunks are whole and intact, holding
// every sprite's rectangle. Sets *inImage when the fault is the image's own (its message names
// it).
std::string CheckAtlasImage(const std::filesystem::path& root, const std::filesystem::path& image,
                            const Json& atlas, bool* inImage) {
    std::error_code ec;
    if (std::string problem =
            NoLinkOnTheWay(root, std::filesystem::relative(image, root, ec).generic_string());
        !problem.empty()) {
        // Named from the atlas: the image may simply be missing.
        *inImage = false;
        return "\"texture\": " + problem;
    }
    *inImage = true;
    std::string error;
    const auto bytes = ReadPngFile(image.string(), &error);
    if (!bytes) {
        return error;
    }
    int w = 0, h = 0;
    // The header as the decoder reads it (a size it takes), then every chunk: damaged pixel
    // data would show only when first drawn, and the checksums find it without decoding.
    if (!PngSize(*bytes, &w, &h, &error) || !PngChunksIntact(*bytes, &w, &h, &error)) {
        return image.string() + ": " + error;
    }
    *inImage = false;
    // A rectangle may touch the far edge: in an image 256 wide, x 192 with w 64 gives 256 and
    // passes, while x 193 gives 257 and is refused.
    for (const auto& [name, r] : atlas["sprites"].items()) {
        if (r["x"].get<long long>() + r["w"].get<long long>() > w ||
            r["y"].get<long long>() + r["h"].get<long long>() > h) {
            return fmt::format("sprites/{}: the rectangle reaches past the image's {}x{} pixels", name, w, h);
        }
    }
    return {};
}

// Call it after CheckFontsList has passed, since the entries are taken as strings untested.
// Absolute names are treated as system fonts, the others as files bundled in the resource folder.
std::string CheckFontFiles(const Json& json) {
    for (const char* key : {"text", "fallback"}) {
        if (!json.contains(key)) {
            continue;
        }
        for (std::size_t i = 0; i < json[key].size(); ++i) {
            const std::string named = json[key][i].get<std::string>();
            if (std::filesystem::path(named).is_absolute()) {
                // A system font may be missing (text falls back) or a link (as packages ship
                // them); one that is there must be a regular file.
                std::error_code ec;
                const auto status = std::filesystem::status(named, ec);
                if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
                    return fmt::format("{}[{}]: {} is not a regular file", key, i, named);
                }
                continue;
            }
            if (std::string problem = CheckResourcePath(named); !problem.empty()) {
                return fmt::format("{}[{}]: {}", key, i, problem);
            }
            // A bundled face is read whole when text is first drawn; an empty or foreign file
            // there would only show as missing characters.
            const std::string path = Resources::Path(named).string();
            std::string error;
            const auto bytes = ReadFileLimited(path, kMaxResourceFontBytes, &error);
            if (!bytes) {
                return fmt::format("{}[{}]: {}", key, i, error);
            }
            // A file shorter than four bytes gives a shorter view, which equals none of the tags.
            // The first tag begins with a zero byte, so its length is given explicitly; otherwise
            // the view would end up empty.
            const std::string_view magic = std::string_view(*bytes).substr(0, 4);
            if (magic != std::string_view("\0\1\0\0", 4) && magic != "OTTO" && magic != "true" &&
                magic != "ttcf") {
                return fmt::format("{}[{}]: {}: not a TrueType or OpenType font", key, i, path);
            }
        }
    }
    return {};
}

} // namespace

// Registering the same path again replaces its check, so a file has one rule at most. Rules added
// after CheckResources has run are not applied to that run.
void RegisterResourceFile(const std::string& relative, ResourceFileCheck check) {
    for (FileRule& r : FileRules()) {
        if (r.relative == relative) {
            r.check = check;
            return;
        }
    }
    FileRules().push_back({relative, check});
}

std::string CheckResourcePath(std::string_view relative) {
    const std::string text(relative);
    // Must come before front() and back(), which need a non-empty string.
    if (text.empty()) {
        return "the path is empty";
    }
    if (text.front() == '/') {
        return fmt::format("\"{}\" must be a path inside the resource folder, not an absolute one", text);
    }
    // Whole parts are compared, so "a..b.wav" passes while "a/../b.wav" does not. A trailing slash
    // yields an empty last part and is refused here.
    for (const auto& part : std::filesystem::path(text)) {
        if (part == ".." || part == "." || part.empty()) {
            return fmt::format("\"{}\" must be a path inside the resource folder, without \".\" or \"..\"",
                               text);
        }
    }
    // Iterating a path folds "a//b" into "a" and "b", so the loop above cannot notice a doubled
    // slash; the raw text is searched instead.
    if (text.back() == '/' || text.find("//") != std::string::npos) {
        return fmt::format("\"{}\" must name a file", text);
    }
    return NoLinkOnTheWay(Resources::Root(), text);
}

// Waives the missing-file fault alone, and only where ArrivesLater agrees; an absolute path, a
// link or a folder is still reported.
std::string CheckClipPath(std::string_view relative) {
    std::string problem = CheckResourcePath(relative);
    // The page fetches such a file after the first board; it is read when it arrives.
    return IsMissing(problem) && ArrivesLater(relative) ? std::string() : problem;
}

std::string CheckSoundFile(std::string_view relative) {
    if (std::string problem = CheckClipPath(relative); !problem.empty()) {
        return problem;
    }
    const std::string path = Resources::Path(relative).string();
    // CheckClipPath also returns empty for a late file that is absent, so its presence is tested
    // again before the reading below.
    if (ArrivesLater(relative) && !std::filesystem::exists(path)) {
        return {};
    }
    std::string error;
    const auto bytes = ReadClipFile(path, &error);
    // The left test guards the right one: the bytes are touched only once the file has been read.
    if (!bytes || !ClipDuration(*bytes, &error)) {
        return path + ": " + error;
    }
    return {};
}

std::string CheckResources() {
    std::string error;
    // Has to come before Root(), which falls back to the first candidate even when no folder
    // qualifies.
    if (!Resources::Find(&error)) {
        return error;
    }
    const std::filesystem::path root = Resources::Root();
    // Files the game cannot start without.
    std::vector<std::string> required = {"Config.json", "fonts.json", "publisher.json"};
    for (const FileRule& r : FileRules()) {
        required.push_back(r.relative);
    }
    for (const GameTemplate& t : GameTemplates()) {
        required.push_back(std::string("templates/") + t.address + ".json");
    }
    // The scan below sees only files that are there, so an absent one would go unnoticed without
    // this pass.
    for (const std::string& rel : required) {
        if (std::string problem = NoLinkOnTheWay(root, rel); IsMissing(problem)) {
            return fmt::format("{}: missing; the game cannot start without it", (root / rel).string());
        } else if (!problem.empty()) {
            return problem;
        }
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links, FIFOs and devices named *.json are read (and refused) as well.
        if (it->path().extension() == ".json" && !it->is_directory(ec)) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        return fmt::format("{}: cannot list the resource folder ({})", root.string(), ec.message());
    }
    // Directory iteration has no fixed order; sorting makes the same folder report the same first
    // fault.
    std::sort(files.begin(), files.end());
    JsonLimits limits;
    limits.maxBytes = kMaxResourceBytes;
    limits.maxDepth = kMaxResourceDepth;
    Engine* engine = Engine::Current();
    for (const auto& file : files) {
        const std::string rel = std::filesystem::relative(file, root, ec).generic_string();
        // The stage file has its own reader, with its own messages.
        if (rel.rfind("Table/", 0) == 0) {
            continue;
        }
        const auto text = ReadFileLimited(file, kMaxResourceBytes, &error);
        // This message already names the file; the one from ParseJson does not, so the path is put
        // before it.
        if (!text) {
            return error;
        }
        const auto json = ParseJson(*text, &error, limits);
        if (!json) {
            return file.string() + ": " + error;
        }
        std::string problem;
        if (rel == "fonts.json") {
            problem = CheckFontsList(*json);
            if (problem.empty()) {
                problem = CheckFontFiles(*json);
            }
        } else if (rel == "publisher.json") {
            problem = CheckPublisher(*json);
        } else if (rel.rfind("sprites/", 0) == 0) {
            problem = CheckAtlas(*json);
            if (problem.empty()) {
                bool inImage = false;
                problem = CheckAtlasImage(root, file.parent_path() / json->at("texture").get<std::string>(),
                                          *json, &inImage);
                // A fault of the image itself already starts with the image's path and is returned
                // as it is. Other faults fall through and get the atlas's path in front.
                if (inImage && !problem.empty()) {
                    return problem;
                }
            }
        } else if (rel.rfind("templates/", 0) == 0) {
            problem = CheckTemplate(*json);
            const std::string address = file.stem().string();
            // Testing `problem` first keeps RootComponents away from a template whose shape
            // failed, and keeps an earlier message from being overwritten.
            for (const GameTemplate& t : GameTemplates()) {
                if (problem.empty() && address == t.address) {
                    problem = RootComponents(*json, t);
                }
            }
            if (problem.empty() && engine) {
                // The engine's own components, whose fields are known before the game's types
                // are registered (the animator's listeners are the game's, so it is left out).
                static const std::set<std::string> kTypes = {
                    "Image",       "Text",           "Button",    "Canvas", "CanvasGroup", "HorizontalLayout",
                    "AudioSource", "ParticleSystem", "ScrollView"};
                problem = CheckTemplateFields(*json, kTypes, engine->assets());
            }
        } else if (!json->is_object()) {
            problem = "the file must hold an object, found " + TypeOf(*json);
        }
        // Runs after the check by kind, so a registered check is handed an object. A rule for a
        // file below Table/, or one not ending in .json, is tested for presence but its check is
        // not called.
        for (const FileRule& r : FileRules()) {
            if (problem.empty() && rel == r.relative) {
                problem = r.check(*json);
            }
        }
        if (!problem.empty()) {
            return file.string() + ": " + problem;
        }
    }
    return {};
}

} // namespace platform
