#pragma once
// The game controller: owner of the run (stage store, undo history, services, tile pool,
// board tiles, the popup stack, the bar view) and of the stage transitions. A tap's move is in
// Moves.cpp, what the boosters do in BoosterMoves.cpp, the popup requests in Screens.cpp.
// Tiles see it as their TileHost, the screens as GameActions, the booster table as
// BoosterMoves, the bar view as its BarHost.

#include "framework/config/Config.h"
#include "framework/singleton/Singleton.h"
#include "framework/utility/Observable.h"
#include "game/core/BarView.h"
#include "game/core/Boosters.h"
#include "game/core/GameActions.h"
#include "game/core/KeyboardFocus.h"
#include "game/core/Narrator.h"
#include "game/core/ObjectPool.h"
#include "game/core/PopupStack.h"
#include "game/core/Tile.h"
#include "game/core/TileHost.h"
#include "game/core/UndoTile.h"
#include "game/data/Daily.h"
#include "game/data/DataMgr.h"
#include "game/data/StageKeeper.h"
#include "game/rules/BoardModel.h"
#include "game/services/PluginManager.h"
#include "platform/assets/Template.h"
#include "platform/loop/WorkGroup.h"
#include "platform/routine/Routine.h"
#include "platform/ui/Screen.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class GameBoard;

