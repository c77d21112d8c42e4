// gen_sprites: draws the game's sprites and packs them into three atlases under resources/sprites/:
// Icons (tile symbols), Dynamic (booster icons) and UI (board, bar, buttons, popups, background).
// Run from the repository root. Options: --procedural (draw the tile symbols without the emoji
// font), --contact PATH (also write a sheet of every symbol on a tile face, for review).
//
// Everything is drawn by our own rasterizer into float images: shapes are signed distance
// functions, covered pixels are 4 x 4 supersampled with a smooth step per sample, so edges are
// antialiased. Light comes from the top left; shadows fall down and slightly right.
//
// Sections: colours and images, distance functions, drawing operations, tile symbols (emoji and
// procedural), booster icons, UI sprites, atlas packing and writing, main.

#include "platform/render/Png.h"
#include <SDL.h>
#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// ---------------------------------------------------------------------------------------------
// Colours and images.

struct Color {
    // Colour channels run from 0 to 1 and are not multiplied by alpha, unlike the pixels in Image.
    // Image::Blend does that multiplication, so a Color must reach it in this straight form.
    float r, g, b, a;
};

// Takes 0xRRGGBB with alpha passed apart: 0xff7a7a gives r = 1.0 and g = b = 122 / 255, about
// 0.478.
Color Hex(uint32_t rgb, float a = 1.0f) {
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
            static_cast<float>(rgb & 0xff) / 255.0f, a};
}

// The clamp on t lets gradients run past their ends: a pixel above or below the range of a ramp
// keeps the end colour instead of overshooting.
Color Mix(Color x, Color y, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Premultiplied RGBA, row-major.
struct Image {
    int w = 0, h = 0;
    // Four floats per pixel, starting at zero, which is fully transparent. Because colour is
    // already multiplied by alpha, pixels can be averaged or blurred without transparent ones
    // pulling the result towards black.
    std::vector<float> p;
    Image() = default;
    Image(int width, int height) : w(width), h(height), p(static_cast<size_t>(width) * height * 4, 0.0f) {}
    // No bounds check, so callers must keep x and y inside the image; Composite clips for that
    // reason. The index is computed as size_t to keep large images from overflowing int.
    float* At(int x, int y) { return &p[(static_cast<size_t>(y) * w + x) * 4]; }
    const float* At(int x, int y) const { return &p[(static_cast<size_t>(y) * w + x) * 4]; }
    // Source-over blending of a straight colour, with coverage scaling its alpha. White with alpha
    // 0.5 and full coverage over opaque black gives 0.5 in each colour channel and an alpha of 0.5
    // + 1 * 0.5 = 1.
    void Blend(int x, int y, Color c, float coverage) {
        const float a = c.a * coverage;
        if (a <= 0.0f) {
            return;
        }
        float* d = At(x, y);
        d[0] = c.r * a + d[0] * (1.0f - a);
        d[1] = c.g * a + d[1] * (1.0f - a);
        d[2] = c.b * a + d[2] * (1.0f - a);
        d[3] = a + d[3] * (1.0f - a);
    }
};

// Draws `src` over `dst` with its top-left corner at (ox, oy).
void Composite(Image& dst, const Image& src, int ox, int oy, float opacity = 1.0f) {
    for (int y = 0; y < src.h; ++y) {
        for (int x = 0; x < src.w; ++x) {
            const int tx = x + ox, ty = y + oy;
            // Parts of the source that fall outside the destination are dropped, so negative
            // offsets and overhanging pictures are allowed.
            if (tx < 0 || ty < 0 || tx >= dst.w || ty >= dst.h) {
                continue;
            }
            const float* s = src.At(x, y);
            float* d = dst.At(tx, ty);
            const float a = s[3] * opacity;
            for (int k = 0; k < 3; ++k) {
                // The source colour already contains its own alpha, so it is scaled by opacity
                // alone; multiplying by a here would darken soft edges.
                d[k] = s[k] * opacity + d[k] * (1.0f - a);
            }
            d[3] = a + d[3] * (1.0f - a);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Distance functions, in pixels, negative inside.

struct V2 {
    float x, y;
};
V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
V2 operator*(V2 a, float s) {
    return {a.x * s, a.y * s};
}
float Dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
float Len(V2 a) {
    return std::sqrt(Dot(a, a));
}

using Sdf = std::function<float(float, float)>;
using Paint = std::function<Color(float, float)>;

Sdf Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf Ellipse(float cx, float cy, float rx, float ry) { // approximate; fine for highlights
    return [=](float x, float y) {
        // k is 1 on the outline, and scaling by the smaller radius turns it into rough pixels. It
        // understates distance along the longer axis: with radii 20 and 10, one pixel beyond the
        // long end gives 0.5, so that end gets a slightly softer edge.
        const float k = std::hypot((x - cx) / rx, (y - cy) / ry);
        return (k - 1.0f) * std::min(rx, ry);
    };
}

// Box given by its corners, with rounded corners of radius r.
Sdf RoundBox(float x0, float y0, float x1, float y1, float r) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    return [=](float x, float y) {
        // Measures against a box shrunk by r on each side and subtracts r at the end, which rounds
        // the corners. The first term counts outside that inner box and the min term inside it. A
        // radius of half the height makes a pill.
        const float qx = std::abs(x - cx) - hx + r, qy = std::abs(y - cy) - hy + r;
        return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

// Line from a to b with round caps, `width` thick.
Sdf Capsule(V2 a, V2 b, float width) {
    return [=](float x, float y) {
        const V2 pa = V2{x, y} - a, ba = b - a;
        // t is the position of the nearest point along the line, 0 at a and 1 at b. Clamping it
        // makes points past an end measure to the end itself, which forms the round caps. The two
        // ends must differ, or this divides by zero.
        const float t = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0f, 1.0f);
        return Len(pa - ba * t) - width / 2;
    };
}

// The last point joins back to the first, so the outline closes itself and either winding
// direction works. The list must not be empty, and neighbouring points must differ because each
// edge's squared length is a divisor.
Sdf Polygon(std::vector<V2> v) {
    return [v = std::move(v)](float x, float y) {
        const V2 p{x, y};
        // d holds the smallest squared distance so far, which leaves a single square root for the
        // end.
        float d = Dot(p - v[0], p - v[0]);
        float s = 1.0f;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            const V2 e = v[j] - v[i], w = p - v[i];
            const V2 b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.0f, 1.0f);
            d = std::min(d, Dot(b, b));
            const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
            // Flips the sign each time an edge crosses the horizontal line through p on one side
            // of it, so an odd number of crossings means inside. Using >= for one end and < for
            // the other counts a shared corner once instead of twice.
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) {
                s = -s;
            }
        }
        return s * std::sqrt(d);
    };
}

// Points on a circle, or a star of n tips when r2 is positive, with odd points on radius r2. Since
// y grows downwards, a start of -90 degrees points up. With n = 5, r = 38 and r2 = 16 there are
// ten points 36 degrees apart, the first a tip at the top.
std::vector<V2> RegularPoints(float cx, float cy, int n, float r, float startDeg, float r2 = -1.0f) {
    std::vector<V2> pts;
    const int count = r2 > 0 ? 2 * n : n;
    for (int i = 0; i < count; ++i) {
        const float a =
            (startDeg + 360.0f * static_cast<float>(i) / static_cast<float>(count)) * kPi / 180.0f;
        const float rr = (r2 > 0 && i % 2 == 1) ? r2 : r;
        pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return pts;
}

Sdf Union(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Union(std::vector<Sdf> parts) {
    return [parts = std::move(parts)](float x, float y) {
        // The large start value means an empty list yields a shape that covers nothing.
        float d = 1e9f;
        for (const Sdf& s : parts) {
            d = std::min(d, s(x, y));
        }
        return d;
    };
}
Sdf Intersect(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
// Negating b turns its inside into outside, so the larger value is negative just where a point is
// in a and not in b. Subtracting a shrunken copy from a shape leaves a band along its edge, which
// Panel and Lock use for thin lines.
Sdf Subtract(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
// Moves the outline outwards by that many pixels, or inwards when negative. Growing a polygon also
// rounds its corners, since points at equal distance from a corner lie on an arc, which is how the
// symbols and arrow heads lose their sharp tips.
Sdf Grow(Sdf a, float by) {
    return [=](float x, float y) { return a(x, y) - by; };
}
// The sample point moves the opposite way, so the shape itself moves by +dx, +dy.
Sdf Shift(Sdf a, float dx, float dy) {
    return [=](float x, float y) { return a(x - dx, y - dy); };
}

// ---------------------------------------------------------------------------------------------
// Drawing operations.

// Fraction of pixel (px, py) inside the shape: 4 x 4 samples, each smoothed over its own width.
float Coverage(const Sdf& sdf, int px, int py) {
    // A quick answer from the pixel's centre. Its corners are about 0.71 away and the sample
    // smoothing adds 0.125, so beyond 1.5 no sample can be partly covered. This relies on the
    // function changing by no more than one per pixel; a steeper one would get holes or ragged
    // edges.
    const float d = sdf(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f);
    if (d > 1.5f) {
        return 0.0f;
    }
    if (d < -1.5f) {
        return 1.0f;
    }
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const float sd = sdf(static_cast<float>(px) + (static_cast<float>(i) + 0.5f) / 4.0f,
                                 static_cast<float>(py) + (static_cast<float>(j) + 0.5f) / 4.0f);
            // Samples are a quarter pixel apart, and the ramp is that wide: a sample on the
            // outline counts 0.5, one 0.125 inside counts 1 and one 0.125 outside counts 0.
            sum += std::clamp(0.5f - sd * 4.0f, 0.0f, 1.0f);
        }
    }
    return sum / 16.0f;
}

// Visits the whole image and asks for the colour once per touched pixel, at its centre; only
// coverage is supersampled. Each call paints over what is there, so the order of calls in the
// drawing functions is the stacking order.
void Fill(Image& img, const Sdf& sdf, const Paint& paint) {
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            const float c = Coverage(sdf, x, y);
            if (c > 0.0f) {
                img.Blend(x, y, paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), c);
            }
        }
    }
}

