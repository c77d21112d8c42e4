// The game executable: a window where a display exists, a headless run that draws with the
// software renderer, the automation driver, and the playback of recorded sessions.

#include "EditorWindow.h"
#include "Options.h"
#include "Shortcuts.h"

#include "game/GameSession.h"
#include "game/automation/Driver.h"
#include "game/automation/Replay.h"
#include "game/automation/ScratchFolder.h"
#include "platform/assets/Resources.h"
#include "platform/loop/StartupLog.h"
#include "platform/render/FrameCache.h"
#include "platform/render/Renderer.h"
#include "platform/services/Log.h"
#include "platform/services/Signals.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <streambuf>
#include <unistd.h>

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

// 128 + the signal, as a shell reports a process ended by it.
int StoppedBySignal() {
    return 128 + StopSignal();
}

int RunHeadless(GameSession& session, const AppOptions& opt) {
    auto renderer = MakeScreenshotRenderer(opt.screenWidth, opt.screenHeight, opt.frameCache);
    Engine& engine = session.engine();
    struct Detach {
        Engine& engine;
        ~Detach() { engine.SetRenderer(nullptr); }
    } detach{engine};
    if (opt.frameCache && !opt.screenshot.empty()) {
        // The screenshot is the frame a window would show: every frame drawn through the cache.
        engine.SetRenderer(renderer.get());
        engine.SetDrawEveryFrame(true);
    }
    session.RunFrames(opt.frames.value_or(300));
    if (StopSignal()) {
        return StoppedBySignal();
    }
    if (session.engine().quitRequested()) {
        return session.engine().exitCode();
    }
    if (!opt.screenshot.empty() && !Screenshot(session.engine(), *renderer, opt.screenshot)) {
        return 1;
    }
    return 0;
}

// Commands read straight from a descriptor: a stop signal interrupts a read that waits for the
// next command (the standard file streams retry such a read, so the run would not end).
class CommandBuf final : public std::streambuf {
public:
    explicit CommandBuf(int fd) : m_fd(fd) {}
    ~CommandBuf() override {
        if (m_fd > STDERR_FILENO) {
            ::close(m_fd);
        }
    }

protected:
    int_type underflow() override {
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (n > 0) {
                setg(m_buffer, m_buffer, m_buffer + n);
                return traits_type::to_int_type(m_buffer[0]);
            }
            if (n < 0 && errno == EINTR && !StopSignal()) {
                continue;
            }
            return traits_type::eof();
        }
    }

private:
    int m_fd;
    char m_buffer[4096];
};

int RunDriver(GameSession& session, const AppOptions& opt) {
    // Start-up runs as a player's launch does; a failure ends the run with its message.
    if (!session.RunUntilPlaying()) {
        if (StopSignal()) {
            return StoppedBySignal();
        }
        return session.engine().quitRequested() ? session.engine().exitCode() : 1;
    }
    Driver driver(session, opt.frameCache);
    const int fd = opt.drive == "-" ? STDIN_FILENO : ::open(opt.drive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "pebbleford: cannot read the command file %s (%s)\n", opt.drive.c_str(),
                     std::strerror(errno));
        return 2;
    }
    CommandBuf buffer(fd);
    std::istream in(&buffer);
    const int code = driver.Run(in, std::cout);
    return StopSignal() ? StoppedBySignal() : code;
}

