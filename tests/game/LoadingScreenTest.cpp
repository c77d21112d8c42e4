// The loading screen, frame by frame as headless runs draw it: its bar only ever fills, its last
// frame shows the bar full, and the next frame shows the stage laid out and set up, for a first
// run with the tutorial, a played stage and the largest shipped stage.

#include "GameFixture.h"

#include "platform/render/Renderer.h"
#include "platform/scene/Object.h"

#include <optional>

namespace {

using testgame::Game;

// A pixel of the frame, 0xAARRGGBB, at (x, y) from the top left.
uint32_t PixelAt(const std::vector<uint32_t>& frame, int width, int x, int y) {
    return frame[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

bool Near(uint32_t argb, uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((argb >> shift) & 0xff);
        const int b = static_cast<int>((rgb >> shift) & 0xff);
        if (std::abs(a - b) > 12) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(LoadingScreen, ItsLastFrameShowsTheBarFullAndTheNextOneTheStageSetUp) {
    struct Case {
        const char* label;
        bool tutorial;
        std::optional<int> stage;
    };
    const Case cases[] = {
        {"first run, the tutorial", true, std::nullopt},
        {"a played stage", false, 2},
        {"the largest stage", false, 70},
    };
    constexpr int kWidth = 720, kHeight = 1280;
    // The bar's track is 440 x 14 units, centred 110 units below the screen's middle: its
    // right end, a few pixels in, is gold only once the bar is full.
    constexpr int kBarEndX = kWidth / 2 + 220 - 4, kBarY = kHeight / 2 + 110;
    constexpr uint32_t kFill = 0xf6e388, kTrack = 0x3a3f5c;
    for (const Case& c : cases) {
        SessionOptions o;
        o.tutorial = c.tutorial;
        o.stage = c.stage;
        Game g({}, o);
        GameRoot* root = g.root();
        ASSERT_NE(root, nullptr) << c.label;
        platform::Object* fill = root->LockScreen ? root->LockScreen->Find("Progress/Fill") : nullptr;
        ASSERT_NE(fill, nullptr) << c.label << ": the loading screen has no bar";
        auto renderer = platform::MakeScreenshotRenderer(kWidth, kHeight, false);
        g.engine().SetRenderer(renderer.get());
        g.engine().SetDrawEveryFrame(true);

        float shown = -1; // the bar's share in the last loading frame
        std::vector<uint32_t> last, pixels;
        int frames = 0;
        bool firstLoadingFrame = true;
        while (frames++ < 600) {
            g.session().Step(GameSession::kFixedStep);
            ASSERT_TRUE(renderer->ReadPixels(&pixels)) << c.label;
            if (!root->LockScreen->activeSelf()) {
                break;
            }
            const float share = fill->node().anchorMax().x;
            EXPECT_GE(share, shown) << c.label << ": the bar went back in frame " << frames;
            shown = share;
            if (firstLoadingFrame) {
                EXPECT_TRUE(Near(PixelAt(pixels, kWidth, kBarEndX, kBarY), kTrack))
                    << c.label << ": the bar starts empty";
                firstLoadingFrame = false;
            }
            last = pixels;
        }
        g.engine().SetRenderer(nullptr);
        ASSERT_FALSE(root->LockScreen->activeSelf()) << c.label << ": the loading screen never went";
        ASSERT_FALSE(last.empty()) << c.label << ": no frame of the loading screen";
        EXPECT_FLOAT_EQ(shown, 1.0f) << c.label;
        EXPECT_TRUE(Near(PixelAt(last, kWidth, kBarEndX, kBarY), kFill))
            << c.label << ": the last loading frame does not show the bar full";
        // The frame after it is the game's, set up: the stage laid out and shown, seven wells.
        EXPECT_TRUE(g.session().Laid()) << c.label;
        EXPECT_TRUE(root->Shown()) << c.label;
        EXPECT_FALSE(Near(PixelAt(pixels, kWidth, kBarEndX, kBarY), kFill))
            << c.label << ": the bar still shows";
        ASSERT_NE(g.board(), nullptr) << c.label;
        EXPECT_FALSE(g.board()->ExtraWell->activeSelf()) << c.label << ": seven wells for seven slots";
        if (c.stage) {
            EXPECT_EQ(root->CurStage, *c.stage) << c.label;
        }
    }
}
