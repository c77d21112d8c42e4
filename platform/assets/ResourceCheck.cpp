#include "platform/assets/ResourceCheck.h"

#include "platform/assets/JsonReader.h"
#include "platform/assets/Resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

using Json = nlohmann::json;

std::string TypeOf(const Json& j) {
    return j.is_object() || j.is_array() ? std::string("an ") + j.type_name() : std::string(j.type_name());
}

std::string StringList(const Json& json, const char* key, bool required) {
    if (!json.contains(key)) {
        return required ? fmt::format("missing key \"{}\"", key) : std::string();
    }
    const Json& list = json.at(key);
    if (!list.is_array() || (required && list.empty())) {
        return fmt::format("\"{}\" must be {} array of strings, found {}", key,
                           required ? "a non-empty" : "an", TypeOf(list));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            return fmt::format("{}[{}] must be a string, found {}", key, i, TypeOf(list[i]));
        }
    }
    return {};
}

bool IsNumberOrVector(const Json& j) {
    if (j.is_number()) {
        return true;
    }
    return j.is_array() && j.size() >= 2 && j.size() <= 3 &&
           std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); });
}

std::string CheckNode(const Json& node, const std::string& where) {
    if (!node.is_object()) {
        return fmt::format("{}: a node must be an object, found {}", where, TypeOf(node));
    }
    if (node.contains("name") && !node["name"].is_string()) {
        return fmt::format("{}: \"name\" must be a string, found {}", where, TypeOf(node["name"]));
    }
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
    if (texture.empty() || texture.find('/') != std::string::npos ||
        texture.find("..") != std::string::npos) {
        return fmt::format("\"texture\" must be a file name in the same folder, not \"{}\"", texture);
    }
    if (!json.contains("sprites") || !json["sprites"].is_object()) {
        return "\"sprites\" must be an object of named rectangles";
    }
    for (const auto& [name, r] : json["sprites"].items()) {
        for (const char* key : {"x", "y", "w", "h"}) {
            const bool size = key[0] == 'w' || key[0] == 'h';
            if (!r.is_object() || !r.contains(key) || !r[key].is_number_integer() ||
                r[key].get<long long>() < (size ? 1 : 0) || r[key].get<long long>() > 16384) {
                return fmt::format("sprites/{}: \"{}\" must be a whole number from {} to 16384", name, key,
                                   size ? 1 : 0);
            }
        }
    }
    return {};
}

std::string CheckTemplate(const Json& json) {
    return CheckNode(json, "");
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

std::string CheckResources() {
    std::string error;
    if (!Resources::Find(&error)) {
        return error;
    }
    const std::filesystem::path root = Resources::Root();
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        return fmt::format("{}: cannot list the resource folder ({})", root.string(), ec.message());
    }
    std::sort(files.begin(), files.end());
    JsonLimits limits;
    limits.maxBytes = kMaxResourceBytes;
    limits.maxDepth = kMaxResourceDepth;
    for (const auto& file : files) {
        const std::string rel = std::filesystem::relative(file, root, ec).generic_string();
        // The stage file has its own reader, with its own messages.
        if (rel.rfind("Table/", 0) == 0) {
            continue;
        }
        const auto text = ReadFileLimited(file, kMaxResourceBytes, &error);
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
        } else if (rel == "publisher.json") {
            problem = CheckPublisher(*json);
        } else if (rel.rfind("sprites/", 0) == 0) {
            problem = CheckAtlas(*json);
        } else if (rel.rfind("templates/", 0) == 0) {
            problem = CheckTemplate(*json);
        } else if (!json->is_object()) {
            problem = "the file must hold an object, found " + TypeOf(*json);
        }
        if (!problem.empty()) {
            return file.string() + ": " + problem;
        }
    }
    return {};
}

} // namespace platform
