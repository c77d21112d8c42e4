// The SDL backends. Sections: textures, the drawing shared by both backends (SdlBackend),
// the software backend, the window backend.

#include "platform/render/FrameCache.h"
#include "platform/render/NativeWindow.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"
#include "platform/render/SdlText.h"
#include "platform/render/SpriteBatch.h"
#include "platform/services/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <list>
#include <map>
#include <tuple>
#include <vector>

#ifdef __EMSCRIPTEN__
// In web/library.js.
extern "C" void pf_js_keep_drawing_buffer();
#endif

namespace platform {

// ---- Textures -----------------------------------------------------------------------------

Texture::~Texture() {
    if (decodeAhead.valid()) {
        SDL_FreeSurface(static_cast<SDL_Surface*>(decodeAhead.get().surface));
    }
    if (gpu) {
        SDL_DestroyTexture(static_cast<SDL_Texture*>(gpu));
    }
    if (surface) {
        SDL_FreeSurface(static_cast<SDL_Surface*>(surface));
    }
}

namespace {

// Both backends keep images in this format; a software target of the same format blits
// without conversion.
constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;

SDL_Surface* Decoded(Texture& t) {
    if (t.surface || t.decodeFailed) {
        return static_cast<SDL_Surface*>(t.surface);
    }
    std::string error;
    SDL_Surface* loaded = nullptr;
    if (t.decodeAhead.valid()) {
        DecodedImage ahead = t.decodeAhead.get();
        loaded = static_cast<SDL_Surface*>(ahead.surface);
        error = std::move(ahead.error);
    } else {
        loaded = LoadPng(t.path(), &error);
    }
    if (!loaded) {
        Log::Error("cannot load image " + error);
        t.decodeFailed = true;
        return nullptr;
    }
    t.surface = loaded;
    t.width = loaded->w;
    t.height = loaded->h;
    return loaded;
}

Uint8 Channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

void DecodeAhead(Texture& t) {
#ifdef __EMSCRIPTEN__
    (void)t; // the page has no threads to spare; the first draw decodes
#else
    if (t.surface || t.decodeFailed || t.decodeAhead.valid()) {
        return;
    }
    t.decodeAhead = std::async(std::launch::async, [path = t.path()] {
        DecodedImage out;
        out.surface = LoadPng(path, &out.error);
        return out;
    });
#endif
}

namespace {

// ---- Drawing shared by the SDL backends ---------------------------------------------------

class SdlBackend : public Renderer {
public:
    void DrawSprite(const Sprite& sprite, Rect dst, Color tint) override;
    void FillRect(Rect dst, Color color) override;
    void DrawText(std::string_view text, Rect box, const TextStyle& style) override;
    void SetClip(Rect screen) override;
    void ClearClip() override;
    Rect TextBounds(std::string_view text, Rect box, const TextStyle& style) override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }

protected:
    SdlBackend(int width, int height) : m_width(width), m_height(height) {}
    // The size drawn from the next frame on.
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
        if (m_text) {
            m_text->SetScreenHeight(height);
        }
    }
    // `prescale`: keep scaled copies of sprites, for renderers that stretch slowly.
    void Attach(SDL_Renderer* renderer, bool prescale);
    // Frees everything made for the renderer, then the renderer.
    void Detach();
    // Writes a finished frame; false with a log line on failure.
    bool WritePNG(const std::string& path, SDL_Surface* frame);
    void Clear(Color c);
    // Called as each frame begins: copies are made of sizes that outlive a frame.
    void NextFrame() { ++m_frameNumber; }
    // Draws the queued sprites; anything drawn by other means comes after.
    void FlushBatch() {
        if (m_batch) {
            m_batch->Flush();
        }
    }

    SDL_Renderer* m_renderer = nullptr;
    int m_width, m_height;
    // The page's sprites go through one batch (web only: a browser's GL is slow per call).
    std::unique_ptr<SpriteBatch> m_batch;

private:
    using ScaledKey = std::tuple<const Texture*, int, int, int, int, int, int>;
    struct Scaled {
        ScaledKey key;
        std::weak_ptr<Texture> source; // tells a freed texture from a new one at its address
        SDL_Texture* texture = nullptr;
        long pixels = 0;
        bool opaque = false; // every pixel: drawn untinted, it is copied rather than blended
    };

    SDL_Texture* Uploaded(const std::shared_ptr<Texture>& t, SDL_Surface* s);
    // A copy of `src` of `full` at w x h, kept for later frames; nullptr to stretch it in place.
    const Scaled* ScaledCopy(SDL_Texture* full, const std::shared_ptr<Texture>& t, const SDL_Rect& src, int w,
                             int h);
    // Whether every pixel of a target texture is opaque.
    bool Opaque(SDL_Texture* texture, int w, int h);
    // A new texture of `src` of `full` stretched to w x h (the caller owns it); nullptr on failure.
    SDL_Texture* Stretched(SDL_Texture* full, const SDL_Rect& src, int w, int h);
    // Whether the clip cuts `rect` (a stretch cut by it samples otherwise than a whole one).
    bool Cut(const SDL_Rect& rect) const;
    void Evict(std::list<Scaled>::iterator it);

