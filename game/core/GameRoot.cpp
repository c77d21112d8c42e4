#include "game/core/GameRoot.h"

#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "game/core/GameBoard.h"
#include "game/core/Vibration.h"
#include "game/data/DailyStage.h"
#include "game/data/Progress.h"
#include "game/data/StageDesigns.h"
#include "game/rules/BoardFit.h"
#include "game/rules/BoardGeometry.h"
#include "game/rules/Solver.h"
#include "game/rules/Stars.h"
#include "game/services/VornhaleNative.h"
#include "game/tutorial/FirstRun.h"
#include "platform/loop/Engine.h"
#include "platform/loop/StartupLog.h"
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"

#include <algorithm>
#include <fmt/format.h>
#include <numeric>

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
    popups.Attach(UITrans.get(), *this);
    Engine::Current()->routines().Start(this, StartUp());
}

bool GameRoot::Shown() const {
    return board && !m_unlockPending && !(LockScreen && LockScreen->activeSelf());
}

void GameRoot::Update(float dt) {
    if (m_unlockPending) {
        m_unlockPending = false;
        VisibleLockScreen(false);
        StartupLog::Mark("unlocked");
    }
    // The moves of this frame's taps, stored once, before anything else of the frame.
    FlushStage();
    if (board && m_fittedScreen.width > 0 && !(Engine::Current()->screen() == m_fittedScreen) &&
        (m_dailyPlaying || dataMgr.ExistStage(CurStage))) {
        FitBoard(PlayedStage());
    }
    if (isStartGame && !model.Playing()) {
        // A move has ended the stage and its tiles are still landing: whatever opened with
        // that move goes, so that its end popup is all that takes input.
        popups.CloseStagePopups();
    }
    if (m_clockHeld) {
        // A resumed stage's clock waits for its pause popup, which takes a few frames to load.
        m_clockHeld = !popups.IsPaused();
        return;
    }
    if (!isStartGame || popups.IsPaused()) {
        return;
    }
    model.Tick(dt);
}