void Fill(Image& img, const Sdf& sdf, Color c) {
    Fill(img, sdf, [c](float, float) { return c; });
}

Paint Vertical(Color top, Color bottom, float y0, float y1) {
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// Gradient along the light: light at the top left of (x0, y0)-(x1, y1).
Paint Diagonal(Color lit, Color shade, float x0, float y0, float x1, float y1) {
    return [=](float x, float y) {
        // The weights add up to 1, so t is 0 at the top left corner and 1 at the bottom right,
        // with height counting almost twice as much as width. Outside the box, Mix holds the end
        // colours.
        const float t = ((x - x0) / (x1 - x0) * 0.35f + (y - y0) / (y1 - y0) * 0.65f);
        return Mix(lit, shade, t);
    };
}

using Mask = std::vector<float>;

// One coverage value per pixel, row by row. FillMask indexes a mask by the image's width, so both
// must have the same size.
Mask MakeMask(int w, int h, const Sdf& sdf) {
    Mask m(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            m[static_cast<size_t>(y) * w + x] = Coverage(sdf, x, y);
        }
    }
    return m;
}

// A Gaussian blur split into a horizontal pass into tmp and a vertical pass back into m. This
// gives the same result as a square kernel for far less work. A sigma of zero or less leaves the
// mask as it is, which also avoids dividing by zero below.
void BlurMask(Mask& m, int w, int h, float sigma) {
    if (sigma <= 0.0f) {
        return;
    }
    // The kernel is cut at three sigma, where the curve is close to zero. Sigma 1.8 gives 5.4,
    // rounded up to 6, so 13 weights. This radius is also how far a shadow can spread beyond its
    // shape.
    const int radius = static_cast<int>(std::ceil(sigma * 3.0f));
    std::vector<float> k(static_cast<size_t>(2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        k[static_cast<size_t>(i + radius)] = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
        sum += k[static_cast<size_t>(i + radius)];
    }
    // Makes the weights add up to 1, so the blur neither strengthens nor weakens a shadow and a
    // flat area keeps its value.
    for (float& v : k) {
        v /= sum;
    }
    Mask tmp(m.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                // Beyond the border the edge pixel is repeated, so a shape touching the image's
                // side does not fade there as if the outside were empty.
                const int sx = std::clamp(x + i, 0, w - 1);
                acc += k[static_cast<size_t>(i + radius)] * m[static_cast<size_t>(y) * w + sx];
            }
            tmp[static_cast<size_t>(y) * w + x] = acc;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                const int sy = std::clamp(y + i, 0, h - 1);
                acc += k[static_cast<size_t>(i + radius)] * tmp[static_cast<size_t>(sy) * w + x];
            }
            m[static_cast<size_t>(y) * w + x] = acc;
        }
    }
}

void FillMask(Image& img, const Mask& m, Color c) {
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            img.Blend(x, y, c, m[static_cast<size_t>(y) * img.w + x]);
        }
    }
}

// Soft drop shadow of a shape.
void Shadow(Image& img, const Sdf& sdf, float dx, float dy, float sigma, Color c) {
    // The shape is moved before it is turned into a mask and blurred. A shadow belongs under its
    // shape, so callers draw it before filling the shape itself.
    Mask m = MakeMask(img.w, img.h, Shift(sdf, dx, dy));
    BlurMask(m, img.w, img.h, sigma);
    FillMask(img, m, c);
}

// Soft light and shade along the inside of a shape's edge: the rim facing the light brightens,
// the far rim darkens. `inset` reverses it, for wells pressed into a surface.
void Bevel(Image& img, const Sdf& sdf, float width, Color hi, Color lo, bool inset = false) {
    // Unit length, since 0.36 + 0.64 = 1, so the dot product with a unit normal is the cosine of
    // the angle to the light. Negative y points up on screen.
    const V2 toLight{-0.6f, -0.8f};
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float d = sdf(fx, fy);
            if (d >= 0.5f || d < -width) {
                continue;
            }
            const float e = 0.5f;
            // Central differences over one pixel give the direction in which distance grows, which
            // points out of the shape. It is scaled to length 1 below so that facing stays between
            // -1 and 1.
            V2 n{sdf(fx + e, fy) - sdf(fx - e, fy), sdf(fx, fy + e) - sdf(fx, fy - e)};
            const float l = Len(n);
            // The slope vanishes where opposite edges are equally near, such as the centre of a
            // circle. Such a pixel has no side facing the light, and normalising would divide by
            // zero.
            if (l < 1e-6f) {
                continue;
            }
            n = n * (1.0f / l);
            float facing = Dot(n, toLight);
            if (inset) {
                facing = -facing;
            }
            const float t = 1.0f + d / width; // 1 at the edge, 0 at the inner end of the band
            // The smooth step fades the band out without a visible inner line: with width 9, a
            // pixel 4.5 inside has t = 0.5 and gets half strength. Coverage keeps the light from
            // spilling past the antialiased edge.
            const float band = t * t * (3.0f - 2.0f * t) * Coverage(sdf, x, y);
            if (facing > 0.0f) {
                img.Blend(x, y, hi, band * facing);
            } else {
                img.Blend(x, y, lo, band * -facing);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tile symbols.

constexpr int kIcon = 96;

struct Emoji {
    uint32_t codepoint;
    const char* name;
};

// Chosen so that neighbours in the list differ in colour family and every symbol has its own
// outline; the first few, used by the small early stages, are the most different of all.
const Emoji kEmoji[] = {
    {0x1F34E, "red apple"}, {0x1F34C, "banana"},     {0x1F347, "grapes"},     {0x1F349, "watermelon"},
    {0x1F34A, "tangerine"}, {0x1F43C, "panda"},      {0x1F437, "pig"},        {0x1F433, "whale"},
    {0x2B50, "star"},       {0x1F335, "cactus"},     {0x1F344, "mushroom"},   {0x1F369, "doughnut"},
    {0x1F525, "fire"},      {0x1F48E, "gem"},        {0x1F438, "frog"},       {0x1F36A, "cookie"},
    {0x1F308, "rainbow"},   {0x1F3A9, "top hat"},    {0x1F353, "strawberry"}, {0x1F41D, "bee"},
    {0x2744, "snowflake"},  {0x1F338, "blossom"},    {0x1F98A, "fox"},        {0x1F422, "turtle"},
    {0x1F40C, "snail"},     {0x1F680, "rocket"},     {0x1F3B2, "die"},        {0x1F352, "cherries"},
    {0x1F34D, "pineapple"}, {0x2602, "umbrella"},    {0x1F346, "eggplant"},   {0x1F955, "carrot"},
    {0x1F340, "clover"},    {0x1F9F8, "teddy bear"}, {0x1F984, "unicorn"},    {0x1F381, "gift"},
    {0x1F451, "crown"},     {0x1F4A7, "droplet"},    {0x1F33B, "sunflower"},  {0x1F3AE, "game pad"},
};
// Also sets how many shapes ProceduralSymbols draws, so both sources give the same 40 sprite names
// and adding a row to the list extends both.
constexpr int kSymbolCount = static_cast<int>(sizeof(kEmoji) / sizeof(kEmoji[0]));

// Works on a converted copy and frees only that, so the caller still owns s. The RGBA32 format
// fixes the byte order as red, green, blue, alpha on any machine, and colour is multiplied by
// alpha on the way into the image.
Image FromSurface(SDL_Surface* s) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    Image img(c->w, c->h);
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        // Rows are found through the pitch because SDL may pad them beyond four bytes per pixel.
        const uint8_t* row = static_cast<const uint8_t*>(c->pixels) + static_cast<ptrdiff_t>(y) * c->pitch;
        for (int x = 0; x < c->w; ++x) {
            const float a = static_cast<float>(row[x * 4 + 3]) / 255.0f;
            float* d = img.At(x, y);
            for (int k = 0; k < 3; ++k) {
                d[k] = static_cast<float>(row[x * 4 + k]) / 255.0f * a;
            }
            d[3] = a;
        }
    }
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return img;
}

