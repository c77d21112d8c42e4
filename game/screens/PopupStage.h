#pragma once
// The stage list: one entry per stage of the stage data, in a scroll view that opens on the
// current stage; it also leads to the options popup.

#include "framework/ui/UIBase.h"
#include "game/core/GameActions.h"
#include "game/screens/ItemStage.h"
#include "platform/assets/Template.h"
#include "platform/ui/ScrollView.h"

#include <vector>

class PopupStage final : public Vornhale::UIBase, public GameScreen {
public:
    const char* TypeName() const override { return "PopupStage"; }
    void Deserialize(const platform::Fields& f) override;

    // The template of one entry (a template of its own, since scene objects are not copied).
    platform::Prefab ItemObject;
    platform::Ref<platform::ScrollView> Scroll;
    platform::Ref<platform::Button> OptionBtn;
    std::vector<platform::Ref<ItemStage>> itemList;

    void Show() override;
    void CreateList();
    void SetList();
    // Scrolls the list so that the current stage's entry is in the middle of the view.
    void ScrollToCurrent();
    void OnClickOption();

private:
    // An entry of the list: handed the game, and the list's one choice per opening.
    void Adopt(ItemStage& entry);

protected:
    void Awake() override;
};
