// A window is drawn at its own pixels: the window renderer's size follows the window's as it
// changes, what is drawn lands where the new size puts it, and the frame cache over it leaves
// nothing of a frame laid out for the old size.

#include "platform/assets/Resources.h"
#include "platform/render/FrameCache.h"
#include "platform/render/Renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

const Color kBlack{0, 0, 0, 1};
const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

// The one window open (tests open one at a time).
SDL_Window* OpenWindow() {
    for (Uint32 id = 1; id < 100000; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) {
            return w;
        }
    }
    return nullptr;
}

struct Frame {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, rows from the top
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF; }
    // The rows (from the top) holding any pixel other than black, or {-1, -1}.
    std::pair<int, int> InkRows() const {
        int first = -1, last = -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (At(x, y) != 0) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
            }
        }
        return {first, last};
    }
};

Frame Read(Renderer& r) {
    Frame f{r.width(), r.height(), {}};
    EXPECT_TRUE(r.ReadPixels(&f.pixels));
    return f;
}

class WindowSizeTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("pf-window-size-" + std::to_string(getpid()));
    std::unique_ptr<Renderer> window;
    SDL_Window* sdlWindow = nullptr;

    void SetUp() override {
        // The dummy display is 1024 x 768: a window of 400 x 300 opens as asked.
        fs::create_directories(dir);
        std::ofstream(dir / "fonts.json")
            << nlohmann::json{{"text",
                               {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}}}
                   .dump();
        Resources::SetRoot(dir);
        std::string error;
        window = MakeWindowRenderer("window size test", 400, 300, RendererChoice::Software, &error);
        ASSERT_TRUE(window) << error;
        sdlWindow = OpenWindow();
        ASSERT_NE(sdlWindow, nullptr);
    }
    void TearDown() override {
        window.reset();
        Resources::SetRoot({});
        fs::remove_all(dir);
    }
    // Resizes the window as a window manager would, and lets the renderer see it.
    bool Resize(Renderer& r, int w, int h) {
        SDL_SetWindowSize(sdlWindow, w, h);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return r.SyncWindowSize();
    }
};

TEST_F(WindowSizeTest, TheRendererDrawsAtTheWindowsPixelsAsTheWindowChanges) {
    EXPECT_EQ(window->width(), 400);
    EXPECT_EQ(window->height(), 300);
    const struct { int w, h; } sizes[] = {{240, 427}, {640, 360}, {300, 300}, {400, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        EXPECT_TRUE(Resize(*window, size.w, size.h));
        ASSERT_EQ(window->width(), size.w);
        ASSERT_EQ(window->height(), size.h);
        EXPECT_FALSE(window->SyncWindowSize()) << "no change the second time";
        // Screen pixels are y up: red at the bottom-left corner, blue at the top-right one.
        window->Begin(kBlack);
        window->FillRect({0, 0, 10, 10}, kRed);
        window->FillRect({static_cast<float>(size.w - 10), static_cast<float>(size.h - 10), 10, 10}, kBlue);
        window->End();
        const Frame f = Read(*window);
        ASSERT_EQ(f.pixels.size(), static_cast<std::size_t>(size.w * size.h));
        EXPECT_EQ(f.At(2, size.h - 3), 0xFF0000u);
        EXPECT_EQ(f.At(size.w - 3, 2), 0x0000FFu);
        EXPECT_EQ(f.At(size.w / 2, size.h / 2), 0u);
        // A window point maps to the screen pixel under it.
        const Vec2 p = window->WindowToScreen({5, 7});
        EXPECT_FLOAT_EQ(p.x, 5);
        EXPECT_FLOAT_EQ(p.y, static_cast<float>(size.h) - 7);
    }
}

// Text is laid out for the renderer's height; a box at the bottom edge stays at the bottom
// edge of a taller window, drawn straight or through the frame cache, and a label changed after
// the resize leaves nothing of itself behind.
TEST_F(WindowSizeTest, ALabelLandsWhereTheNewSizePutsItAndLeavesNothingBehind) {
    TextStyle style;
    style.size = 24;
    const Rect box{0, 0, 200, 40}; // the bottom strip, y up
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "through the frame cache" : "straight");
        ASSERT_TRUE(Resize(*window, 200, 200) || window->height() == 200);
        FrameCache cache(window.get());
        Renderer& r = cached ? static_cast<Renderer&>(cache) : *window;
        const auto draw = [&](const char* text) {
            r.Begin(kBlack);
            r.FillRect({0, 100, 20, 20}, kRed);
            r.DrawText(text, box, style);
            r.End();
        };
        draw("88");
        auto rows = Read(*window).InkRows();
        EXPECT_GE(rows.first, 80) << "the label at the bottom of 200 px";
        ASSERT_TRUE(Resize(r, 200, 400));
        draw("88");
        Frame f = Read(*window);
        // The red square is at 100..120 from the bottom: rows 280..299 from the top.
        EXPECT_EQ(f.At(5, 290), 0xFF0000u);
        rows = f.InkRows();
        EXPECT_EQ(rows.first, 280) << "nothing above the red square";
        // The label changes: what the frame cache draws is what a whole frame shows.
        draw("1");
        const Frame changed = Read(*window);
        window->Begin(kBlack);
        window->FillRect({0, 100, 20, 20}, kRed);
        window->DrawText("1", box, style);
        window->End();
        const Frame whole = Read(*window);
        ASSERT_EQ(changed.pixels.size(), whole.pixels.size());
        int differing = 0;
        for (std::size_t i = 0; i < whole.pixels.size(); ++i) {
            differing += (changed.pixels[i] & 0xFFFFFF) != (whole.pixels[i] & 0xFFFFFF);
        }
        EXPECT_EQ(differing, 0) << "pixels of the old label left after the change";
    }
}

} // namespace
} // namespace platform
