/*
 * Turns the configuration JSON into named colours and two sprite atlases, and answers lookups by
 * key. Check examines the JSON without changing any state and returns the first problem as text,
 * or an empty string. Read fills the colour lists and atlas pointers that the getters use, so
 * before it runs colours come back white and icons empty. Unlike Check, Read throws on a malformed
 * colour.
 */
#include "framework/config/Config.h"

#include "platform/assets/AssetLoader.h"
#include "platform/assets/ResourceCheck.h"

#include <tuple>
#include <utility>

namespace Vornhale {
namespace {

// A linear search in file order: if a key occurs twice the first entry wins, and an unknown key
// gives white instead of an error.
platform::Color Lookup(const std::vector<ColorDefine>& list, std::string_view key) {
    for (const ColorDefine& d : list) {
        if (d.key_string == key) {
            return d.color;
        }
    }
    return platform::Color::White();
}

// Each pair of hex digits becomes a channel from 0 to 1: "#ff8000" gives 1.0, 128/255 (about 0.5)
// and 0, with alpha 1 because no fourth pair is present.
platform::Color ParseHex(const std::string& s) {
    auto hex = [&](size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
    // The length is tested before any pair is read, so substr never starts past the end.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') {
        throw std::invalid_argument("colour \"" + s + "\" is not #rrggbb or #rrggbbaa");
    }
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
}

std::vector<ColorDefine> ReadColors(const nlohmann::json& json, const char* key) {
    std::vector<ColorDefine> out;
    if (json.contains(key)) {
        for (const auto& e : json.at(key)) {
            out.push_back(
                {e.at("key_string").get<std::string>(), ParseHex(e.at("color").get<std::string>())});
        }
    }
    return out;
}

// Words the "found" part of a message: strings, objects and arrays are named by type only, to keep
// it short, while numbers, booleans and null are shown by value.
std::string Found(const nlohmann::json& j) {
    return j.is_string()                   ? "a string"
           : j.is_object() || j.is_array() ? std::string("an ") + j.type_name()
                                           : j.dump();
}

std::string CheckColors(const nlohmann::json& json, const char* key) {
    if (!json.contains(key)) {
        return {};
    }
    const nlohmann::json& list = json.at(key);
    if (!list.is_array()) {
        return std::string("\"") + key + "\" must be an array, found " + Found(list);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
        const nlohmann::json& e = list[i];
        if (!e.is_object() || !e.contains("key_string") || !e.at("key_string").is_string()) {
            return where + " must be an object with a string \"key_string\"";
        }
        // A missing colour is treated as null, so it fails the length test below and is reported
        // as "found null".
        const nlohmann::json& c = e.contains("color") ? e.at("color") : nlohmann::json();
        const std::string text = c.is_string() ? c.get<std::string>() : std::string();
        if ((text.size() != 7 && text.size() != 9) || text[0] != '#' ||
            text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
            return where + ": \"color\" must be \"#rrggbb\" or \"#rrggbbaa\", found " +
                   (c.is_string() ? "\"" + text.substr(0, 20) + "\"" : Found(c));
        }
    }
    return {};
}

} // namespace

std::string Config::Check(const nlohmann::json& json) {
    if (!json.is_object()) {
        return "the configuration must be an object, found " + Found(json);
    }
    for (const char* key : {"_textColorDefines", "_imageColorDefines"}) {
        if (std::string problem = CheckColors(json, key); !problem.empty()) {
            return problem;
        }
    }
    for (const auto& [key, fallback] :
         {std::pair{"IconAtlas", "Icons"}, std::pair{"DynamicAtlas", "Dynamic"}}) {
        // The type is tested first because json.value throws when the key holds something other
        // than a string.
        if (json.contains(key) && !json.at(key).is_string()) {
            return std::string("\"") + key + "\" must be the name of an atlas in sprites/, found " +
                   Found(json.at(key));
        }
        // The fallback name goes through the same tests, so leaving the key out still requires the
        // default atlas to pass.
        const std::string name = json.value(key, std::string(fallback));
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
            return std::string("\"") + key + "\" must be the name of an atlas in sprites/, not \"" + name +
                   "\"";
        }
        if (std::string problem = platform::CheckResourcePath("sprites/" + name + ".json");
            !problem.empty()) {
            return std::string("\"") + key + "\": " + problem;
        }
    }
    return {};
}

namespace {
// The comma expression registers Check during static initialisation; the constant exists only to
// run that call.
[[maybe_unused]] const bool kChecked = (platform::RegisterResourceFile("Config.json", &Config::Check), true);
} // namespace

platform::Color Config::GetTextColor(std::string_view key) const {
    return Lookup(_textColorDefines, key);
}
platform::Color Config::GetImageColor(std::string_view key) const {
    return Lookup(_imageColorDefines, key);
}

std::optional<platform::Sprite> Config::GetIcon(std::string_view key) const {
    return IconAtlas ? IconAtlas->GetSprite(key) : std::nullopt;
}

std::optional<platform::Sprite> Config::GetDynamicIcon(std::string_view key) const {
    return DynamicAtlas ? DynamicAtlas->GetSprite(key) : std::nullopt;
}

// Needs a current Engine, whose assets supply the atlases. A failed atlas is logged and stays
// null, and its icon getter then returns nullopt.
void Config::Read(const nlohmann::json& json) {
    _textColorDefines = ReadColors(json, "_textColorDefines");
    _imageColorDefines = ReadColors(json, "_imageColorDefines");
    auto& assets = platform::Engine::Current()->assets();
    for (auto [field, key, fallback] : {std::tuple{&IconAtlas, "IconAtlas", "Icons"},
                                        std::tuple{&DynamicAtlas, "DynamicAtlas", "Dynamic"}}) {
        const std::string name = json.value(key, std::string(fallback));
        *field = assets.GetAtlas(name);
        if (!*field) {
            platform::Log::Error(std::string("Config: \"") + key + "\": " + assets.AtlasError(name));
        }
    }
}

} // namespace Vornhale
