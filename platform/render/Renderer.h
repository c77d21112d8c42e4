#pragma once
// Drawing backends. The scene is drawn in screen pixels with y up; backends flip to their
// own coordinates. Three backends exist: a window (drawn at its own pixels, whatever size it
// has), a software renderer drawing into a surface that can be written as PNG, and none.

#include "platform/scene/Math.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Texture;

// A region of a texture, in image pixels from its top-left corner (as the file stores it);
// w or h 0 means the whole image.
struct Sprite {
    std::shared_ptr<Texture> texture;
    int x = 0, y = 0, w = 0, h = 0;
    std::string name;
};

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    float size = 32; // font size in screen pixels
    bool bold = false;
    Color color = Color::White();
    TextAlign align = TextAlign::Center;
    bool richText = true; // <color=#rrggbb>...</color> tints a run
    float outline = 0;    // outline width in pixels; 0 for none
    Color outlineColor{0, 0, 0, 1};
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Starts a frame cleared to `clear`.
    virtual void Begin(Color clear) = 0;
    // Draws a sprite stretched into `dst` (screen pixels, y up), tinted.
    virtual void DrawSprite(const Sprite& sprite, Rect dst, Color tint) = 0;
    virtual void FillRect(Rect dst, Color color) = 0;
    // Draws text centred vertically in `box` and aligned horizontally as the style says.
    virtual void DrawText(std::string_view text, Rect box, const TextStyle& style) = 0;
    // Limits drawing to `screen` (pixels, y up) until ClearClip or the next Begin. A backend
    // that cannot clip draws everything.
    virtual void SetClip(Rect /*screen*/) {}
    virtual void ClearClip() {}
    // A window switches between full screen and a window; other backends have no window.
    virtual void ToggleFullscreen() {}
    // A window whose size changed makes sure it draws for the size it really has: width()
    // and height() are its pixels from then on. True when they changed.
    virtual bool SyncWindowSize() { return false; }
    // A point in the window's units (y down, as SDL reports the mouse) in screen pixels (y up).
    virtual Vec2 WindowToScreen(Vec2 window) const {
        return {window.x, static_cast<float>(height()) - window.y};
    }
    // Finishes the frame (a window presents it).
    virtual void End() = 0;
    // Starts a frame over the last finished one, its pixels kept; false when this backend
    // cannot (no frame yet, or it keeps none), and then Begin is the way.
    virtual bool BeginKeep() { return false; }
    // Ends a frame begun with BeginKeep in which only `regions` were drawn; a window shows
    // just those.
    virtual void EndRegions(const std::vector<Rect>& /*regions*/) { End(); }
    // The rectangle (screen pixels, y up) that DrawText may touch.
    virtual Rect TextBounds(std::string_view /*text*/, Rect box, const TextStyle& style) {
        const float m = style.size + style.outline;
        return {box.x - box.w - m, box.y - m, box.w * 3 + 2 * m, box.h + 2 * m};
    }
    // Whether the last End changed the frame (a recorder that keeps unchanged frames says no).
    virtual bool lastFrameChanged() const { return true; }
    // Shows the last finished frame again (a window uncovered or resized).
    virtual void Present() {}
    // Writes the last finished frame as a PNG; false with a log line on failure.
    virtual bool SavePNG(const std::string& path) = 0;
    // The last finished frame's pixels, 0xAARRGGBB, rows from the top; false when this
    // backend keeps none.
    virtual bool ReadPixels(std::vector<std::uint32_t>* /*out*/) { return false; }
    // Screen size in pixels that this backend draws.
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// The backends. A window needs a display; MakeWindowRenderer returns nullptr and sets
// *error when none can be opened.
// `Auto` takes the accelerated renderer unless its OpenGL is a software rasteriser (then SDL's
// software renderer, cheaper for these frames); the other two force one.
enum class RendererChoice { Auto, Software, Accelerated };
std::unique_ptr<Renderer> MakeWindowRenderer(const std::string& title, int width, int height,
                                             std::string* error);
std::unique_ptr<Renderer> MakeWindowRenderer(const std::string& title, int width, int height,
                                             RendererChoice choice, std::string* error);
// Whether a GL_RENDERER string names a rasteriser running on the CPU.
bool IsSoftwareRasteriser(std::string_view glRenderer);
std::unique_ptr<Renderer> MakeSoftwareRenderer(int width, int height);
// A software renderer that, with `frameCache`, draws through a frame cache of its own, so that
// headless and driver screenshots are drawn as a window draws them (the app's --frame-cache).
std::unique_ptr<Renderer> MakeScreenshotRenderer(int width, int height, bool frameCache);
std::unique_ptr<Renderer> MakeNullRenderer(int width, int height);

// Starts decoding the image on a worker thread, so that it is ready when first drawn: the
// window path calls it before opening the window, which takes about as long.
class Texture;
void DecodeAhead(Texture& texture);

// Image file behind sprites; decoded on first use by a drawing backend.
// What a worker decoding an image ahead of its first draw hands back.
struct DecodedImage {
    void* surface = nullptr; // SDL_Surface*, owned by the receiver; nullptr on failure
    std::string error;
};

class Texture {
public:
    explicit Texture(std::string path) : m_path(std::move(path)) {}
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    const std::string& path() const { return m_path; }
    // Backend data, owned by the backend through these two pointers.
    void* surface = nullptr;               // SDL_Surface*, decoded image; freed once a GPU holds it
    int width = 0, height = 0;             // of the image, known once decoded
    void* gpu = nullptr;                   // SDL_Texture* for `gpuOwner`
    void* gpuOwner = nullptr;              // SDL_Renderer* that made `gpu`
    bool decodeFailed = false;             // reported once; not tried again
    std::future<DecodedImage> decodeAhead; // pending when DecodeAhead started a worker

private:
    std::string m_path;
};

} // namespace platform
