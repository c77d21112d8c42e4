// The sprite batch draws what one call per sprite draws: the same pixels, in the same order,
// from images packed onto its page; an image without a place is left to the caller.

#include "platform/render/SpriteBatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

using namespace platform;

namespace {

// Side of the square target; the comparison loops cover all of it, so a sprite drawn in the wrong
// place counts as a difference too.
constexpr int kSize = 64;

// A software target and two small images with distinct pixels.
struct Rig {
    // Declared before the renderer because members are initialised in order and the renderer draws
    // into this surface. The destructor releases them in reverse.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    Rig() { SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE); }
    ~Rig() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }
    void Clear() {
        SDL_SetRenderDrawColor(renderer, 20, 30, 40, 255);
        SDL_RenderClear(renderer);
    }
    // Reads the surface directly, so the renderer must be flushed first or queued drawing may not
    // be there yet. The pitch is in bytes, hence the division by 4 for 32-bit pixels.
    Uint32 Pixel(int x, int y) const {
        return static_cast<Uint32*>(target->pixels)[y * target->pitch / 4 + x];
    }
};

std::shared_ptr<Texture> Image(int w, int h, Uint32 seed) {
    auto t = std::make_shared<Texture>("test image");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Every third diagonal is half transparent, so blending matters as well as position.
            // Red grows with x and green with y, which makes a wrong flip or source offset
            // visible; blue is the seed alone. Image(16, 16, 7) has alpha 128, red 7, green 21,
            // blue 7 at (0, 0).
            const Uint8 a = (x + y) % 3 == 0 ? 128 : 255;
            static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                (Uint32(a) << 24) | ((x * 16 + seed) & 0xff) << 16 | ((y * 16 + seed * 3) & 0xff) << 8 |
                (seed & 0xff);
        }
    }
    t->surface = s;
    return t;
}

struct Draw {
    std::shared_ptr<Texture> image;
    SDL_Rect src;
    SDL_FRect dst;
    int flip;
    SDL_Color tint;
};

TEST(SpriteBatch, DrawsThePixelsOfOneCallPerSprite) {
    Rig rig;
    auto a = Image(16, 16, 7), b = Image(8, 12, 90);
    // The first two overlap at x 10 to 15, y 4 to 15, so drawing them in the other order changes
    // the result. The last two take part of an image, with a flip and a tint or alpha.
    const Draw draws[] = {
        {a, {0, 0, 16, 16}, {0, 0, 16, 16}, SDL_FLIP_NONE, {255, 255, 255, 255}},
        {b, {0, 0, 8, 12}, {10, 4, 8, 12}, SDL_FLIP_NONE, {255, 255, 255, 255}}, // over a
        {a, {4, 4, 8, 8}, {30, 30, 8, 8}, SDL_FLIP_HORIZONTAL, {255, 128, 64, 255}},
        {b, {2, 2, 4, 6}, {40, 2, 4, 6}, SDL_FLIP_VERTICAL, {255, 255, 255, 100}},
    };
    // One call per sprite.
    rig.Clear();
    for (const Draw& d : draws) {
        SDL_Texture* t =
            SDL_CreateTextureFromSurface(rig.renderer, static_cast<SDL_Surface*>(d.image->surface));
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(t, d.tint.r, d.tint.g, d.tint.b);
        SDL_SetTextureAlphaMod(t, d.tint.a);
        SDL_RenderCopyExF(rig.renderer, t, &d.src, &d.dst, 0, nullptr, static_cast<SDL_RendererFlip>(d.flip));
        // Carries out the queued copy while its texture still exists.
        SDL_RenderFlush(rig.renderer);
        SDL_DestroyTexture(t);
    }
    // Copied out before the next Clear, because both passes draw on the same target. Rows here are
    // packed with kSize entries, without the surface's pitch.
    std::vector<Uint32> expected(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            expected[y * kSize + x] = rig.Pixel(x, y);
        }
    }
    // The batch: every sprite queued, one flush.
    rig.Clear();
    SpriteBatch batch(rig.renderer);
    for (const Draw& d : draws) {
        ASSERT_TRUE(
            batch.Add(d.image, static_cast<SDL_Surface*>(d.image->surface), d.src, d.dst, d.flip, d.tint));
    }
    batch.Flush();
    SDL_RenderFlush(rig.renderer);
    EXPECT_EQ(batch.sprites(), 4);
    // Two images alternate over four sprites, yet one call is enough because both lie on the same
    // page.
    EXPECT_EQ(batch.calls(), 1);
    int differing = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Uint32 want = expected[y * kSize + x], got = rig.Pixel(x, y);
            for (int shift : {0, 8, 16}) {
                // Allows up to 6 levels per channel for rounding in blending and tinting. Alpha is
                // not compared, and the break counts a pixel once however many channels differ.
                if (std::abs(int((want >> shift) & 0xff) - int((got >> shift) & 0xff)) > 6) {
                    ++differing;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(SpriteBatch, ImagesWithoutAPlaceAndFreedImagesAreNotDrawnFromThePage) {
    Rig rig;
    SpriteBatch batch(rig.renderer);
    // One pixel wider than the page. The source rectangle itself is small and inside the image, so
    // the refusal comes from the image's size.
    auto huge = Image(SpriteBatch::kPageSize + 1, 2, 1);
    EXPECT_FALSE(batch.Add(huge, static_cast<SDL_Surface*>(huge->surface), {0, 0, 4, 2}, {0, 0, 4, 2}, 0,
                           {255, 255, 255, 255}));
    EXPECT_EQ(batch.sprites(), 0);

    // A new image where a freed one was must not show the old one's pixels.
    rig.Clear();
    // Static storage gives both textures the same address, so a batch that recognised images by
    // pointer alone would take the second for the first.
    alignas(Texture) static unsigned char slot[sizeof(Texture)];
    auto inSlot = [](Uint32 seed) {
        auto made = Image(4, 4, seed);
        auto* t = new (slot) Texture("test image");
        t->surface = made->surface;
        // Leaves the surface with the slot's texture only, before `made` is destroyed on return.
        made->surface = nullptr;
        // The deleter runs just the destructor, since the storage was not allocated with new.
        return std::shared_ptr<Texture>(t, [](Texture* p) { p->~Texture(); });
    };
    auto first = inSlot(200);
    ASSERT_TRUE(batch.Add(first, static_cast<SDL_Surface*>(first->surface), {0, 0, 4, 4}, {0, 0, 4, 4}, 0,
                          {255, 255, 255, 255}));
    batch.Flush();
    // Must come before the next inSlot call, which constructs a new object in the same bytes.
    first.reset();
    auto second = inSlot(17);
    ASSERT_TRUE(batch.Add(second, static_cast<SDL_Surface*>(second->surface), {0, 0, 4, 4}, {8, 8, 4, 4}, 0,
                          {255, 255, 255, 255}));
    batch.Flush();
    SDL_RenderFlush(rig.renderer);
    // The second image's corner pixel (seed 17) blended over the clear colour, not the first's.
    const Uint32 p = rig.Pixel(8, 8);
    // Blue at alpha 128 over the clear colour's 40: (17 * 128 + 40 * 127) / 255 = 28. The first
    // image's 200 would give 120, and an undrawn pixel 40, both outside the tolerance.
    EXPECT_NEAR(int(p & 0xff), (17 * 128 + 40 * 127) / 255, 6);
}

} // namespace