// Connects to the display while the resource folder and the stage file are read on worker
// threads (GameSession::ReadAhead); the window itself opens once the stage is laid out.
void OpenDisplayAhead() {
    StartupPhase phase("display");
    if (!std::getenv("SDL_VIDEODRIVER")) {
        const bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
        const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
        if (x11 && !wayland) {
            // Straight to X: SDL would otherwise try Wayland first and complain about it.
            setenv("SDL_VIDEODRIVER", "x11", 0);
        }
    }
    // A failure here is said again, with its reason, when the window is opened.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// A start-up longer than this opens the window on the loading screen instead of waiting for the
// board behind no window at all.
constexpr double kLoadingScreenAfter = 0.25;

// Steps the start-up without drawing and without waiting for the display (each of its loads
// completes in the frame after the one that asked), so that the window's first frame shows the
// stage laid out. True when it is; false when it took longer than a glance (the loading screen
// then shows) or the run ended.
bool LayOutAhead(GameSession& session, ReplayRecorder* recorder) {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const Uint64 start = SDL_GetPerformanceCounter();
    Engine& engine = session.engine();
    while (!engine.quitRequested() && !StopSignal()) {
        if (session.root() && session.root()->Shown()) {
            return true;
        }
        if (static_cast<double>(SDL_GetPerformanceCounter() - start) / freq > kLoadingScreenAfter) {
            return false;
        }
        if (recorder) {
            recorder->Frame(0);
        }
        StartupPhase phase("frame");
        session.Step(0);
    }
    return false;
}

int RunWindow(GameSession& session, const AppOptions& opt, ReplayRecorder* recorder) {
    std::string error;
    const RendererChoice choice = opt.renderer == "software"      ? RendererChoice::Software
                                  : opt.renderer == "accelerated" ? RendererChoice::Accelerated
                                                                  : RendererChoice::Auto;
    session.engine().assets().DecodeAtlasesAhead();
    LayOutAhead(session, recorder);
    if (session.engine().quitRequested() || StopSignal()) {
        return session.engine().quitRequested() ? session.engine().exitCode() : 0;
    }
    std::optional<StartupPhase> windowPhase(std::in_place, "window-open");
    auto window = MakeWindowRenderer("Pebbleford", opt.screenWidth, opt.screenHeight, choice, &error);
    if (!window) {
        std::fprintf(stderr,
                     "pebbleford: no window can be opened (%s).\n"
                     "To run without a display: pebbleford --headless --frames 600 --screenshot board.png\n",
                     error.c_str());
        return 1;
    }
    // The scene is drawn into the cache, which hands the window only what changed; without it
    // every frame is drawn whole (and the loop, which cannot tell an unchanged frame, never
    // sleeps).
    std::unique_ptr<FrameCache> cache;
    Renderer* renderer = window.get();
    if (opt.frameCache) {
        cache = std::make_unique<FrameCache>(window.get());
        renderer = cache.get();
    }
    windowPhase.reset();
    Engine& engine = session.engine();
    engine.SetRenderer(renderer);
    engine.SetDrawEveryFrame(true);
    // The game is laid out and drawn at the window's own pixels, whatever size it has; a new
    // size is laid out in the next frame.
    auto followWindow = [&] {
        Screen& screen = engine.screen();
        if (screen.width == renderer->width() && screen.height == renderer->height()) {
            return;
        }
        screen.width = renderer->width();
        screen.height = renderer->height();
        if (recorder) {
            recorder->Screen(screen.width, screen.height);
        }
        engine.KeepAwake();
    };
    followWindow();
    auto push = [&](PointerEvent e) {
        engine.input().Push(e);
        if (recorder) {
            recorder->Pointer(e);
        }
    };
    auto point = [&](int x, int y) {
        return renderer->WindowToScreen({static_cast<float>(x), static_cast<float>(y)});
    };
    // A stop signal does not end SDL's event wait: a quit event does.
    StopWaker waker([] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });

    bool running = true;
    bool present = false; // the window must show its frame again (uncovered, resized)
    bool hidden = false;  // hidden or minimised: no frames, no sound
    auto handle = [&](const SDL_Event& ev) {
        switch (ev.type) {
        case SDL_QUIT:
            running = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touch arrives as these too (SDL's touch-to-mouse events).
            if (ev.button.button == SDL_BUTTON_LEFT) {
                push({ev.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Type::Down : PointerEvent::Type::Up,
                      point(ev.button.x, ev.button.y)});
            }
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.state & SDL_BUTTON_LMASK) {
                push({PointerEvent::Type::Move, point(ev.motion.x, ev.motion.y)});
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            PointerEvent e{PointerEvent::Type::Wheel, point(mx, my)};
            e.wheel = static_cast<float>(ev.wheel.y);
            push(e);
            break;
        }
        case SDL_KEYDOWN:
            if (ev.key.keysym.sym == SDLK_F11 && !ev.key.repeat) {
                renderer->ToggleFullscreen();
            }
            if (const char* name = ShortcutFor(ev.key); name && (!ev.key.repeat || RepeatsWhenHeld(name))) {
                if (recorder) {
                    recorder->Shortcut(name);
                }
                Driver::ApplyShortcut(session, name);
            }
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_HIDDEN || ev.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                hidden = true;
                engine.audio().SetHeld(true);
            } else if (ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                       ev.window.event == SDL_WINDOWEVENT_RESTORED) {
                hidden = false;
                engine.audio().SetHeld(false);
            }
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                ev.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                if (GameRoot* root = session.root()) {
                    root->OnApplicationPause(true);
                }
            }
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                window->SyncWindowSize();
                // The window lost its pixels with its size: a whole frame, now.
                if (cache) {
                    cache->Invalidate();
                }
                engine.KeepAwake();
            }
            if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SHOWN) {
                present = true;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (cache) {
                cache->Invalidate();
            }
            engine.KeepAwake();
            present = true;
            break;
        default:
            break;
        }
    };

    // Frames come at the display's refresh, 60 Hz when it gives none (or vsync is not honoured).
    int refresh = 60;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate >= 30 && mode.refresh_rate <= 240) {
        refresh = mode.refresh_rate;
    }
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const auto interval = static_cast<Uint64>(freq / refresh);
    Uint64 last = SDL_GetPerformanceCounter();
    bool slept = false; // the last wait was an idle sleep: all of it passes as game time
    bool trimmed = false;
    int frames = 0;
    while (running && !engine.quitRequested() && !StopSignal()) {
        SDL_Event ev;
        while (running && SDL_PollEvent(&ev)) {
            handle(ev);
        }
        if (hidden && running && !opt.frames) {
            // Nothing is seen or heard: sleep until the window shows again (or input, or a
            // stop); the hidden time is not game time.
            if (SDL_WaitEvent(&ev)) {
                handle(ev);
            }
            last = SDL_GetPerformanceCounter();
            continue;
        }
        if (present && !engine.input().HasPending()) {
            renderer->Present();
            present = false;
        }
        slept = false;
        if (running && !engine.input().HasPending() && engine.IsIdle() && !renderer->lastFrameChanged()) {
            // Nothing moves and the last frame showed nothing new: sleep until input or the
            // next timed wait, then step once.
            int timeout = engine.IdleWaitMs();
            if (opt.frames) {
                // A run of a set number of frames keeps counting them.
                const int frameMs = 1000 / refresh;
                timeout = timeout < 0 ? frameMs : std::min(timeout, frameMs);
            }
            if (timeout != 0 && SDL_WaitEventTimeout(&ev, timeout)) {
                handle(ev);
                while (running && SDL_PollEvent(&ev)) {
                    handle(ev);
                }
            }
            slept = true;
            if (present) {
                renderer->Present();
                present = false;
            }
            if (!running) {
                break;
            }
        }
        followWindow();
        const Uint64 now = SDL_GetPerformanceCounter();
        const double elapsed = static_cast<double>(now - last) / freq;
        last = now;
        // A slow frame drops animation time (at most two frames' worth pass) instead of
        // jumping; after an idle sleep the whole time passes, so timed waits come due.
        const double budget = 2.0 / refresh;
        const auto dt = static_cast<float>(slept ? elapsed : std::min(elapsed, budget));
        if (recorder) {
            recorder->Frame(dt);
        }
        {
            StartupPhase phase("frame");
            session.Step(dt);
        }
        if (!trimmed && session.root() && session.root()->Shown()) {
            StartupLog::Done();
            // Start-up's parsing and checking freed far more than the game keeps: give it back.
            trimmed = true;
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        }
        ++frames;
        if (opt.frames && frames >= *opt.frames) {
            break;
        }
        // Never faster than the refresh: wait out the rest of the frame, taking input meanwhile.
        for (;;) {
            const Uint64 t = SDL_GetPerformanceCounter();
            if (t - now >= interval || !running) {
                break;
            }
            const int ms = static_cast<int>(static_cast<double>(interval - (t - now)) * 1000.0 / freq);
            if (ms < 1) {
                SDL_Delay(0);
                break;
            }
            if (SDL_WaitEventTimeout(&ev, ms)) {
                handle(ev);
            }
        }
    }
    if (!opt.screenshot.empty()) {
        Screenshot(engine, *renderer, opt.screenshot);
    }
    engine.SetRenderer(nullptr);
    if (recorder && session.root()) {
        Driver driver(session);
        recorder->Finish(driver.State());
    }
    if (GameRoot* root = session.root()) {
        root->OnApplicationPause(true);
    }
    return engine.quitRequested() ? engine.exitCode() : 0;
}

