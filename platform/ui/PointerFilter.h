#pragma once
// SDL's pointer events -> the engine's, so that one touch is one click. A touch reaches SDL
// three times over: as finger events, as SDL's own mouse copies of them, and (in a browser
// that was not stopped from it) as the page's emulated mouse events a moment later. Only the
// finger events of the first finger down count; mouse copies and mouse events shortly after
// a touch are dropped, while a real mouse (no touch seen lately) works as on the desktop.

#include "platform/ui/Input.h"

#include <SDL.h>

#include <optional>

namespace platform {

class PointerFilter {
public:
    // Mouse events this soon after a touch are taken for the browser's emulated ones.
    static constexpr Uint32 kMouseAfterTouchMs = 1000;

    // The screen the game draws (pixels); SDL gives finger points as fractions of it, and
    // mouse points in the window's units (the same here; see SetScreen).
    PointerFilter(int screenWidth, int screenHeight)
        : m_width(screenWidth), m_height(screenHeight), m_windowWidth(screenWidth),
          m_windowHeight(screenHeight) {}
    // A new screen size, and the window's size in its own units (a page's CSS pixels), which
    // mouse points are measured in.
    void SetScreen(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

    // What `ev` means for the game: nothing, or one pointer event in screen points (y up).
    std::optional<PointerEvent> Translate(const SDL_Event& ev);

private:
    Vec2 FromMouse(int x, int y) const;
    Vec2 FromFinger(float x, float y) const;
    bool MouseBlocked(Uint32 mouseId, Uint32 timestamp) const;

    int m_width;
    int m_height;
    int m_windowWidth;
    int m_windowHeight;
    std::optional<SDL_FingerID> m_finger; // the finger that plays, while down
    std::optional<Uint32> m_lastTouch;    // time of the last finger event
};

} // namespace platform
