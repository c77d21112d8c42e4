// Touch and mouse events of SDL (and of a browser) become the game's pointer events: one
// touch is one press and one release, whatever copies of it arrive as mouse events.

#include "platform/ui/PointerFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// The filter's starting size; in the cases that do not set a screen, one mouse unit is one pixel
// of it.
constexpr int kW = 720, kH = 1280;

// x and y are fractions of the screen from its top-left corner, not pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y, Uint32 ms) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = ms;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// x and y are whole window units from the top-left. The which field names the device: 0 stands for
// a mouse here, SDL_TOUCH_MOUSEID for SDL's own copy of a touch.
SDL_Event Button(Uint32 type, Uint32 which, int x, int y, Uint32 ms) {
    SDL_Event e{};
    e.type = type;
    e.button.timestamp = ms;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Motion(Uint32 which, int x, int y, Uint32 ms) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = ms;
    e.motion.which = which;
    // The left button is held, so the motion is a drag.
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// "D@x,y" / "U@x,y" / "M@x,y" for each event the game receives.
std::vector<std::string> Translated(const std::vector<SDL_Event>& events) {
    // A new filter for each list, so no finger or touch time carries over from one case to the
    // next.
    PointerFilter filter(kW, kH);
    std::vector<std::string> out;
    for (const SDL_Event& e : events) {
        // An event the filter drops gives no value and so leaves no entry in the result.
        if (auto p = filter.Translate(e)) {
            const char kind = p->type == PointerEvent::Type::Down ? 'D'
                              : p->type == PointerEvent::Type::Up ? 'U'
                                                                  : 'M';
            out.push_back(std::string(1, kind) + "@" + std::to_string(static_cast<int>(p->position.x)) + "," +
                          std::to_string(static_cast<int>(p->position.y)));
        }
    }
    return out;
}

TEST(PointerFilter, OneTouchIsOnePressAndOneRelease) {
    // SDL's copies of a touch carry this id and can be told by it. The browser's copies come as
    // device 0, like a real mouse, so only their time gives them away: 190 is 30 ms after the
    // release at 160. A press kMouseAfterTouchMs after the release counts as a real click again.
    const Uint32 T = SDL_TOUCH_MOUSEID;
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<std::string> expected;
    };
    // Fractions become pixels with y turned upward: (0.5, 0.25) is x = 360 and y = 1280 - 320 =
    // 960. In the two-finger case only finger 1 counts, from 0.1 * 720 = 72 to 0.2 * 720 = 144.
    // The finger at (-0.2, 1.3) is held to (0, 1), the bottom-left corner, which is (0, 0) with y
    // up.
    const std::vector<Case> cases = {
        {"a tap, in screen points with y up",
         {Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f, 100), Finger(SDL_FINGERUP, 1, 0.5f, 0.25f, 160)},
         {"D@360,960", "U@360,960"}},
        {"SDL's mouse copies of the tap are dropped",
         {Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f, 100), Motion(T, 360, 320, 100),
          Button(SDL_MOUSEBUTTONDOWN, T, 360, 320, 100), Finger(SDL_FINGERUP, 1, 0.5f, 0.25f, 160),
          Button(SDL_MOUSEBUTTONUP, T, 360, 320, 160)},
         {"D@360,960", "U@360,960"}},
        {"the browser's emulated mouse events after the tap are dropped",
         {Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f, 100), Finger(SDL_FINGERUP, 1, 0.5f, 0.25f, 160),
          Button(SDL_MOUSEBUTTONDOWN, 0, 360, 320, 190), Button(SDL_MOUSEBUTTONUP, 0, 360, 320, 191)},
         {"D@360,960", "U@360,960"}},
        {"a second finger does not play; the first one's drag does",
         {Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f, 100), Finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f, 110),
          Finger(SDL_FINGERMOTION, 2, 0.8f, 0.8f, 120), Finger(SDL_FINGERMOTION, 1, 0.2f, 0.1f, 130),
          Finger(SDL_FINGERUP, 2, 0.8f, 0.8f, 140), Finger(SDL_FINGERUP, 1, 0.2f, 0.1f, 150)},
         {"D@72,1152", "M@144,1152", "U@144,1152"}},
        {"a mouse alone clicks as on the desktop",
         {Button(SDL_MOUSEBUTTONDOWN, 0, 100, 200, 100), Motion(0, 110, 200, 120),
          Button(SDL_MOUSEBUTTONUP, 0, 110, 200, 130)},
         {"D@100,1080", "M@110,1080", "U@110,1080"}},
        {"a mouse long after a touch clicks again",
         {Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 100), Finger(SDL_FINGERUP, 1, 0.5f, 0.5f, 150),
          Button(SDL_MOUSEBUTTONDOWN, 0, 10, 10, 150 + PointerFilter::kMouseAfterTouchMs),
          Button(SDL_MOUSEBUTTONUP, 0, 10, 10, 160 + PointerFilter::kMouseAfterTouchMs)},
         {"D@360,640", "U@360,640", "D@10,1270", "U@10,1270"}},
        {"a finger outside the letterboxed screen is held at its edge",
         {Finger(SDL_FINGERDOWN, 1, -0.2f, 1.3f, 100), Finger(SDL_FINGERUP, 1, -0.2f, 1.3f, 120)},
         {"D@0,0", "U@0,0"}},
        {"a release of a finger never pressed is nothing",
         {Finger(SDL_FINGERUP, 5, 0.5f, 0.5f, 100), Finger(SDL_FINGERMOTION, 5, 0.5f, 0.5f, 110)},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Translated(c.events), c.expected) << c.name;
    }
}

} // namespace