// Area-weighted resampling along one axis; exact for downscaling by any factor.
Image ResampleAxis(const Image& src, int newSize, bool horizontal) {
    const int oldSize = horizontal ? src.w : src.h;
    Image dst(horizontal ? newSize : src.w, horizontal ? src.h : newSize);
    // Source pixels per new pixel. Each new pixel covers the source stretch from a to b below, and
    // hi is capped at oldSize because rounding can push the end of the last stretch just past the
    // image.
    const float scale = static_cast<float>(oldSize) / static_cast<float>(newSize);
    for (int i = 0; i < newSize; ++i) {
        const float a = static_cast<float>(i) * scale, b = static_cast<float>(i + 1) * scale;
        const int lo = static_cast<int>(std::floor(a));
        const int hi = std::min(oldSize, static_cast<int>(std::ceil(b)));
        const int other = horizontal ? src.h : src.w;
        for (int o = 0; o < other; ++o) {
            float acc[4] = {0, 0, 0, 0};
            for (int s = lo; s < hi; ++s) {
                // The length of source pixel s that lies within the stretch. Shrinking 3 pixels to
                // 2 gives a scale of 1.5: the first new pixel takes all of pixel 0 and half of
                // pixel 1, and dividing by 1.5 makes that an average.
                const float wgt = std::min(b, static_cast<float>(s + 1)) - std::max(a, static_cast<float>(s));
                const float* px = horizontal ? src.At(s, o) : src.At(o, s);
                for (int k = 0; k < 4; ++k) {
                    acc[k] += px[k] * wgt;
                }
            }
            float* d = horizontal ? dst.At(i, o) : dst.At(o, i);
            for (int k = 0; k < 4; ++k) {
                d[k] = acc[k] / scale;
            }
        }
    }
    return dst;
}

// Width and height are resampled one after the other, each by its own factor, so the caller is
// responsible for keeping the proportions. Neither size may be zero.
Image Resample(const Image& src, int w, int h) {
    return ResampleAxis(ResampleAxis(src, w, true), h, false);
}

// Crops a picture to what it shows and fits it into the middle of a symbol cell, over a soft shadow.
Image SymbolFromPicture(const Image& picture) {
    // The box starts inside out, so the first visible pixel sets all four sides. If none is found,
    // x1 stays -1 and an empty cell is returned below.
    int x0 = picture.w, y0 = picture.h, x1 = -1, y1 = -1;
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            // Ignores nearly invisible pixels, which would widen the crop and make the symbol
            // smaller. In 8-bit terms an alpha of 5 is skipped and 6 counts.
            if (picture.At(x, y)[3] > 0.02f) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    Image cell(kIcon, kIcon);
    if (x1 < 0) {
        return cell;
    }
    Image crop(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = 0; y < crop.h; ++y) {
        for (int x = 0; x < crop.w; ++x) {
            std::copy_n(picture.At(x + x0, y + y0), 4, crop.At(x, y));
        }
    }
    const float fit = 84.0f;
    // Scales the longer side to 84 and keeps the proportions. A 120 x 60 crop gets s = 0.7 and
    // becomes 84 x 42, placed at ox = 6 and oy = 26, one pixel above centre. The minimum of 1
    // keeps a very thin picture from rounding to a size of zero.
    const float s = fit / static_cast<float>(std::max(crop.w, crop.h));
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(crop.w) * s)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(crop.h) * s)));
    const Image scaled = Resample(crop, w, h);
    const int ox = (kIcon - w) / 2, oy = (kIcon - h) / 2 - 1;

    Mask m(static_cast<size_t>(kIcon) * kIcon, 0.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The shadow is the picture's own alpha moved one pixel right and three down. It is
            // built by hand instead of with Shadow because a picture has no distance function.
            const int tx = x + ox + 1, ty = y + oy + 3;
            if (tx >= 0 && ty >= 0 && tx < kIcon && ty < kIcon) {
                m[static_cast<size_t>(ty) * kIcon + tx] = scaled.At(x, y)[3];
            }
        }
    }
    BlurMask(m, kIcon, kIcon, 1.8f);
    FillMask(cell, m, Hex(0x5a3a1a, 0.30f));
    Composite(cell, scaled, ox, oy);
    return cell;
}

