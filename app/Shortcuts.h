#pragma once
// The keys a player presses for the board's shortcuts, by the names the driver's `key` command
// and the recordings use. The same on the desktop and in the page. The boosters' keys are
// their rows'.

#include "game/core/Boosters.h"

#include <SDL.h>

inline const char* ShortcutFor(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE || key.keysym.sym == SDLK_AC_BACK) {
        return "back";
    }
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    for (const Booster& b : AllBoosters()) {
        // A letter's key code is its lower-case character.
        if (key.keysym.sym == static_cast<SDL_Keycode>(b.key.letter) && (ctrl || !b.key.ctrl)) {
            return b.shortcut;
        }
    }
    return nullptr;
}
