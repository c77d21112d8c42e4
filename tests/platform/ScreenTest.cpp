// The screen's safe area in canvas units, and screen-space canvases following the screen.

#include "platform/ui/Screen.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

using namespace platform;

// Both tests set screen sizes in pixels and check results in canvas units, with the origin at the
// canvas centre and y pointing up. The first reads SafeArea from a standalone Screen; the second
// changes the engine's screen and needs a Step before the canvas has the new size.
TEST(Screen, SafeAreaIsTheCanvasInsideTheInsets) {
    struct Case {
        const char* what;
        int w, h;
        ScreenInsets insets;
        Rect expected;
    };
    // Insets run left, top, right, bottom. On the upright phone the bottom 34 px lift y by 68, and
    // the height becomes 1280 - 94 - 68 = 1118. In the last case 720 - 1000 would be negative, so
    // the width stops at 0.
    const Case cases[] = {
        {"design screen, no insets", 720, 1280, {}, {-360, -640, 720, 1280}},
        // 0.5 px per unit: 47 px of notch are 94 units.
        {"upright phone", 360, 640, {0, 47, 0, 34}, {-360, -640 + 68, 720, 1280 - 94 - 68}},
        // 0.5 px per unit again, the canvas 2560 wide.
        {"turned phone", 1280, 640, {47, 0, 47, 21}, {-1280 + 94, -640 + 42, 2560 - 188, 1280 - 42}},
        {"insets wider than the screen", 720, 1280, {500, 0, 500, 0}, {-360 + 500, -640, 0, 1280}},
    };
    for (const Case& c : cases) {
        Screen s;
        s.width = c.w;
        s.height = c.h;
        s.insets = c.insets;
        const Rect r = s.SafeArea();
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(r.w, c.expected.w) << c.what;
        EXPECT_FLOAT_EQ(r.h, c.expected.h) << c.what;
    }
}

TEST(Screen, AScreenSpaceCanvasFollowsTheScreenInTheNextFrame) {
    Engine engine;
    Object* root = engine.scene().CreateObject("Root");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->screenSpace = true;
    // Sizes the root at once; the 720 by 1280 check comes before any Step.
    canvas->FitScreen();
    Object* nested = engine.scene().CreateObject("Nested", root);
    nested->AddComponent<Canvas>();
    nested->node().SetSize({100, 50});
    EXPECT_EQ(root->node().size(), (Vec2{720, 1280}));
    for (const auto& [w, h] : {std::pair{844, 390}, std::pair{1600, 900}, std::pair{390, 844}}) {
        engine.screen().width = w;
        engine.screen().height = h;
        engine.Step(1.0f / 60);
        EXPECT_EQ(root->node().size(), engine.screen().CanvasSize()) << w << "x" << h;
        EXPECT_EQ(nested->node().size(), (Vec2{100, 50})) << "a canvas inside keeps its own size";
    }
}