// Appends one symbol per list entry and returns false at the first failure. out may then hold part
// of the set, so the caller must replace its contents and not add to them.
bool EmojiSymbols(const char* fontPath, std::vector<Image>& out) {
    if (TTF_Init() != 0) {
        return false;
    }
    TTF_Font* font = TTF_OpenFont(fontPath, 109); // the font's one bitmap strike
    if (font == nullptr) {
        return false;
    }
    bool ok = true;
    for (const Emoji& e : kEmoji) {
        // Asks the font first, because a missing glyph could otherwise be drawn as a placeholder
        // box. One missing symbol rejects the whole set, so the two drawing styles are never mixed
        // in an atlas.
        SDL_Surface* s = TTF_GlyphIsProvided32(font, e.codepoint) != 0
                             ? TTF_RenderGlyph32_Blended(font, e.codepoint, SDL_Color{0, 0, 0, 255})
                             : nullptr;
        if (s == nullptr) {
            std::fprintf(stderr, "emoji U+%04X (%s) did not render\n", e.codepoint, e.name);
            ok = false;
            break;
        }
        out.push_back(SymbolFromPicture(FromSurface(s)));
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
    return ok;
}

// The symbols drawn without the emoji font: ten shapes in eight colours, no pair repeated.
std::vector<Image> ProceduralSymbols() {
    const float c = kIcon / 2.0f;
    // Returns the body for a shape number from 0 to 9. The functions it returns outlive this call,
    // so they capture the centre by value.
    auto shape = [c](int s) -> Sdf {
        switch (s) {
        case 0:
            return Circle(c, c, 32);
        case 1:
            // The centre sits 3 pixels low because a five-pointed star reaches 38 up but only 38 *
            // cos 36°, about 31, down. Growing by 2 rounds the tips.
            return Grow(Polygon(RegularPoints(c, c + 3, 5, 38, -90, 16)), 2);
        case 2: { // heart, in a unit frame with its point at the origin and y up
            return [c](float x, float y) {
                const float s = 60.0f;
                // Mirrors the left half onto the right, turns y upwards and divides by 60 so the
                // formula works in unit size. The results are multiplied by 60 again, because
                // Coverage and Bevel expect distances in pixels.
                V2 p{std::abs(x - c) / s, (c + 31 - y) / s};
                // Above this diagonal the nearest edge is the round lobe, a circle about (0.25,
                // 0.75). Below it, the nearer of the notch at (0, 1) and the straight side x = y
                // decides, with points to the right of that side counted as outside.
                if (p.x + p.y > 1.0f) {
                    return (Len(p - V2{0.25f, 0.75f}) - std::sqrt(2.0f) / 4.0f) * s;
                }
                const float m = 0.5f * std::max(p.x + p.y, 0.0f);
                const float d = std::min(Dot(p - V2{0, 1}, p - V2{0, 1}), Dot(p - V2{m, m}, p - V2{m, m}));
                return std::sqrt(d) * (p.x > p.y ? 1.0f : -1.0f) * s;
            };
        }
        case 3:
            return Grow(Polygon({{c, c - 37}, {c + 30, c}, {c, c + 37}, {c - 30, c}}), 3);
        case 4:
            return Grow(Polygon({{c, c - 31}, {c + 34, c + 28}, {c - 34, c + 28}}), 4);
        case 5:
            return Grow(Polygon(RegularPoints(c, c, 6, 32, 0)), 3);
        case 6:
            return Subtract(Circle(c, c, 34), Circle(c, c, 17));
        case 7:
            return Union(RoundBox(c - 12, c - 34, c + 12, c + 34, 6),
                         RoundBox(c - 34, c - 12, c + 34, c + 12, 6));
        case 8:
            return Subtract(Circle(c, c, 34), Circle(c + 16, c - 10, 28));
        default: { // drop: a circle with a point on top
            const float r = 25, cy = c + 9, apex = c - 36;
            // Finds where the lines from the apex touch the circle, so the straight sides run into
            // it without a kink. Here dist is 45 and r is 25, so phi = acos(25 / 45), about 56
            // degrees, and the touching points lie about 20.8 to each side and 13.9 above the
            // circle's centre.
            const float dist = cy - apex, phi = std::acos(r / dist);
            return Union(Circle(c, cy, r), Polygon({{c, apex},
                                                    {c + r * std::sin(phi), cy - r * std::cos(phi)},
                                                    {c, cy},
                                                    {c - r * std::sin(phi), cy - r * std::cos(phi)}}));
        }
        }
    };
    const uint32_t colours[8][2] = {{0xff7a7a, 0xd8343f}, {0xffb766, 0xe9771c}, {0xffe17a, 0xe8b419},
                                    {0x8fe08a, 0x3aa745}, {0x7fe3da, 0x1ea6a0}, {0x8cc4ff, 0x3577e0},
                                    {0xc9a0ff, 0x7e4fd6}, {0xffa3d1, 0xe0508f}};
    std::vector<Image> out;
    for (int i = 0; i < kSymbolCount; ++i) {
        // Each round of ten shapes shifts the colours by 3. As 3 and 8 share no factor, a shape
        // meets a new colour for up to eight rounds, enough for 80 symbols. Symbol 23 has s = 3
        // and k = 2, so its colour is (6 + 3) % 8 = 1.
        const int s = i % 10, k = i / 10;
        const int col = (3 * k + s) % 8;
        Image img(kIcon, kIcon);
        const Sdf body = shape(s);
        const Color light = Hex(colours[col][0]), dark = Hex(colours[col][1]);
        // Painted from back to front: shadow, a dark outline 3 pixels wider than the body, the
        // body's gradient, its bevel, and a faint highlight clipped to the body.
        Shadow(img, body, 1, 3, 2.0f, Hex(0x5a3a1a, 0.3f));
        Fill(img, Grow(body, 3), Mix(dark, Hex(0x000000), 0.35f));
        Fill(img, body, Vertical(light, dark, 12, 84));
        Bevel(img, body, 7, Hex(0xffffff, 0.55f), Hex(0x000000, 0.18f));
        Fill(img, Intersect(body, Ellipse(c - 8, c - 18, 20, 10)), Hex(0xffffff, 0.35f));
        out.push_back(std::move(img));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Booster icons: a coloured disc with a white glyph.

constexpr int kBooster = 128;

// The glyph is given in the icon's own 128-pixel coordinates, with the face centred at (64, 61).
// It is not clipped to the disc, so its shape must keep to the face by itself.
Image BoosterDisc(uint32_t light, uint32_t dark, uint32_t rim, const Sdf& glyph) {
    Image img(kBooster, kBooster);
    const float c = kBooster / 2.0f;
    const Sdf disc = Circle(c, c - 2, 58);
    Shadow(img, disc, 1, 4, 3.0f, Hex(0x3a2a1a, 0.35f));
    Fill(img, disc, Hex(rim));
    const Sdf face = Circle(c, c - 3, 53);
    Fill(img, face, Vertical(Hex(light), Hex(dark), 10, 116));
    Bevel(img, face, 10, Hex(0xffffff, 0.35f), Hex(0x000000, 0.15f));
    Fill(img, Intersect(face, Ellipse(c - 6, c - 34, 36, 16)), Hex(0xffffff, 0.22f));
    Shadow(img, glyph, 0, 3, 2.0f, Hex(0x000000, 0.28f));
    Fill(img, glyph, Vertical(Hex(0xffffff), Hex(0xf1f4fa), 30, 100));
    return img;
}

// dir must have length 1, since it sets both the head's length and, turned by a right angle, its
// width. Growing rounds the corners and carries the point about 2.5 pixels past tip.
Sdf ArrowHead(V2 tip, V2 dir, float length, float halfWidth) {
    const V2 n{-dir.y, dir.x};
    const V2 base = tip - dir * length;
    return Grow(Polygon({tip, base + n * halfWidth, base - n * halfWidth}), 2.5f);
}

Image UndoIcon() {
    // A hook: arrow head pointing left at the top, curving round on the right and back.
    const float cx = 70, cy = 64, r = 22, t = 13;
    // A ring of radius r and thickness t, cut down to its right half by the second function, which
    // is negative only where x is greater than cx.
    const Sdf arc =
        Intersect([=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - r) - t / 2; },
                  [=](float x, float) { return cx - x; });
    // Runs half a pixel past cx into the arc, and starts at 50 while the arrow head's base lies at
    // 51. The overlaps prevent hairline gaps where the antialiased edges meet.
    const Sdf top = RoundBox(50, cy - r - t / 2, cx + 0.5f, cy - r + t / 2, 0);
    const Sdf bottom = Capsule({cx, cy + r}, {44, cy + r}, t);
    const Sdf head = ArrowHead({26, cy - r}, {-1, 0}, 25, 20);
    return BoosterDisc(0x7cc4ff, 0x3d86e6, 0x2a64b8, Union({arc, top, bottom, head}));
}

Image HintIcon() {
    const float c = 64;
    const Sdf bulb =
        Union(Circle(c, 55, 24), Grow(Polygon({{c - 17, 68}, {c + 17, 68}, {c + 11, 84}, {c - 11, 84}}), 1));
    const Sdf base = Union({RoundBox(c - 12, 86, c + 12, 93, 3), RoundBox(c - 11, 95, c + 11, 101, 3),
                            RoundBox(c - 7, 102, c + 7, 107, 3)});
    std::vector<Sdf> parts{bulb, base};
    for (int i = 0; i < 5; ++i) { // little rays
        // Gives -160, -125, -90, -55 and -20 degrees: a fan centred on straight up that leaves the
        // bulb's lower half free.
        const float a = (-160.0f + 35.0f * static_cast<float>(i)) * kPi / 180.0f;
        const V2 dir{std::cos(a), std::sin(a)};
        parts.push_back(Capsule(V2{c, 55} + dir * 32, V2{c, 55} + dir * 40, 6));
    }
    // A gentle glint on the glass, cut out of the glyph so it reads as a bulb, not a blob.
    const Sdf glint = Capsule({c - 12, 46}, {c - 6, 39}, 5);
    return BoosterDisc(0xffd866, 0xf29a1e, 0xc9700c, Subtract(Union(parts), glint));
}

Image ShuffleIcon() {
    const float t = 10;
    // A level stub on the left at y0, a slanted middle and a level stub on the right at y1 with
    // the head. As y grows downwards, arrow(45, 81) descends and arrow(81, 45) climbs.
    auto arrow = [t](float y0, float y1) {
        const Sdf path = Union(
            {Capsule({31, y0}, {45, y0}, t), Capsule({45, y0}, {73, y1}, t), Capsule({73, y1}, {82, y1}, t)});
        return Union(path, ArrowHead({99, y1}, {1, 0}, 20, 15));
    };
    const Sdf down = arrow(45, 81), up = arrow(81, 45);
    Image img = BoosterDisc(0xc7a2ff, 0x8157e4, 0x5c36b8, down);
    // The second arrow crosses over the first: a rim of disc colour separates them.
    Fill(img, Intersect(Grow(up, 4), Circle(64, 61, 53)), Vertical(Hex(0xc7a2ff), Hex(0x8157e4), 10, 116));
    Shadow(img, up, 0, 3, 2.0f, Hex(0x000000, 0.28f));
    Fill(img, up, Vertical(Hex(0xffffff), Hex(0xf1f4fa), 30, 100));
    return img;
}

// ---------------------------------------------------------------------------------------------
// UI sprites.

// A rounded box moved along (dx, dy): the outline of the face together with its side.
Sdf Extruded(float x0, float y0, float x1, float y1, float r, float dx, float dy) {
    // The corner centres of the box, pulled in by r. The six-sided outline around them and their
    // moved copies is then grown by r, which restores the size and rounds the corners. The order
    // of points assumes a shift to the right and down, so dx and dy must not be negative.
    const float a0 = x0 + r, b0 = y0 + r, a1 = x1 - r, b1 = y1 - r;
    return Grow(
        Polygon({{a0, b0}, {a1, b0}, {a1 + dx, b0 + dy}, {a1 + dx, b1 + dy}, {a0 + dx, b1 + dy}, {a0, b1}}),
        r);
}

// The tile's size includes its visible side: the face takes 112 - 5 = 107 by 122 - 8 = 114 pixels
// at the top left, and the side fills the strip to the right and below.
constexpr int kTileW = 112, kTileH = 122, kSideX = 5, kSideY = 8;

Sdf TileFaceShape() {
    return RoundBox(0.5f, 0.5f, kTileW - kSideX - 0.5f, kTileH - kSideY - 0.5f, 16);
}
Sdf TileShape() {
    return Extruded(0.5f, 0.5f, kTileW - kSideX - 0.5f, kTileH - kSideY - 0.5f, 16, kSideX, kSideY);
}

Image TileFace() {
    Image img(kTileW, kTileH);
    const Sdf whole = TileShape(), face = TileFaceShape();
    Fill(img, whole, Hex(0x9c7546));
    // Shrinking the shape by 1.5 leaves the darker fill beneath visible as an outline. The face
    // goes on later and covers most of this, leaving the side strip.
    Fill(img, Grow(whole, -1.5f), Diagonal(Hex(0xe6c693), Hex(0xc3955c), 0, 60, kTileW, kTileH));
    Fill(img, Grow(face, 0.5f), Hex(0xb08a58, 0.85f)); // crease between face and side
    Fill(img, face, Diagonal(Hex(0xfffdf6), Hex(0xf2e4c6), 0, 0, kTileW - kSideX, kTileH - kSideY));
    Bevel(img, face, 9, Hex(0xffffff, 0.9f), Hex(0xb8955f, 0.35f));
    return img;
}

Image TileDim() {
    Image img(kTileW, kTileH);
    // Uses the same outline as TileFace at the same image size, so laying this at the tile's
    // position darkens face and side together without a fringe.
    Fill(img, TileShape(), Hex(0x2a2238, 0.46f));
    return img;
}

// The soft shadow a tile casts on the floor below: the tile's shape blurred, in an image with
// a margin of kShadowPad on every side so that the blur is not cut.
constexpr int kShadowPad = 16;
Image TileShadow() {
    Image img(kTileW + 2 * kShadowPad, kTileH + 2 * kShadowPad);
    // Here the offset only moves the shape past the margin. Sigma 5 spreads the blur by 15 pixels,
    // just within the 16 of kShadowPad, so a larger sigma needs a larger margin.
    Shadow(img, TileShape(), kShadowPad, kShadowPad, 5.0f, Hex(0x24170a, 0.8f));
    return img;
}

Image Slot() {
    const int w = 80, h = 88;
    Image img(w, h);
    const Sdf well = RoundBox(0.5f, 0.5f, w - 0.5f, h - 0.5f, 15);
    Fill(img, well, Hex(0xfff6e4, 0.9f)); // lit lip around the well
    const Sdf inner = Grow(well, -2.5f);
    Fill(img, inner, Vertical(Hex(0xc4a983), Hex(0xdcc7a4), 2, h - 2));
    // With inset set, the upper left rim takes the dark colour and the lower right the light one,
    // so the slot looks pressed in.
    Bevel(img, inner, 12, Hex(0xfff4dc, 0.75f), Hex(0x6a4a22, 0.6f), true);
    return img;
}

Image BarBackground() {
    const int w = 720, h = 140;
    Image img(w, h);
    const Sdf body = RoundBox(4, 2, w - 4, h - 8, 30);
    Shadow(img, body, 0, 4, 3.0f, Hex(0x4a3218, 0.35f));
    Fill(img, body, Hex(0xb9874e));
    const Sdf inner = Grow(body, -5);
    Fill(img, inner, Vertical(Hex(0xf5e2bf), Hex(0xe6c995), 6, h - 12));
    Bevel(img, inner, 12, Hex(0xffffff, 0.55f), Hex(0x8a6232, 0.25f));
    return img;
}

Image RoundButton() {
    const int s = 120;
    Image img(s, s);
    const float c = s / 2.0f;
    const Sdf disc = Circle(c, c - 2, 54);
    Shadow(img, disc, 1, 4, 3.0f, Hex(0x3a2a1a, 0.35f));
    Fill(img, disc, Hex(0xd9622a));
    const Sdf face = Circle(c, c - 3, 49);
    Fill(img, face, Vertical(Hex(0xffc27a), Hex(0xff8a4a), 8, 110));
    Bevel(img, face, 10, Hex(0xffffff, 0.4f), Hex(0x8a2f00, 0.18f));
    Fill(img, Intersect(face, Ellipse(c - 5, c - 31, 33, 14)), Hex(0xffffff, 0.25f));
    return img;
}

Image Badge() {
    const int s = 44;
    Image img(s, s);
    const float c = s / 2.0f;
    Shadow(img, Circle(c, c - 1, 20), 0, 1.5f, 1.2f, Hex(0x000000, 0.3f));
    Fill(img, Circle(c, c - 1, 20), Hex(0xffffff));
    const Sdf face = Circle(c, c - 1, 16.5f);
    Fill(img, face, Vertical(Hex(0xff7a6e), Hex(0xe0303a), 5, 38));
    Fill(img, Intersect(face, Ellipse(c - 2, c - 9, 10, 5)), Hex(0xffffff, 0.3f));
    return img;
}

Image PlusMarker() {
    const int s = 44;
    // Uses the same image size and the same two circles as Badge, so both markers line up when
    // placed at the same position.
    Image img(s, s);
    const float c = s / 2.0f;
    Shadow(img, Circle(c, c - 1, 20), 0, 1.5f, 1.2f, Hex(0x000000, 0.3f));
    Fill(img, Circle(c, c - 1, 20), Hex(0xffffff));
    const Sdf face = Circle(c, c - 1, 16.5f);
    Fill(img, face, Vertical(Hex(0x7ee07a), Hex(0x2fa84a), 5, 38));
    const Sdf plus = Union(Capsule({c - 9, c - 1}, {c + 9, c - 1}, 6), Capsule({c, c - 10}, {c, c + 8}, 6));
    Fill(img, plus, Hex(0xffffff));
    return img;
}

Image PauseButton() {
    const int s = 80;
    Image img(s, s);
    const float c = s / 2.0f;
    const Sdf disc = Circle(c, c - 1, 36);
    Shadow(img, disc, 1, 3, 2.5f, Hex(0x3a2a1a, 0.35f));
    Fill(img, disc, Hex(0x2f78c4));
    const Sdf face = Circle(c, c - 2, 32);
    Fill(img, face, Vertical(Hex(0x8fd0ff), Hex(0x4a98e8), 6, 72));
    Bevel(img, face, 7, Hex(0xffffff, 0.35f), Hex(0x002a60, 0.15f));
    const Sdf bars =
        Union(RoundBox(c - 13, c - 16, c - 4, c + 13, 3), RoundBox(c + 4, c - 16, c + 13, c + 13, 3));
    Shadow(img, bars, 0, 2, 1.5f, Hex(0x00204a, 0.3f));
    Fill(img, bars, Hex(0xffffff));
    return img;
}

Image Panel() {
    const int w = 600, h = 700;
    Image img(w, h);
    const Sdf body = RoundBox(6, 4, w - 6, h - 10, 40);
    Shadow(img, body, 0, 5, 4.0f, Hex(0x3a2a1a, 0.35f));
    Fill(img, body, Hex(0xd9b27a));
    const Sdf inner = Grow(body, -8);
    Fill(img, inner, Vertical(Hex(0xfffbf2), Hex(0xfbefd9), 12, h - 18));
    // Follows the outer body with a width equal to the border's 8 pixels, so the light and shade
    // stay on the frame and fade out where the inner area begins.
    Bevel(img, body, 8, Hex(0xffffff, 0.45f), Hex(0x8a6232, 0.3f));
    // A thin stitched line inside the border.
    const Sdf line = Subtract(Grow(body, -15), Grow(body, -17));
    Fill(img, line, Hex(0xe6cfaa, 0.9f));
    return img;
}

// The wide button: green, or in grey for a switch that is off, laid exactly over the green one.
struct ButtonPalette {
    // The palettes are filled in by position, so the order of these fields must match the lists in
    // WideButton and WideButtonOff. top and bottom colour the face, light and dark its bevel.
    Color shadow, lip, top, bottom, light, dark, gloss;
};

Image WideButtonIn(const ButtonPalette& c) {
    const int w = 360, h = 100;
    Image img(w, h);
    // The lip has the face's width but reaches 8 pixels lower, and that strip stays visible as the
    // button's thickness. The face is 88 tall with a radius of 44, so its ends are full half
    // circles.
    const Sdf lip = RoundBox(2, 8, w - 2, h - 2, 44);
    Shadow(img, lip, 0, 2, 2.0f, c.shadow);
    Fill(img, lip, c.lip);
    const Sdf face = RoundBox(2, 2, w - 2, h - 10, 44);
    Fill(img, face, Vertical(c.top, c.bottom, 4, h - 10));
    Bevel(img, face, 10, c.light, c.dark);
    Fill(img, Intersect(face, RoundBox(24, 9, w - 24, 36, 14)), c.gloss);
    return img;
}

Image WideButtonOff() {
    return WideButtonIn({Hex(0x2a2a2a, 0.3f), Hex(0x6f6a64), Hex(0xc9c4bc), Hex(0x9a948c),
                         Hex(0xffffff, 0.4f), Hex(0x4a4640, 0.2f), Hex(0xffffff, 0.15f)});
}

Image WideButton() {
    return WideButtonIn({Hex(0x1a3a1a, 0.3f), Hex(0x2f8a3c), Hex(0x9be58a), Hex(0x4cb556),
                         Hex(0xffffff, 0.45f), Hex(0x1f6a28, 0.2f), Hex(0xffffff, 0.18f)});
}

Image Lock() {
    const int s = 64;
    Image img(s, s);
    const float c = s / 2.0f;
    // The upper half of a ring of radius 13 and thickness 7, cut off below y = 30. The legs stand
    // at 9.5 to 16.5 from the centre, which is 13 plus and minus 3.5, so they continue the ring
    // and end behind the body.
    const Sdf shackle =
        Intersect([=](float x, float y) { return std::abs(std::hypot(x - c, y - 24) - 13) - 3.5f; },
                  [=](float, float y) { return y - 30; });
    const Sdf legs =
        Union(RoundBox(c - 16.5f, 23, c - 9.5f, 34, 1), RoundBox(c + 9.5f, 23, c + 16.5f, 34, 1));
    const Sdf ring = Union(shackle, legs);
    const Sdf body = RoundBox(c - 22, 30, c + 22, 60, 8);
    Shadow(img, Union(ring, body), 0.5f, 2, 1.5f, Hex(0x3a2a1a, 0.35f));
    Fill(img, ring, Vertical(Hex(0xdfe4ea), Hex(0x8d97a5), 8, 34));
    // The ring minus a copy shrunk by 1.2 leaves a thin darker line just inside its edge.
    Fill(img, Subtract(ring, Grow(ring, -1.2f)), Hex(0x6b7482, 0.6f));
    Fill(img, body, Hex(0xb3741a));
    const Sdf face = Grow(body, -2);
    Fill(img, face, Vertical(Hex(0xffd866), Hex(0xe99a1e), 31, 59));
    Bevel(img, face, 5, Hex(0xffffff, 0.5f), Hex(0x7a4a00, 0.25f));
    const Sdf hole =
        Union(Circle(c, 42, 4.5f), Grow(Polygon({{c - 2, 44}, {c + 2, 44}, {c + 3, 52}, {c - 3, 52}}), 0.5f));
    Fill(img, hole, Hex(0x6a3c08));
    return img;
}

Image Check() {
    const int s = 64;
    Image img(s, s);
    const Sdf tick = Union(Capsule({13, 34}, {26, 47}, 11), Capsule({26, 47}, {51, 17}, 11));
    Shadow(img, tick, 0.5f, 2.5f, 1.5f, Hex(0x1a3a1a, 0.35f));
    Fill(img, Grow(tick, 3), Hex(0xffffff));
    Fill(img, tick, Vertical(Hex(0x7ee07a), Hex(0x2a9c45), 12, 54));
    return img;
}

Image Particle() {
    const int s = 32;
    Image img(s, s);
    const float c = s / 2.0f;
    Mask glow(static_cast<size_t>(s) * s);
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c);
            // A soft glow with a strength of 0.55 at the centre. At the border it has dropped
            // below one per cent, so the square outline of the sprite does not show.
            glow[static_cast<size_t>(y) * s + x] = 0.55f * std::exp(-d * d / (2.0f * 5.0f * 5.0f));
        }
    }
    FillMask(img, glow, Hex(0xffffff));
    // Four long points and four short ones, with concave sides, like a twinkle.
    std::vector<V2> pts;
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * kPi / 8.0f - kPi / 2.0f;
        // Sixteen points at 22.5 degree steps, starting at the top: each fourth is a long tip, the
        // one halfway between two long tips is short, and odd ones dip in to 2.6, which makes the
        // sides concave.
        const float r = i % 4 == 0 ? 15.0f : (i % 4 == 2 ? 7.5f : 2.6f);
        pts.push_back({c + r * std::cos(a), c + r * std::sin(a)});
    }
    Fill(img, Polygon(pts), Hex(0xffffff));
    return img;
}