    bool m_prescale = false;
    std::vector<std::weak_ptr<Texture>> m_uploaded;
    std::size_t m_pruneAt = 64;
    std::list<Scaled> m_scaled; // most recently used first
    std::map<ScaledKey, std::list<Scaled>::iterator> m_scaledIndex;
    std::map<ScaledKey, unsigned long> m_seen; // sizes drawn without a copy: the frame they came in
    long m_scaledPixels = 0;
    unsigned long m_frameNumber = 0;
    std::unique_ptr<SdlText> m_text;
};

void SdlBackend::Attach(SDL_Renderer* renderer, bool prescale) {
    m_renderer = renderer;
    m_prescale = prescale;
    m_text = std::make_unique<SdlText>(renderer, m_height);
}

void SdlBackend::Detach() {
    m_batch.reset();
    m_text.reset();
    while (!m_scaled.empty()) {
        Evict(m_scaled.begin());
    }
    for (auto& weak : m_uploaded) {
        if (auto t = weak.lock(); t && t->gpuOwner == m_renderer) {
            SDL_DestroyTexture(static_cast<SDL_Texture*>(t->gpu));
            t->gpu = nullptr;
            t->gpuOwner = nullptr;
        }
    }
    m_uploaded.clear();
    if (m_renderer) {
        SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
    }
}

void SdlBackend::Clear(Color c) {
    ClearClip(); // flushes the batch too
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a));
    SDL_RenderClear(m_renderer);
}

