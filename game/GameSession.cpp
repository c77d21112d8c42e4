#include "game/GameSession.h"

#include "framework/config/Config.h"
#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "game/core/Accessibility.h"
#include "game/core/GameBoard.h"
#include "game/core/Registration.h"
#include "game/data/Daily.h"
#include "game/tutorial/FirstRun.h"
#include "platform/assets/AssetLoader.h"
#include "platform/assets/ResourceCheck.h"
#include "platform/assets/Resources.h"
#include "platform/audio/Audio.h"
#include "platform/loop/StartupLog.h"
#include "platform/services/Log.h"
#include "platform/services/Signals.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using namespace platform;

std::filesystem::path GameSession::DefaultDataDir() {
    // The XDG rule: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, the
    // home folder coming from the password database when HOME is unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / "pebbleford";
    }
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user && user->pw_dir && *user->pw_dir == '/' ? user->pw_dir : nullptr;
    }
    if (!home) {
        return {};
    }
    return std::filesystem::path(home) / ".local" / "share" / "pebbleford";
}

const char* GameSession::kNoDataDir =
    "no data folder for the stored progress: neither XDG_DATA_HOME nor HOME is set and the user has no "
    "home folder; name one with --data-dir DIR";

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
    m_stageKeeper = std::make_unique<StageKeeper>(
        m_dataDir.empty() ? std::filesystem::path{} : m_dataDir / rules::StageSave::kFileName);
    // Asset singletons belong to one run; a new session loads its own.
    Vornhale::SoundPlayer::Reset();
    Vornhale::Config::Reset();
    Vornhale::Tables::Reset();
}

GameSession::~GameSession() {
    // The combo clock as it stands, not as it stood at the last move.
    if (m_root && Laid()) {
        m_root->SaveStage();
        m_root->FlushStage();
    }
    if (m_settings) {
        m_settings->Save();
    }
    // The asset singletons point into this session's engine: none may outlive it.
    Vornhale::SoundPlayer::Reset();
    Vornhale::Config::Reset();
    Vornhale::Tables::Reset();
    Log::SetFile({});
}

void GameSession::ReadAhead() {
    // The atlases' images decode on worker threads from now on (before the check starts, which
    // reads the same atlases).
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Resources::Path("sprites"), ec)) {
        if (entry.path().extension() == ".json") {
            m_engine.assets().GetAtlas(entry.path().stem().string());
        }
    }
    m_engine.assets().DecodeAtlasesAhead();
    if (!m_checkAhead.valid()) {
        m_checkAhead = std::async(std::launch::async, [] { return CheckResources(); });
    }
    if (!m_stagesAhead.valid()) {
        m_stagesAhead = DataMgr::ReadAhead(m_options.stages);
    }
}

bool GameSession::Boot(std::string* error) {
    // A damaged resource file stops start-up here, with its name, place and rule.
    {
        StartupPhase phase("resource-check");
        const std::string problem = m_checkAhead.valid() ? m_checkAhead.get() : CheckResources();
        if (!problem.empty()) {
            *error = problem;
            return false;
        }
    }
    RegisterGameComponents();
    Accessibility::SetSystemReducedMotion(m_options.systemReducedMotion);
    Accessibility::Apply();
    if (!m_options.tutorial && !m_settings->HasKey(FirstRun::kDoneKey)) {
        m_settings->SetInt(FirstRun::kDoneKey, 1);
    }
    {
        StartupPhase phase("audio-open");
        if (m_options.sound) {
            m_engine.audio().Open();
            // The music starts when it is decoded, not in the frame that lays the stage out.
            m_engine.audio().DecodeLoopsInBackground(true);
        } else {
            m_engine.audio().OpenSilent();
        }
    }
    StartupPhase phase("scene");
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
    m_root->homeAtStart = m_options.home;
    if (!m_options.daily.empty()) {
        std::string problem;
        m_root->startDaily = Daily::Parse(m_options.daily, &problem);
        if (!m_root->startDaily) {
            *error = "the daily challenge's date: " + problem;
            return false;
        }
    }
    m_root->stageKeeper = m_stageKeeper.get();
    if (!m_options.stages.empty()) {
        m_root->dataMgr.sourcePath = m_options.stages;
    }
    // The stage file is read and checked now, before any frame: a refused file stops the run
    // here, however few frames it was to have.
    StartupPhase stagesPhase("stage-file");
    DataMgr& stages = m_root->dataMgr;
    std::string iconAtlas = "Icons";
    if (auto config = m_engine.assets().LoadJson("Config", nullptr); config && config->is_object()) {
        iconAtlas = config->value("IconAtlas", iconAtlas);
    }
    if (const SpriteAtlas* icons = m_engine.assets().GetAtlas(iconAtlas)) {
        stages.maxIcons = static_cast<int>(icons->spriteCount());
    }
    if (m_stagesAhead.valid()) {
        stages.UseReadAhead(std::move(m_stagesAhead));
    }
    stages.logLoadErrors = false; // the caller of Boot reports it
    stages.LoadTables();
    stages.logLoadErrors = true;
    if (!stages.loadError().empty()) {
        *error = stages.loadError();
        return false;
    }
    return true;
}

void GameSession::RunFrames(int frames) {
    for (int i = 0; i < frames && !m_engine.quitRequested() && !StopSignal(); ++i) {
        m_engine.Step(kFixedStep);
    }
}

bool GameSession::RunUntilPlaying(int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (m_engine.quitRequested() || StopSignal()) {
            return false;
        }
        if (Laid() && m_root->Shown()) {
            return true;
        }
        m_engine.Step(kFixedStep);
    }
    return Laid() && m_root->Shown();
}

bool GameSession::Laid() const {
    // A resumed failed stage is laid out without being in play.
    return m_root && m_root->board && m_root->model.phase() != rules::Phase::Idle;
}