Image White() {
    Image img(8, 8);
    // The box reaches 4 pixels past the image on each side, so even the border pixels are fully
    // covered and none is softened by antialiasing.
    Fill(img, RoundBox(-4, -4, 12, 12, 0), Hex(0xffffff));
    return img;
}

Image Background() {
    const int w = 720, h = 1280;
    Image img(w, h);
    const Color top = Hex(0xbfe7f3), mid = Hex(0xd9f1e6), bottom = Hex(0xf8ecd6);
    for (int y = 0; y < h; ++y) {
        const float t = (static_cast<float>(y) + 0.5f) / h;
        // Two ramps that both give mid at half height, so the join shows no step.
        const Color c = t < 0.5f ? Mix(top, mid, t / 0.5f) : Mix(mid, bottom, (t - 0.5f) / 0.5f);
        for (int x = 0; x < w; ++x) {
            img.Blend(x, y, c, 1.0f);
        }
    }
    // Soft round glows, placed by hand so the board area stays calm.
    struct Glow {
        float x, y, r, a;
    };
    const Glow glows[] = {{90, 140, 120, 0.22f},  {600, 90, 80, 0.18f},    {660, 420, 140, 0.14f},
                          {40, 560, 90, 0.12f},   {140, 1050, 150, 0.16f}, {620, 1160, 110, 0.18f},
                          {380, 1240, 70, 0.12f}, {330, 40, 50, 0.14f}};
    for (const Glow& g : glows) {
        for (int y = std::max(0, static_cast<int>(g.y - g.r));
             y < std::min(h, static_cast<int>(g.y + g.r) + 1); ++y) {
            for (int x = std::max(0, static_cast<int>(g.x - g.r));
                 x < std::min(w, static_cast<int>(g.x + g.r) + 1); ++x) {
                const float d =
                    std::hypot(static_cast<float>(x) + 0.5f - g.x, static_cast<float>(y) + 0.5f - g.y) / g.r;
                if (d < 1.0f) {
                    // Full strength at the centre and zero at the rim, where the slope is zero
                    // too, so no circle edge is visible. Halfway out the factor is 0.75 squared,
                    // about 0.56.
                    const float fall = 1.0f - d * d;
                    img.Blend(x, y, Hex(0xffffff), g.a * fall * fall);
                }
            }
        }
    }
    return img;
}