SDL_Texture* SdlBackend::Uploaded(const std::shared_ptr<Texture>& t, SDL_Surface* s) {
    if (t->gpu && t->gpuOwner == m_renderer) {
        return static_cast<SDL_Texture*>(t->gpu);
    }
    // A texture made by another live backend (a dead one clears its own).
    if (t->gpu) {
        SDL_DestroyTexture(static_cast<SDL_Texture*>(t->gpu));
        t->gpu = nullptr;
        t->gpuOwner = nullptr;
    }
    SDL_Texture* gpu = SDL_CreateTextureFromSurface(m_renderer, s);
    if (!gpu) {
        Log::Error("cannot upload image " + t->path() + ": " + SDL_GetError());
        t->decodeFailed = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(gpu, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpu, SDL_ScaleModeLinear);
    t->gpu = gpu;
    t->gpuOwner = m_renderer;
    if (!m_batch) {
        // The renderer holds the image (scaled copies are made from it); batches alone read
        // pixels.
        SDL_FreeSurface(static_cast<SDL_Surface*>(t->surface));
        t->surface = nullptr;
    }
    if (m_uploaded.size() >= m_pruneAt) {
        std::erase_if(m_uploaded, [this](const std::weak_ptr<Texture>& w) {
            auto p = w.lock();
            return !p || p->gpuOwner != m_renderer;
        });
        m_pruneAt = std::max<std::size_t>(64, m_uploaded.size() * 2);
    }
    m_uploaded.push_back(t);
    return gpu;
}

void SdlBackend::Evict(std::list<Scaled>::iterator it) {
    SDL_DestroyTexture(it->texture);
    m_scaledPixels -= it->pixels;
    m_scaledIndex.erase(it->key);
    m_scaled.erase(it);
}

const SdlBackend::Scaled* SdlBackend::ScaledCopy(SDL_Texture* full, const std::shared_ptr<Texture>& t,
                                                 const SDL_Rect& src, int w, int h) {
    // Bounds on entries and on pixels: a sprite whose size is animated asks for a new size a
    // frame.
    constexpr std::size_t kMaxEntries = 1024;
    constexpr long kMaxPixels = 4L * 1024 * 1024;
    const ScaledKey key{t.get(), src.x, src.y, src.w, src.h, w, h};
    if (auto found = m_scaledIndex.find(key); found != m_scaledIndex.end()) {
        auto it = found->second;
        if (it->source.lock() == t) {
            m_scaled.splice(m_scaled.begin(), m_scaled, it);
            return &*it;
        }
        Evict(it);
    }
    const long pixels = static_cast<long>(w) * h;
    if (pixels > kMaxPixels) {
        return nullptr;
    }
    // A size is copied once it is drawn in a second frame; until then it is stretched in
    // place. An animated size (many tiles dropping in at one scale) never comes again, and
    // copies of it would only crowd out the sizes that stay.
    auto [seen, isNew] = m_seen.try_emplace(key, m_frameNumber);
    if (isNew || seen->second == m_frameNumber) {
        if (m_seen.size() > 4 * kMaxEntries) {
            m_seen.clear();
        }
        return nullptr;
    }
    m_seen.erase(seen);
    SDL_Texture* texture = Stretched(full, src, w, h);
    if (!texture) {
        return nullptr;
    }
    while (!m_scaled.empty() && (m_scaled.size() >= kMaxEntries || m_scaledPixels + pixels > kMaxPixels)) {
        Evict(std::prev(m_scaled.end()));
    }
    m_scaled.push_front({key, t, texture, pixels, Opaque(texture, w, h)});
    m_scaledIndex[key] = m_scaled.begin();
    m_scaledPixels += pixels;
    return &m_scaled.front();
}

bool SdlBackend::Opaque(SDL_Texture* texture, int w, int h) {
    std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    SDL_Texture* target = SDL_GetRenderTarget(m_renderer);
    SDL_Rect clip;
    SDL_RenderGetClipRect(m_renderer, &clip);
    const bool clipped = SDL_RenderIsClipEnabled(m_renderer) == SDL_TRUE;
    bool read = SDL_SetRenderTarget(m_renderer, texture) == 0 &&
                SDL_RenderReadPixels(m_renderer, nullptr, kFormat, pixels.data(), w * 4) == 0;
    SDL_SetRenderTarget(m_renderer, target);
    SDL_RenderSetClipRect(m_renderer, clipped ? &clip : nullptr);
    return read && std::all_of(pixels.begin(), pixels.end(), [](Uint32 p) { return (p >> 24) == 0xFF; });
}

SDL_Texture* SdlBackend::Stretched(SDL_Texture* full, const SDL_Rect& src, int w, int h) {
    // The copy is stretched by the renderer from the uploaded image (the same linear filter),
    // so the decoded pixels need not be kept.
    SDL_Texture* texture = SDL_CreateTexture(m_renderer, kFormat, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!texture) {
        return nullptr;
    }
    SDL_Texture* target = SDL_GetRenderTarget(m_renderer);
    SDL_Rect clip;
    SDL_RenderGetClipRect(m_renderer, &clip);
    const bool clipped = SDL_RenderIsClipEnabled(m_renderer) == SDL_TRUE;
    bool ok = SDL_SetRenderTarget(m_renderer, texture) == 0;
    if (ok) {
        SDL_SetTextureBlendMode(full, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(full, 255, 255, 255);
        SDL_SetTextureAlphaMod(full, 255);
        ok = SDL_RenderCopy(m_renderer, full, &src, nullptr) == 0;
        SDL_SetTextureBlendMode(full, SDL_BLENDMODE_BLEND);
    }
    SDL_SetRenderTarget(m_renderer, target);
    SDL_RenderSetClipRect(m_renderer, clipped ? &clip : nullptr);
    if (!ok) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

bool SdlBackend::Cut(const SDL_Rect& rect) const {
    if (SDL_RenderIsClipEnabled(m_renderer) != SDL_TRUE) {
        return false;
    }
    SDL_Rect clip;
    SDL_RenderGetClipRect(m_renderer, &clip);
    return rect.x < clip.x || rect.y < clip.y || rect.x + rect.w > clip.x + clip.w ||
           rect.y + rect.h > clip.y + clip.h;
}

void SdlBackend::DrawSprite(const Sprite& sprite, Rect dst, Color tint) {
    if (!sprite.texture || tint.a <= 0) {
        return;
    }
    // An image already uploaded here needs no pixels of its own (they were freed).
    const bool onGpu = !m_batch && sprite.texture->gpu && sprite.texture->gpuOwner == m_renderer;
    SDL_Surface* s = onGpu ? nullptr : Decoded(*sprite.texture);
    if (!onGpu && !s) {
        return;
    }
    SDL_Rect src{0, 0, sprite.texture->width, sprite.texture->height};
    if (sprite.w > 0 && sprite.h > 0) {
        SDL_Rect region{sprite.x, sprite.y, sprite.w, sprite.h};
        if (!SDL_IntersectRect(&region, &src, &src)) {
            return;
        }
    }
    // A negative size mirrors the sprite.
    const int flip = (dst.w < 0 ? SDL_FLIP_HORIZONTAL : 0) | (dst.h < 0 ? SDL_FLIP_VERTICAL : 0);
    dst = dst.Normalized();
    const SDL_FRect to{dst.x, static_cast<float>(m_height) - (dst.y + dst.h), dst.w, dst.h};
    if (to.w <= 0 || to.h <= 0) {
        return;
    }
    auto tinted = [&](SDL_Texture* texture) {
        SDL_SetTextureColorMod(texture, Channel(tint.r), Channel(tint.g), Channel(tint.b));
        SDL_SetTextureAlphaMod(texture, Channel(tint.a));
        return texture;
    };
    if (m_batch) {
        const SDL_Color color{Channel(tint.r), Channel(tint.g), Channel(tint.b), Channel(tint.a)};
        if (m_batch->Add(sprite.texture, s, src, to, flip, color)) {
            return;
        }
        m_batch->Flush();
    }
    if (m_prescale && flip == SDL_FLIP_NONE) {
        // Whole pixels, edges rounded, so that neighbouring sprites neither overlap nor gap.
        const int x0 = static_cast<int>(std::lround(to.x));
        const int y0 = static_cast<int>(std::lround(to.y));
        const SDL_Rect rect{x0, y0, static_cast<int>(std::lround(to.x + to.w)) - x0,
                            static_cast<int>(std::lround(to.y + to.h)) - y0};
        if (rect.w <= 0 || rect.h <= 0) {
            return;
        }
        SDL_Texture* gpu = Uploaded(sprite.texture, s);
        if (!gpu) {
            return;
        }
        if (rect.w != src.w || rect.h != src.h) {
            if (const Scaled* copy = ScaledCopy(gpu, sprite.texture, src, rect.w, rect.h)) {
                // An opaque copy drawn untinted covers what lies under it: copied, which
                // costs a fraction of blending (a full-screen background under each region).
                const bool cover = copy->opaque && tint.r >= 1 && tint.g >= 1 && tint.b >= 1 && tint.a >= 1;
                SDL_SetTextureBlendMode(copy->texture, cover ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                SDL_RenderCopy(m_renderer, tinted(copy->texture), nullptr, &rect);
                return;
            }
            // SDL stretches a cut sprite from a source shifted with the cut, which samples
            // other pixels than the whole stretch: the same sprite would differ by a few
            // levels clipped (a scroll view's edge, a region redrawn) and whole. Stretched
            // whole for this draw, then cut.
            if (Cut(rect)) {
                if (SDL_Texture* once = Stretched(gpu, src, rect.w, rect.h)) {
                    SDL_RenderCopy(m_renderer, tinted(once), nullptr, &rect);
                    SDL_DestroyTexture(once);
                    return;
                }
            }
        }
        SDL_RenderCopy(m_renderer, tinted(gpu), &src, &rect);
        return;
    }
    if (SDL_Texture* gpu = Uploaded(sprite.texture, s)) {
        SDL_RenderCopyExF(m_renderer, tinted(gpu), &src, &to, 0, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
    }
}

void SdlBackend::FillRect(Rect dst, Color color) {
    if (color.a <= 0) {
        return;
    }
    dst = dst.Normalized();
    const SDL_FRect to{dst.x, static_cast<float>(m_height) - (dst.y + dst.h), dst.w, dst.h};
    FlushBatch();
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m_renderer, Channel(color.r), Channel(color.g), Channel(color.b),
                           Channel(color.a));
    SDL_RenderFillRectF(m_renderer, &to);
}

void SdlBackend::DrawText(std::string_view text, Rect box, const TextStyle& style) {
    if (style.color.a > 0 || (style.outline > 0 && style.outlineColor.a > 0)) {
        FlushBatch();
        m_text->Draw(text, box, style);
    }
}

Rect SdlBackend::TextBounds(std::string_view text, Rect box, const TextStyle& style) {
    const TextLayout& layout = m_text->Layout(text, box, style);
    if (layout.pieces.empty()) {
        return {box.x, box.y, 0, 0};
    }
    // Pieces are y down; the outline reaches up and left of a piece and as far right and down.
    const float o = style.outline + 1;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const TextPiece& p : layout.pieces) {
        x0 = std::min(x0, p.x - o);
        y0 = std::min(y0, p.y - o);
        x1 = std::max(x1, p.x + static_cast<float>(p.w) + o);
        y1 = std::max(y1, p.y + static_cast<float>(p.h) + o);
    }
    return {x0, static_cast<float>(m_height) - y1, x1 - x0, y1 - y0};
}

void SdlBackend::SetClip(Rect screen) {
    // Whole pixels, edges rounded as sprites round them, flipped to SDL's y down.
    const int x0 = static_cast<int>(std::lround(screen.x));
    const int x1 = static_cast<int>(std::lround(screen.x + screen.w));
    const int top = static_cast<int>(std::lround(static_cast<float>(m_height) - (screen.y + screen.h)));
    const int bottom = static_cast<int>(std::lround(static_cast<float>(m_height) - screen.y));
    // An empty rectangle would switch clipping off in SDL; a one-pixel sliver off screen
    // keeps everything hidden instead.
    SDL_Rect rect{x0, top, std::max(0, x1 - x0), std::max(0, bottom - top)};
    if (rect.w == 0 || rect.h == 0) {
        rect = {-1, -1, 1, 1};
    }
    FlushBatch();
    SDL_RenderSetClipRect(m_renderer, &rect);
}

void SdlBackend::ClearClip() {
    FlushBatch();
    SDL_RenderSetClipRect(m_renderer, nullptr);
}

// A frame's pixels as 32-bit words (the format is packed ARGB), rows from the top.
bool CopyPixels(SDL_Surface* frame, std::vector<std::uint32_t>* out) {
    if (!frame || frame->format->format != kFormat || SDL_LockSurface(frame) != 0) {
        return false;
    }
    out->resize(static_cast<std::size_t>(frame->w) * static_cast<std::size_t>(frame->h));
    for (int y = 0; y < frame->h; ++y) {
        std::memcpy(out->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame->w),
                    static_cast<const std::uint8_t*>(frame->pixels) +
                        static_cast<std::ptrdiff_t>(y) * frame->pitch,
                    static_cast<std::size_t>(frame->w) * 4);
    }
    SDL_UnlockSurface(frame);
    return true;
}

bool SdlBackend::WritePNG(const std::string& path, SDL_Surface* frame) {
    std::string error;
    if (!SavePng(frame, path, &error)) {
        Log::Error("cannot write " + error);
        return false;
    }
    return true;
}

// ---- Software backend ---------------------------------------------------------------------

class SoftwareRenderer final : public SdlBackend {
public:
    SoftwareRenderer(int width, int height, SDL_Surface* surface, SDL_Renderer* renderer)
        : SdlBackend(width, height), m_surface(surface) {
        Attach(renderer, true);
    }
    ~SoftwareRenderer() override {
        Detach();
        SDL_FreeSurface(m_surface);
    }
    void Begin(Color clear) override {
        NextFrame();
        Clear(clear);
        m_haveFrame = true;
    }
    bool BeginKeep() override {
        NextFrame();
        ClearClip();
        return m_haveFrame;
    }
    void End() override { SDL_RenderFlush(m_renderer); }
    // The surface holds the frame in progress between Begin and End.
    bool SavePNG(const std::string& path) override {
        SDL_RenderFlush(m_renderer);
        return WritePNG(path, m_surface);
    }
    bool ReadPixels(std::vector<std::uint32_t>* out) override {
        SDL_RenderFlush(m_renderer);
        return CopyPixels(m_surface, out);
    }

private:
    SDL_Surface* m_surface;
    bool m_haveFrame = false;
};

// ---- Window backend -----------------------------------------------------------------------

SDL_Texture* MakeFrameTexture(SDL_Renderer* renderer, int width, int height);

// The window's own pixels, whatever its size: the renderer's size follows the window's (a
// resize, a turn of the phone, full screen), so that the screen is laid out, its text
// rasterised and its sprites stretched at the size they are shown, never a frame scaled.
// Where the window keeps its pixels between frames (SDL's software renderer draws into the
// window's own surface; a page's canvas keeps its drawing buffer) frames are drawn straight
// into it and only the regions that changed are drawn and shown. Otherwise (OpenGL, whose
// back buffer is lost at each swap) frames are drawn into a texture of the window's size that
// keeps them, copied 1:1 to the window to be shown.
class WindowRenderer final : public SdlBackend {
public:
    WindowRenderer(int width, int height, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* frame,
                   bool software, bool keepsPixels)
        : SdlBackend(width, height), m_window(window), m_frame(frame), m_keepsPixels(keepsPixels) {
        // SDL's software renderer stretches slowly: it draws prescaled copies.
        Attach(renderer, software);
#ifdef __EMSCRIPTEN__
        m_batch = std::make_unique<SpriteBatch>(renderer);
#endif
        FollowOutput();
    }
    ~WindowRenderer() override {
        if (m_frame) {
            SDL_DestroyTexture(m_frame);
        }
        Detach();
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    void Begin(Color clear) override {
        NextFrame();
        m_direct = CanDrawDirect();
        if (m_frame && (m_direct || !FrameFits())) {
            SDL_DestroyTexture(m_frame);
            m_frame = nullptr;
        }
        if (!m_direct && !m_frame) {
            m_frame = MakeFrameTexture(m_renderer, m_width, m_height);
        }
        SDL_SetRenderTarget(m_renderer, m_direct ? nullptr : m_frame);
        Clear(clear);
        m_clear = clear;
        m_haveFrame = m_direct || m_frame;
    }
    bool BeginKeep() override {
        NextFrame();
        // A window whose size changed lost its pixels.
        if (!m_haveFrame || CanDrawDirect() != m_direct || (!m_direct && !FrameFits()) ||
            SDL_SetRenderTarget(m_renderer, m_direct ? nullptr : m_frame) != 0) {
            return false;
        }
        ClearClip();
        return true;
    }
    void End() override {
        FlushBatch();
        Present();
    }
    void EndRegions(const std::vector<Rect>& regions) override {
        if (!m_direct) {
            End();
            return;
        }
        FlushBatch();
#ifdef __EMSCRIPTEN__
        // The canvas keeps its buffer; the browser shows it as it is once this frame returns.
        (void)regions;
        SDL_RenderPresent(m_renderer);
#else
        SDL_RenderFlush(m_renderer);
        std::vector<SDL_Rect> rects;
        for (const Rect& r : regions) {
            // Whole pixels, rounded outwards, flipped to y down and kept on the screen.
            const int x0 = std::max(0, static_cast<int>(std::floor(r.x)));
            const int x1 = std::min(m_width, static_cast<int>(std::ceil(r.x + r.w)));
            const int y0 =
                std::max(0, static_cast<int>(std::floor(static_cast<float>(m_height) - (r.y + r.h))));
            const int y1 =
                std::min(m_height, static_cast<int>(std::ceil(static_cast<float>(m_height) - r.y)));
            if (x1 > x0 && y1 > y0) {
                rects.push_back({x0, y0, x1 - x0, y1 - y0});
            }
        }
        if (!rects.empty()) {
            SDL_UpdateWindowSurfaceRects(m_window, rects.data(), static_cast<int>(rects.size()));
        }
#endif
        LogFrame();
    }
    void Present() override {
        if (!m_haveFrame) {
            return;
        }
        if (m_direct) {
            if (!CanDrawDirect()) {
                return; // the window changed size: its pixels are gone until the next frame
            }
            SDL_RenderPresent(m_renderer);
            LogFrame();
            return;
        }
        SDL_SetRenderTarget(m_renderer, nullptr);
        int w = 0, h = 0;
        SDL_QueryTexture(m_frame, nullptr, nullptr, &w, &h);
        if (!OutputIs(w, h)) {
            // Resized since this frame was drawn: its colour around it until the next frame.
            Clear({m_clear.r, m_clear.g, m_clear.b, 1});
        }
        const SDL_Rect all{0, 0, w, h};
        SDL_RenderCopy(m_renderer, m_frame, nullptr, &all);
        SDL_RenderPresent(m_renderer);
        LogFrame();
    }
    bool SavePNG(const std::string& path) override {
        SDL_Texture* previous = SDL_GetRenderTarget(m_renderer);
        SDL_SetRenderTarget(m_renderer, m_direct ? nullptr : m_frame);
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, kFormat);
        bool ok =
            frame && SDL_RenderReadPixels(m_renderer, nullptr, kFormat, frame->pixels, frame->pitch) == 0;
        SDL_SetRenderTarget(m_renderer, previous);
        if (!ok) {
            Log::Error("cannot read the frame back for " + path + ": " + SDL_GetError());
        } else {
            ok = WritePNG(path, frame);
        }
        SDL_FreeSurface(frame);
        return ok;
    }
    bool ReadPixels(std::vector<std::uint32_t>* out) override {
        SDL_Texture* previous = SDL_GetRenderTarget(m_renderer);
        SDL_SetRenderTarget(m_renderer, m_direct ? nullptr : m_frame);
        out->assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0);
        const bool ok = SDL_RenderReadPixels(m_renderer, nullptr, kFormat, out->data(), m_width * 4) == 0;
        SDL_SetRenderTarget(m_renderer, previous);
        return ok;
    }

    void ToggleFullscreen() override {
        const bool full = Fullscreen();
        if (!full) {
            SDL_GetWindowSize(m_window, &m_windowedW, &m_windowedH);
        }
        if (SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            Log::Error(std::string("cannot switch full screen: ") + SDL_GetError());
        }
        if (full && m_windowedW > 0 && m_windowedH > 0) {
            // SDL takes the window back to its old size only when a window manager does.
            SDL_SetWindowSize(m_window, m_windowedW, m_windowedH);
        }
        AwaitRealSize();
        FollowOutput();
    }
    bool SyncWindowSize() override {
        if (Fullscreen() && !WindowSizeAgrees()) {
            AwaitRealSize();
        }
        return FollowOutput();
    }
    Vec2 WindowToScreen(Vec2 window) const override {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        // Window units are pixels but on a high-density display (and in a page: CSS pixels).
        const float sx = ww > 0 ? static_cast<float>(m_width) / static_cast<float>(ww) : 1.0f;
        const float sy = wh > 0 ? static_cast<float>(m_height) / static_cast<float>(wh) : 1.0f;
        return {window.x * sx, static_cast<float>(m_height) - window.y * sy};
    }

private:
    static constexpr Uint64 kWindowManagerWaitMs = 500;
    bool Fullscreen() const {
        return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
    }
    // SDL takes a full-screen switch for done at once; a window manager answers a moment
    // later, and where there is none (or it refuses) the window stays as it was. Waits for the
    // answer, briefly; a full screen that did not come is left, and the window's real size
    // taken, so that the drawing and the mapping of clicks fit the window there is.
    void AwaitRealSize() {
        const Uint64 deadline = SDL_GetTicks64() + kWindowManagerWaitMs;
        while (!WindowSizeAgrees() && SDL_GetTicks64() < deadline) {
            SDL_Delay(10);
            SDL_PumpEvents();
        }
        int realW = 0, realH = 0;
        if (!Fullscreen() || WindowSizeAgrees() || !NativeWindowSize(m_window, &realW, &realH)) {
            return;
        }
        Log::Debug("full screen was not granted (the window stays " + std::to_string(realW) + "x" +
                   std::to_string(realH) + "): back to the window");
        SDL_SetWindowFullscreen(m_window, 0);
        SDL_SetWindowSize(m_window, realW, realH);
    }
    // Whether SDL's size of the window is the one the display server has (or nothing better
    // can be known).
    bool WindowSizeAgrees() const {
        int realW = 0, realH = 0, sdlW = 0, sdlH = 0;
        if (!NativeWindowSize(m_window, &realW, &realH)) {
            return true;
        }
        SDL_GetWindowSize(m_window, &sdlW, &sdlH);
        return realW == sdlW && realH == sdlH;
    }
    // Takes the window's pixel size as the size drawn; true when it changed.
    bool FollowOutput() {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0 ||
            (w == m_width && h == m_height)) {
            return false;
        }
        SetSize(w, h);
        m_haveFrame = false;
        return true;
    }
    bool OutputIs(int w, int h) const {
        int ow = 0, oh = 0;
        return SDL_GetRendererOutputSize(m_renderer, &ow, &oh) == 0 && ow == w && oh == h;
    }
    bool FrameFits() const {
        int w = 0, h = 0;
        return m_frame && SDL_QueryTexture(m_frame, nullptr, nullptr, &w, &h) == 0 && w == m_width &&
               h == m_height;
    }
    bool CanDrawDirect() const {
        return m_keepsPixels && OutputIs(m_width, m_height);
    }
    void LogFrame() {
#ifndef __EMSCRIPTEN__
        if (m_frameLog) {
            // Read by tools/measure_desktop.py: first painted frame and frames drawn.
            std::fprintf(stderr, "pebbleford-frame %llu\n", static_cast<unsigned long long>(++m_presented));
        }
#endif
    }
    SDL_Window* m_window;
    int m_windowedW = 0, m_windowedH = 0; // the window's size before full screen
    SDL_Texture* m_frame;                 // nullptr while drawing direct
    const bool m_keepsPixels;             // the window keeps what was drawn between frames
    bool m_direct = false;
    Color m_clear{0, 0, 0, 1};
    bool m_haveFrame = false;
#ifndef __EMSCRIPTEN__
    const bool m_frameLog = std::getenv("PEBBLEFORD_FRAME_LOG") != nullptr;
    unsigned long long m_presented = 0;
#endif
};

