#pragma once
// What the display server itself says about a window. SDL keeps its own idea of a window's
// size, which a full-screen request changes at once, whether or not a window manager then
// grants it; the server's answer is the size the window really has.

struct SDL_Window;

namespace platform {

// The window's size in pixels as the display server has it; false where it cannot be asked
// (not an X window, or built without X), and then SDL's own size is the best there is.
bool NativeWindowSize(SDL_Window* window, int* width, int* height);

} // namespace platform
