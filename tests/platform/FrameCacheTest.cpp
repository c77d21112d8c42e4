// Drawing only what changed: the frame cache's regions and its pixels against drawing every
// frame whole, and the idle loop's sleep until the next timed wait.

#include "platform/render/FrameCache.h"
#include "platform/assets/Resources.h"
#include "platform/loop/Engine.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphics.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Counts every call that reaches it.
class CallCounter final : public Renderer {
public:
    int begins = 0, keeps = 0, sprites = 0, fills = 0, texts = 0, ends = 0;
    int calls() const { return begins + keeps + sprites + fills + texts + ends; }
    void Begin(Color) override { ++begins; }
    bool BeginKeep() override {
        ++keeps;
        return true;
    }
    void DrawSprite(const Sprite&, Rect, Color) override { ++sprites; }
    void FillRect(Rect, Color) override { ++fills; }
    void DrawText(std::string_view, Rect, const TextStyle&) override { ++texts; }
    void End() override { ++ends; }
    void EndRegions(const std::vector<Rect>& regions) override {
        ++ends;
        shown = regions;
    }
    std::vector<Rect> shown; // what the last partial frame asked to be shown
    bool SavePNG(const std::string&) override { return false; }
    int w = 720, h = 1280; // a window may change them
    int width() const override { return w; }
    int height() const override { return h; }
};

// A little scene: a backdrop, two tiles and a label; `move`, `tint` change the first tile.
struct Scene {
    std::shared_ptr<Texture> texture = std::make_shared<Texture>("tile.png");
    Rect first{100, 900, 80, 80};
    Color firstTint = Color::White();
    bool label = true;
    void Draw(Renderer& r) const {
        r.Begin({0.1f, 0.1f, 0.1f, 1});
        r.FillRect({0, 0, 720, 300}, {0.5f, 0.4f, 0.3f, 1});
        r.DrawSprite({texture, 0, 0, 80, 80, ""}, first, firstTint);
        r.DrawSprite({texture, 80, 0, 80, 80, ""}, {500, 200, 80, 80}, Color::White());
        if (label) {
            TextStyle style;
            r.DrawText("SCORE", {300, 1100, 120, 40}, style);
        }
        r.End();
    }
};

bool Covers(const std::vector<Rect>& regions, Rect r) {
    for (const Rect& d : regions) {
        if (d.x <= r.x && d.y <= r.y && d.x + d.w >= r.x + r.w && d.y + d.h >= r.y + r.h) {
            return true;
        }
    }
    return false;
}

bool Touches(const std::vector<Rect>& regions, Rect r) {
    for (const Rect& d : regions) {
        if (d.x < r.x + r.w && r.x < d.x + d.w && d.y < r.y + r.h && r.y < d.y + d.h) {
            return true;
        }
    }
    return false;
}

TEST(FrameCacheTest, AFrameWithNothingChangedAsksTheRendererForNothing) {
    CallCounter counter;
    FrameCache cache(&counter);
    Scene scene;
    scene.Draw(cache);
    EXPECT_EQ(counter.begins, 1);
    EXPECT_TRUE(cache.lastWasWhole());
    const int before = counter.calls();
    scene.Draw(cache);
    scene.Draw(cache);
    EXPECT_EQ(counter.calls(), before);
    EXPECT_FALSE(cache.lastFrameChanged());
    EXPECT_TRUE(cache.lastDamage().empty());
}

struct ChangeCase {
    const char* name;
    std::function<void(Scene&)> change;
    std::vector<Rect> redrawn; // must lie inside the regions drawn again
};

class FrameCacheChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FrameCacheChangeTest, RedrawsWhereTheTileWasAndIsAndNothingFarAway) {
    CallCounter counter;
    FrameCache cache(&counter);
    Scene scene;
    scene.Draw(cache);
    GetParam().change(scene);
    const int begins = counter.begins;
    scene.Draw(cache);
    EXPECT_TRUE(cache.lastFrameChanged());
    EXPECT_EQ(counter.begins, begins) << "drawn whole, not in part";
    for (const Rect& r : GetParam().redrawn) {
        EXPECT_TRUE(Covers(cache.lastDamage(), r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    // The second tile, far from every change, is not drawn again.
    EXPECT_FALSE(Touches(cache.lastDamage(), {500, 200, 80, 80}));
    // The window is asked to show exactly what was drawn again.
    ASSERT_EQ(counter.shown.size(), cache.lastDamage().size());
    for (std::size_t i = 0; i < counter.shown.size(); ++i) {
        EXPECT_TRUE(Covers({cache.lastDamage()[i]}, counter.shown[i]) &&
                    Covers({counter.shown[i]}, cache.lastDamage()[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FrameCacheChangeTest,
    ::testing::Values(ChangeCase{"Moves",
                                 [](Scene& s) { s.first.x += 37.5f; },
                                 {{100, 900, 80, 80}, {137.5f, 900, 80, 80}}},
                      ChangeCase{"Dimmed",
                                 [](Scene& s) {
                                     s.firstTint = {0.6f, 0.6f, 0.6f, 1};
                                 },
                                 {{100, 900, 80, 80}}},
                      ChangeCase{"LabelGone", [](Scene& s) { s.label = false; }, {{300, 1100, 120, 40}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameCacheTest, UndimmingRedrawsTheTileAgain) {
    CallCounter counter;
    FrameCache cache(&counter);
    Scene scene;
    scene.firstTint = {0.6f, 0.6f, 0.6f, 1};
    scene.Draw(cache);
    scene.firstTint = Color::White();
    scene.Draw(cache);
    EXPECT_TRUE(Covers(cache.lastDamage(), scene.first));
    EXPECT_FALSE(cache.lastWasWhole());
}

TEST(FrameCacheTest, ANewScreenSizeOrAChangedBackgroundRedrawsTheWholeFrame) {
    CallCounter counter;
    FrameCache cache(&counter);
    Scene scene;
    scene.Draw(cache);
    cache.Invalidate();
    scene.Draw(cache);
    EXPECT_EQ(counter.begins, 2);
    EXPECT_TRUE(cache.lastWasWhole());
    // A change over most of the screen is drawn whole too.
    scene.Draw(cache);
    cache.Begin({0.1f, 0.1f, 0.1f, 1});
    cache.FillRect({0, 0, 720, 1280}, {0.2f, 0.3f, 0.4f, 1});
    cache.End();
    EXPECT_EQ(counter.begins, 3);
}

// A window that changed size has none of its old pixels, whether or not anyone said so.
TEST(FrameCacheTest, ATargetThatChangedSizeIsDrawnWholeAndThenLeftAlone) {
    CallCounter counter;
    FrameCache cache(&counter);
    Scene scene;
    scene.Draw(cache);
    const struct { int w, h; } sizes[] = {{1280, 720}, {1280, 721}, {720, 1280}};
    int begins = counter.begins;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        counter.w = size.w;
        counter.h = size.h;
        scene.Draw(cache);
        EXPECT_EQ(counter.begins, ++begins);
        EXPECT_TRUE(cache.lastWasWhole());
        scene.Draw(cache);
        EXPECT_EQ(counter.begins, begins);
        EXPECT_FALSE(cache.lastFrameChanged()) << "the same frame again asks for nothing";
    }
}

// Sparks scattered over the screen, each moving a little (a burst's particles): what is drawn
// again is a few regions near them, not the box around all of them, and still every spark's
// old and new place.
TEST(FrameCacheTest, ScatteredChangesAreRedrawnInRegionsNearThem) {
    CallCounter counter;
    FrameCache cache(&counter);
    const Rect ring{160, 440, 400, 400}; // the box around the sparks
    auto sparks = [&](float radius) {
        std::vector<Rect> out;
        for (int i = 0; i < 48; ++i) {
            const float a = static_cast<float>(i) * 6.2831853f / 48;
            out.push_back({360 + radius * std::cos(a) - 4, 640 + radius * std::sin(a) - 4, 8, 8});
        }
        return out;
    };
    auto draw = [&](float radius) {
        cache.Begin({0.1f, 0.1f, 0.1f, 1});
        cache.FillRect({0, 0, 720, 300}, {0.5f, 0.4f, 0.3f, 1});
        for (const Rect& s : sparks(radius)) {
            cache.FillRect(s, {1, 0.8f, 0.2f, 1});
        }
        cache.End();
    };
    for (float radius = 150; radius < 190; radius += 6) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        draw(radius);
        draw(radius + 6);
        const std::vector<Rect>& regions = cache.lastDamage();
        ASSERT_FALSE(cache.lastWasWhole());
        EXPECT_LE(regions.size(), FrameCache::kMaxRegions);
        float area = 0;
        for (const Rect& r : regions) {
            area += r.w * r.h;
        }
        EXPECT_LT(area, 0.5f * ring.w * ring.h) << regions.size() << " regions";
        for (float at : {radius, radius + 6}) {
            for (const Rect& s : sparks(at)) {
                EXPECT_TRUE(Covers(regions, s)) << s.x << "," << s.y;
            }
        }
        EXPECT_FALSE(Touches(regions, {0, 0, 720, 300})) << "the backdrop below is not drawn again";
    }
}

// ---- Pixels: the cached frames equal frames drawn whole ------------------------------------

fs::path WriteTiles(const fs::path& dir) {
    // Two 80 x 80 tiles side by side with soft edges, so that blending shows.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 160, 80, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 80; ++y) {
        auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < 160; ++x) {
            std::uint8_t* p = row + x * 4;
            const int edge = std::min({x % 80, 79 - x % 80, y, 79 - y});
            p[0] = static_cast<std::uint8_t>(x < 80 ? 230 : 40);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>(x < 80 ? 60 : 220);
            p[3] = static_cast<std::uint8_t>(std::min(255, edge * 40));
        }
    }
    const fs::path path = dir / "tiles.png";
    std::string error;
    EXPECT_TRUE(SavePng(s, path.string(), &error)) << error;
    SDL_FreeSurface(s);
    return path;
}

std::vector<std::uint8_t> Pixels(Renderer& r, const fs::path& path) {
    EXPECT_TRUE(r.SavePNG(path.string()));
    std::string error;
    SDL_Surface* loaded = LoadPng(path.string(), &error);
    std::vector<std::uint8_t> out;
    if (!loaded) {
        ADD_FAILURE() << error;
        return out;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        out.insert(out.end(), row, row + s->w * 4);
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(loaded);
    return out;
}

TEST(FrameCacheTest, CachedFramesHaveTheSamePixelsAsFramesDrawnWhole) {
    const fs::path dir = fs::temp_directory_path() / ("pf-cache-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto texture = std::make_shared<Texture>(WriteTiles(dir).string());
    constexpr int kW = 360, kH = 640;
    auto whole = MakeSoftwareRenderer(kW, kH);
    auto target = MakeSoftwareRenderer(kW, kH);
    FrameCache cache(target.get());
    // Frames of a tile flying over another, scaled, dimmed, then under it, then clipped.
    struct Frame {
        Rect flying;
        Color tint;
        bool flyingOnTop;
        bool clip;
    };
    const std::vector<Frame> frames = {
        {{40, 300, 80, 80}, Color::White(), true, false},
        {{40, 300, 80, 80}, Color::White(), true, false},
        {{63.4f, 311.7f, 70, 70}, Color::White(), true, false},
        {{101.2f, 322.5f, 64, 64}, {0.6f, 0.6f, 0.6f, 1}, true, false},
        {{101.2f, 322.5f, 64, 64}, {0.6f, 0.6f, 0.6f, 1}, false, false},
        {{150, 340, 80, 80}, Color::White(), false, true},
        {{150, 340, 80, 80}, Color::White(), true, true},
    };
    int partial = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        auto draw = [&](Renderer& r) {
            r.Begin({0.09f, 0.1f, 0.14f, 1});
            r.FillRect({0, 0, kW, 120}, {0.8f, 0.7f, 0.5f, 1});
            if (f.clip) {
                r.SetClip({0, 0, 200, 400});
            }
            const Sprite fly{texture, 0, 0, 80, 80, ""};
            const Sprite still{texture, 80, 0, 80, 80, ""};
            if (!f.flyingOnTop) {
                r.DrawSprite(fly, f.flying, f.tint);
            }
            r.DrawSprite(still, {110, 320, 80, 80}, Color::White());
            if (f.flyingOnTop) {
                r.DrawSprite(fly, f.flying, f.tint);
            }
            r.ClearClip();
            r.DrawSprite(still, {250, 500, 80, 80}, {1, 1, 1, 0.5f});
            r.End();
        };
        draw(*whole);
        draw(cache);
        partial += cache.lastFrameChanged() && !cache.lastWasWhole();
        EXPECT_EQ(Pixels(*whole, dir / "whole.png"), Pixels(cache, dir / "cached.png")) << "frame " << i;
    }
    EXPECT_GE(partial, 4) << "the frames were drawn whole: the test shows nothing";
    fs::remove_all(dir);
}

// The cache redraws a region under a clip, so a stretched sprite cut by a region must keep the
// pixels of the same sprite drawn uncut: in the first frame of its size (stretched in place)
// as in later ones (a scaled copy).
TEST(FrameCacheTest, AStretchedSpriteCutByAClipKeepsItsPixels) {
    const fs::path dir = fs::temp_directory_path() / ("pf-cut-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto texture = std::make_shared<Texture>(WriteTiles(dir).string());
    constexpr int kW = 200, kH = 200;
    const Sprite sprite{texture, 0, 0, 80, 80, ""};
    const Rect dst{30.4f, 40.6f, 117, 93}; // stretched unevenly, at fractional edges
    auto frame = [&](Renderer& r, bool cut) {
        r.Begin({0.09f, 0.1f, 0.14f, 1});
        if (cut) {
            r.SetClip({70, 70, 100, 100});
        }
        r.DrawSprite(sprite, dst, {0.8f, 0.9f, 1, 0.9f});
        r.ClearClip();
        r.End();
    };
    // Only the pixels inside the clip are compared.
    auto inside = [&](const std::vector<std::uint8_t>& png) {
        std::vector<std::uint8_t> out;
        for (int y = kH - 170; y < kH - 70; ++y) {
            const auto* row = png.data() + (static_cast<std::size_t>(y) * kW + 70) * 4;
            out.insert(out.end(), row, row + 100 * 4);
        }
        return out;
    };
    auto whole = MakeSoftwareRenderer(kW, kH);
    frame(*whole, false);
    const auto expected = inside(Pixels(*whole, dir / "whole.png"));
    auto cut = MakeSoftwareRenderer(kW, kH);
    for (int i = 0; i < 3; ++i) {
        frame(*cut, true);
        EXPECT_EQ(inside(Pixels(*cut, dir / "cut.png")), expected) << "frame " << i << " of the size";
    }
    fs::remove_all(dir);
}

// Headless and driver screenshots are drawn by software renderers: asked for, each is a frame
// cache over one, so an unchanged frame asks for no drawing.
TEST(FrameCacheTest, SoftwareRenderersDrawThroughACacheWhenAskedTo) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        auto r = MakeScreenshotRenderer(64, 64, on);
        for (int i = 0; i < 2; ++i) {
            r->Begin({0.1f, 0.1f, 0.1f, 1});
            r->FillRect({4, 4, 8, 8}, {1, 0, 0, 1});
            r->End();
        }
        EXPECT_EQ(r->lastFrameChanged(), !on);
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(r->ReadPixels(&pixels));
        EXPECT_EQ(pixels[static_cast<std::size_t>(64 * 55 + 6)], 0xffff0000u) << "the square, y up";
    }
}

// ---- A parent's look: its children's regions are drawn again -------------------------------

// A booster as the board has it: a faded button (a canvas group over its image) with a label
// and a count badge as children, beside a second button that never changes.
struct Booster {
    Engine engine{Engine::Options{360, 640, 1}};
    Object* button = engine.scene().CreateObject("Booster");
    CanvasGroup* group = button->AddComponent<CanvasGroup>();
    Image* image = button->AddComponent<Image>();
    Button* press = button->AddComponent<Button>();
    Object* label = engine.scene().CreateObject("Label", button);
    Text* text = label->AddComponent<Text>();
    Object* badge = engine.scene().CreateObject("Badge", button);
    Text* count = badge->AddComponent<Text>();
    Object* still = engine.scene().CreateObject("Still");

    Booster() {
        button->node().SetSize({140, 140});
        button->node().SetAnchoredPosition({-120, -300});
        image->color = {0.95f, 0.5f, 0.2f, 1};
        label->node().SetSize({200, 50});
        label->node().SetAnchoredPosition({0, -100});
        text->text = "UNDO";
        text->color = {0.35f, 0.2f, 0.1f, 1};
        badge->node().SetSize({60, 60});
        badge->node().SetAnchoredPosition({55, 55});
        count->text = "<color=#ffffff>10</color>";
        count->outline = 2;
        still->node().SetSize({140, 140});
        still->node().SetAnchoredPosition({150, -300});
        still->AddComponent<Image>()->color = {0.2f, 0.5f, 0.9f, 1};
    }
    void Frame() { engine.Step(1.0f / 60); }
};

std::vector<std::uint32_t> Read(Renderer& r) {
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(r.ReadPixels(&pixels));
    return pixels;
}

// How many pixels differ, and the first of them (x, y from the top-left).
std::string Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width) {
    if (a.size() != b.size()) {
        return "sizes differ";
    }
    std::size_t n = 0, first = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && n++ == 0) {
            first = i;
        }
    }
    if (n == 0) {
        return "";
    }
    return std::to_string(n) + " pixels differ, the first at (" + std::to_string(first % width) + ", " +
           std::to_string(first / width) + ")";
}

struct LookCase {
    const char* name;
    std::function<void(Booster&)> before, after;
    bool label; // the label looks different after
};

class ParentLookTest : public ::testing::TestWithParam<LookCase> {
protected:
    void SetUp() override { Resources::SetRoot(PEBBLEFORD_SOURCE_RESOURCES); }
    void TearDown() override { Resources::SetRoot({}); }
};

TEST_P(ParentLookTest, RedrawsTheChildrenAsAWholeFrameDrawsThem) {
    Booster b;
    GetParam().before(b);
    auto target = MakeSoftwareRenderer(360, 640);
    FrameCache cache(target.get());
    b.engine.SetRenderer(&cache);
    b.engine.SetDrawEveryFrame(true);
    b.Frame();
    b.Frame();
    ASSERT_FALSE(cache.lastFrameChanged()) << "the scene holds still before the change";
    GetParam().after(b);
    // Two frames: a button's tint follows in its next update.
    std::vector<Rect> damage;
    for (int i = 0; i < 2; ++i) {
        b.Frame();
        EXPECT_FALSE(cache.lastWasWhole()) << "the change is drawn in part";
        damage.insert(damage.end(), cache.lastDamage().begin(), cache.lastDamage().end());
    }
    const std::vector<std::uint32_t> cached = Read(cache);
    const Rect label = b.text->ScreenRect(b.engine), badge = b.count->ScreenRect(b.engine);
    const Rect labelMiddle{label.x + label.w / 2 - 2, label.y + label.h / 2 - 2, 4, 4};
    const Rect badgeMiddle{badge.x + badge.w / 2 - 2, badge.y + badge.h / 2 - 2, 4, 4};
    EXPECT_EQ(Touches(damage, labelMiddle), GetParam().label) << "the label's region";
    EXPECT_TRUE(Touches(damage, badgeMiddle)) << "the badge's region";
    auto fresh = MakeSoftwareRenderer(360, 640);
    b.engine.SetRenderer(fresh.get());
    b.engine.Draw();
    b.engine.SetRenderer(nullptr);
    EXPECT_EQ(Differences(cached, Read(*fresh), 360), "") << "the cached frame is not the whole one";
}

// The badge lies over the button's image, the label under it: a change of the image alone
// redraws the badge's pixels too, but not the label's.
INSTANTIATE_TEST_SUITE_P(
    Changes, ParentLookTest,
    ::testing::Values(
        LookCase{"GroupFadesIn", [](Booster& b) { b.group->alpha = 0.45f; },
                 [](Booster& b) { b.group->alpha = 1; }, true},
        LookCase{"GroupFadesOut", [](Booster&) {}, [](Booster& b) { b.group->alpha = 0.45f; }, true},
        LookCase{"GroupFromInvisible", [](Booster& b) { b.group->alpha = 0; },
                 [](Booster& b) { b.group->alpha = 1; }, true},
        LookCase{"ParentShown", [](Booster& b) { b.button->SetActive(false); },
                 [](Booster& b) { b.button->SetActive(true); }, true},
        LookCase{"ParentHidden", [](Booster&) {}, [](Booster& b) { b.button->SetActive(false); }, true},
        LookCase{"ButtonBecomesInteractable", [](Booster& b) { b.press->interactable = false; },
                 [](Booster& b) { b.press->interactable = true; }, false},
        LookCase{"ParentColourChanges", [](Booster&) {},
                 [](Booster& b) {
                     b.image->color = {0.4f, 0.4f, 0.4f, 1};
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The idle loop ---------------------------------------------------------------------------

struct WaitCase {
    const char* name;
    bool real;
    float seconds;
    float timeScale;
    int sleepMs; // what the idle loop sleeps
};

class IdleWaitTest : public ::testing::TestWithParam<WaitCase> {};

Routine WaitThenMark(bool real, float seconds, bool& done) {
    if (real) {
        co_await WaitRealSeconds{seconds};
    } else {
        co_await WaitSeconds{seconds};
    }
    done = true;
}

TEST_P(IdleWaitTest, ATimedWaitWakesTheIdleLoopWhenItIsDue) {
    const WaitCase& c = GetParam();
    Engine engine;
    engine.SetTimeScale(c.timeScale);
    bool done = false;
    Component* host = engine.scene().CreateObject("Host")->AddComponent<Component>();
    engine.routines().Start(host, WaitThenMark(c.real, c.seconds, done));
    engine.Step(1.0f / 60);
    ASSERT_TRUE(engine.IsIdle());
    const int ms = engine.IdleWaitMs();
    EXPECT_EQ(ms, c.sleepMs);
    // The loop sleeps that long and steps once with the time slept: the wait is over then,
    // and not a millisecond before.
    engine.Step(static_cast<float>(ms - 1) / 1000.0f);
    EXPECT_FALSE(done);
    engine.Step(1.0f / 1000.0f);
    EXPECT_TRUE(done);
    EXPECT_EQ(engine.IdleWaitMs(), -1) << "nothing left to wake for";
}

// The first step used 1/60 s of each wait.
INSTANTIATE_TEST_SUITE_P(Waits, IdleWaitTest,
                         ::testing::Values(WaitCase{"GameTime", false, 0.5f, 1, 484},
                                           WaitCase{"GameTimeAtHalfSpeed", false, 0.5f, 0.5f, 984},
                                           WaitCase{"RealTime", true, 0.25f, 0.5f, 234}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdleWaitTest, AComponentAnimatingInItsUpdateKeepsTheLoopAwake) {
    Engine engine;
    engine.Step(1.0f / 60);
    EXPECT_TRUE(engine.IsIdle());
    engine.KeepAwake();
    EXPECT_FALSE(engine.IsIdle());
    engine.Step(1.0f / 60);
    EXPECT_TRUE(engine.IsIdle()) << "asked for one frame only";
}

} // namespace
} // namespace platform