void GameRoot::OnApplicationPause(bool pausing) {
    if (pausing) {
        SaveStage();
        FlushStage();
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
    pluginMgr.Init(this);
    co_await LoadGame();
}

namespace {
// Start-up's steps on the loading screen's bar: the three asset lists, the stages, the board,
// the tile pool and the deal.
constexpr float kLoadingSteps = 7;
} // namespace

Routine GameRoot::LoadGame() {
    StartupLog::Mark("assets-asked");
    co_await Vornhale::SoundPlayer::Create();
    StartupLog::Mark("sound-list-ready");
    SetLoadingProgress(1.0f / kLoadingSteps);
    co_await Config::Create();
    StartupLog::Mark("config-ready");
    SetLoadingProgress(2.0f / kLoadingSteps);
    co_await Vornhale::Tables::Create();
    StartupLog::Mark("tables-ready");
    SetLoadingProgress(3.0f / kLoadingSteps);
    if (!Vornhale::SoundPlayer::Instance() || !Config::Instance() || !Vornhale::Tables::Instance()) {
        FailStart("start-up stopped: a required asset (SoundPlayer, Config or Tables) could not be loaded");
        co_return;
    }
    // The session reads the stage file before the first frame; a scene made without one, or
    // told to play another file since, reads it here.
    if (dataMgr.loadTbls.empty() || dataMgr.loadedSource() != dataMgr.sourcePath) {
        if (const SpriteAtlas* icons = Config::Instance()->IconAtlas) {
            dataMgr.maxIcons = static_cast<int>(icons->spriteCount());
        }
        dataMgr.LoadTables();
    }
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
    StartupLog::Mark("stages-ready");
    SetLoadingProgress(4.0f / kLoadingSteps);
    if (dataMgr.GetTotalStageCnt() == 0) {
        FailStart("start-up stopped: the stage data file holds no stages");
        co_return;
    }

    std::string error;
    Object* boardObj = nullptr;
    try {
        StartupPhase phase("board-template");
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
    board->AttachGame(*this);
    Object* keyFocus = Engine::Current()->scene().CreateObject("KeyboardFocus", board->object());
    keys = keyFocus->AddComponent<KeyboardFocus>();
    keys->AttachGame(*this);
    narrator = keyFocus->AddComponent<Narrator>();
    narrator->AttachGame(*this);
    narrator->SetFocus(keys.get());
    SetLoadingProgress(5.0f / kLoadingSteps);
    bar.Attach(*board, throwTilePool, ParticlePref, m_boardWork, *this);
    throwTilePool.onCreate = [this](Object* obj) {
        if (Tile* tile = obj->GetComponent<Tile>()) {
            tile->SetHost(this, this);
        }
    };
    {
        StartupPhase phase("tile-pool");
        throwTilePool.Init(TilePref, board->poolTrans.get(), 100);
    }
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
    VornhaleNative::SetAdvertiserTrackingEnabled();
    // A stage chosen on the command line is dealt afresh; otherwise the one in progress goes on.
    SetLoadingProgress(6.0f / kLoadingSteps);
    bool resumed = false;
    {
        StartupPhase phase("deal");
        if (startDaily) {
            std::string problem;
            // The numbered stage to go back to after it: the one in progress, else the stored one.
            if (stageKeeper) {
                if (const std::optional<rules::SavedStage> saved = stageKeeper->Load();
                    saved && dataMgr.ExistStage(saved->stage)) {
                    CurStage = saved->stage;
                }
            }
            if (!StartDaily(*startDaily, &problem)) {
                FailStart("start-up stopped: the daily challenge of " + Daily::ToString(*startDaily) +
                          " cannot be made: " + problem);
                co_return;
            }
        } else if (startStage > 0 || !(resumed = ResumeStored())) {
            StartGame(CurStage);
        }
    }
    // The map greets a fresh deal; a stage that goes on shows its pause (the map one tap
    // away), and a new player's first stage its tutorial.
    if (homeAtStart && !startDaily && startStage == 0 && !resumed && (CurStage != 1 || FirstRun::IsDone())) {
        popups.ShowMap();
    }
    {
        StartupPhase phase("tutorial");
        MaybeStartTutorial(*this);
    }
    // The lock screen goes at the next frame's updates: what was made here (the HUD's counts
    // and wells, the tutorial's texts) has then had its first start and update, so no frame
    // shows the screen half set up.
    // The last frame of the loading screen shows its bar full.
    SetLoadingProgress(1);
    m_unlockPending = true;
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

void GameRoot::ClearBoard() {
    // The previous board's flights, shrinks and hints must not reach the new one: the pool
    // hands the same tile objects out again.
    m_boardWork.EndAll();
    // Nothing of the last stage stays open over the new deal, nor opens over it later.
    popups.CloseStagePopups();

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
}

void GameRoot::BuildView(const StageData& data) {
    const size_t n = data.tiles.size();
    m_tileById.assign(n, {});
    bar.Reset(n);
    Node& area = board->tileTrans->node();
    area.SetSize({static_cast<float>(rules::kBoardWidth), static_cast<float>(rules::kBoardHeight)});
    for (const TileData& td : data.tiles) {
        max_floor = std::max(max_floor, td.floor);
    }
    const auto place = [&](int id, Object* parent) {
        const TileData& td = model.Place(id);
        Object* obj = throwTilePool.getPooledObject();
        obj->SetParent(parent, false);
        obj->SetActive(true);
        Tile* tile = obj->GetComponent<Tile>();
        tile->modelId = -1;
        tile->Set(model.Icon(id), td.row, td.col, td.floor, data.even_interval_y);
        tile->modelId = id;
        m_tileById[static_cast<size_t>(id)] = tile;
        return tile;
    };
    for (int id : model.BoardOrder()) {
        InBoardTiles.push_back(place(id, board->tileTrans.get()));
    }
    m_highestFirst.resize(n);
    std::iota(m_highestFirst.begin(), m_highestFirst.end(), 0);
    std::stable_sort(m_highestFirst.begin(), m_highestFirst.end(), [&](int a, int b) {
        return data.tiles[static_cast<size_t>(a)].floor > data.tiles[static_cast<size_t>(b)].floor;
    });
    m_depth.clear();
    // A resumed bar: its tiles stand in their slots, landed.
    for (int id : model.Bar()) {
        Tile* tile = place(id, board->slotTrans.get());
        tile->node().SetLocalScale(Vec3::Uniform(Config::SLOT_TILE_SIZE));
        tile->IsInSlot = true;
        tile->SetBtnEnables(false);
        if (tile->group) {
            tile->group->blocksRaycasts = false;
        }
    }

    FitBoard(data);
    if (keys) {
        keys->BoardLaidOut();
        narrator->BoardLaidOut();
    }
}

void GameRoot::FitBoard(const StageData& data) {
    const Screen& screen = Engine::Current()->screen();
    const rules::BoardSpan span = rules::SpanOf(data);
    const rules::Extent extent = rules::BoardExtent(span.across, span.down, max_floor >= 2);
    const GameBoard::Layout layout = board->LayOut(screen, extent);
    m_boardScale = rules::FitScale(extent, layout.room.x, layout.room.y, layout.maxScale);
    // The bounding box of the tiles centred in the board's room, whatever the stage's shape.
    Node& area = board->tileTrans->node();
    area.SetLocalPosition(GameBoard::TileAreaPosition(data, m_boardScale, layout.centre));
    area.SetLocalScale(Vec3::Uniform(m_boardScale));
    m_fittedScreen = screen;
}

void GameRoot::StartGame(int level) {
    m_dailyPlaying = false;
    ClearBoard();
    m_lastStars = 0;
    m_clockHeld = false;
    Score = 0;
    board->InitStage();

    const StageData& data = dataMgr.GetStageData(level);
    // The deal: icons in file order, shuffled from the engine's random source, and dealt
    // again from it while the solver cannot prove the deal winnable.
    model.SetSlots(MaxSlot());
    rules::DealWinnable(model, data, Engine::Current()->random(), Config::MAX_SLOT_CNT);
    BuildView(data);

    CurStage = level;
    isStartGame = true;
    board->PlayDropIn();
    board->ShowStageBanner(level);
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlayBGM("bgm");
    }
    SaveStage();
}

const StageData* GameRoot::DailyStage(const Daily::Date& date, std::string* problem) {
    if (!m_dailyMade || !(m_dailyMade->date == date)) {
        std::optional<StageData> made = Daily::MakeStage(date, StageDesignsText(), dataMgr.maxIcons, problem);
        if (!made) {
            return nullptr;
        }
        m_dailyMade = DailyInPlay{date, std::move(*made)};
    }
    return &m_dailyMade->data;
}

bool GameRoot::StartDaily(const Daily::Date& date, std::string* problem) {
    const StageData* data = DailyStage(date, problem);
    if (!data) {
        return false;
    }
    ClearBoard();
    m_lastStars = 0;
    m_clockHeld = false;
    Score = 0;
    board->InitStage();
    // As when another stage is chosen: back to seven slots.
    SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT);
    Daily::Deal(model, *data, date, MaxSlot());
    m_dailyPlaying = true;
    BuildView(*data);
    isStartGame = true;
    board->PlayDropIn();
    board->ShowStageBanner(CurStage);
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlayBGM("bgm");
    }
    SaveStage();
    return true;
}

