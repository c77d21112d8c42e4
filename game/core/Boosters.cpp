// The boosters: undo, hint, shuffle and the extra slot.

#include "game/core/Boosters.h"

using Vornhale::Config;

// One row per booster, holding its texts, keys, events, widgets and two callbacks. Rows must stand
// in the order of the ItemType values, because FindBooster uses the type as an index. The array is
// static, so pointers to its rows stay valid. UseBooster does not ask canUse; it relies on the
// result of use and spends one item only when that is true.
const std::array<Booster, 3>& AllBoosters() {
    static const std::array<Booster, 3> rows{{
        {.type = ItemType::Undo,
         .counted = rules::Use::Undo,
         .name = "Undo",
         .hudKey = "hud_undo",
         .settingKey = Config::UNDO_KEY,
         .button = &BoosterWidgets::UndoBtn,
         .counter = &BoosterWidgets::UndoCnt,
         .plus = &BoosterWidgets::UndoPlus,
         .shortcut = "undo",
         .key = {'z', true, "Ctrl+Z"},
         .useEvent = "m_undo",
         .adEvent = "m_ad_undo",
         .refill = 1,
         .canUse =
             [](const rules::BoardModel& model) {
                 if (!model.Playing()) {
                     return false;
                 }
                 // A history alone is not enough: its tiles may all have been matched away since.
                 // One that is still in the bar makes undo possible.
                 for (int id : model.UndoHistory()) {
                     if (model.InBar(id)) {
                         return true;
                     }
                 }
                 return false;
             },
         .use = [](BoosterMoves& moves) { return moves.UseUndo(); }},
        {.type = ItemType::Hint,
         .counted = rules::Use::Hint,
         .name = "Hint",
         .hudKey = "hud_hint",
         .settingKey = Config::HINT_KEY,
         .button = &BoosterWidgets::HintBtn,
         .counter = &BoosterWidgets::HintCnt,
         .plus = &BoosterWidgets::HintPlus,
         .shortcut = "hint",
         .key = {'h', false, "H"},
         .useEvent = "m_hint",
         .adEvent = "m_ad_hint",
         .refill = 1,
         .canUse =
             [](const rules::BoardModel& model) {
                 // Tiles in the bar count as well as those on the board. If no hint can be chosen
                 // after all, UseHint returns false and nothing is spent.
                 return model.Playing() && (model.BoardCount() > 0 || !model.Bar().empty());
             },
         .use = [](BoosterMoves& moves) { return moves.UseHint(); }},
        {.type = ItemType::Shuffle,
         .counted = rules::Use::Shuffle,
         .name = "Shuffle",
         .hudKey = "hud_shuffle",
         .settingKey = Config::MIX_KEY,
         .button = &BoosterWidgets::MixBtn,
         .counter = &BoosterWidgets::MixCnt,
         .plus = &BoosterWidgets::MixPlus,
         .shortcut = "shuffle",
         .key = {'s', false, "S"},
         .useEvent = "m_shuffle",
         .adEvent = "m_ad_shuffle",
         .refill = 1,
         .canUse = [](const rules::BoardModel& model) { return model.Playing() && model.BoardCount() >= 2; },
         .use = [](BoosterMoves& moves) { return moves.UseShuffle(); }},
    }};
    return rows;
}

const Booster* FindBooster(ItemType type) {
    const auto& rows = AllBoosters();
    const auto i = static_cast<std::size_t>(type);
    // The range test comes first so the array is never read out of bounds. The type test then
    // rejects a row that does not belong to the value, so a type without a booster gives null.
    return i < rows.size() && rows[i].type == type ? &rows[i] : nullptr;
}

const Booster* FindBoosterByShortcut(std::string_view name) {
    for (const Booster& b : AllBoosters()) {
        // Compares the whole name, case included: "undo" finds its row, "Undo" does not and ends
        // in null.
        if (name == b.shortcut) {
            return &b;
        }
    }
    return nullptr;
}
