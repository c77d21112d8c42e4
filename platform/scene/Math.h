#pragma once
// Small value types shared by the engine: vectors, colours, rectangles.

#include <algorithm>
#include <cmath>

namespace platform {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    static Vec3 One() { return {1, 1, 1}; }
    static Vec3 Uniform(float s) { return {s, s, s}; }
    Vec2 xy() const { return {x, y}; }
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    // Component-wise product and quotient, for scales.
    friend Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend Vec3 Divide(Vec3 a, Vec3 b) {
        auto div = [](float p, float q) { return q == 0 ? 0.0f : p / q; };
        return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
    }
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    static Color White() { return {1, 1, 1, 1}; }
    friend bool operator==(const Color&, const Color&) = default;
};

// Axis-aligned rectangle with y up: (x, y) is the lower-left corner.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    // Left and bottom edges belong to the rectangle, right and top edges do not.
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    // The same rectangle with a width and height of 0 or more (a mirrored one has them negative).
    Rect Normalized() const {
        Rect r = *this;
        if (r.w < 0) {
            r.x += r.w;
            r.w = -r.w;
        }
        if (r.h < 0) {
            r.y += r.h;
            r.h = -r.h;
        }
        return r;
    }
};

} // namespace platform
