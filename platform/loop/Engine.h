#pragma once
// The engine: one Step(dt) is one frame, in this order:
//   1. input events -> event system -> button clicks
//   2. Start of components that became active
//   3. Update of active components, in hierarchy order
//   4. routines waiting for a frame, a time or a condition
//   5. tweens and sequences, then animations (animators, particles)
//   6. automatic layouts
//   7. drawing
//   8. routines waiting for the end of the frame
//   9. deferred destruction

#include "platform/loop/Random.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Scene.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Input.h"
#include "platform/ui/Screen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Renderer;
class EventSystem;
class AssetLoader;
class Audio;
class Settings;

class Engine {
public:
    struct Options {
        int screenWidth = 720;
        int screenHeight = 1280;
        uint32_t seed = 1;
    };
    Engine();
    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that game code talks to; the last one constructed and not yet destroyed.
    static Engine* Current();

    Scene& scene() { return *m_scene; }
    RoutineRunner& routines() { return m_routines; }
    TweenRunner& tweens() { return m_tweens; }
    Random& random() { return m_random; }
    Input& input() { return m_input; }
    EventSystem& events() { return *m_events; }
    Screen& screen() { return m_screen; }
    Camera& camera() { return m_camera; }
    AssetLoader& assets() { return *m_assets; }
    Audio& audio() { return *m_audio; }

    // Stored settings; the app owns them. Absent in tests that give none.
    Settings* settings() const { return m_settings; }
    void SetSettings(Settings* s) { m_settings = s; }

    Renderer* renderer() const { return m_renderer; }
    void SetRenderer(Renderer* r) { m_renderer = r; }
    // Draw in phase 7 of each step (the window); otherwise only when asked (screenshots).
    void SetDrawEveryFrame(bool on) { m_drawEveryFrame = on; }
    // Draws the scene with the renderer now.
    void Draw();

    void Step(float dt);

    double time() const { return m_time; }
    double realTime() const { return m_realTime; }
    float deltaTime() const { return m_dt; }
    uint64_t frameCount() const { return m_frame; }
    float timeScale() const { return m_timeScale; }
    void SetTimeScale(float s) { m_timeScale = s; }
    // Every label drawn this much larger than authored (a player's larger text); a box that
    // is then too narrow still shrinks its text to fit.
    float textScale() const { return m_textScale; }
    void SetTextScale(float s) { m_textScale = s > 0 ? s : 1.0f; }

    // Called when a component stops being active and enabled: its routines stop.
    void OnComponentDisabled(Component* c);

    // Nothing moves: no tween, no routine looking every frame, no animation, no pending
    // start, destruction or input. The window may then sleep until input or NextDueIn().
    bool IsIdle() const;
    // Seconds until the next timed wait is due; negative when there is none.
    double NextDueIn() const;
    // Something outside the scene wants a frame at this game time (for example a timer).
    void WakeAt(double time);
    // A component animating in its Update asks for the next frame (the loop would otherwise
    // sleep while nothing else moves).
    void KeepAwake() { m_awakeFrame = m_frame; }
    // Milliseconds an idle window may sleep before the next timed wait is due, rounded up so
    // that it wakes when the wait is due, never before; -1: until input comes.
    int IdleWaitMs() const;

    void RequestQuit(int exitCode) {
        m_quit = true;
        m_exitCode = exitCode;
    }
    bool quitRequested() const { return m_quit; }
    int exitCode() const { return m_exitCode; }

private:
    std::unique_ptr<Scene> m_scene;
    RoutineRunner m_routines;
    TweenRunner m_tweens;
    Random m_random;
    Input m_input;
    std::unique_ptr<EventSystem> m_events;
    Screen m_screen;
    Camera m_camera;
    std::unique_ptr<AssetLoader> m_assets;
    std::unique_ptr<Audio> m_audio;
    Settings* m_settings = nullptr;
    Renderer* m_renderer = nullptr;
    bool m_drawEveryFrame = false;
    float m_textScale = 1.0f;
    Engine* m_previous = nullptr;

    double m_time = 0;
    double m_realTime = 0;
    float m_dt = 0;
    float m_timeScale = 1;
    uint64_t m_frame = 0;
    std::vector<double> m_wakeAt;
    uint64_t m_awakeFrame = ~uint64_t{0};
    bool m_quit = false;
    int m_exitCode = 0;
};

} // namespace platform
