/*
 * Owns the parts of a running game and drives them frame by frame. Step moves two clocks first,
 * game time at the time scale and real time without it, so that the whole frame sees the same
 * values. Between frames IsIdle tells whether something needs the next one at once, and IdleWaitMs
 * turns the nearest timed wait into a sleep. Engines stack through a global pointer, each
 * remembering the one before it.
 */
#include "platform/loop/Engine.h"

#include "platform/assets/AssetLoader.h"
#include "platform/assets/Template.h"
#include "platform/audio/Audio.h"
#include "platform/loop/StartupLog.h"
#include "platform/render/Renderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {
Engine* g_current = nullptr;
}

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options options) : m_random(options.seed), m_camera(&m_screen) {
    m_screen.width = options.screenWidth;
    m_screen.height = options.screenHeight;
    RegisterPlatformComponents();
    m_previous = g_current;
    // Set before the parts below are built, so Current() already answers with this engine
    // meanwhile.
    g_current = this;
    m_scene = std::make_unique<Scene>(this);
    m_scene->SetWalkKinds(&WalkKindsOf);
    m_events = std::make_unique<EventSystem>(this);
    m_assets = std::make_unique<AssetLoader>();
    m_audio = std::make_unique<Audio>();
    // Real time, so that the time scale does not bend the sound clock.
    m_audio->SetClock([this] { return m_realTime; });
}

Engine::~Engine() {
    // The scene is declared first and would by itself be destroyed last, after the routines that
    // OnComponentDisabled reaches. It is therefore torn down here, while the other members still
    // exist.
    m_tweens.KillAll();
    m_scene->Clear();
    m_scene.reset();
    if (g_current == this) {
        g_current = m_previous;
    }
}

Engine* Engine::Current() {
    return g_current;
}

void Engine::OnComponentDisabled(Component* c) {
    m_routines.StopAll(c);
}

void Engine::Step(float dt) {
    ++m_frame;
    // At a scale of 0.5 a dt of 0.1 moves game time by 0.05 and real time by 0.1.
    m_dt = dt * m_timeScale;
    m_time += m_dt;
    m_realTime += dt;
    m_routines.SetClock(m_frame, m_time, m_realTime);
    // A wake time that has been reached is served by this very frame, so it is dropped.
    m_wakeAt.erase(std::remove_if(m_wakeAt.begin(), m_wakeAt.end(), [this](double t) { return t <= m_time; }),
                   m_wakeAt.end());

    m_events->Process(m_input.TakeEvents()); // 1
    {
        StartupPhase phase("starts");
        m_scene->RunStarts(); // 2
    }
    {
        StartupPhase phase("updates");
        m_scene->RunUpdates(m_dt); // 3
    }
    {
        StartupPhase phase("loads");
        m_assets->Poll(m_frame); //   loads asked for earlier
    }
    {
        StartupPhase phase("routines");
        m_routines.ResumeWaiting(m_frame, m_time, m_realTime); // 4
    }
    m_audio->Poll();
    m_tweens.Advance(m_dt); // 5
    RunAnimations(*m_scene, m_dt);
    RunLayouts(*m_scene);                 // 6
    if (m_drawEveryFrame && m_renderer) { // 7
        StartupPhase phase("draw");
        Draw();
    }
    m_routines.ResumeEndOfFrame(m_frame); // 8
    m_scene->FlushDestroyed(m_time);      // 9
}

void Engine::Draw() {
    if (m_renderer) {
        DrawScene(*this, *m_renderer);
    }
}

bool Engine::IsIdle() const {
    // KeepAwake stores the current frame number, so its request lapses when the next Step counts
    // on.
    return m_awakeFrame != m_frame && m_tweens.Count() == 0 && !m_routines.NeedsEveryFrame() &&
           !m_input.HasPending() && !m_scene->HasPendingDestroy() && !m_assets->HasPending() &&
           !m_audio->HasPending() && !m_scene->HasPendingStarts() && !AnyAnimating(*m_scene);
}

double Engine::NextDueIn() const {
    double due = -1;
    auto consider = [&](double t) {
        if (t >= 0 && (due < 0 || t < due)) {
            due = t;
        }
    };
    // Game time runs at the time scale; waits are in real seconds.
    const double game = m_routines.NextDue(false);
    // At scale 0 game time stands still and its waits cannot come due, so they are left out, which
    // also avoids dividing by zero. At 0.5, a wait 1 s away in game time is 2 s away.
    if (game >= 0 && m_timeScale > 0) {
        consider((game - m_time) / m_timeScale);
    }
    const double real = m_routines.NextDue(true);
    consider(real < 0 ? -1 : real - m_realTime);
    for (double t : m_wakeAt) {
        if (m_timeScale > 0) {
            consider((t - m_time) / m_timeScale);
        }
    }
    // A frame when the last sound ends, which lets the sound device pause.
    consider(m_audio->QuietIn());
    return due < 0 ? -1 : std::max(0.0, due);
}

int Engine::IdleWaitMs() const {
    const double due = NextDueIn();
    if (due < 0) {
        return -1;
    }
    // The small subtraction absorbs rounding error: 16.0000000001 ms gives 16, while 16.2 gives
    // 17.
    return static_cast<int>(std::ceil(due * 1000.0 - 1e-6));
}

void Engine::WakeAt(double time) {
    m_wakeAt.push_back(time);
}

} // namespace platform
