#pragma once
// Screen: the pixel size of the emulated phone and the insets its edges keep clear (a notch,
// rounded corners, a home indicator). Camera: an orthographic camera looking at the canvas,
// converting between world, screen (pixels, y up) and viewport (0 to 1) points.

#include "platform/scene/Math.h"

namespace platform {

class Node;

// The UI is authored for a canvas of this size; it is scaled to fit the screen.
constexpr float kCanvasWidth = 720;
constexpr float kCanvasHeight = 1280;

// Pixels along each edge of the screen that the game's controls keep clear of; what is drawn
// there is background only. Set by the platform (a page from CSS env(safe-area-inset-*)).
struct ScreenInsets {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const ScreenInsets&) const = default;
};

struct Screen {
    int width = 720;
    int height = 1280;
    ScreenInsets insets;
    // Pixels per canvas unit.
    float CanvasScale() const;
    Vec2 CanvasSize() const;
    // The canvas inside the insets, in canvas units around the screen's middle.
    Rect SafeArea() const;
    // Wider than tall: the controls stand beside the board rather than above and below it.
    bool Landscape() const { return width > height; }
    bool operator==(const Screen&) const = default;
};

class Camera {
public:
    explicit Camera(const Screen* screen) : m_screen(screen) {}

    Vec3 position() const { return m_position; }
    float nearClipPlane() const { return m_near; }

    Vec3 WorldToScreenPoint(Vec3 world) const;
    // z of the screen point is the distance from the camera along its view.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    // The screen point in the local coordinates of a node's rectangle.
    Vec2 ScreenPointToLocalPoint(const Node& node, Vec2 screen) const;

private:
    const Screen* m_screen;
    Vec3 m_position{0, 0, -10};
    float m_near = 0.3f;
};

} // namespace platform
