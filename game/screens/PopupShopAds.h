#pragma once
// The reward offer: one more of a used-up booster for watching a rewarded ad. The reward is
// stored at once; the board's counter is redrawn when the flying icon arrives.

#include "framework/config/Config.h"
#include "framework/ui/UIBase.h"
#include "game/core/GameActions.h"

#include <string>

class PopupShopAds final : public Vornhale::UIBase, public GameScreen {
public:
    const char* TypeName() const override { return "PopupShopAds"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Button> showAdsBtn;
    platform::Ref<platform::Text> titleText;
    platform::Ref<platform::Image> itemIcon;
    int step = 1;
    ItemType curType = ItemType::Undo;
    // The offer is the bar's eighth slot rather than a booster.
    bool slotOffer = false;

    using UIBase::Show;
    void Show(ItemType itemType);
    void ShowSlot();
    void DrawStep();
    void onClickShowAds();
    // The rewarded ad's answer: true when the reward was earned.
    void OnRewardAD(bool rewarded);

    // The stored settings key of a booster's count.
    static const char* ItemKey(ItemType type);

protected:
    void Awake() override;

private:
    // The message under the icon, by its localisation key.
    void SetMessage(const char* key, const char* english);
    // The well shows the booster's icon, or "+1" for the slot.
    void ShowSlotMark(bool on);
};
