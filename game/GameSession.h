#pragma once
// One run of the game without its window: the engine, the stored settings and the game
// scene. The app drives it with real frame times; tests, tools and the automation driver
// drive it with a fixed step.

#include "game/core/GameRoot.h"
#include "platform/loop/Engine.h"
#include "platform/services/Services.h"
#include "platform/settings/Settings.h"

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

// The emulated phone screen's sides, in pixels, that a run accepts.
constexpr int kMinScreenSide = 120;
constexpr int kMaxScreenSide = 8192;

struct SessionOptions {
    int screenWidth = 720;
    int screenHeight = 1280;
    uint32_t seed = 1;
    std::filesystem::path dataDir; // empty: the user's data folder
    std::optional<int> stage;      // start here instead of the stored stage
    std::string daily;             // start with the daily of this date (YYYY-MM-DD) instead
    bool home = false;             // open the stage map over the first stage (a player's run)
    std::filesystem::path stages;  // a stage file to play instead of the shipped one
    // Show the first-run tutorial as on a new install. Without it the session marks the
    // tutorial as seen (when the stored settings do not say otherwise), so that scripts see
    // the plain game.
    bool tutorial = false;
    // False: no sound device is opened (headless and driver runs); sounds are still recorded
    // as played and end by the clock.
    bool sound = true;
    // Service backends: the desktop ones for a player; scripted ones for tests and the driver.
    platform::ServiceBackends services = platform::ServiceBackends::Desktop;
    // The system asks for reduced motion (the page's prefers-reduced-motion); the player's own
    // switch, once set, wins.
    bool systemReducedMotion = false;
};

class GameSession {
public:
    static constexpr float kFixedStep = 1.0f / 60.0f;

    explicit GameSession(SessionOptions options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Starts reading and checking the resource folder and the stage file on worker threads, so
    // that Boot, which waits for them, finds them done (a window opens meanwhile). Optional.
    void ReadAhead();
    // Loads the game scene; false with a message when it cannot be built.
    bool Boot(std::string* error);

    void Step(float dt) { m_engine.Step(dt); }
    void RunFrames(int frames);
    // Steps until the first stage is laid out and shows (or start-up fails); false on failure.
    bool RunUntilPlaying(int maxFrames = 600);
    // Whether a stage is laid out (dealt, or resumed).
    bool Laid() const;

    platform::Engine& engine() { return m_engine; }
    platform::Settings& settings() { return *m_settings; }
    platform::Services& services() { return *m_services; }
    // The stage in progress on disk.
    StageKeeper& stageKeeper() { return *m_stageKeeper; }
    // Runs after each successful store of the stage in progress, with the text written.
    void SetOnStageSaved(std::function<void(const std::string&)> hook) {
        m_stageKeeper->SetOnSaved(std::move(hook));
    }
    GameRoot* root() const { return m_root.get(); }
    const std::filesystem::path& dataDir() const { return m_dataDir; }

    // The user's data folder for stored settings and logs; empty when there is none (see
    // kNoDataDir).
    static std::filesystem::path DefaultDataDir();
    static const char* kNoDataDir;

private:
    SessionOptions m_options;
    // Declared before the engine so that it outlives the scene that calls into it.
    std::unique_ptr<platform::Services> m_services;
    platform::Engine m_engine;
    std::filesystem::path m_dataDir;
    std::unique_ptr<platform::Settings> m_settings;
    std::unique_ptr<StageKeeper> m_stageKeeper;
    platform::Ref<GameRoot> m_root;
    std::future<std::string> m_checkAhead;
    std::shared_future<ParsedStageFile> m_stagesAhead;
};
