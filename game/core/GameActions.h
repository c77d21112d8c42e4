#pragma once
// What the screens around the board (the HUD, the popups, the tutorial) see of the game and
// may ask of it. The controller implements it and hands it to each screen it makes, so a
// screen never looks the controller up, and the screens depend on this page alone.

#include "framework/config/Config.h"
#include "framework/utility/Observable.h"
#include "game/rules/BoardModel.h"
#include "platform/scene/Object.h"
#include "platform/services/Log.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class GameBoard;
class PluginManager;
class Tile;
namespace Vornhale {
class BigInteger;
}

class GameActions {
public:
    virtual ~GameActions() = default;

    // ---- The stage in play --------------------------------------------------------------------
    virtual const rules::BoardModel& Rules() const = 0;
    virtual int Stage() const = 0;
    // The date (YYYY-MM-DD) of the daily challenge in play; empty while a numbered stage is.
    virtual std::string DailyDate() const { return {}; }
    // How many stages the stage data holds.
    virtual int StageCount() const = 0;
    // Laid out and not yet ended on screen (the end's tiles have landed).
    virtual bool StageShowing() const = 0;
    // The score as the HUD shows it.
    virtual Vornhale::Observable<int>& ShownScore() = 0;
    virtual const std::vector<platform::Ref<Tile>>& BoardTiles() const = 0;
    virtual Tile* GetTile(int x, int y, int floor) const = 0;
    // Makes the board tiles' buttons follow the free test again (after the drop-in).
    virtual void RefreshClickAble() = 0;

    // ---- Stored counts ------------------------------------------------------------------------
    virtual int MaxSlot() const = 0;
    virtual int ItemCount(const char* key) const = 0;
    virtual int GetSetting(const char* key, int defaultValue) const = 0;
    virtual void SetSetting(const char* key, int value) const = 0;

    // ---- Moves --------------------------------------------------------------------------------
    // Spends one of a booster on what it does, or opens its reward offer when none is left;
    // false when nothing was spent.
    virtual bool UseBooster(ItemType type) = 0;
    virtual void AddSlot() = 0;
    // A booster's count redrawn (every booster's for ItemType::None), and the settings saved.
    virtual void RefreshBoardItem(ItemType type) = 0;
    // The flying icon of a reward, from `startPos` (world) to the booster's button.
    virtual void PlayGoodsEffect(platform::Vec3 startPos, ItemType itemType,
                                 const Vornhale::BigInteger& value, std::function<void()> OnEnd,
                                 float delay) = 0;

    // ---- Stages -------------------------------------------------------------------------------
    virtual void StartGame(int stage) = 0;
    virtual void ReplayGame() = 0;
    virtual void NextStage() = 0;
    // A failed stage goes on after a rewarded ad.
    virtual void Resurrect() = 0;

    // ---- Screens and services -----------------------------------------------------------------
    virtual void ShowStopPopup() = 0;
    virtual void HideStopPopup() = 0;
    virtual void ShowStagePopup() = 0;
    virtual void HideStagePopup() = 0;
    virtual void ShowOptionPopup() = 0;
    // The stage map, the home screen.
    virtual void ShowMapPopup() {}
    virtual void HideMapPopup() {}
    // Lays today's daily challenge out.
    virtual void PlayDaily() {}
    // The best stars kept for a stage; 0 for one never cleared.
    virtual int BestStars(int stage) const = 0;
    virtual void ShowShopAdsPopup(ItemType type) = 0;
    // The reward offer of the eighth slot.
    virtual void ShowSlotOffer() = 0;
    // Class names of the open popups, in the order they were opened.
    virtual std::vector<std::string> OpenPopups() const = 0;
    // The node the popups and the tutorial are put under.
    virtual platform::Object* UiRoot() const = 0;
    virtual GameBoard* Hud() const = 0;
    virtual PluginManager& Plugins() = 0;
};

// A screen that is handed the game when it is made. Asking for a game that was never handed
// over is a fault in the making of the screen, and stops the run with a message.
class GameScreen {
public:
    void AttachGame(GameActions& game) { m_game = &game; }
    bool HasGame() const { return m_game != nullptr; }

protected:
    GameActions& game() const;

private:
    GameActions* m_game = nullptr;
};

inline GameActions& GameScreen::game() const {
    if (!m_game) {
        platform::Log::Error("a screen was used before it was handed the game");
        std::abort();
    }
    return *m_game;
}
