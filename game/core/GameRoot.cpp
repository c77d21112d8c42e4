#include "game/core/GameRoot.h"

#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "game/core/GameBoard.h"
#include "game/rules/BoardFit.h"
#include "game/rules/Solver.h"
#include "game/services/VornhaleNative.h"
#include "game/tutorial/FirstRun.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"

#include <algorithm>
#include <fmt/format.h>

using namespace platform;
using Vornhale::Config;

// ---- Engine hooks -------------------------------------------------------------------------

void GameRoot::Deserialize(const Fields& f) {
    f.Get("GameTrans", GameTrans);
    f.Get("UITrans", UITrans);
    f.Get("TilePref", TilePref);
    f.Get("BoardPref", BoardPref);
    f.Get("ParticlePref", ParticlePref);
    f.Get("LockScreen", LockScreen);
}

void GameRoot::Start() {
    Engine::Current()->routines().Start(this, StartUp());
}

void GameRoot::Update(float dt) {
    if (isStartGame && !model.Playing()) {
        // A move has ended the stage and its tiles are still landing: whatever opened with
        // that move goes, so that its end popup is all that takes input.
        CloseStagePopups();
    }
    if (!isStartGame || IsPaused()) {
        return;
    }
    if (checkBonusTimer > 0) {
        checkBonusTimer -= dt;
        if (checkBonusTimer <= 0) {
            combo = 0;
        }
    }
}

void GameRoot::OnApplicationPause(bool pausing) {
    if (pausing && Engine::Current()->settings()) {
        settings().Save();
    }
}

Settings& GameRoot::settings() const {
    return *Engine::Current()->settings();
}

int GameRoot::GetSetting(const char* key, int defaultValue) const {
    Settings* s = Engine::Current()->settings();
    return s ? s->GetInt(key, defaultValue) : defaultValue;
}

void GameRoot::SetSetting(const char* key, int value) const {
    if (Settings* s = Engine::Current()->settings()) {
        s->SetInt(key, value);
    }
}

// ---- Start-up -----------------------------------------------------------------------------

void GameRoot::FailStart(const std::string& message) {
    m_startFailed = true;
    Log::Error(message);
    Engine::Current()->RequestQuit(1);
}

Routine GameRoot::StartUp() {
    pluginMgr.Init();
    co_await LoadGame();
}

Routine GameRoot::LoadGame() {
    co_await Vornhale::SoundPlayer::Create();
    co_await Config::Create();
    co_await Vornhale::Tables::Create();
    if (!Vornhale::SoundPlayer::Instance() || !Config::Instance() || !Vornhale::Tables::Instance()) {
        FailStart("start-up stopped: a required asset (SoundPlayer, Config or Tables) could not be loaded");
        co_return;
    }
    if (const SpriteAtlas* icons = Config::Instance()->IconAtlas) {
        dataMgr.maxIcons = static_cast<int>(icons->spriteCount());
    }

    dataMgr.LoadTables();
    // A stage file that cannot be read never counts as loaded; waiting for it would leave the
    // player behind the lock screen for ever, so start-up stops with the loader's message.
    if (!dataMgr.loadError().empty()) {
        // The store has written its message (file, place, rule) to the error log.
        m_startFailed = true;
        Engine::Current()->RequestQuit(1);
        co_return;
    }
    while (!dataMgr.isLoaded()) {
        co_await NextFrame{};
    }
    if (dataMgr.GetTotalStageCnt() == 0) {
        FailStart("start-up stopped: the stage data file holds no stages");
        co_return;
    }

    std::string error;
    Object* boardObj = nullptr;
    try {
        boardObj = Instantiate(BoardPref, GameTrans.get(), Engine::Current()->assets());
    } catch (const TemplateError& e) {
        FailStart(std::string("start-up stopped: ") + e.what());
        co_return;
    }
    board = boardObj->GetComponent<GameBoard>();
    if (!board) {
        FailStart("start-up stopped: the board template carries no GameBoard");
        co_return;
    }
    throwTilePool.Init(TilePref, board->poolTrans.get(), 100);
    if (startStage > 0 && !dataMgr.ExistStage(startStage)) {
        FailStart(
            fmt::format("start-up stopped: there is no stage {}; the stage data file has stages 1 to {}",
                        startStage, dataMgr.GetTotalStageCnt()));
        co_return;
    }
    CurStage = startStage > 0 ? startStage : GetSetting(Config::MAX_STAGE_KEY, 1);
    if (!dataMgr.ExistStage(CurStage)) {
        // A stored stage that the file no longer has (a shorter file shipped): go to the last.
        CurStage = std::clamp(CurStage, 1, dataMgr.GetTotalStageCnt());
    }
    VisibleLockScreen(false);
    VornhaleNative::SetAdvertiserTrackingEnabled();
    StartGame(CurStage);
    MaybeStartTutorial();
}

// ---- Layout -------------------------------------------------------------------------------

void GameRoot::ReturnToPool(Object* obj) {
    obj->SetActive(false);
    obj->SetParent(board->poolTrans.get(), true);
}

Tile* GameRoot::TileById(int id) const {
    if (id < 0 || id >= static_cast<int>(m_tileById.size())) {
        return nullptr;
    }
    return m_tileById[static_cast<size_t>(id)].get();
}

Tile* GameRoot::GetTile(int x, int y, int floor) const {
    return TileById(model.FindOnBoard(x, y, floor));
}

