#pragma once
// The keys a player presses for the board's shortcuts and the keyboard's focus, by the names
// the driver's `key` command and the recordings use. The same on the desktop and in the page.
// The boosters' keys are their rows'.

#include "game/core/Boosters.h"

#include <SDL.h>

#include <cstring>

inline const char* ShortcutFor(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE || key.keysym.sym == SDLK_AC_BACK) {
        return "back";
    }
    switch (key.keysym.sym) {
    case SDLK_LEFT:
        return "left";
    case SDLK_RIGHT:
        return "right";
    case SDLK_UP:
        return "up";
    case SDLK_DOWN:
        return "down";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "enter";
    case SDLK_SPACE:
        return "space";
    case SDLK_TAB:
        return (key.keysym.mod & KMOD_SHIFT) ? "shift-tab" : "tab";
    default:
        break;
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

// Held down, the focus keys go on moving; a press of the others counts once.
inline bool RepeatsWhenHeld(const char* name) {
    for (const char* moving : {"left", "right", "up", "down", "tab", "shift-tab"}) {
        if (std::strcmp(name, moving) == 0) {
            return true;
        }
    }
    return false;
}
