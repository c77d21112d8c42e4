#pragma once
// The boosters a player spends, one row each: where the count is stored, which parts of the
// board view show it, what is sent when it is used or refilled, and what it does. Everything
// that differs between boosters lives here; a kind added to ItemType without a row is named
// by the compiler in FindBooster.

#include "framework/config/Config.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <array>

class GameBoard;
class GameRoot;

struct Booster {
    ItemType type;
    const char* settingKey;
    platform::Ref<platform::Button> GameBoard::*button;
    platform::Ref<platform::Text> GameBoard::*counter;
    platform::Ref<platform::Object> GameBoard::*plus;
    const char* useEvent; // sent when it is used
    const char* adEvent;  // sent when a rewarded ad refills it
    // Uses it; false when it could do nothing, and the count is kept.
    bool (*use)(GameRoot&);
};

// The row of a kind; none for ItemType::None.
const Booster* FindBooster(ItemType type);
// Every row, in the order of the booster buttons.
const std::array<Booster, 3>& AllBoosters();
