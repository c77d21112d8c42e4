/*
 * Checks drawing by its pixels: a test draws a frame, saves it as a PNG, reads it back and
 * compares probes, or searches the image for the bounds of its ink. The renderer counts y upwards
 * from the bottom while a PNG counts rows from the top, so expected rows are flipped against the
 * rectangles drawn. Sprite tests run on two backends, and text tests go through a whole renderer
 * or a text engine set up directly. Resources has one shared root: fixtures point it at their own
 * fonts.json before drawing text and clear it afterwards.
 */
#include "LogCapture.h"
#include "platform/assets/Resources.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"
#include "platform/render/SdlText.h"
#include "platform/services/Log.h"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Channels are ints rather than bytes so that differences between two colours can go negative
// without wrapping.
struct Rgba {
    int r, g, b, a;
};

// A PNG read back, addressed as stored: row 0 is the top.
struct Png {
    int w = 0, h = 0;
    std::vector<std::uint8_t> bytes;
    // Pixels lie row after row, four bytes each and no padding: in a 64-wide image pixel (2, 1)
    // starts at byte (1 * 64 + 2) * 4 = 264. There is no range check, so the coordinates must lie
    // inside the image.
    Rgba At(int x, int y) const {
        const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Reads through the platform loader, then converts to a fixed byte order so that At can index
// channels directly. A file that cannot be read is recorded as a failure and yields a 0 x 0 image,
// which is why several callers assert the size before probing.
Png LoadPng(const fs::path& path) {
    Png png;
    std::string error;
    SDL_Surface* loaded = platform::LoadPng(path.string(), &error);
    if (!loaded) {
        ADD_FAILURE() << "cannot read " << error;
        return png;
    }
    // SDL_PIXELFORMAT_RGBA32 means the bytes r, g, b, a in memory on either endianness, which the
    // order of reads in At depends on.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    png.w = s->w;
    png.h = s->h;
    for (int y = 0; y < s->h; ++y) {
        // A surface row can be longer than its pixels, so rows are found by pitch but copied by
        // width; the copy ends up tightly packed.
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        png.bytes.insert(png.bytes.end(), row, row + s->w * 4);
    }
    SDL_FreeSurface(s);
    return png;
}

// Alpha is not compared, so the fourth number of an expected colour is there just to complete it.
// The tolerance is inclusive and applies to each channel separately: with 2, a 127 or a 130 still
// matches 128.
bool Near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string Show(Rgba c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class TempDir {
public:
    // Must run inside a test, because the folder is named after the one in progress. The process
    // id keeps test programs running side by side out of each other's folders.
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            // Parameterized tests carry slashes in both names, which would otherwise become nested
            // folders: Backends/PixelBackendTest becomes Backends_PixelBackendTest.
            if (c == '/') {
                c = '_';
            }
        }
        m_path = fs::temp_directory_path() / ("pf-render-" + std::to_string(getpid()) + "-" + name);
        // Process ids are reused, so a folder left by a run that was killed could have this very
        // name; its files must not be mistaken for fresh output.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

using ErrorCapture = testutil::LogCapture;

// 4 x 4 image, quadrants as stored: top-left white, top-right green, bottom-left blue,
// bottom-right transparent.
fs::path WriteQuadrants(const fs::path& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 4; ++y) {
        auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < 4; ++x) {
            // Four different quadrants make any flip, mirror or wrong region visible at a single
            // probe. The last one has alpha 0, so whatever lies behind it must show through.
            const Rgba c = y < 2 ? (x < 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 255, 0, 255})
                                 : (x < 2 ? Rgba{0, 0, 255, 255} : Rgba{0, 0, 0, 0});
            std::uint8_t* p = row + x * 4;
            p[0] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b);
            p[3] = static_cast<std::uint8_t>(c.a);
        }
    }
    const fs::path path = dir / "quadrants.png";
    std::string error;
    EXPECT_TRUE(platform::SavePng(s, path.string(), &error)) << error;
    SDL_FreeSurface(s);
    return path;
}

const Color kBlack{0, 0, 0, 1};

// ---- Sprites and rectangles, on both pixel backends ---------------------------------------

struct Backend {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores, as GoogleTest demands.
    const char* name;
    std::function<std::unique_ptr<Renderer>(int, int)> make;
};
// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const Backend& b, std::ostream* os) {
    *os << b.name;
}

// May return null. The reason is recorded here, and the callers assert on the pointer before using
// it.
std::unique_ptr<Renderer> DummyWindow(int w, int h) {
    std::string error;
    auto r = MakeWindowRenderer("render test", w, h, &error);
    EXPECT_TRUE(r) << error;
    return r;
}

class PixelBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    static constexpr int kW = 64, kH = 48;
    // Declared before the renderer, so it is created first and removed last, after the renderer is
    // gone.
    TempDir dir;
    std::unique_ptr<Renderer> renderer = GetParam().make(kW, kH);

    // Runs one complete frame and returns its pixels. Each call overwrites the same frame.png, so
    // the result is read back before the next frame is drawn. The renderer lives on between calls,
    // which lets a test see what one frame leaves behind for the next.
    Png Frame(const std::function<void(Renderer&)>& draw) {
        renderer->Begin(kBlack);
        draw(*renderer);
        renderer->End();
        const fs::path path = dir.path() / "frame.png";
        EXPECT_TRUE(renderer->SavePNG(path.string()));
        return LoadPng(path);
    }
};