// The texture a frame is drawn into where the window's own buffer does not keep it.
SDL_Texture* MakeFrameTexture(SDL_Renderer* renderer, int width, int height) {
    SDL_Texture* frame = SDL_CreateTexture(renderer, kFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (frame) {
        SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    }
    return frame;
}

// A renderer for the window; one that keeps no pixels must be able to draw into a texture.
bool OpenRenderer(SDL_Window* window, Uint32 flags, bool keepsPixels, SDL_Renderer** renderer,
                  SDL_Texture** frame) {
    *renderer = SDL_CreateRenderer(window, -1, flags | SDL_RENDERER_TARGETTEXTURE);
    if (!*renderer) {
        return false;
    }
    *frame = nullptr;
    int w = 0, h = 0;
    if (keepsPixels || SDL_GetRendererOutputSize(*renderer, &w, &h) != 0) {
        return keepsPixels;
    }
    *frame = MakeFrameTexture(*renderer, std::max(1, w), std::max(1, h));
    if (*frame) {
        return true;
    }
    SDL_DestroyRenderer(*renderer);
    *renderer = nullptr;
    return false;
}

// Linux shows a GPU as a DRM render node (or NVIDIA's own device); elsewhere assume one.
bool GpuDeviceLikely() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) {
            return true;
        }
    }
    return std::filesystem::exists("/dev/nvidia0", ec);
