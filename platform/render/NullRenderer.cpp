/*
 * Lets a program run its frames with nothing drawn: the drawing calls are accepted in any order
 * and dropped. The only state is the size given at construction, which width() and height() hand
 * back unchanged, so the base class's WindowToScreen still flips y correctly.
 */
#include "platform/render/Renderer.h"
#include "platform/services/Log.h"

namespace platform {
namespace {

// Runs the game with no pixels at all: headless runs that only step frames.
class NullRenderer final : public Renderer {
public:
    NullRenderer(int width, int height) : m_width(width), m_height(height) {}
    void Begin(Color) override {}
    void DrawSprite(const Sprite&, Rect, Color) override {}
    void FillRect(Rect, Color) override {}
    void DrawText(std::string_view, Rect, const TextStyle&) override {}
    void SetClip(Rect) override {}
    void ClearClip() override {}
    void End() override {}
    // Logged and refused, so a caller waiting for a screenshot learns that no file exists.
    bool SavePNG(const std::string& path) override {
        Log::Error("cannot write " + path + ": nothing is drawn without a renderer");
        return false;
    }
    int width() const override { return m_width; }
    int height() const override { return m_height; }

private:
    int m_width, m_height;
};

} // namespace

std::unique_ptr<Renderer> MakeNullRenderer(int width, int height) {
    return std::make_unique<NullRenderer>(width, height);
}

} // namespace platform
