#pragma once
// The boosters a player spends, one row each: its names, where the count is stored, which
// parts of the board view show it, its desktop key, when it can do something, what is sent
// when it is used or refilled, and what it does. Everything that differs between boosters
// lives here; the rows are in the order of ItemType, which FindBooster indexes.

#include "framework/config/Config.h"
#include "game/core/BoosterWidgets.h"
#include "game/rules/BoardModel.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <array>
#include <string>
#include <string_view>

// What the boosters act on (the controller).
class BoosterMoves {
public:
    virtual ~BoosterMoves() = default;
    virtual bool UseUndo() = 0;
    // False when the hint could do nothing (the stage is not in play).
    virtual bool UseHint() = 0;
    virtual bool UseShuffle() = 0;
};

// A booster's desktop key: a letter, whose SDL key code is its lower-case character.
struct BoosterKey {
    char letter;
    // Ctrl must be held; without it, Ctrl is not looked at.
    bool ctrl;
    // As the README and the driver's help name it: "Ctrl+Z".
    const char* label;
};

struct Booster {
    ItemType type;
    // What the stage counts when it is used.
    rules::Use counted;
    // The kind's own name, which its sprites are named after.
    const char* name;
    // The localisation key of its name as the HUD shows it.
    const char* hudKey;
    const char* settingKey;
    platform::Ref<platform::Button> BoosterWidgets::*button;
    platform::Ref<platform::Text> BoosterWidgets::*counter;
    platform::Ref<platform::Object> BoosterWidgets::*plus;
    // The shortcut's name, as the driver's `key`, the recordings and the desktop use it.
    const char* shortcut;
    BoosterKey key;
    const char* useEvent; // sent when it is used
    const char* adEvent;  // sent when a rewarded ad refills it
    // How many one rewarded ad gives.
    int refill;
    // Whether using it now would do anything (else its button is drawn faded).
    bool (*canUse)(const rules::BoardModel&);
    // Uses it; false when it could do nothing, and the count is kept.
    bool (*use)(BoosterMoves&);

    // Its big icon in the dynamic atlas.
    std::string IconSprite() const { return std::string("Ingame_Icon_") + name + "_Big"; }
};

// The row of a kind; none for ItemType::None.
const Booster* FindBooster(ItemType type);
// The row whose shortcut is `name`; none for another name.
const Booster* FindBoosterByShortcut(std::string_view name);
// Every row, in the order of ItemType and of the booster buttons.
const std::array<Booster, 3>& AllBoosters();