#else
    return true;
#endif
}

// The GL_RENDERER string of the current context; empty when the renderer is not OpenGL.
std::string GlRendererName() {
    using GetString = const unsigned char* (*)(unsigned int);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!get || !context) {
        return {};
    }
    const unsigned char* name = get(0x1F01); // GL_RENDERER
    return name ? reinterpret_cast<const char*>(name) : "";
}

} // namespace

// ---- Factories ----------------------------------------------------------------------------

std::unique_ptr<Renderer> MakeSoftwareRenderer(int width, int height) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Surface* surface =
        width > 0 && height > 0 ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kFormat) : nullptr;
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        SDL_FreeSurface(surface);
        Log::Error(std::string("no software renderer, nothing will be drawn: ") + SDL_GetError());
        return MakeNullRenderer(width, height);
    }
    return std::make_unique<SoftwareRenderer>(width, height, surface, renderer);
}

std::unique_ptr<Renderer> MakeScreenshotRenderer(int width, int height, bool frameCache) {
    auto software = MakeSoftwareRenderer(width, height);
    if (frameCache) {
        return std::make_unique<FrameCache>(std::move(software));
    }
    return software;
}

std::unique_ptr<Renderer> MakeWindowRenderer(const std::string& title, int width, int height,
                                             std::string* error) {
    return MakeWindowRenderer(title, width, height, RendererChoice::Auto, error);
}