class GameRoot final : public Vornhale::Singleton<GameRoot>,
                       public TileHost,
                       public GameActions,
                       public BoosterMoves,
                       private BarHost {
public:
    static constexpr const char* ClassName = "GameRoot";
    const char* TypeName() const override { return "GameRoot"; }

    // ---- Authored on the scene object -------------------------------------------------------
    platform::Ref<platform::Object> GameTrans;
    platform::Ref<platform::Object> UITrans;
    platform::Prefab TilePref;
    platform::Prefab BoardPref;
    platform::Prefab ParticlePref;
    platform::Ref<platform::Object> LockScreen;

    // ---- Made at start-up --------------------------------------------------------------------
    platform::Ref<GameBoard> board;
    // Play by keyboard: the focus and its ring; what a screen reader is told.
    platform::Ref<KeyboardFocus> keys;
    platform::Ref<Narrator> narrator;
    // The rules of the stage in play: the one owner of play state (board, bar, undo history,
    // score, combo and its clock, phase, slots). The scene shows what it decides.
    rules::BoardModel model;
    UndoTile Undo{model, [this](const TileSt& tile) {
                      SaveStage();
                      StartAddTileToBoard(tile);
                  }};
    PopupStack popups{model};
    // The bar as the player sees it: flights, landings, matches.
    BarView bar{model, *this};
    DataMgr dataMgr;
    PluginManager pluginMgr;
    ObjectPool throwTilePool;
    std::vector<platform::Ref<Tile>> InBoardTiles;
    int max_floor = 1;
    bool isStartGame = false;
    float m_boardScale = 1.0f;
    // The score as the HUD shows it: a match's points count when its tiles land (the model
    // has them from the tap on).
    Vornhale::Observable<int> Score{0};
    int CurStage = 1;
    // The stage to start at instead of the stored one (the command line's --stage); 0: none.
    int startStage = 0;
    // The daily challenge to start with instead (the command line's --daily).
    std::optional<Daily::Date> startDaily;
    // The stage map opens over a stage dealt at start-up (the home screen of a player's run):
    // not over a stage that goes on, nor over the first-run tutorial.
    bool homeAtStart = false;
    // Where the stage in progress is kept (the session's); absent: not kept.
    StageKeeper* stageKeeper = nullptr;

    int MaxFloor() const { return max_floor; }
    std::vector<Tile*> InSlotTiles() const;

    // ---- Engine hooks ------------------------------------------------------------------------
    void Deserialize(const platform::Fields& f) override;
    void Start() override;
    void Update(float dt) override;
    // The application is being paused (or closed): stored settings go to storage.
    void OnApplicationPause(bool pausing);
    // The phone's back action (Escape on the desktop): closes the top popup, or pauses.
    void OnBackButton();

    // ---- Stages ------------------------------------------------------------------------------
    void StartGame(int level) override;
    // Lays the daily challenge of `date` out; CurStage stays the numbered stage to go back to.
    // False (nothing changed) and *problem when its stage cannot be made.
    bool StartDaily(const Daily::Date& date, std::string* problem);
    // The date of the daily challenge in play; none while a numbered stage is.
    std::optional<Daily::Date> PlayingDaily() const;
    std::string DailyDate() const override;
    // What is in play: the daily's stage or the numbered stage's.
    const StageData& PlayedStage() const;
    // Goes on with a stored stage in progress: the model as stored, the board and bar built
    // from it, the pause popup (or, for a failed stage, the fail popup) up. False when it does
    // not fit the stage file (nothing changed).
    bool ResumeGame(const rules::SavedStage& saved, std::string* problem);
    // Marks the stage in progress to be stored (every settled move, and the start of a stage):
    // once per frame, at the start of the frame's updates, which follow its taps; the driver
    // stores it after each command, so a command's answer is never ahead of the disk.
    void SaveStage();
    // Stores it now if a move is not stored yet; settings changed with it are saved too.
    void FlushStage();
    void ReplayGame() override;
    void NextStage() override;
    void FailGame();
    void ClearGame();
    // A failed stage goes on after a rewarded ad: the hint, then the shuffle.
    void Resurrect() override;

    // ---- The board ---------------------------------------------------------------------------
    void RefreshClickAble() override;
    // The free test and depth of the tiles a move changed: those under the moved tiles.
    void RefreshUnder(const std::vector<int>& moved);
    // The board tile the model names `id`, or the one at a place.
    Tile* TileById(int id) const override;
    Tile* GetTile(int x, int y, int floor) const override;
    // Whether a tap on this board tile is taken: the rules decide, whatever its button shows.
    bool CanTake(const Tile& tile) const override;

    // ---- Boosters ----------------------------------------------------------------------------
    bool UseUndo() override;
    bool checkUndoEnableTile(const TileSt& tile) const;
    bool UseHint() override;
    bool UseShuffle() override;
    void MixBoardTiles();
    std::vector<int>& GetShuffleList(std::vector<int>& list);
    void AddSlot() override;

    // ---- Stored settings of this run (the engine's) ----------------------------------------------
    platform::Settings& settings() const;
    int GetSetting(const char* key, int defaultValue) const override;
    void SetSetting(const char* key, int value) const override;
    // The bar's capacity: a stored "max_slot" other than 7 or 8 counts as 7 (and is rewritten).
    int MaxSlot() const override;
    // A booster's stored count, never below 0.
    int ItemCount(const char* key) const override;

    // How long a cleared board stays in view, its last burst playing, before its popup.
    static constexpr float kClearHoldSeconds = 0.6f;
    // The stars of the last clear; 0 from the next deal on.
    int LastStars() const { return m_lastStars; }
    // Whether the stage shows: laid out, and the lock screen of start-up gone.
    bool Shown() const;
    // Whether start-up failed (the message went to the error log and the app is told to quit).
    bool startFailed() const { return m_startFailed; }

private:
    platform::Routine StartUp();
    platform::Routine LoadGame();
    void FailStart(const std::string& message);
    void ReturnToPool(platform::Object* obj);
    // Turns every board tile's button off (the stage ended) or back to its free test.
    void SetBoardButtons(bool enabled);
    // What clearing `stage` earns, stored at once: its stars and score where they beat the best,
    // the next stage unlocked, the slots back to 7.
    void KeepClearedProgress(int stage, const rules::BoardModel::Snapshot& cleared);
    // What clearing the daily of `date` earns: the streak of days, stored at once.
    void KeepDailyClear(const Daily::Date& date, const rules::BoardModel::Snapshot& cleared);
    // The daily's stage for `date`, made once per date and kept.
    const StageData* DailyStage(const Daily::Date& date, std::string* problem);
    void VisibleLockScreen(bool value);
    // The loading screen's bar, 0 to 1: the share of start-up's steps done.
    void SetLoadingProgress(float done);
    float LoadingProgress() const { return m_loadingProgress; }
    platform::Routine ShowClearAfterHold();
    // The hint's tiles, one move, settled now; their flights take off one frame after another.
    platform::Routine ThrowHint(int tileIdx, int tileCnt);
    // A tile taken back flies from its slot to its place.
    void StartAddTileToBoard(TileSt tileInfo);

    // ---- What the tiles ask (TileHost) ---------------------------------------------------------
    const rules::BoardModel& Rules() const override { return model; }
    // How deep a board tile lies under others (see Tile::Depth), as the last refresh found.
    int TileDepth(int id) const override;
    bool BoardSettled() const override;
    void SetTileIcon(int id, int icon) override { model.SetIcon(id, icon); }
    // A tap on a board tile: settled by the model, stored, shown by the bar view.
    void StartAddTileToBottom(TileSt tileInfo) override;

    // ---- What the screens see and ask (GameActions) ----------------------------------------------
    int Stage() const override { return CurStage; }
    int StageCount() const override { return dataMgr.GetTotalStageCnt(); }
    bool StageShowing() const override { return isStartGame; }
    Vornhale::Observable<int>& ShownScore() override { return Score; }
    const std::vector<platform::Ref<Tile>>& BoardTiles() const override { return InBoardTiles; }
    platform::Object* UiRoot() const override { return UITrans.get(); }
    GameBoard* Hud() const override;
    PluginManager& Plugins() override { return pluginMgr; }
    bool UseBooster(ItemType type) override;
    void ShowStopPopup() override { popups.ShowStop(); }
    void HideStopPopup() override { popups.HideStop(); }
    void ShowStagePopup() override { popups.ShowStage(); }
    void HideStagePopup() override { popups.HideStage(); }
    void ShowOptionPopup() override { popups.ShowOption(); }
    void ShowMapPopup() override { popups.ShowMap(); }
    void HideMapPopup() override { popups.HideMap(); }
    void PlayDaily() override;
    int BestStars(int stage) const override;
    void ShowShopAdsPopup(ItemType type) override { popups.ShowShopAds(type); }
    void ShowSlotOffer() override { popups.ShowSlotOffer(); }
    std::vector<std::string> OpenPopups() const override { return popups.OpenPopups(); }
    void PlayGoodsEffect(platform::Vec3 startPos, ItemType itemType, const Vornhale::BigInteger& value,
                         std::function<void()> OnEnd, float delay) override;
    void GoodsGetEffect(platform::Vec3 worldStartPos, platform::Vec3 worldMiddlePos,
                        platform::Vec3 worldEndPos, ItemType itemType, const std::string& goodsCnt,
                        std::function<void()> OnEnd, float delay);
    platform::Vec3 GetRewardEndPos(ItemType itemType) const;
    void RefreshBoardItem(ItemType type) override;

    // ---- What the bar view asks (BarHost) ---------------------------------------------------
    void TileLeftBoard(Tile& tile) override;
    void TileBackOnBoard(Tile& tile, const TileSt& info) override;
    void StopTaps() override;
    void MatchShown(int points) override;
    void StageEndLanded(const rules::MoveResult& result) override;
    float BoardScale() const override { return m_boardScale; }

    // Everything of the previous board back to the pool, its work ended.
    void ClearBoard();
    // The board and bar tiles as the model has them, the tile area fitted to the stage.
    void BuildView(const StageData& data);
    // The tile area scaled and placed for the screen as it is now; again on every change of
    // the screen (a rotation, a resize) while the stage is shown.
    void FitBoard(const StageData& data);
    platform::Screen m_fittedScreen{0, 0};
    // Goes on with the stored stage in progress; false when there is none to go on with
    // (a cleared one is settled first and CurStage becomes the stage after it).
    bool ResumeStored();

    // Tiles of the current board by model id.
    std::vector<platform::Ref<Tile>> m_tileById;
    // Flights, shrinks, moves and hints of the current board; ended when a new one is laid out.
    platform::WorkGroup m_boardWork;
    bool m_startFailed = false;
    bool m_unlockPending = false;
    float m_loadingProgress = 0;
    int m_lastStars = 0;
    bool m_clockHeld = false;
    // By model id: the depth of each board tile; the tiles from the highest floor down.
    void UpdateDepth(int id);
    std::vector<int8_t> m_depth;
    std::vector<int> m_highestFirst;
    // The walk of RefreshUnder, kept for their capacity.
    std::vector<int> m_reach, m_reachNear, m_reachRedraw;
    std::vector<uint32_t> m_reachMark;
    uint32_t m_reachStamp = 0;
    bool m_stageDirty = false;
    struct DailyInPlay {
        Daily::Date date;
        StageData data;
    };
    // The daily made last (kept for a replay), and whether it is what is in play.
    std::optional<DailyInPlay> m_dailyMade;
    bool m_dailyPlaying = false;
};
