#pragma once
// The popups of the stage: each made on first use from its template (ready on a later frame),
// put under the UI node, handed the game and kept; later requests show the same instance
// again. Brought to the front and noted in the opening order when they open; a second request
// while a popup's template is still loading only updates what it will show.

#include "framework/config/Config.h"
#include "platform/scene/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GameActions;
class PopupClear;
class PopupFail;
class PopupMap;
class PopupOption;
class PopupShopAds;
class PopupStage;
class PopupStop;
namespace rules {
class BoardModel;
}
namespace Vornhale {
class UIBase;
}

class PopupStack {
public:
    // `model` decides which popups a stage may open (from the move that ends it on, only its
    // end popup).
    explicit PopupStack(const rules::BoardModel& model);
    ~PopupStack();
    PopupStack(const PopupStack&) = delete;
    PopupStack& operator=(const PopupStack&) = delete;

    // Where popups go and the game they are handed; popups asked for before are not shown.
    void Attach(platform::Object* ui, GameActions& game);

    // The stage and score as they are when the popup appears.
    void ShowClear(int stage, int score);
    void ShowFail();
    void ShowStop();
    void HideStop();
    void ShowStage();
    void HideStage();
    void ShowOption();
    void ShowMap();
    void HideMap();
    void ShowShopAds(ItemType type);
    // The reward offer, for the eighth slot of the bar.
    void ShowSlotOffer();
    // Closes every popup of the stage at once, but one on its way out, and keeps those still
    // loading from showing: the next deal or a revive begins, or the stage has just ended.
    void CloseStagePopups();
    // The phone's back action: closes the top popup; true when nothing took it and the stage
    // should pause.
    bool Back();
    // Whether the pause popup or the map is showing (the combo clock stands still).
    bool IsPaused() const;
    // Class names of the popups whose objects are active, in the order they were opened.
    std::vector<std::string> OpenPopups() const;

    // Each popup once it has been made; absent before.
    PopupClear* Clear() const;
    PopupFail* Fail() const;
    PopupStop* Stop() const;
    PopupStage* Stages() const;
    PopupShopAds* ShopAds() const;
    PopupOption* Option() const;
    PopupMap* Map() const;

private:
    void Present(Vornhale::UIBase* popup);
    void OpenShopAds();
    // Instantiates a popup's template (once at a time); `ready` gets the popup under the UI
    // node, told whether it was asked for since the last CloseStagePopups.
    template <class T> void Load(const char* address, std::function<void(T&, bool)> ready);
    // Shows the popup kept in `field`, made from its template on first use.
    template <class T> void Open(platform::Ref<T>& field, const char* address, std::function<void(T&)> show);

    const rules::BoardModel& m_model;
    platform::Ref<platform::Object> m_ui;
    GameActions* m_game = nullptr;
    platform::Ref<PopupClear> m_clear;
    platform::Ref<PopupFail> m_fail;
    platform::Ref<PopupStop> m_stop;
    platform::Ref<PopupStage> m_stage;
    platform::Ref<PopupShopAds> m_shopAds;
    platform::Ref<PopupOption> m_option;
    platform::Ref<PopupMap> m_map;
    std::vector<platform::Ref<Vornhale::UIBase>> m_order;
    struct Loading {
        std::string address;
        int epoch = 0; // of the last request
    };
    std::vector<Loading> m_loads;
    int m_epoch = 0;
    ItemType m_loadingShopType = ItemType::Undo;
    bool m_loadingSlotOffer = false;
    // Templates finish loading after frames; their callbacks check that the stack still is.
    std::shared_ptr<PopupStack*> m_self;
};
