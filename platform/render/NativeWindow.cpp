#include "platform/render/NativeWindow.h"

#include <SDL.h>

#ifdef PEBBLEFORD_X11
// Kept to this file: Xlib defines macros (None, Bool, Status) that other code uses as names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace platform {

bool NativeWindowSize([[maybe_unused]] SDL_Window* window, [[maybe_unused]] int* width,
                      [[maybe_unused]] int* height) {
#ifdef PEBBLEFORD_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display) {
        return false;
    }
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    // A round trip: the server's current geometry, not an event still on its way.
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth) ||
        w == 0 || h == 0) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
#else
    return false;
#endif
}

} // namespace platform
