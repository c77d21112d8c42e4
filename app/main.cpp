// The game executable: a window where a display exists, or a headless run that draws with
// the software renderer.

#include "Options.h"

#include "game/GameSession.h"
#include "game/core/GameBoard.h"
#include "platform/assets/Resources.h"
#include "platform/render/Renderer.h"
#include "platform/services/Log.h"
#include "platform/ui/Graphics.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace {

bool Screenshot(Engine& engine, Renderer& renderer, const std::string& path) {
    engine.SetRenderer(&renderer);
    engine.Draw();
    if (!renderer.SavePNG(path)) {
        std::fprintf(stderr, "pebbleford: could not write the screenshot %s\n", path.c_str());
        return false;
    }
    return true;
}

int RunHeadless(GameSession& session, const AppOptions& opt) {
    auto renderer = MakeSoftwareRenderer(opt.screenWidth, opt.screenHeight);
    session.RunFrames(opt.frames.value_or(300));
    if (session.engine().quitRequested()) {
        return session.engine().exitCode();
    }
    if (!opt.screenshot.empty() && !Screenshot(session.engine(), *renderer, opt.screenshot)) {
        return 1;
    }
    return 0;
}

// Desktop shortcuts: they press the HUD's own buttons, so they behave exactly as a click.
void PressShortcut(GameSession& session, const SDL_KeyboardEvent& key) {
    GameRoot* root = session.root();
    GameBoard* board = root ? root->board.get() : nullptr;
    if (!board) {
        return;
    }
    Button* button = nullptr;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    switch (key.keysym.sym) {
    case SDLK_z:
        button = ctrl ? board->UndoBtn.get() : nullptr;
        break;
    case SDLK_h:
        button = board->HintBtn.get();
        break;
    case SDLK_s:
        button = board->MixBtn.get();
        break;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        root->OnBackButton();
        return;
    default:
        break;
    }
    if (button && button->isActiveAndEnabled() && button->IsInteractable()) {
        button->Invoke();
    }
}

int RunWindow(GameSession& session, const AppOptions& opt) {
    std::string error;
    auto renderer = MakeWindowRenderer("Pebbleford", opt.screenWidth, opt.screenHeight, &error);
    if (!renderer) {
        std::fprintf(stderr,
                     "pebbleford: no window can be opened (%s).\n"
                     "To run without a display: pebbleford --headless --frames 600 --screenshot board.png\n",
                     error.c_str());
        return 1;
    }
    Engine& engine = session.engine();
    engine.SetRenderer(renderer.get());
    engine.SetDrawEveryFrame(true);
    const int height = opt.screenHeight;
    auto toScreen = [height](int x, int y) { return Vec2{static_cast<float>(x), static_cast<float>(height - y)}; };

    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    bool running = true;
    int frames = 0;
    while (running && !engine.quitRequested()) {
        SDL_Event ev;
        bool haveEvent = SDL_PollEvent(&ev) != 0;
        if (!haveEvent && engine.IsIdle()) {
            // Nothing moves: sleep until input or the next timed wait instead of redrawing.
            const double due = engine.NextDueIn();
            const int timeout = due < 0 ? 1000 : static_cast<int>(due * 1000.0) + 1;
            haveEvent = SDL_WaitEventTimeout(&ev, timeout) != 0;
        }
        while (haveEvent) {
            switch (ev.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button == SDL_BUTTON_LEFT) {
                    engine.input().Push({ev.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Type::Down
                                                                        : PointerEvent::Type::Up,
                                         toScreen(ev.button.x, ev.button.y)});
                }
                break;
            case SDL_MOUSEMOTION:
                engine.input().Push({PointerEvent::Type::Move, toScreen(ev.motion.x, ev.motion.y)});
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                PointerEvent e{PointerEvent::Type::Wheel, engine.input().pointerPosition()};
                e.wheel = static_cast<float>(ev.wheel.y);
                engine.input().Push(e);
                break;
            }
            case SDL_KEYDOWN:
                if (!ev.key.repeat) {
                    PressShortcut(session, ev.key);
                }
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    if (GameRoot* root = session.root()) {
                        root->OnApplicationPause(true);
                    }
                }
                break;
            default:
                break;
            }
            haveEvent = SDL_PollEvent(&ev) != 0;
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        const float dt = static_cast<float>(static_cast<double>(now - last) / freq);
        last = now;
        session.Step(dt);
        ++frames;
        if (opt.frames && frames >= *opt.frames) {
            break;
        }
    }
    if (!opt.screenshot.empty()) {
        Screenshot(engine, *renderer, opt.screenshot);
    }
    if (GameRoot* root = session.root()) {
        root->OnApplicationPause(true);
    }
    return engine.quitRequested() ? engine.exitCode() : 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    AppOptions opt;
    std::string error;
    if (!ParseOptions(args, opt, &error)) {
        std::fprintf(stderr, "pebbleford: %s\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    Resources::SetExecutable(argv[0]);
    if (!opt.resources.empty()) {
        Resources::SetRoot(opt.resources);
    }
    if (opt.headless) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    SessionOptions so;
    so.screenWidth = opt.screenWidth;
    so.screenHeight = opt.screenHeight;
    so.seed = opt.seed;
    so.dataDir = opt.dataDir;
    so.stage = opt.stage;
    if (!opt.seedGiven && !opt.headless) {
        // A player's runs differ; headless runs stay reproducible.
        so.seed = static_cast<unsigned>(SDL_GetPerformanceCounter());
    }
    GameSession session(so);
    if (!session.Boot(&error)) {
        std::fprintf(stderr, "pebbleford: %s\n", error.c_str());
        return 1;
    }
    const int code = opt.headless ? RunHeadless(session, opt) : RunWindow(session, opt);
    SDL_Quit();
    return code;
}