// ---------------------------------------------------------------------------------------------
// Atlas packing and writing.

struct Sprite {
    std::string name;
    Image image;
    // Top left corner in the atlas, set by Pack. At the default of 0, 0 a single sprite can be
    // passed to ToSurface without packing.
    int x = 0, y = 0;
};

// Skyline packing, tallest first; ties keep the given order, so the layout never changes by itself.
int Pack(std::vector<Sprite>& sprites, int width, int gap) {
    // Sorts indices instead of the sprites, so the list and the description written from it keep
    // the caller's order. Returns the atlas height, or -1 when a sprite with its gap does not fit
    // the width.
    std::vector<size_t> order(sprites.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sprites[a].image.h > sprites[b].image.h; });
    std::vector<int> sky(static_cast<size_t>(width), 0); // height used, per column
    int height = 0;
    for (size_t idx : order) {
        Sprite& s = sprites[idx];
        // The gap is reserved to the right and below. Extrude writes one pixel around each sprite,
        // so neighbours need a gap of at least 2 to keep their borders apart.
        const int w = s.image.w + gap, h = s.image.h + gap;
        int bestX = -1, bestY = 0;
        for (int x = 0; x + w <= width; ++x) {
            // A sprite can sit no higher than the tallest column beneath it. The strict comparison
            // below keeps the leftmost of equally high places, so the result is repeatable.
            const int y = *std::max_element(sky.begin() + x, sky.begin() + x + w);
            if (bestX < 0 || y < bestY) {
                bestX = x;
                bestY = y;
            }
        }
        if (bestX < 0) {
            std::fprintf(stderr, "sprite %s is wider than its atlas\n", s.name.c_str());
            return -1;
        }
        s.x = bestX;
        s.y = bestY;
        // Raises the covered columns to the sprite's bottom plus the gap. Any hollow left beneath
        // it is closed for later sprites.
        std::fill(sky.begin() + bestX, sky.begin() + bestX + w, bestY + h);
        // The last row needs no gap below it. The three boosters land at x = 0, 130 and 260, and
        // the atlas is 128 high.
        height = std::max(height, bestY + s.image.h);
    }
    return height;
}

