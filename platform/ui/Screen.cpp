/*
 * Fits the fixed canvas size into the real screen and converts points between world, screen
 * pixels, viewport fractions and a node's local space. The conversions rest on CanvasScale, so one
 * world unit equals one canvas unit and the camera's position falls on the middle of the screen.
 * Width and height must be positive, because the scale is used as a divisor.
 */
#include "platform/ui/Screen.h"

#include "platform/scene/Object.h"

#include <algorithm>

namespace platform {

float Screen::CanvasScale() const {
    return std::min(static_cast<float>(width) / kCanvasWidth, static_cast<float>(height) / kCanvasHeight);
}

// The axis that limits the scale keeps its authored length and the other grows. A 1440 by 3200
// screen has scale min(2, 2.5) = 2, so the canvas is 720 by 1600.
Vec2 Screen::CanvasSize() const {
    const float s = CanvasScale();
    return {static_cast<float>(width) / s, static_cast<float>(height) / s};
}

Rect Screen::SafeArea() const {
    const float s = CanvasScale();
    const Vec2 size = CanvasSize();
    // Insets wider than the screen leave an empty area, never a mirrored one.
    const float left = insets.left / s, right = insets.right / s;
    const float top = insets.top / s, bottom = insets.bottom / s;
    const float w = size.x - left - right, h = size.y - top - bottom;
    return {-size.x * 0.5f + left, -size.y * 0.5f + bottom, w > 0 ? w : 0, h > 0 ? h : 0};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const float s = m_screen->CanvasScale();
    return {(world.x - m_position.x) * s + m_screen->width * 0.5f,
            (world.y - m_position.y) * s + m_screen->height * 0.5f, world.z - m_position.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const float s = m_screen->CanvasScale();
    return {(screen.x - m_screen->width * 0.5f) / s + m_position.x,
            (screen.y - m_screen->height * 0.5f) / s + m_position.y, m_position.z + screen.z};
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Vec3 p = WorldToScreenPoint(world);
    return {p.x / static_cast<float>(m_screen->width), p.y / static_cast<float>(m_screen->height), p.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    return ScreenToWorldPoint({viewport.x * static_cast<float>(m_screen->width),
                               viewport.y * static_cast<float>(m_screen->height), viewport.z});
}

Vec2 Camera::ScreenPointToLocalPoint(const Node& node, Vec2 screen) const {
    // Screen z of 0 gives the camera's own depth, so the node's z replaces it below to put the
    // point on the node's plane.
    const Vec3 world = ScreenToWorldPoint({screen.x, screen.y, 0});
    return node.InverseTransformPoint({world.x, world.y, node.position().z}).xy();
}

} // namespace platform