int Run(const AppOptions& opt, bool headless) {
    std::string error;
    // A data folder of its own for a driver run that names none; removed at the end.
    ScratchFolder temp;
    SessionOptions so;
    so.screenWidth = opt.screenWidth;
    so.screenHeight = opt.screenHeight;
    so.seed = opt.seed;
    so.dataDir = opt.dataDir;
    so.stage = opt.stage;
    so.daily = opt.daily;
    // A player's window opens on the map; scripted, recorded and chosen starts on the board.
    so.home = !headless && opt.drive.empty() && opt.record.empty() && opt.replay.empty() && !opt.stage &&
              opt.daily.empty();
    so.stages = opt.stages;
    // A player's first run in a window shows the tutorial; headless runs only when asked.
    so.tutorial = opt.tutorial || !headless;
    // Only a window plays sound; the driver still records what was played.
    so.sound = !headless;
    if (!opt.drive.empty()) {
        // Scripts decide what each rewarded ad does.
        so.services = platform::ServiceBackends::Scripted;
        if (opt.dataDir.empty()) {
            if (!temp.Make("drive", &error)) {
                std::fprintf(stderr, "pebbleford: %s\n", error.c_str());
                return 1;
            }
            so.dataDir = temp.path();
        }
    }
    if (so.dataDir.empty() && GameSession::DefaultDataDir().empty()) {
        std::fprintf(stderr, "pebbleford: %s\n", GameSession::kNoDataDir);
        return 1;
    }
    if (!opt.seedGiven && !headless) {
        // A player's runs differ; headless runs stay reproducible.
        so.seed = static_cast<unsigned>(SDL_GetPerformanceCounter());
    }
    // Destroyed (progress saved) before SDL_Quit in main.
    std::optional<StartupPhase> sessionPhase(std::in_place, "session");
    GameSession session(so);
    sessionPhase.reset();

    ReplayRecorder recorder;
    if (!opt.record.empty()) {
        ReplayHeader h;
        h.seed = so.seed;
        h.screenWidth = so.screenWidth;
        h.screenHeight = so.screenHeight;
        h.stage = so.stage.value_or(0);
        h.tutorial = so.tutorial;
        h.stages = so.stages.empty() ? std::string() : std::filesystem::absolute(so.stages).string();
        h.settings = session.settings().All();
        if (!recorder.Open(opt.record, h, &error)) {
            std::fprintf(stderr, "pebbleford: %s\n", error.c_str());
            return 1;
        }
    }
    if (!headless) {
        session.ReadAhead();
        OpenDisplayAhead();
    }
    std::optional<StartupPhase> bootPhase(std::in_place, "boot");
    if (!session.Boot(&error)) {
        std::fprintf(stderr, "pebbleford: %s\n", error.c_str());
        return 1;
    }
    bootPhase.reset();
    try {
        if (!opt.drive.empty()) {
            return RunDriver(session, opt);
        }
        if (opt.headless) {
            return RunHeadless(session, opt);
        }
        const int code = RunWindow(session, opt, recorder.isOpen() ? &recorder : nullptr);
        // Closing the window is the player's way out, a stop signal included.
        return StopSignal() ? 0 : code;
    } catch (const TemplateError& e) {
        // A template damaged in a way only building it shows: one message, progress kept.
        std::fprintf(stderr, "pebbleford: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    StartupLog::Mark("main");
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
    InstallStopSignals();
    Resources::SetExecutable(argv[0]);
    if (!opt.resources.empty()) {
        Resources::SetRoot(opt.resources);
    }
    const bool headless = opt.headless || !opt.drive.empty() || !opt.replay.empty();
    if (headless) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (!opt.replay.empty()) {
        const int code = PlayReplay(opt.replay, opt.dataDir, std::cout);
        SDL_Quit();
        return StopSignal() ? StoppedBySignal() : code;
    }
    if (!opt.editor.empty()) {
        return RunEditor(opt);
    }
    if (!headless && !std::getenv("SDL_VIDEODRIVER") &&
        !(std::getenv("DISPLAY") && *std::getenv("DISPLAY")) &&
        !(std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr,
                     "pebbleford: no window can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                     "To run without a display: pebbleford --headless --frames 600 --screenshot board.png\n");
        return 1;
    }
    const int code = Run(opt, headless);
    SDL_Quit();
    return code;
}