uint8_t ToByte(float v) {
    // Rounds to the nearest step instead of cutting off: 0.5 becomes 127.5 and then 128. The clamp
    // keeps small overshoots from wrapping round to a wrong byte.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Gives fully transparent pixels of a sprite the colour of their visible neighbours, so that
// filtering at the sprite's edge blends towards its own colour instead of towards black.
void BleedEdges(SDL_Surface* surf, const Sprite& s, int passes) {
    const int w = s.image.w, h = s.image.h;
    auto px = [&](int x, int y) {
        return static_cast<uint8_t*>(surf->pixels) + static_cast<ptrdiff_t>(s.y + y) * surf->pitch +
               (s.x + x) * 4;
    };
    std::vector<uint8_t> known(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            known[static_cast<size_t>(y) * w + x] = px(x, y)[3] != 0 ? 1 : 0;
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        // New pixels are marked in a copy, so a pass uses just the colours known before it began.
        // Colour thus spreads one pixel per pass in each direction, whatever the scan order; the
        // two passes used by ToSurface reach two pixels.
        std::vector<uint8_t> next = known;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (known[static_cast<size_t>(y) * w + x] != 0) {
                    continue;
                }
                int acc[3] = {0, 0, 0}, n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                            known[static_cast<size_t>(ny) * w + nx] == 0) {
                            continue;
                        }
                        for (int k = 0; k < 3; ++k) {
                            acc[k] += px(nx, ny)[k];
                        }
                        ++n;
                    }
                }
                if (n > 0) {
                    for (int k = 0; k < 3; ++k) {
                        // Adding n / 2 rounds the average to nearest. Alpha is left at zero, so
                        // the pixel stays invisible and lends just its colour to filtering.
                        px(x, y)[k] = static_cast<uint8_t>((acc[k] + n / 2) / n);
                    }
                    next[static_cast<size_t>(y) * w + x] = 1;
                }
            }
        }
        known = std::move(next);
    }
}

// Repeats a sprite's outermost pixels into the gutter around it, so that a filtered sample right at
// the sprite's edge (a stretched "white" rectangle, the background) does not fade into its neighbour.
void Extrude(SDL_Surface* surf, const Sprite& s) {
    auto px = [&](int x, int y) {
        return static_cast<uint8_t*>(surf->pixels) + static_cast<ptrdiff_t>(y) * surf->pitch + x * 4;
    };
    const int x0 = s.x, y0 = s.y, x1 = s.x + s.image.w - 1, y1 = s.y + s.image.h - 1;
    for (int y = y0 - 1; y <= y1 + 1; ++y) {
        for (int x = x0 - 1; x <= x1 + 1; ++x) {
            // Only the one-pixel frame is written, never the sprite itself. Each frame pixel
            // copies the nearest pixel of the sprite, corners included, and positions outside the
            // surface are skipped because sprites may touch the atlas border.
            const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (inside || x < 0 || y < 0 || x >= surf->w || y >= surf->h) {
                continue;
            }
            std::copy_n(px(std::clamp(x, x0, x1), std::clamp(y, y0, y1)), 4, px(x, y));
        }
    }
}