void GameRoot::PlayDaily() {
    const Daily::Date today = Daily::Today();
    if (PlayingDaily() == today && model.Playing()) {
        return; // it goes on where it was
    }
    std::string problem;
    if (!StartDaily(today, &problem)) {
        Log::Error("the daily challenge cannot be made: " + problem);
    }
}

int GameRoot::BestStars(int stage) const {
    const Settings* stored = Engine::Current()->settings();
    return stored ? Progress::BestStars(*stored, stage) : 0;
}

std::optional<Daily::Date> GameRoot::PlayingDaily() const {
    if (m_dailyPlaying && m_dailyMade) {
        return m_dailyMade->date;
    }
    return std::nullopt;
}

std::string GameRoot::DailyDate() const {
    const std::optional<Daily::Date> d = PlayingDaily();
    return d ? Daily::ToString(*d) : std::string();
}

const StageData& GameRoot::PlayedStage() const {
    return m_dailyPlaying && m_dailyMade ? m_dailyMade->data : dataMgr.GetStageData(CurStage);
}

bool GameRoot::ResumeGame(const rules::SavedStage& saved, std::string* problem) {
    if (!dataMgr.ExistStage(saved.stage)) {
        *problem = fmt::format("there is no stage {}; the stage data file has stages 1 to {}", saved.stage,
                               dataMgr.GetTotalStageCnt());
        return false;
    }
    std::optional<Daily::Date> daily;
    if (!saved.daily.empty()) {
        daily = Daily::Parse(saved.daily, problem);
        if (!daily || !DailyStage(*daily, problem)) {
            return false;
        }
    }
    const StageData& data = daily ? m_dailyMade->data : dataMgr.GetStageData(saved.stage);
    rules::BoardModel restored;
    if (!rules::StageSave::Apply(saved, data, restored, problem)) {
        return false;
    }
    ClearBoard();
    m_lastStars = 0;
    m_dailyPlaying = daily.has_value();
    model = std::move(restored);
    SetSetting(Config::MAX_SLOT_KEY, model.Slots());
    board->InitStage();
    BuildView(data);
    Score = model.Score();
    CurStage = saved.stage;
    isStartGame = model.Playing();
    board->PlayDropIn();
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlayBGM("bgm");
    }
    if (model.Playing()) {
        // One tap goes on; the combo clock stands still until then.
        m_clockHeld = true;
        popups.ShowStop();
    } else {
        SetBoardButtons(false);
        popups.ShowFail();
    }
    return true;
}

