#include "framework/config/Config.h"

#include "platform/assets/AssetLoader.h"

namespace Vornhale {
namespace {

platform::Color Lookup(const std::vector<ColorDefine>& list, std::string_view key) {
    for (const ColorDefine& d : list) {
        if (d.key_string == key) {
            return d.color;
        }
    }
    return platform::Color::White();
}

platform::Color ParseHex(const std::string& s) {
    auto hex = [&](size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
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

void Config::Read(const nlohmann::json& json) {
    _textColorDefines = ReadColors(json, "_textColorDefines");
    _imageColorDefines = ReadColors(json, "_imageColorDefines");
    auto& assets = platform::Engine::Current()->assets();
    IconAtlas = assets.GetAtlas(json.value("IconAtlas", std::string("Icons")));
    DynamicAtlas = assets.GetAtlas(json.value("DynamicAtlas", std::string("Dynamic")));
}

} // namespace Vornhale

const char* ItemTypeName(ItemType type) {
    switch (type) {
    case ItemType::Undo:
        return "Undo";
    case ItemType::Hint:
        return "Hint";
    case ItemType::Shuffle:
        return "Shuffle";
    case ItemType::None:
        break;
    }
    return "None";
}
