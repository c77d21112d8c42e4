#pragma once
// The configuration asset: settings keys and defaults, board and bar numbers, the combo
// window, named colours and the two sprite atlases. Also the records shared by the game.

#include "framework/singleton/Singleton.h"
#include "platform/assets/AssetLoader.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vornhale {

struct ColorDefine {
    std::string key_string;
    platform::Color color;
};

// The values are stored (setting "language"): new languages are appended, none renumbered.
enum class Language : int {
    en = 0,
    ko = 1,
    ja = 2,
    ar = 3,
    zh_Hans = 4,
    zh_Hant = 5,
    hi = 6,
    th = 7,
    es = 8,
    pt = 9,
    fr = 10,
    de = 11,
    it = 12,
    ru = 13,
    tr = 14,
    id = 15,
    vi = 16,
};

class Config final : public SingletonAsset<Config>, public ILoader {
public:
    static constexpr const char* ClassName = "Config";

    static constexpr const char* MAX_STAGE_KEY = "max_stage";
    static constexpr const char* MAX_SLOT_KEY = "max_slot";
    static constexpr const char* MIX_KEY = "mix_item";
    static constexpr const char* UNDO_KEY = "undo_item";
    static constexpr const char* HINT_KEY = "hint_item";
    static constexpr int MAX_ITEM_CNT = 10;
    static constexpr int MAX_SLOT_CNT = 7;
    static constexpr int TILE_X = 120;
    static constexpr int TILE_Y = 130;
    static constexpr int BOARD_Y = 130;
    static constexpr float SLOT_TILE_SIZE = 0.6f;
    static constexpr float CHECK_BONUS_TIME = 5.0f;

    std::vector<ColorDefine> _textColorDefines;
    std::vector<ColorDefine> _imageColorDefines;
    const platform::SpriteAtlas* IconAtlas = nullptr;
    const platform::SpriteAtlas* DynamicAtlas = nullptr;

    const std::vector<ColorDefine>& TextColorDefines() const { return _textColorDefines; }
    const std::vector<ColorDefine>& ImageColorDefines() const { return _imageColorDefines; }
    platform::Color GetTextColor(std::string_view key) const;
    platform::Color GetImageColor(std::string_view key) const;
    std::optional<platform::Sprite> GetIcon(std::string_view key) const;
    std::optional<platform::Sprite> GetDynamicIcon(std::string_view key) const;

    void Load() override {}
    void Read(const nlohmann::json& json);
    // The resource check of Config.json: "" or "place: rule".
    static std::string Check(const nlohmann::json& json);
};

} // namespace Vornhale

// The identity and place of one tile.
struct TileSt {
    int tileIdx = 0;
    int pos_x = 0;
    int pos_y = 0;
    int floor = 0;
    TileSt() = default;
    TileSt(int idx, int x, int y, int _floor) : tileIdx(idx), pos_x(x), pos_y(y), floor(_floor) {}
    void Set(int idx) { tileIdx = idx; }
    bool SamePlace(const TileSt& o) const { return pos_x == o.pos_x && pos_y == o.pos_y && floor == o.floor; }
    friend bool operator==(const TileSt&, const TileSt&) = default;
};

// The booster kinds; what each one is and does is the game's booster table.
enum class ItemType : int { Undo = 0, Hint = 1, Shuffle = 2, None = 3 };
