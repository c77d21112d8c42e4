#include "game/GameSession.h"

#include "framework/config/Config.h"
#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "game/core/GameBoard.h"
#include "game/core/Registration.h"
#include "game/tutorial/FirstRun.h"
#include "platform/assets/AssetLoader.h"
#include "platform/audio/Audio.h"
#include "platform/services/Log.h"

#include <cstdlib>

using namespace platform;

std::filesystem::path GameSession::DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "pebbleford";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "pebbleford";
    }
    return std::filesystem::current_path() / "pebbleford-data";
}

GameSession::GameSession(SessionOptions options)
    : m_options(std::move(options)),
      m_engine(Engine::Options{m_options.screenWidth, m_options.screenHeight, m_options.seed}) {
    m_dataDir = m_options.dataDir.empty() ? DefaultDataDir() : m_options.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(m_dataDir, ec);
    Log::SetFile((m_dataDir / "pebbleford.log").string());
    m_services = std::make_unique<Services>(Services::Options{m_options.services, m_dataDir});
    m_services->Attach(m_engine);
    m_settings = std::make_unique<Settings>(m_dataDir / "settings.json");
    m_engine.SetSettings(m_settings.get());
    // Asset singletons belong to one run; a new session loads its own.
    Vornhale::SoundPlayer::Reset();
    Vornhale::Config::Reset();
    Vornhale::Tables::Reset();
}

GameSession::~GameSession() {
    if (m_settings) {
        m_settings->Save();
    }
    Log::SetFile({});
}

bool GameSession::Boot(std::string* error) {
    RegisterGameComponents();
    if (!m_options.tutorial && !m_settings->HasKey(FirstRun::kDoneKey)) {
        m_settings->SetInt(FirstRun::kDoneKey, 1);
    }
    m_engine.audio().Open();
    std::string loadError;
    Prefab scene = m_engine.assets().LoadPrefab("GameScene", &loadError);
    if (!scene) {
        *error = loadError;
        return false;
    }
    try {
        Object* obj = Instantiate(scene, nullptr, m_engine.assets());
        m_root = obj->GetComponent<GameRoot>();
    } catch (const TemplateError& e) {
        *error = e.what();
        return false;
    }
    if (!m_root) {
        *error = "the game scene has no GameRoot";
        return false;
    }
    m_root->startStage = m_options.stage.value_or(0);
    if (!m_options.stages.empty()) {
        m_root->dataMgr.sourcePath = m_options.stages;
    }
    return true;
}

void GameSession::RunFrames(int frames) {
    for (int i = 0; i < frames && !m_engine.quitRequested(); ++i) {
        m_engine.Step(kFixedStep);
    }
}

bool GameSession::RunUntilPlaying(int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (m_engine.quitRequested()) {
            return false;
        }
        if (m_root && m_root->isStartGame) {
            return true;
        }
        m_engine.Step(kFixedStep);
    }
    return m_root && m_root->isStartGame;
}
