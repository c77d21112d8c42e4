#pragma once
// The keys a player presses for the board's shortcuts, by the names the driver's `key` command
// and the recordings use. The same on the desktop and in the page.

#include <SDL.h>

inline const char* ShortcutFor(const SDL_KeyboardEvent& key) {
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    switch (key.keysym.sym) {
    case SDLK_z:
        return ctrl ? "undo" : nullptr;
    case SDLK_h:
        return "hint";
    case SDLK_s:
        return "shuffle";
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return "back";
    default:
        return nullptr;
    }
}