int GameRoot::MaxSlot() const {
    const int stored = GetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT);
    if (stored == Config::MAX_SLOT_CNT || stored == Config::MAX_SLOT_CNT + 1) {
        return stored;
    }
    // A damaged value would end every stage at the first tile, or never.
    SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT);
    return Config::MAX_SLOT_CNT;
}

int GameRoot::ItemCount(const char* key) const {
    return std::max(0, GetSetting(key, Config::MAX_ITEM_CNT));
}

void GameRoot::StartGame(int level) {
    Engine& engine = *Engine::Current();
    // The previous board's flights, shrinks and hints must not reach the new one: the pool
    // hands the same tile objects out again.
    m_boardWork.EndAll();
    // Nothing of the last stage stays open over the new deal, nor opens over it later.
    CloseStagePopups();

    Undo.Init();
    Object* slot = board->slotTrans.get();
    for (size_t i = slot->childCount(); i-- > 0;) {
        ReturnToPool(slot->child(i));
    }
    for (size_t i = InBoardTiles.size(); i-- > 0;) {
        if (Tile* t = InBoardTiles[i].get()) {
            ReturnToPool(t->object());
        }
        InBoardTiles.erase(InBoardTiles.begin() + static_cast<long>(i));
    }
    // Flying copies stop where they are; they go back to the pool as well.
    Object* pool = board->poolTrans.get();
    for (size_t i = 0; i < pool->childCount(); ++i) {
        pool->child(i)->SetActive(false);
    }

    Score = 0;
    checkBonusTimer = Config::CHECK_BONUS_TIME;
    combo = 0;
    board->InitStage();

    const StageData& data = dataMgr.GetStageData(level);
    Node& area = board->tileTrans->node();
    area.SetSize({1140, 1365});

    // The deal: icons in file order, shuffled from the engine's random source, and dealt
    // again from it while the solver cannot prove the deal winnable.
    rules::DealWinnable(model, data, engine.random(), Config::MAX_SLOT_CNT);
    m_tileById.assign(data.tiles.size(), {});
    m_flights.assign(data.tiles.size(), {});
    m_after.assign(data.tiles.size(), -1);
    m_reveals.assign(data.tiles.size(), std::nullopt);
    int minRow = 9, maxRow = 0, minCol = 10, maxCol = 0;
    for (size_t i = 0; i < data.tiles.size(); ++i) {
        const TileData& td = data.tiles[i];
        max_floor = std::max(max_floor, td.floor);
        minRow = std::min(minRow, td.row);
        maxRow = std::max(maxRow, td.row + 1);
        minCol = std::min(minCol, td.col);
        maxCol = std::max(maxCol, td.col + 1);
        Object* obj = throwTilePool.getPooledObject();
        obj->SetParent(board->tileTrans.get(), false);
        obj->SetActive(true);
        Tile* tile = obj->GetComponent<Tile>();
        tile->modelId = -1;
        tile->Set(model.Icon(static_cast<int>(i)), td.row, td.col, td.floor, data.even_interval_y);
        tile->modelId = static_cast<int>(i);
        m_tileById[i] = tile;
        InBoardTiles.push_back(tile);
    }

    const Screen& screen = engine.screen();
    const float W = static_cast<float>(screen.width);
    const float H = static_cast<float>(screen.height);
    m_boardScale = rules::BoardScale(maxRow - minRow, maxCol - minCol, max_floor >= 2, W, H);

    const float S = m_boardScale;
    // The bounding box of the tiles centred on the board view, whatever the stage's shape.
    area.SetLocalPosition(GameBoard::TileAreaPosition(data, S));
    area.SetLocalScale(Vec3::Uniform(S));

    CurStage = level;
    isStartGame = true;
    board->PlayDropIn();
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlayBGM("bgm");
    }
}

void GameRoot::RefreshClickAble() {
    for (const Ref<Tile>& t : InBoardTiles) {
        if (Tile* tile = t.get()) {
            tile->CheckClickEnabled();
        }
    }
}

// ---- Transitions --------------------------------------------------------------------------

void GameRoot::ReplayGame() {
    StartGame(CurStage);
}

void GameRoot::NextStage() {
    if (dataMgr.ExistStage(CurStage + 1)) {
        StartGame(CurStage + 1);
    } else {
        StartGame(CurStage);
    }
}

void GameRoot::SetBoardButtons(bool enabled) {
    for (const Ref<Tile>& t : InBoardTiles) {
        if (Tile* tile = t.get()) {
            if (enabled) {
                tile->CheckClickEnabled();
            } else {
                tile->SetBtnEnables(false);
            }
        }
    }
}

void GameRoot::FailGame() {
    // No tap reaches the board from now on, also before the popup has loaded.
    model.End(rules::Phase::Failed);
    SetBoardButtons(false);
    CloseStagePopups();
    ShowFailPopup();
    isStartGame = false;
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("fail");
    }
}

void GameRoot::ClearGame() {
    model.End(rules::Phase::Cleared);
    SetBoardButtons(false);
    const int next = CurStage + 1;
    if (dataMgr.ExistStage(next)) {
        SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT);
        if (GetSetting(Config::MAX_STAGE_KEY, 0) < next) {
            SetSetting(Config::MAX_STAGE_KEY, next);
        }
    }
    // Progress must survive a crash, not only a pause.
    if (Settings* stored = Engine::Current()->settings()) {
        stored->Save();
    }
    CloseStagePopups();
    ShowClearPopup();
    isStartGame = false;
    pluginMgr.Analytics().EventWithStage("m_stage_clear", CurStage);
}
