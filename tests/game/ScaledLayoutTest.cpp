// The phone screen drawn at another size of its shape (a window, a page's canvas): every
// sprite, fill and label of a frame stands where the design screen's frame puts it, scaled,
// and text is asked for at the scaled size, so that it is rasterised for the pixels it is
// shown at rather than drawn at the design size and stretched.

#include "GameFixture.h"

#include "platform/render/Renderer.h"

#include <cmath>
#include <string>
#include <vector>

using namespace testgame;
using platform::Color;
using platform::Rect;

namespace {

// Every drawing call of a frame, in order.
class Recorder final : public platform::Renderer {
public:
    struct Call {
        char kind; // 's'prite, 'f'ill, 't'ext
        Rect rect;
        float textSize = 0;
        std::string text;
    };
    std::vector<Call> calls;
    explicit Recorder(int w, int h) : m_w(w), m_h(h) {}
    void Begin(Color) override { calls.clear(); }
    void DrawSprite(const platform::Sprite&, Rect dst, Color) override { calls.push_back({'s', dst}); }
    void FillRect(Rect dst, Color) override { calls.push_back({'f', dst}); }
    void DrawText(std::string_view text, Rect box, const platform::TextStyle& style) override {
        calls.push_back({'t', box, style.size, std::string(text)});
    }
    void End() override {}
    bool SavePNG(const std::string&) override { return false; }
    int width() const override { return m_w; }
    int height() const override { return m_h; }

private:
    int m_w, m_h;
};

std::vector<Recorder::Call> FrameOf(int w, int h, int stage) {
    SessionOptions opt;
    opt.screenWidth = w;
    opt.screenHeight = h;
    opt.stage = stage;
    Game g({}, opt, FreshDir("scaled" + std::to_string(w)));
    EXPECT_TRUE(g.Start());
    g.Seconds(2); // the stage's banner gone
    Recorder rec(w, h);
    g.engine().SetRenderer(&rec);
    g.engine().Draw();
    g.engine().SetRenderer(nullptr);
    return rec.calls;
}

std::string Str(const Rect& r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h) + "]";
}

} // namespace

TEST(ScaledLayout, AnotherSizeOfThePhoneScreenDrawsTheDesignFrameScaled) {
    struct Size {
        int w, h;
        float tolerance; // pixels; a shape a pixel off 9:16 centres the design a little apart
    };
    const Size sizes[] = {{360, 640, 0.01f}, {1080, 1920, 0.02f}, {1440, 2560, 0.02f}, {608, 1080, 1.0f}};
    for (int stage : {1, 13}) {
        const std::vector<Recorder::Call> design = FrameOf(720, 1280, stage);
        ASSERT_GT(design.size(), 30u) << "a frame of a board";
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + ", stage " +
                         std::to_string(stage));
            const float s =
                std::min(static_cast<float>(size.w) / 720.0f, static_cast<float>(size.h) / 1280.0f);
            // The design screen's middle goes to the middle of this one.
            const float ox = static_cast<float>(size.w) * 0.5f - 360 * s;
            const float oy = static_cast<float>(size.h) * 0.5f - 640 * s;
            const std::vector<Recorder::Call> scaled = FrameOf(size.w, size.h, stage);
            ASSERT_EQ(scaled.size(), design.size());
            int off = 0;
            for (std::size_t i = 0; i < design.size() && off < 5; ++i) {
                const Recorder::Call& a = design[i];
                const Recorder::Call& b = scaled[i];
                ASSERT_EQ(a.kind, b.kind) << "call " << i;
                const Rect want{ox + a.rect.x * s, oy + a.rect.y * s, a.rect.w * s, a.rect.h * s};
                const float t = size.tolerance;
                const bool placed = std::abs(b.rect.x - want.x) <= t && std::abs(b.rect.y - want.y) <= t &&
                                    std::abs(b.rect.w - want.w) <= t && std::abs(b.rect.h - want.h) <= t;
                off += !placed;
                EXPECT_TRUE(placed) << "call " << i << " (" << a.kind << " " << a.text << ") at "
                                    << Str(b.rect) << ", the design's scaled " << Str(want);
                if (a.kind == 't') {
                    EXPECT_EQ(a.text, b.text);
                    EXPECT_NEAR(b.textSize, a.textSize * s, 0.01f * a.textSize * s + 0.01f)
                        << "\"" << a.text << "\" is asked for at the size it is shown";
                }
            }
        }
    }
}