// A page's canvas holds device pixels while the mouse comes in CSS pixels: a click lands on the
// screen pixel under it, at any screen size and shape, and a touch (a fraction of the canvas)
// as well.
TEST(PointerFilter, MousePointsAreScaledFromTheWindowsUnitsToTheScreensPixels) {
    const struct {
        // The screen is in device pixels, the window in the units of mouse events; their ratio is
        // the scale, such as 1170 / 390 = 3.
        int screenW, screenH, windowW, windowH;
        int x, y;     // the click, window units from the top-left
        // In the first case x = 100 * 3 = 300, and y = 200 * 3 = 600 from the top, so 2532 - 600
        // from the bottom. The next two click right on an edge, which must land on 0 or the full
        // size.
        float sx, sy; // where it lands on the screen, pixels y up
    } cases[] = {
        {1170, 2532, 390, 844, 100, 200, 300, 2532 - 600},
        {2532, 1170, 844, 390, 844, 0, 2532, 1170},
        {1640, 2360, 820, 1180, 10, 1180, 20, 0},
        {720, 1280, 720, 1280, 5, 7, 5, 1273},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
        // Made anew for each case, because the finger pressed at the end of the loop is never
        // released and would still count as down.
        PointerFilter filter(720, 1280);
        // Replaces the size given to the constructor; the expected points are in pixels of this
        // screen, not of 720 by 1280.
        filter.SetScreen(c.screenW, c.screenH, c.windowW, c.windowH);
        // The mouse goes before the touch: a click within kMouseAfterTouchMs of a touch would be
        // taken for its copy and dropped.
        const auto down = filter.Translate(Button(SDL_MOUSEBUTTONDOWN, 0, c.x, c.y, 10));
        ASSERT_TRUE(down);
        EXPECT_FLOAT_EQ(down->position.x, c.sx);
        EXPECT_FLOAT_EQ(down->position.y, c.sy);
        // Ends the mouse press before the touch begins; its result is not needed.
        filter.Translate(Button(SDL_MOUSEBUTTONUP, 0, c.x, c.y, 20));
        // A finger's position is already a fraction, so the window's size plays no part in it.
        const auto touch = filter.Translate(Finger(SDL_FINGERDOWN, 1, 0.25f, 0.75f, 30));
        ASSERT_TRUE(touch);
        EXPECT_FLOAT_EQ(touch->position.x, 0.25f * static_cast<float>(c.screenW));
        // 0.75 down from the top is 0.25 up from the bottom.
        EXPECT_FLOAT_EQ(touch->position.y, 0.25f * static_cast<float>(c.screenH));
    }
}