bool GameRoot::ResumeStored() {
    if (!stageKeeper) {
        return false;
    }
    const std::optional<rules::SavedStage> saved = stageKeeper->Load();
    if (!saved) {
        return false;
    }
    if (saved->state.phase == rules::Phase::Cleared) {
        // Cleared but perhaps not yet settled (stopped before its tiles landed): the progress
        // it earned is kept, and the next stage starts afresh.
        if (!dataMgr.ExistStage(saved->stage)) {
            return false;
        }
        if (!saved->daily.empty()) {
            // A daily's streak; the numbered stage it was left for goes on.
            if (const std::optional<Daily::Date> date = Daily::Parse(saved->daily, nullptr)) {
                KeepDailyClear(*date, saved->state);
            }
            CurStage = saved->stage;
            return false;
        }
        const int next = saved->stage + 1;
        KeepClearedProgress(saved->stage, saved->state);
        CurStage = dataMgr.ExistStage(next) ? next : saved->stage;
        return false;
    }
    std::string problem;
    if (!ResumeGame(*saved, &problem)) {
        stageKeeper->Discard(problem);
        return false;
    }
    return true;
}

void GameRoot::SaveStage() {
    m_stageDirty = true;
}

void GameRoot::FlushStage() {
    if (!m_stageDirty) {
        return;
    }
    m_stageDirty = false;
    if (stageKeeper && model.phase() != rules::Phase::Idle) {
        stageKeeper->Save(CurStage, model, DailyDate());
    }
    // Booster counts and slots change with moves: stored with them, or a crash would give
    // a spent booster back.
    if (Settings* stored = Engine::Current()->settings()) {
        stored->Save();
    }
}

bool GameRoot::BoardSettled() const {
    return !board || !board->IsDroppingIn();
}

int GameRoot::TileDepth(int id) const {
    return id >= 0 && static_cast<size_t>(id) < m_depth.size() ? m_depth[static_cast<size_t>(id)] : 0;
}

void GameRoot::UpdateDepth(int id) {
    // The longest chain of board tiles above, capped: the tiles above are on higher floors
    // and have theirs already.
    int depth = 0;
    if (model.OnBoard(id)) {
        for (int above : model.Covers().Above(id)) {
            if (model.OnBoard(above)) {
                depth = std::max(depth, std::min(Tile::kMaxDepth, 1 + m_depth[static_cast<size_t>(above)]));
            }
        }
    }
    m_depth[static_cast<size_t>(id)] = static_cast<int8_t>(depth);
}

void GameRoot::RefreshClickAble() {
    m_depth.assign(static_cast<size_t>(model.TileCount()), 0);
    for (int id : m_highestFirst) {
        UpdateDepth(id);
    }
    for (const Ref<Tile>& t : InBoardTiles) {
        if (Tile* tile = t.get()) {
            tile->CheckClickEnabled();
        }
    }
}