bool IsSoftwareRasteriser(std::string_view glRenderer) {
    std::string lower(glRenderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos ||
           lower.find("swiftshader") != std::string::npos;
}

std::unique_ptr<Renderer> MakeWindowRenderer(const std::string& title, int width, int height,
                                             RendererChoice choice, std::string* error) {
    auto fail = [&](const std::string& why, bool quit) -> std::unique_ptr<Renderer> {
        if (error) {
            *error = "cannot open a window: " + why;
        }
        if (quit) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        }
        return nullptr;
    };
    if (width <= 0 || height <= 0) {
        return fail("bad screen size " + std::to_string(width) + "x" + std::to_string(height), false);
    }
    // TERM and INT stay the program's: SDL's handler would make them a quit event that only
    // the game's own loops read (they install their own), so nothing else could be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return fail(std::string("SDL video did not start (") + SDL_GetError() +
                        "); is there a display? Set DISPLAY, or run under Xvfb",
                    false);
    }
    if (SDL_GetNumVideoDisplays() < 1) {
        return fail(std::string("no display found (") + SDL_GetError() + ")", true);
    }
    // With no display SDL falls back to drivers that show nothing; use them only when asked.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((driver == "offscreen" || driver == "dummy") &&
        (!asked || std::string_view(asked).find(driver) == std::string_view::npos)) {
        return fail("no display found; set DISPLAY, or run under Xvfb", true);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

    // The phone screen's size, shrunk to the display keeping its shape, is where the window
    // starts; it is drawn at whatever size it then has.
    int windowW = width, windowH = height;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const double scale =
            std::min({1.0, static_cast<double>(usable.w) / width, static_cast<double>(usable.h) / height});
        windowW = std::max(1, static_cast<int>(width * scale));
        windowH = std::max(1, static_cast<int>(height * scale));
    }
    const char* atOrigin = std::getenv("PEBBLEFORD_WINDOW_AT_ORIGIN");
    const int position = atOrigin && std::string_view(atOrigin) == "1" ? 0 : SDL_WINDOWPOS_CENTERED;
    Uint32 windowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas (CSS); it holds device pixels, so a 3x phone draws crisply.
    windowFlags |= SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    SDL_Window* window = SDL_CreateWindow(title.c_str(), position, position, windowW, windowH, windowFlags);
    if (!window) {
        return fail(std::string("SDL_CreateWindow: ") + SDL_GetError(), true);
    }
    // Smaller than a third of the phone screen nothing can be read or hit.
    SDL_SetWindowMinimumSize(window, (width + 2) / 3, (height + 2) / 3);

    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;
    std::string why = choice == RendererChoice::Software ? "asked for" : "";