TEST_P(PixelBackendTest, RectanglesArePlacedWithYUp) {
    ASSERT_TRUE(renderer);
    const Png png = Frame([](Renderer& r) {
        // With a height of 48, y 0..7 lands in PNG rows 40..47, so row 39 (kH - 9) is the first
        // that must stay black.
        r.FillRect({0, 0, kW, 8}, {1, 0, 0, 1});
        // Starts at y 40, which reaches the top edge: PNG rows 0..7.
        r.FillRect({0, kH - 8, 8, 8}, {0, 0, 1, 1});
        // Covers y 20..27, which is also PNG rows 20..27, as 48 - 28 = 20; the probe at row 24
        // falls in the middle. Half of 255 over black is 127.5, hence the tolerance of 2 there.
        r.FillRect({32, 20, 8, 8}, {1, 1, 1, 0.5f});
    });
    ASSERT_EQ(png.w, kW);
    ASSERT_EQ(png.h, kH);
    EXPECT_TRUE(Near(png.At(10, kH - 1), {255, 0, 0, 255}, 0)) << Show(png.At(10, kH - 1));
    EXPECT_TRUE(Near(png.At(10, kH - 8), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(png.At(10, kH - 9), {0, 0, 0, 255}, 0)) << "bottom strip is 8 rows";
    EXPECT_TRUE(Near(png.At(2, 2), {0, 0, 255, 255}, 0)) << "top-left square: " << Show(png.At(2, 2));
    EXPECT_TRUE(Near(png.At(20, 2), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(png.At(35, kH - 24), {128, 128, 128, 255}, 2)) << "half-transparent white over black";
}

struct SpriteCase {
    const char* name;
    // Measured in image pixels from the top-left corner, y downwards, unlike the destination. A
    // width and height of 0 stand for the whole image. In the 4 x 4 test image {0, 2, 2, 2} is
    // therefore the blue quadrant.
    int x, y, w, h; // region
    // In renderer coordinates, y up. A negative width mirrors the sprite and extends left from x:
    // {24, 24, -16, 16} fills columns 8..23, and the probe at column 12 finds green where white
    // would otherwise be.
    Rect dst;
    // Multiplied into the image channel by channel, with alpha deciding the blend: white under {1,
    // 0, 0.5, 1} gives (255, 0, 128), and white at alpha 0.5 over black gives (128, 128, 128).
    Color tint;
    // For the 4 x 4 destination {8, 24, 4, 4} the rows are 20..23, so the probe (10, 20) reads
    // image column 2 of the top row, which is green.
    int px, py; // probe, PNG pixels from the top-left
    Rgba expected;
};

// The destination {8, 24, 16, 16} covers PNG columns 8..23 and rows 8..23.
const SpriteCase kSpriteCases[] = {
    {"WholeImageTopLeftStaysTop", 0, 0, 0, 0, {8, 24, 16, 16}, Color::White(), 12, 12, {255, 255, 255, 255}},
    {"WholeImageTopRight", 0, 0, 0, 0, {8, 24, 16, 16}, Color::White(), 20, 12, {0, 255, 0, 255}},
    {"WholeImageBottomLeft", 0, 0, 0, 0, {8, 24, 16, 16}, Color::White(), 12, 20, {0, 0, 255, 255}},
    {"TransparentPartKeepsBackground", 0, 0, 0, 0, {8, 24, 16, 16}, Color::White(), 20, 20, {0, 0, 0, 255}},
    {"RegionColumn", 2, 0, 2, 2, {8, 24, 16, 16}, Color::White(), 10, 10, {0, 255, 0, 255}},
    {"RegionRowCountsFromTop", 0, 2, 2, 2, {8, 24, 16, 16}, Color::White(), 21, 21, {0, 0, 255, 255}},
    {"TintMultiplies", 0, 0, 2, 2, {8, 24, 16, 16}, {1, 0, 0.5f, 1}, 16, 16, {255, 0, 128, 255}},
    {"TintAlphaBlends", 0, 0, 2, 2, {8, 24, 16, 16}, {1, 1, 1, 0.5f}, 16, 16, {128, 128, 128, 255}},
    {"NegativeWidthMirrors", 0, 0, 0, 0, {24, 24, -16, 16}, Color::White(), 12, 12, {0, 255, 0, 255}},
    {"NativeSize", 0, 0, 0, 0, {8, 24, 4, 4}, Color::White(), 10, 20, {0, 255, 0, 255}},
    {"NothingOutsideTheDestination", 0, 0, 0, 0, {8, 24, 16, 16}, Color::White(), 24, 12, {0, 0, 0, 255}},
};

TEST_P(PixelBackendTest, SpritesLandWhereAskedWithTheirRegionAndTint) {
    ASSERT_TRUE(renderer);
    auto texture = std::make_shared<Texture>(WriteQuadrants(dir.path()).string());
    for (const SpriteCase& c : kSpriteCases) {
        // Three frames: a scaled sprite is stretched in place, then copied, then the copy is
        // reused; each must look the same.
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(std::string(c.name) + ", frame " + std::to_string(frame));
            // Every frame starts from a cleared background, so a pixel left over from the previous
            // case cannot satisfy a probe.
            const Png png = Frame([&](Renderer& r) {
                r.DrawSprite({texture, c.x, c.y, c.w, c.h, "q"}, c.dst, c.tint);
            });
            ASSERT_EQ(png.w, kW);
            EXPECT_TRUE(Near(png.At(c.px, c.py), c.expected, 2)) << Show(png.At(c.px, c.py));
        }
    }
}

TEST_P(PixelBackendTest, ACopyMadeMidFrameKeepsTheClip) {
    ASSERT_TRUE(renderer);
    auto texture = std::make_shared<Texture>(WriteQuadrants(dir.path()).string());
    const Sprite sprite{texture, 0, 0, 0, 0, "q"};
    // The picture is thrown away; this frame exists so that the next one is the second to draw the
    // sprite at this size.
    Frame([&](Renderer& r) { r.DrawSprite(sprite, {8, 24, 16, 16}, Color::White()); });
    // The second frame of this size makes its copy, between the clip and the fill.
    const Png png = Frame([&](Renderer& r) {
        // Limits drawing to columns 0..31. The sprite, in columns 8..23, lies wholly inside, while
        // the strip asked for below spans all 64 columns and has to be cut at 32.
        r.SetClip({0, 0, kW / 2, kH});
        r.DrawSprite(sprite, {8, 24, 16, 16}, Color::White());
        r.FillRect({0, 0, kW, 8}, {1, 0, 0, 1});
    });
    // Column 4 proves that the fill was drawn at all, and column 60 that it was still clipped.
    // Without the first check, a fill that got lost altogether would pass.
    EXPECT_TRUE(Near(png.At(4, kH - 2), {255, 0, 0, 255}, 0)) << Show(png.At(4, kH - 2));
    EXPECT_TRUE(Near(png.At(kW - 4, kH - 2), {0, 0, 0, 255}, 0))
        << "outside the clip: " << Show(png.At(kW - 4, kH - 2));
    EXPECT_TRUE(Near(png.At(12, 12), {255, 255, 255, 255}, 2)) << Show(png.At(12, 12));
}

INSTANTIATE_TEST_SUITE_P(Backends, PixelBackendTest,
                         ::testing::Values(Backend{"Software", MakeSoftwareRenderer},
                                           Backend{"DummyWindow", DummyWindow}),
                         [](const auto& info) { return std::string(info.param.name); });

// A texture drawn by several backends and outliving them (run under the address sanitizer).
TEST(TextureTest, OutlivesTheBackendsThatDrewIt) {
    TempDir dir;
    auto texture = std::make_shared<Texture>(WriteQuadrants(dir.path()).string());
    auto software = MakeSoftwareRenderer(16, 16);
    auto window = DummyWindow(16, 16);
    ASSERT_TRUE(window);
    // The order matters: the window goes second, so at the end of the loop the texture's gpu
    // fields belong to the renderer destroyed next.
    for (Renderer* r : {software.get(), window.get()}) {
        r->Begin(kBlack);
        r->DrawSprite({texture, 0, 0, 0, 0, "q"}, {0, 0, 4, 4}, Color::White());
        r->End();
    }
    // The window drew it last; going away, it must leave no pointer into itself behind.
    window.reset();
    EXPECT_EQ(texture->gpu, nullptr);
    EXPECT_EQ(texture->gpuOwner, nullptr);
    // The same texture has to be drawable again by the backend that is left, now that its gpu
    // fields are empty.
    software->Begin(kBlack);
    software->DrawSprite({texture, 0, 0, 0, 0, "q"}, {0, 0, 4, 4}, Color::White());
    software->End();
    const fs::path path = dir.path() / "after.png";
    ASSERT_TRUE(software->SavePNG(path.string()));
    // The sprite fills the bottom-left 4 x 4 of a 16-high image, so its top row is PNG row 12 and
    // its first pixel there is white.
    EXPECT_TRUE(Near(LoadPng(path).At(0, 12), {255, 255, 255, 255}, 0));
    // The opposite order to the window above: here the test lets go of the texture while a
    // renderer that drew it still exists.
    texture.reset();
    software.reset();
}

// Decoded when first drawn, or ahead of it on a worker: the same pixels, the same one report.
class DecodeTest : public ::testing::TestWithParam<bool> {};

TEST_P(DecodeTest, AnImageDrawsTheSameDecodedOnDemandOrAhead) {
    TempDir dir;
    auto texture = std::make_shared<Texture>(WriteQuadrants(dir.path()).string());
    // True decodes before a renderer even exists; false leaves the work to the first DrawSprite.
    // Everything after this line is the same for both.
    if (GetParam()) {
        DecodeAhead(*texture);
    }
    auto r = MakeSoftwareRenderer(8, 8);
    r->Begin(kBlack);
    r->DrawSprite({texture, 0, 0, 0, 0, "q"}, {0, 0, 8, 8}, Color::White());
    r->End();
    ASSERT_TRUE(r->SavePNG((dir.path() / "f.png").string()));
    const Png png = LoadPng(dir.path() / "f.png");
    // Stretching 4 x 4 to 8 x 8 gives each image pixel a 2 x 2 block, so the probes (1, 1), (6, 1)
    // and (1, 6) read image pixels (0, 0), (3, 0) and (0, 3).
    EXPECT_TRUE(Near(png.At(1, 1), {255, 255, 255, 255}, 0)) << Show(png.At(1, 1));
    EXPECT_TRUE(Near(png.At(6, 1), {0, 255, 0, 255}, 0)) << Show(png.At(6, 1));
    EXPECT_TRUE(Near(png.At(1, 6), {0, 0, 255, 255}, 0)) << Show(png.At(1, 6));
    // The texture reports the width of the image itself, not the 8 pixels it was drawn at.
    EXPECT_EQ(texture->width, 4);
}

TEST_P(DecodeTest, UnreadableImageIsReportedOnceAndDrawsNothing) {
    TempDir dir;
    // Set up before the texture is touched, so that a report made by decoding ahead is counted as
    // well as one made while drawing.
    ErrorCapture errors;
    auto texture = std::make_shared<Texture>((dir.path() / "missing.png").string());
    if (GetParam()) {
        DecodeAhead(*texture);
    }
    auto r = MakeSoftwareRenderer(8, 8);
    r->Begin(kBlack);
    r->DrawSprite({texture, 0, 0, 0, 0, "m"}, {0, 0, 8, 8}, Color::White());
    // Drawn a second time on purpose: the failure has to be remembered, or the count below would
    // be 2.
    r->DrawSprite({texture, 0, 0, 0, 0, "m"}, {0, 0, 8, 8}, Color::White());
    r->End();
    ASSERT_TRUE(r->SavePNG((dir.path() / "f.png").string()));
    EXPECT_TRUE(Near(LoadPng(dir.path() / "f.png").At(4, 4), {0, 0, 0, 255}, 0));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_NE(errors.errors[0].find("missing.png"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(When, DecodeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ahead" : "OnDemand"; });

// ---- PNG files ----------------------------------------------------------------------------

TEST(PngTest, PixelsAndAlphaSurviveAWriteAndARead) {
    TempDir dir;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    // Multiplying by the odd number 17 modulo 256 gives 60 different bytes, so a swapped channel
    // or shifted row cannot go unnoticed. Alpha varies too, running 51, 119, 187, 255, 67 along
    // the first row, which covers partly transparent pixels.
    for (int i = 0; i < 5 * 3 * 4; ++i) {
        static_cast<std::uint8_t*>(s->pixels)[i] = static_cast<std::uint8_t>(i * 17);
    }
    const fs::path path = dir.path() / "round.png";
    std::string error;
    ASSERT_TRUE(platform::SavePng(s, path.string(), &error)) << error;
    SDL_Surface* back = platform::LoadPng(path.string(), &error);
    ASSERT_NE(back, nullptr) << error;
    // The loader hands back ARGB8888 although RGBA32 was written, so the surface is converted
    // before its bytes can be compared.
    EXPECT_EQ(back->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(back, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_EQ(rgba->w, 5);
    ASSERT_EQ(rgba->h, 3);
    for (int y = 0; y < 3; ++y) {
        // Compared row by row over 5 * 4 = 20 bytes, since the two surfaces may have different
        // pitches and padding bytes mean nothing.
        EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                              static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, 5 * 4),
                  0)
            << "row " << y;
    }
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(back);
    SDL_FreeSurface(s);
}

TEST(PngTest, BadFilesAreRefusedWithTheFileNamed) {
    TempDir dir;
    // The damaged files below are cut from a real PNG, so they start out valid and fail later than
    // plain text does. Eight bytes are exactly the PNG signature with no chunk after it.
    const fs::path good = WriteQuadrants(dir.path());
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::string content; // empty: no file at all
    };
    const Case cases[] = {
        {"missing", ""},
        {"text", "this is not an image"},
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"header only", bytes.substr(0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string(c.name) + ".png");
        if (!c.content.empty()) {
            // The temporary stream is destroyed at the end of the statement, which closes the file
            // before the loader opens it.
            std::ofstream(path, std::ios::binary) << c.content;
        }
        std::string error;
        SDL_Surface* s = platform::LoadPng(path.string(), &error);
        EXPECT_EQ(s, nullptr);
        // SDL_FreeSurface ignores null, so this has an effect just when a bad file was loaded
        // after all and the check above has failed.
        SDL_FreeSurface(s);
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    }
    // A write into a folder that does not exist fails and says where.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
    std::string error;
    const fs::path nowhere = dir.path() / "no" / "such" / "folder.png";
    EXPECT_FALSE(platform::SavePng(s, nowhere.string(), &error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
    SDL_FreeSurface(s);
}

TEST(WindowRendererTest, NoVideoGivesNoRendererAndSaysWhy) {
    // SDL reads this variable when its video subsystem starts, so an unknown driver name makes
    // opening a window fail on any machine.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    std::string error;
    auto r = MakeWindowRenderer("t", 64, 48, &error);
    // Put back to the dummy driver right after the call, before the checks, so that tests running
    // later in this process can open windows without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_FALSE(r);
    EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
}

// The null renderer keeps its size and accepts a frame, but has no pixels to save: SavePNG must
// return false, leave no file behind and log a single error.
TEST(NullRendererTest, SavePngFailsWithALogLine) {
    TempDir dir;
    ErrorCapture errors;
    auto r = MakeNullRenderer(720, 1280);
    EXPECT_EQ(r->width(), 720);
    EXPECT_EQ(r->height(), 1280);
    r->Begin(kBlack);
    r->FillRect({0, 0, 10, 10}, Color::White());
    r->End();
    EXPECT_FALSE(r->SavePNG((dir.path() / "none.png").string()));
    EXPECT_FALSE(fs::exists(dir.path() / "none.png"));
    EXPECT_EQ(errors.errors.size(), 1u);
}

// ---- Colour tags ---------------------------------------------------------------------------

struct RunsCase {
    const char* name;
    const char* text;
    // When false, tags are ordinary text and the whole string comes out as one run.
    bool rich;
    // Per line, runs as "text" or "text@rrggbbaa".
    std::vector<std::vector<std::string>> expected;
};

// Turns a run into the notation of the table, so a mismatch prints readably: an untinted run is
// its text alone, while a red CD becomes CD@ff0000ff.
std::string Describe(const TextRun& run) {
    if (!run.tinted) {
        return run.text;
    }
    // Eight hex digits and the terminating zero.
    char hex[9];
    // Rounds rather than truncates: a tag's 80 is held as 128 / 255, and multiplying back may fall
    // just short of 128, which truncation would turn into 7f.
    auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", byte(run.color.r), byte(run.color.g),
                  byte(run.color.b), byte(run.color.a));
    return run.text + "@" + hex;
}

// The table fixes the rules of the tag parser: a closing tag returns to the colour around it, an
// open colour carries over a line break, an alpha left out means ff, and anything not recognised,
// such as a three-digit colour, is printed as it stands.
TEST(TextRunsTest, ColourTagsSplitAndTintRuns) {
    const RunsCase cases[] = {
        {"Plain", "plain", true, {{"plain"}}},
        {"TaggedRun", "AB<color=#ff0000>CD</color>EF", true, {{"AB", "CD@ff0000ff", "EF"}}},
        {"AlphaInTag", "<color=#00FF0080>x</color>", true, {{"x@00ff0080"}}},
        {"OtherTagsArePrinted", "<b>bold</b>", true, {{"<b>bold</b>"}}},
        {"ShortHexIsPrinted", "<color=#f00>x</color>", true, {{"<color=#f00>x</color>"}}},
        {"Nested",
         "<color=#ff0000>a<color=#00ff00>b</color>c</color>",
         true,
         {{"a@ff0000ff", "b@00ff00ff", "c@ff0000ff"}}},
        {"TagAcrossLines", "a<color=#0000ff>b\nc</color>d", true, {{"a", "b@0000ffff"}, {"c@0000ffff", "d"}}},
        {"EmptyLineKept", "a\n\nb", true, {{"a"}, {}, {"b"}}},
        {"NotRich", "AB<color=#ff0000>CD</color>", false, {{"AB<color=#ff0000>CD</color>"}}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> got;
        for (const auto& line : LayoutRuns(c.text, c.rich)) {
            // The line is added before its runs, so an empty line stays in the result as an empty
            // list and the lines after it keep their place.
            got.emplace_back();
            for (const auto& run : line) {
                got.back().push_back(Describe(run));
            }
        }
        EXPECT_EQ(got, c.expected);
    }
}

// ---- Text pixels ---------------------------------------------------------------------------

const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The text tests draw with these system fonts, so both DejaVu files must be installed at these
// paths.
const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The bounding box of the matching pixels. The starting values are reversed, left far beyond any
// image here and right at -1, so the first pixel found sets all four sides.
struct Ink {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1; // inclusive; right < 0: none
    bool Any() const { return right >= 0; }
    // The right column is inclusive, so 1 is added to get its outer edge: ink in columns 20..179
    // has its middle at (20 + 179 + 1) / 2 = 100.
    float MidX() const { return (left + right + 1) * 0.5f; }
    float MidY() const { return (top + bottom + 1) * 0.5f; }
};

// Scans every pixel with the caller's test for ink, so one picture can be searched for several
// colours in turn. If nothing matches, Any() is false and the sides mean nothing, so check it
// first.
Ink FindInk(const Png& png, const std::function<bool(Rgba)>& isInk) {
    Ink ink;
    for (int y = 0; y < png.h; ++y) {
        for (int x = 0; x < png.w; ++x) {
            if (isInk(png.At(x, y))) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// One bright channel is enough, so tinted text counts as ink as well as white, while the faintest
// edge pixels over black do not.
bool Lit(Rgba c) {
    return c.r > 64 || c.g > 64 || c.b > 64;
}

class TextTest : public ::testing::Test {
protected:
    // The box below is centred in this area, at (100, 50), so its rows are 30..69 whether counted
    // from the top or the bottom.
    static constexpr int kW = 200, kH = 100;
    // Box in PNG terms: columns 20..179, rows 30..69.
    static constexpr Rect kBox{20, 30, 160, 40};
    TempDir dir;

    void SetUp() override { UseFonts({kBold, kRegular}); }
    // The root is shared by the whole program and this folder is about to be deleted, so later
    // tests must not be left pointing at it.
    void TearDown() override { Resources::SetRoot({}); }

    void UseFonts(const std::vector<std::string>& paths) {
        // The file has to be complete before the root is switched to it; the temporary stream
        // closes at the end of this statement and sees to that.
        std::ofstream(dir.path() / "fonts.json") << nlohmann::json{{"text", paths}}.dump();
        Resources::SetRoot(dir.path());
    }

    // Uses a new renderer for each call, so pictures compared within one test share no drawing
    // state.
    Png Draw(std::string_view text, const TextStyle& style, Color clear = kBlack) {
        auto r = MakeSoftwareRenderer(kW, kH);
        r->Begin(clear);
        r->DrawText(text, kBox, style);
        r->End();
        const fs::path path = dir.path() / "text.png";
        EXPECT_TRUE(r->SavePNG(path.string()));
        return LoadPng(path);
    }

    static TextStyle Style(TextAlign align = TextAlign::Center) {
        TextStyle s;
        s.size = 20;
        s.align = align;
        return s;
    }
};

TEST_F(TextTest, InkStaysInTheBoxAlignedAndCentredVertically) {
    const struct {
        const char* name;
        TextAlign align;
        // The box edges are at 20 and 180 and its middle at 100. The right edge of the ink is
        // right + 1, as the column itself is inclusive, so a perfect fit gives 0 in all three
        // cases.
        std::function<float(const Ink&)> offset; // from where the ink should be, in pixels
    } cases[] = {
        {"Left", TextAlign::Left, [](const Ink& i) { return i.left - 20.0f; }},
        {"Center", TextAlign::Center, [](const Ink& i) { return i.MidX() - 100.0f; }},
        {"Right", TextAlign::Right, [](const Ink& i) { return i.right + 1 - 180.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ink ink = FindInk(Draw("Hi Hi", Style(c.align)), Lit);
        ASSERT_TRUE(ink.Any());
        EXPECT_GE(ink.left, 20);
        EXPECT_LE(ink.right, 179);
        EXPECT_GE(ink.top, 30);
        EXPECT_LE(ink.bottom, 69);
        EXPECT_LE(std::abs(c.offset(ink)), 3.0f);
        EXPECT_LE(std::abs(ink.MidY() - 50.0f), 5.0f);
    }
}

TEST_F(TextTest, LinesStackAsACentredBlock) {
    const Ink one = FindInk(Draw("H", Style()), Lit);
    const Ink two = FindInk(Draw("H\nH", Style()), Lit);
    ASSERT_TRUE(one.Any());
    ASSERT_TRUE(two.Any());
    const int oneHeight = one.bottom - one.top + 1;
    // Two stacked letters must be taller than twice one letter, since there is a gap between the
    // lines; overlapping or touching lines would fail.
    EXPECT_GT(two.bottom - two.top + 1, 2 * oneHeight);
    EXPECT_LE(std::abs(two.MidY() - 50.0f), 3.0f);
    EXPECT_LE(std::abs(two.MidX() - one.MidX()), 1.0f) << "each line centred on its own";
}

TEST_F(TextTest, ColourTagTintsItsRunOnly) {
    const Png rich = Draw("AB<color=#ff0000>CD</color>", Style());
    const Ink all = FindInk(rich, Lit);
    // The blurred edges of white letters over black are grey, with equal channels, so they cannot
    // pass as red, nor can red edges pass as white.
    const Ink red = FindInk(rich, [](Rgba c) { return c.r > 200 && c.g < 80 && c.b < 80; });
    const Ink white = FindInk(rich, [](Rgba c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    ASSERT_TRUE(red.Any());
    ASSERT_TRUE(white.Any());
    // AB and CD are about equally wide, so the colour should change near the middle of the ink.
    // The 2 pixels allow for the letters not being exactly the same width.
    EXPECT_GT(red.left, all.MidX() - 2);
    EXPECT_LT(white.right, all.MidX() + 2);
    // The tags themselves are not printed.
    const Ink plain = FindInk(Draw("ABCD", Style()), Lit);
    // Printed tags would make the line far wider than a plain ABCD, so nearly equal widths show
    // that they were consumed.
    EXPECT_LE(std::abs((all.right - all.left) - (plain.right - plain.left)), 3);
}

TEST_F(TextTest, OutlineSurroundsTheFill) {
    // Over a mid grey both the dark outline and the white fill stand out; on black the outline
    // could not be seen.
    const Color grey{0.5f, 0.5f, 0.5f, 1};
    auto dark = [](Rgba c) { return c.r < 40 && c.g < 40 && c.b < 40; };
    TextStyle style = Style();
    // A control: without an outline no dark pixel may appear, so whatever is found below comes
    // from the outline.
    EXPECT_FALSE(FindInk(Draw("Hi", style, grey), dark).Any());
    style.outline = 2;
    const Png png = Draw("Hi", style, grey);
    const Ink outline = FindInk(png, dark);
    const Ink fill = FindInk(png, [](Rgba c) { return c.r > 230 && c.g > 230 && c.b > 230; });
    ASSERT_TRUE(outline.Any());
    ASSERT_TRUE(fill.Any());
    EXPECT_LT(outline.left, fill.left);
    EXPECT_GT(outline.right, fill.right);
    EXPECT_LT(outline.top, fill.top);
}

TEST_F(TextTest, MissingFontsAreReportedOnceAndDrawNothing) {
    // Replaces the fonts chosen by SetUp with two paths that do not exist, before the renderer is
    // made.
    UseFonts({(dir.path() / "nope-bold.ttf").string(), (dir.path() / "nope.ttf").string()});
    ErrorCapture errors;
    auto r = MakeSoftwareRenderer(kW, kH);
    r->Begin(kBlack);
    r->DrawText("Hi", kBox, Style());
    r->DrawText("Hi", kBox, Style());
    r->End();
    ASSERT_TRUE(r->SavePNG((dir.path() / "t.png").string()));
    EXPECT_FALSE(FindInk(LoadPng(dir.path() / "t.png"), Lit).Any());
    EXPECT_EQ(errors.errors.size(), 1u);
}

// ---- Faces per character run, shrinking and wrapping ---------------------------------------

const fs::path kShippedResources = PEBBLEFORD_SOURCE_RESOURCES;
// Both paths are built from kShippedResources, which must stay defined above them, as globals in
// one source file are initialized from top to bottom.
const std::string kJapanese = (kShippedResources / "fonts/PebblefordCJK-Regular.ttf").string();
const std::string kKorean = (kShippedResources / "fonts/PebblefordHangul-Bold.ttf").string();

// A text engine of its own over a software renderer, with the game's fallback faces.
class FaceTest : public TextTest {
protected:
    // The three members depend on each other in order: the renderer draws into the surface and the
    // text engine uses the renderer.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlText> text;

    void SetUp() override {
        std::ofstream(dir.path() / "fonts.json")
            << nlohmann::json{{"text", {kBold, kRegular}}, {"fallback", {kJapanese, kKorean}}}.dump();
        Resources::SetRoot(dir.path());
        surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = SDL_CreateSoftwareRenderer(surface);
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with members that were not set.
        ASSERT_NE(renderer, nullptr);
        text = std::make_unique<SdlText>(renderer, kH);
    }
    void TearDown() override {
        // Released in the reverse of the order of creation: the engine before the renderer it was
        // given, and the surface last.
        text.reset();
        if (renderer) {
            SDL_DestroyRenderer(renderer);
        }
        SDL_FreeSurface(surface);
        TextTest::TearDown();
    }

    // Decodes UTF-8, which must be valid. The lead byte tells how many bytes follow and the mask
    // keeps its payload bits; each following byte adds six more. For E3 82 B9, extra is 2 and 0xE3
    // & 0x0F = 3, then 0xC2, then 0x30B9.
    static std::vector<Uint32> CodePoints(const std::string& s) {
        std::vector<Uint32> out;
        for (std::size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            Uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
            }
            out.push_back(cp);
            i += static_cast<std::size_t>(extra) + 1;
        }
        return out;
    }
};

TEST_F(FaceTest, MixedScriptsDrawEveryCharacterFromAFaceThatHasIt) {
    const struct {
        const char* text;
        int facesAtLeast; // faces the text needs
    } cases[] = {
        {"ステージ 13", 2}, {"Pebbleford を楽しんでいますか？", 2}, {"もう1つもらおう。", 2},
        {"스테이지 27", 2}, {"HINT <color=#f6e388>+1</color>", 1},  {"Score 120", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextStyle style = Style();
        style.bold = true;
        // The box is 1000 wide so that these short texts have ample room and the test is about the
        // choice of face alone.
        const TextLayout& layout = text->Layout(c.text, {0, 0, 1000, 60}, style);
        ASSERT_FALSE(layout.pieces.empty());
        // Count, face by face, the characters it draws and the ones it has no glyph for.
        std::map<int, int> drawn;
        int missing = 0;
        std::string joined;
        for (const TextPiece& p : layout.pieces) {
            joined += p.text;
            for (Uint32 cp : CodePoints(p.text)) {
                // Spaces are left out because they take the face of the character before them, and
                // would say nothing about which faces the text needs.
                if (cp == ' ') {
                    continue;
                }
                // Keyed by face, so the size of the map is the number of different faces used; a
                // Latin and Japanese mix needs at least 2.
                ++drawn[p.face];
                if (!text->FaceHasGlyph(p.face, style.bold, cp)) {
                    ++missing;
                }
            }
        }
        EXPECT_EQ(missing, 0) << "missing-glyph boxes drawn";
        EXPECT_GE(static_cast<int>(drawn.size()), c.facesAtLeast);
        // The tag in the HINT case must have been consumed by the layout and not passed on as text
        // to draw.
        EXPECT_EQ(joined.find('<'), std::string::npos);
    }
}

TEST_F(FaceTest, WideTextShrinksDownToTheFloorThenWrapsInsideItsBox) {
    const struct {
        const char* name;
        const char* text;
        float boxW;
        // What the layout is expected to do. No case wraps without shrinking, as text is first
        // made smaller and breaks into lines when the floor is reached.
        bool shrinks, wraps;
    } cases[] = {
        {"Fits", "Hi", 160, false, false},
        {"ShrinksOnly", "Out of slots!", 120, true, false},
        {"WrapsAtSpaces", "Tell your friends about this game today", 120, true, true},
        {"WrapsJapanese", "スロットが足りません！", 120, true, true},
        {"WrapsMixed", "Pebbleford を楽しんでいますか？", 150, true, true},
        {"KeepsPunctuationWithItsWord", "スロットがいっぱいです。広告を見るとタイルがそろいます。", 130, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextStyle style = Style();
        const Rect box{20, 30, c.boxW, 40};
        const TextLayout& layout = text->Layout(c.text, box, style);
        ASSERT_FALSE(layout.pieces.empty());
        // Positions are fractional, so half a pixel of overshoot is accepted here and at both box
        // edges below.
        EXPECT_LE(layout.width, c.boxW + 0.5f);
        for (const TextPiece& p : layout.pieces) {
            EXPECT_GE(p.x, box.x - 0.5f);
            EXPECT_LE(p.x + static_cast<float>(p.w), box.x + box.w + 0.5f);
        }
        // 20 is the size set by Style(), so anything smaller means that the text was shrunk.
        EXPECT_EQ(layout.pixels < 20, c.shrinks);
        EXPECT_GE(layout.pixels, static_cast<int>(std::lround(20 * kTextShrinkFloor)));
        EXPECT_EQ(layout.lines > 1, c.wraps);
    }
}

TEST_F(FaceTest, ClosingPunctuationNeverStartsALine) {
    // Every width from narrow to one line: each break lands elsewhere in the text.
    const char* sentence = "スロットがいっぱいです。広告を見ると、タイルがそろいます！";
    int wrapped = 0;
    // Tries 114 widths, 60 to 399 in steps of 3.
    for (int w = 60; w <= 400; w += 3) {
        const TextLayout& layout = text->Layout(sentence, {0, 0, static_cast<float>(w), 40}, Style());
        wrapped += layout.lines > 1 ? 1 : 0;
        for (std::size_t i = 1; i < layout.pieces.size(); ++i) {
            const TextPiece& p = layout.pieces[i];
            // Pieces on a line run from left to right, so one that lies no further right than its
            // predecessor has started a new line.
            if (p.x > layout.pieces[i - 1].x) {
                continue; // not the start of a line
            }
            for (const char* mark : {"！", "。", "、"}) {
                EXPECT_FALSE(p.text.starts_with(mark)) << "width " << w << ": a line starts with " << p.text;
            }
        }
    }
    // Guards the test itself: if hardly any width caused a break, the checks in the loop would
    // pass without having looked at anything.
    EXPECT_GT(wrapped, 10);
}

TEST_F(FaceTest, WrappedTextInkStaysBetweenTheBoxEdges) {
    text->Draw("Tell your friends about this game today", {20, 30, 120, 40}, Style());
    // SDL may queue drawing commands, and the surface is read directly here, so they have to be
    // carried out before it is saved.
    SDL_RenderFlush(renderer);
    const fs::path path = dir.path() / "wrap.png";
    ASSERT_TRUE(platform::SavePng(surface, path.string(), nullptr));
    const Ink ink = FindInk(LoadPng(path), Lit);
    ASSERT_TRUE(ink.Any());
    // The box spans 20 to 140, so its last column is 139; the upper limit leaves one pixel for a
    // blurred edge.
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 140);
}

// What a command prints on standard output; nullopt when it cannot run or fails.
std::optional<std::string> CommandOutput(const std::string& command) {
    // Just standard output is captured; what the command writes to standard error still goes to
    // the test's own.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // pclose waits for the command and returns its status. Output that arrived before a failure is
    // dropped, so a partial list is not taken for a whole one.
    return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// The shipped fonts list, read as the game reads it, has a face for every character a text of
// the game can hold; a text that gains one it lacks fails here until tools/fonts/gen_fonts.py
// cuts the bundled faces again.
TEST(ShippedFonts, DrawEveryCharacterTheTextsUse) {
    const fs::path list = kShippedResources.parent_path() / "tools/fonts/font_text.py";
    // The script gets the folder above the resources as its argument. The quotes keep a path with
    // spaces in one piece.
    const auto chars =
        CommandOutput("python3 '" + list.string() + "' '" + kShippedResources.parent_path().string() + "'");
    ASSERT_TRUE(chars) << "python3 " << list << " failed";
    // Printable ASCII has 95 characters. A script that succeeds but prints next to nothing would
    // otherwise make the test pass trivially.
    ASSERT_GT(chars->size(), 95u) << "the character list lacks even printable ASCII";

    std::ifstream in(kShippedResources / "fonts.json");
    const auto fonts = nlohmann::json::parse(in);
    // Has to come before the text engine is built, so that it works from the shipped list instead
    // of a test's own.
    Resources::SetRoot(kShippedResources);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        // Lives in an inner block so that it is destroyed before the renderer it uses.
        SdlText text(renderer, 16);
        // A list without a fallback entry counts as empty.
        EXPECT_EQ(text.FallbackCount(),
                  static_cast<int>(fonts.value("fallback", nlohmann::json::array()).size()))
            << "a font fonts.json names is missing";
        // Regular and bold are checked separately, since a character may exist in one weight and
        // not in the other.
        for (const bool bold : {false, true}) {
            SCOPED_TRACE(bold ? "bold" : "regular");
            std::string missing;
            int checked = 0;
            for (std::size_t i = 0; i < chars->size();) {
                // Remembered so that the original bytes can be shown in the message next to the
                // code point, as in "ス (U+30B9)".
                const std::size_t start = i;
                const auto c = static_cast<unsigned char>((*chars)[i]);
                const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                Uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
                for (int k = 1; k <= extra; ++k) {
                    cp = (cp << 6) |
                         (static_cast<unsigned char>((*chars)[i + static_cast<std::size_t>(k)]) & 0x3F);
                }
                i += static_cast<std::size_t>(extra) + 1;
                bool drawn = false;
                // Face 0 is the main text font and 1 up to FallbackCount() are the fallbacks, so
                // the upper bound is inclusive.
                for (int face = 0; face <= text.FallbackCount() && !drawn; ++face) {
                    drawn = text.FaceHasGlyph(face, bold, cp);
                }
                if (!drawn) {
                    missing += fmt::format("{} (U+{:04X}) ", chars->substr(start, i - start), cp);
                }
                ++checked;
            }
            // Counts characters, where the check on the script's output counted bytes; multi-byte
            // characters could reach 95 bytes with far fewer characters.
            EXPECT_GT(checked, 95);
            // A space takes the face of the character before it.
            for (int face = 1; face <= text.FallbackCount(); ++face) {
                EXPECT_TRUE(text.FaceHasGlyph(face, bold, ' '))
                    << "fallback face " << face << " has no space";
            }
            EXPECT_EQ(missing, "") << "no shipped font has these characters: run tools/fonts/gen_fonts.py";
        }
        // And language by language: each column of the localization table, every character of
        // its texts drawn by some face.
        std::ifstream tablesIn(kShippedResources / "Tables.json");
        const auto tables = nlohmann::json::parse(tablesIn);
        std::map<std::string, std::string> missingOf; // column -> characters no face has
        int columns = 0;
        for (const auto& table : tables.at("tableList")) {
            // Tables of another type, or with none given, hold no texts to check.
            if (table.value("type", "") != "Localize") {
                continue;
            }
            for (const auto& row : table.at("mDataList")) {
                for (const auto& [column, value] : row.items()) {
                    // Each remaining column is one language; the row index and values that are not
                    // strings are not texts.
                    if (column == "_idx" || !value.is_string()) {
                        continue;
                    }
                    // Registers the column even if nothing is missing from it, because the map is
                    // also used to count the languages below.
                    missingOf.try_emplace(column);
                    const std::string s = value.get<std::string>();
                    for (std::size_t i = 0; i < s.size();) {
                        const std::size_t start = i;
                        const auto c = static_cast<unsigned char>(s[i]);
                        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                        Uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
                        // The extra bound keeps a sequence cut off at the end of a text from being
                        // read past its last byte.
                        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < s.size(); ++k) {
                            cp = (cp << 6) |
                                 (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
                        }
                        i += static_cast<std::size_t>(extra) + 1;
                        // A line break is handled by the layout and needs no glyph.
                        if (cp == '\n') {
                            continue;
                        }
                        bool drawn = false;
                        for (int face = 0; face <= text.FallbackCount() && !drawn; ++face) {
                            // Either weight will do here, whereas the loop above requires both for
                            // the characters listed by the script.
                            drawn = text.FaceHasGlyph(face, true, cp) || text.FaceHasGlyph(face, false, cp);
                        }
                        // Each missing character is recorded once per column, however many texts
                        // use it, which keeps the failure message short.
                        if (!drawn &&
                            missingOf[column].find(s.substr(start, i - start)) == std::string::npos) {
                            missingOf[column] += s.substr(start, i - start);
                        }
                    }
                }
            }
        }
        for (const auto& [column, chars] : missingOf) {
            ++columns;
            EXPECT_EQ(chars, "") << "the " << column << " texts use characters no shipped font has";
        }
        // Fails if the table was not found under the expected type or lost languages, when there
        // would be little or nothing to check above.
        EXPECT_GE(columns, 15) << "languages in the localization table";
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    // Leaves the shared root empty for the next test, as the fixtures do in TearDown.
    Resources::SetRoot({});
}

} // namespace
} // namespace platform