void GameRoot::RefreshUnder(const std::vector<int>& moved) {
    if (m_depth.size() != static_cast<size_t>(model.TileCount())) {
        RefreshClickAble();
        return;
    }
    // A tile's free test changes only for the tiles right under it, its depth for those down
    // to kMaxDepth floors under it (further down every chain is at the cap either way).
    m_reachMark.resize(m_depth.size(), 0);
    if (++m_reachStamp == 0) {
        std::fill(m_reachMark.begin(), m_reachMark.end(), 0);
        m_reachStamp = 1;
    }
    std::vector<int>& reach = m_reach;
    reach.clear();
    const auto add = [&](int id) {
        if (m_reachMark[static_cast<size_t>(id)] != m_reachStamp) {
            m_reachMark[static_cast<size_t>(id)] = m_reachStamp;
            reach.push_back(id);
        }
    };
    for (int id : moved) {
        add(id);
    }
    size_t level = 0;
    size_t nearEnd = 0; // the moved tiles and those right under them
    for (int floors = 0; floors < Tile::kMaxDepth; ++floors) {
        const size_t end = reach.size();
        for (; level < end; ++level) {
            for (int below : model.Covers().Below(reach[level])) {
                add(below);
            }
        }
        if (floors == 0) {
            nearEnd = reach.size();
        }
    }
    // Only the tiles whose look can change are redrawn: the near ones, and deeper ones whose
    // depth did change.
    m_reachNear.assign(reach.begin(), reach.begin() + static_cast<long>(nearEnd));
    std::sort(reach.begin(), reach.end(),
              [this](int a, int b) { return model.Place(a).floor > model.Place(b).floor; });
    m_reachRedraw.clear();
    for (int id : reach) {
        const int before = m_depth[static_cast<size_t>(id)];
        UpdateDepth(id);
        if (before != m_depth[static_cast<size_t>(id)]) {
            m_reachRedraw.push_back(id);
        }
    }
    for (const std::vector<int>* list : {&m_reachNear, &m_reachRedraw}) {
        for (int id : *list) {
            if (Tile* tile = TileById(id); tile && model.OnBoard(id)) {
                tile->CheckClickEnabled();
            }
        }
    }
}

// ---- Transitions --------------------------------------------------------------------------

void GameRoot::ReplayGame() {
    if (const std::optional<Daily::Date> daily = PlayingDaily()) {
        std::string problem;
        if (StartDaily(*daily, &problem)) {
            return;
        }
        Log::Error("the daily challenge cannot be dealt again: " + problem);
    }
    StartGame(CurStage);
}

void GameRoot::NextStage() {
    if (m_dailyPlaying) {
        // After the daily, the numbered stage it was left for, under the map.
        StartGame(CurStage);
        popups.ShowMap();
    } else if (dataMgr.ExistStage(CurStage + 1)) {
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
    popups.CloseStagePopups();
    popups.ShowFail();
    isStartGame = false;
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("fail");
    }
    Vibration::Buzz(Vibration::kFailMs);
}

Routine GameRoot::ShowClearAfterHold() {
    co_await WaitSeconds{kClearHoldSeconds};
    popups.ShowClear(CurStage, Score.Value());
}

void GameRoot::KeepClearedProgress(int stage, const rules::BoardModel::Snapshot& cleared) {
    m_lastStars = rules::StarsEarned(cleared);
    if (Settings* stored = Engine::Current()->settings()) {
        Progress::KeepClear(*stored, stage, m_lastStars, cleared.score);
    }
    const int next = stage + 1;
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
}

void GameRoot::KeepDailyClear(const Daily::Date& date, const rules::BoardModel::Snapshot& cleared) {
    m_lastStars = rules::StarsEarned(cleared);
    const Daily::Streak before{GetSetting(Daily::kStreakKey, 0), GetSetting(Daily::kLastKey, 0),
                               GetSetting(Daily::kBestKey, 0)};
    const Daily::Streak after = Daily::AfterClear(before, date);
    SetSetting(Daily::kStreakKey, after.streak);
    SetSetting(Daily::kLastKey, after.last);
    SetSetting(Daily::kBestKey, after.best);
    // As after a stage with a next one: the eighth slot was for this board only.
    SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT);
    if (Settings* stored = Engine::Current()->settings()) {
        stored->Save();
    }
}

void GameRoot::ClearGame() {
    model.End(rules::Phase::Cleared);
    SetBoardButtons(false);
    if (const std::optional<Daily::Date> daily = PlayingDaily()) {
        KeepDailyClear(*daily, model.Save());
    } else {
        KeepClearedProgress(CurStage, model.Save());
    }
    popups.CloseStagePopups();
    // The board holds a moment first, so the last burst is seen; a new deal in the meantime
    // ends the wait with the board's other work.
    m_boardWork.Start(this, ShowClearAfterHold());
    isStartGame = false;
    // A daily is no stage of the stage file: its clear is not that stage's.
    if (!m_dailyPlaying) {
        pluginMgr.Analytics().EventWithStage("m_stage_clear", CurStage);
    }
    Vibration::Buzz(Vibration::kClearMs);
}