#ifdef __EMSCRIPTEN__
    // A page draws with WebGL, whatever rasterises it; the web build batches for it.
    const bool judge = false;
#else
    const bool judge = choice == RendererChoice::Auto;
#endif
    if (judge && !GpuDeviceLikely()) {
        // Opening OpenGL would load a software rasteriser whose threads and memory stay for
        // the whole run even when it is then put aside.
        choice = RendererChoice::Software;
        why = "no GPU device found";
    }
#ifdef __EMSCRIPTEN__
    // The canvas keeps what was drawn (only the regions that changed are drawn again): asked
    // of WebGL before the renderer makes its context.
    pf_js_keep_drawing_buffer();
    constexpr bool glKeepsPixels = true;
#else
    constexpr bool glKeepsPixels = false;
#endif
    if (choice != RendererChoice::Software &&
        OpenRenderer(window, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC, glKeepsPixels, &renderer,
                     &frame)) {
        const std::string gl = GlRendererName();
        if (judge && IsSoftwareRasteriser(gl)) {
            // A GL rasteriser on the CPU costs several times SDL's own software renderer for
            // this game's frames, and starts a thread per core.
            why = "the only OpenGL is a software rasteriser (" + gl + ")";
            SDL_DestroyTexture(frame);
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            frame = nullptr;
        } else if (!gl.empty()) {
            why = "OpenGL " + gl;
        }
    } else if (choice != RendererChoice::Software) {
        why = std::string("no accelerated renderer (") + SDL_GetError() + ")";
    }
    if (!renderer) {
        // The window's own pixels (shared memory under X) carry the frame: SDL would otherwise
        // open OpenGL, a software rasteriser here, to show them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!renderer && !OpenRenderer(window, SDL_RENDERER_SOFTWARE, true, &renderer, &frame)) {
        const std::string problem = std::string("no renderer: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        return fail(problem, true);
    }
    SDL_RendererInfo info;
    bool software = false;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        Log::Debug(std::string("renderer ") + info.name + (why.empty() ? "" : " (" + why + ")") + ", video " +
                   SDL_GetCurrentVideoDriver() + ", window " + std::to_string(windowW) + "x" +
                   std::to_string(windowH));
    }
    return std::make_unique<WindowRenderer>(windowW, windowH, window, renderer, frame, software,
                                            software || glKeepsPixels);
}

} // namespace platform
