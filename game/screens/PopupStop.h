#pragma once
// The pause popup: the stage list, the map, the options, going on, or a replay. The combo clock stands still
// while it shows.

#include "framework/ui/UIBase.h"
#include "game/core/GameActions.h"

class PopupStop final : public Vornhale::UIBase, public GameScreen {
public:
    const char* TypeName() const override { return "PopupStop"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Button> stageBtn;
    platform::Ref<platform::Button> continueBtn;
    platform::Ref<platform::Button> replayBtn;
    platform::Ref<platform::Button> mapBtn;
    platform::Ref<platform::Button> optionBtn;

    void Show() override;
    void OnClickMenu();
    void OnClickReplay();
    void OnClickMap();
    void OnClickOption();

protected:
    void Awake() override;
};