// Expects positions from Pack that fit within w and h, since the copy loop does not clip. The
// caller owns the returned surface and must free it.
SDL_Surface* ToSurface(const std::vector<Sprite>& sprites, int w, int h) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_LockSurface(surf);
    std::fill_n(static_cast<uint8_t*>(surf->pixels), static_cast<size_t>(surf->pitch) * h, uint8_t{0});
    for (const Sprite& s : sprites) {
        for (int y = 0; y < s.image.h; ++y) {
            uint8_t* row =
                static_cast<uint8_t*>(surf->pixels) + static_cast<ptrdiff_t>(s.y + y) * surf->pitch;
            for (int x = 0; x < s.image.w; ++x) {
                const float* p = s.image.At(x, y);
                uint8_t* d = row + (s.x + x) * 4;
                const uint8_t alpha = ToByte(p[3]);
                for (int k = 0; k < 3; ++k) {
                    // Divides alpha back out, because the surface stores straight colour: a stored
                    // 0.5 at alpha 0.5 becomes 255 again. Testing the rounded byte avoids a
                    // division by zero and leaves black, which BleedEdges then replaces near
                    // visible pixels.
                    d[k] = alpha == 0 ? 0 : ToByte(p[k] / p[3]);
                }
                d[3] = alpha;
            }
        }
        // Bleeding must come first, so that the frame Extrude copies carries the spread colours
        // and not black.
        BleedEdges(surf, s, 2);
        Extrude(surf, s);
    }
    SDL_UnlockSurface(surf);
    return surf;
}

bool WriteAtlas(const std::string& dir, const std::string& name, std::vector<Sprite> sprites, int width) {
    // Works on the function's own copy of the list, so the positions set here do not reach the
    // caller.
    const int height = Pack(sprites, width, 2);
    if (height < 0) {
        return false;
    }
    SDL_Surface* surf = ToSurface(sprites, width, height);
    const std::string png = dir + "/" + name + ".png";
    std::string error;
    const bool saved = platform::SavePng(surf, png, &error);
    SDL_FreeSurface(surf);
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", error.c_str());
        return false;
    }
    // One sprite a line keeps the file easy to read and to compare.
    std::string text = "{\n  \"texture\": " + nlohmann::json(name + ".png").dump() + ",\n  \"sprites\": {\n";
    for (size_t i = 0; i < sprites.size(); ++i) {
        const Sprite& s = sprites[i];
        // Large enough for the fixed text plus four integers of up to eleven characters each,
        // about 73 bytes with the terminator.
        char rect[96];
        std::snprintf(rect, sizeof rect, "{\"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d}", s.x, s.y, s.image.w,
                      s.image.h);
        text +=
            "    " + nlohmann::json(s.name).dump() + ": " + rect + (i + 1 < sprites.size() ? ",\n" : "\n");
    }
    text += "  }\n}\n";
    // Reads the text back to check the hand-built JSON. Two sprites with the same name would
    // collapse into one key and make the count come up short, so duplicate names are caught here.
    if (nlohmann::json::parse(text)["sprites"].size() != sprites.size()) {
        std::fprintf(stderr, "atlas description of %s does not read back\n", name.c_str());
        return false;
    }
    std::ofstream f(dir + "/" + name + ".json", std::ios::binary | std::ios::trunc);
    f << text;
    std::printf("%-8s %4d x %-4d %zu sprites\n", name.c_str(), width, height, sprites.size());
    return static_cast<bool>(f);
}

// A review sheet: each symbol on a tile face, as on the board, with every fifth one dimmed.
bool WriteContactSheet(const std::string& path, const std::vector<Image>& symbols) {
    const int cols = 8, cellW = 120, cellH = 130;
    // Rounds up so a partly filled last row gets its space: 40 symbols give (40 + 7) / 8 = 5 rows.
    const int rows = (static_cast<int>(symbols.size()) + cols - 1) / cols;
    Image sheet(cols * cellW + 20, rows * cellH + 20);
    Fill(sheet, RoundBox(-1, -1, static_cast<float>(sheet.w) + 1, static_cast<float>(sheet.h) + 1, 0),
         Hex(0xd9f1e6));
    const Image face = TileFace(), dim = TileDim();
    for (size_t i = 0; i < symbols.size(); ++i) {
        // The sheet has a margin of 10, and the 4 centres a 112 x 122 tile in its 120 x 130 cell.
        const int x = 10 + static_cast<int>(i % cols) * cellW + 4,
                  y = 10 + static_cast<int>(i / cols) * cellH + 4;
        Composite(sheet, face, x, y);
        // The symbol is centred on the face, not on the whole tile with its side.
        Composite(sheet, symbols[i], x + (kTileW - kSideX - kIcon) / 2, y + (kTileH - kSideY - kIcon) / 2);
        if (i % 5 == 4) {
            Composite(sheet, dim, x, y);
        }
    }
    // Wraps the sheet as a single sprite to reuse the conversion in ToSurface. It fills the
    // surface exactly, so there is no gutter for Extrude to write.
    std::vector<Sprite> one;
    one.push_back({"sheet", std::move(sheet)});
    SDL_Surface* surf = ToSurface(one, one[0].image.w, one[0].image.h);
    const bool ok = platform::SavePng(surf, path, nullptr);
    SDL_FreeSurface(surf);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::string root = "resources";
    std::string contact;
    bool procedural = false;
    // An argument that matches no option replaces the resource folder, and the last one given
    // wins.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--procedural") {
            procedural = true;
        } else if (a == "--contact" && i + 1 < argc) {
            contact = argv[++i];
        } else {
            root = a;
        }
    }
    const std::string dir = root + "/sprites";
    std::error_code ec;
    // The error code version does not throw, and a folder that already exists is not an error. If
    // creation fails, the run ends later, when the first atlas cannot be saved.
    std::filesystem::create_directories(dir, ec);
    const char* emojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

    std::vector<Image> symbols;
    if (!procedural && EmojiSymbols(emojiFont, symbols)) {
        std::printf("symbols: emoji from %s\n", emojiFont);
    } else {
        // The assignment discards symbols that EmojiSymbols may have added before it failed, so
        // the set comes from one source.
        symbols = ProceduralSymbols();
        std::printf("symbols: procedural shapes (%s)\n", procedural ? "asked for" : "emoji font unavailable");
    }

    std::vector<Sprite> icons;
    for (size_t i = 0; i < symbols.size(); ++i) {
        char name[32];
        // Numbers start at 1 and follow the order of the symbol list, so reordering that list
        // changes which picture a name stands for.
        std::snprintf(name, sizeof name, "Symbol_%02zu", i + 1);
        icons.push_back({name, symbols[i]});
    }
    std::vector<Sprite> dynamic;
    dynamic.push_back({"Ingame_Icon_Undo_Big", UndoIcon()});
    dynamic.push_back({"Ingame_Icon_Hint_Big", HintIcon()});
    dynamic.push_back({"Ingame_Icon_Shuffle_Big", ShuffleIcon()});

    std::vector<Sprite> ui;
    ui.push_back({"tile_face", TileFace()});
    ui.push_back({"tile_dim", TileDim()});
    ui.push_back({"tile_shadow", TileShadow()});
    ui.push_back({"slot", Slot()});
    ui.push_back({"bar_bg", BarBackground()});
    ui.push_back({"button_round", RoundButton()});
    ui.push_back({"badge", Badge()});
    ui.push_back({"plus", PlusMarker()});
    ui.push_back({"pause", PauseButton()});
    ui.push_back({"panel", Panel()});
    ui.push_back({"button_wide", WideButton()});
    ui.push_back({"button_wide_off", WideButtonOff()});
    ui.push_back({"lock", Lock()});
    ui.push_back({"check", Check()});
    ui.push_back({"particle", Particle()});
    ui.push_back({"white", White()});
    ui.push_back({"background", Background()});

    // Stops at the first atlas that fails, leaving those already written in place. Widths include
    // the gap of 2: eight icons of 96 need 784, three boosters of 128 need 390, and 1440 lets the
    // background (722) and the panel (602) stand side by side.
    const bool ok = WriteAtlas(dir, "Icons", icons, 8 * (kIcon + 2)) &&
                    WriteAtlas(dir, "Dynamic", dynamic, 3 * 130) && WriteAtlas(dir, "UI", ui, 1440);
    if (ok && !contact.empty() && !WriteContactSheet(contact, symbols)) {
        std::fprintf(stderr, "cannot write %s\n", contact.c_str());
        return 1;
    }
    return ok ? 0 : 1;
}
