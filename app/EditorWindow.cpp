/*
 * Runs the stage editor on the file named in the options, in a window or without one. Mouse clicks
 * reach the StageEditor through ClickAt and keys through Key, both before the engine steps that
 * frame, so an edit is in place when the frame is laid out. The headless path takes no input: it
 * steps a set number of frames and can save a picture.
 */
#include "EditorWindow.h"

#include "game/editor/StageEditor.h"
#include "platform/loop/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/services/Signals.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace {

// Undo, redo and save need Ctrl, and their letters do nothing without it; the other keys act
// whatever modifiers are held.
void Key(StageEditor& editor, const SDL_KeyboardEvent& key) {
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    std::string message;
    switch (key.keysym.sym) {
    case SDLK_z:
        if (ctrl) {
            editor.Undo();
        }
        break;
    case SDLK_y:
        if (ctrl) {
            editor.Redo();
        }
        break;
    case SDLK_s:
        if (ctrl) {
            editor.Save(&message);
            std::printf("%s\n", message.c_str());
            std::fflush(stdout);
        }
        break;
    case SDLK_PAGEUP:
    case SDLK_UP:
        editor.NextFloor(1);
        break;
    case SDLK_PAGEDOWN:
    case SDLK_DOWN:
        editor.NextFloor(-1);
        break;
    case SDLK_RIGHT:
        editor.NextStage(1);
        break;
    case SDLK_LEFT:
        editor.NextStage(-1);
        break;
    case SDLK_PLUS:
    // SDL reports the key without Shift applied, so where plus is typed as Shift and the equals
    // key, the press arrives as SDLK_EQUALS.
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        editor.ChangeIcons(1);
        break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        editor.ChangeIcons(-1);
        break;
    case SDLK_n:
        editor.NewStage();
        break;
    case SDLK_b:
        editor.DropBand();
        break;
    default:
        break;
    }
}

} // namespace

int RunEditor(const AppOptions& opt) {
    Engine engine(Engine::Options{opt.screenWidth, opt.screenHeight, opt.seed});
    std::string error;
    StageEditor* editor = StageEditor::Create(opt.editor, &error);
    if (!editor) {
        std::fprintf(stderr, "pebbleford: %s\n", error.c_str());
        return 1;
    }
    if (opt.stage) {
        // NextStage takes a relative step while --stage counts from 1, so --stage 5 moves by 4 and
        // --stage 1 by 0.
        editor->NextStage(*opt.stage - 1);
    }
    if (opt.headless) {
        for (int i = 0; i < opt.frames.value_or(30); ++i) {
            engine.Step(1.0f / 60.0f);
        }
        // One more step follows FinishMeasuring, so the scene has passed a frame after it before
        // the picture is drawn; without --frames that makes 31 steps.
        editor->FinishMeasuring();
        engine.Step(1.0f / 60.0f);
        if (!opt.screenshot.empty()) {
            auto renderer = MakeSoftwareRenderer(opt.screenWidth, opt.screenHeight);
            engine.SetRenderer(renderer.get());
            engine.Draw();
            if (!renderer->SavePNG(opt.screenshot)) {
                std::fprintf(stderr, "pebbleford: could not write the screenshot %s\n",
                             opt.screenshot.c_str());
                return 1;
            }
        }
        return 0;
    }
    // A driver already named in the environment is kept. SDL reads the variable when its video
    // starts, so this must come before the window is made.
    if (!std::getenv("SDL_VIDEODRIVER") && std::getenv("DISPLAY") && *std::getenv("DISPLAY")) {
        setenv("SDL_VIDEODRIVER", "x11", 0);
    }
    auto renderer = MakeWindowRenderer("Pebbleford", opt.screenWidth, opt.screenHeight, &error);
    if (!renderer) {
        std::fprintf(stderr, "pebbleford: no window can be opened (%s)\n", error.c_str());
        return 1;
    }
    engine.SetRenderer(renderer.get());
    // The loop below calls Step but not Draw, so the drawing rests on this setting.
    engine.SetDrawEveryFrame(true);
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    bool running = true;
    // A stop signal ends the editor as closing its window does (unsaved edits are not written:
    // a save is the designer's own choice).
    while (running && !StopSignal()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT) {
                running = false;
            } else if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_LEFT) {
                // Screen pixels from the top-left corner, as the editor takes clicks.
                const Vec2 p = renderer->WindowToScreen(
                    {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
                // Flips y: at a height of 1280, a p.y of 1180 becomes 100 from the top.
                editor->ClickAt({p.x, static_cast<float>(renderer->height()) - p.y});
            } else if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                renderer->SyncWindowSize();
            } else if (ev.type == SDL_KEYDOWN && !ev.key.repeat) {
                Key(*editor, ev.key);
            }
        }
        // Laid out and drawn at the window's own pixels.
        engine.screen().width = renderer->width();
        engine.screen().height = renderer->height();
        const Uint64 now = SDL_GetPerformanceCounter();
        engine.Step(static_cast<float>(static_cast<double>(now - last) / freq));
        last = now;
        SDL_Delay(10);
    }
    return 0;
}
