#pragma once
// The fail popup: replay the stage, or resume it for a rewarded ad. It stands clear of the
// bar, so the full bar that lost stays in view.

#include "framework/ui/UIBase.h"
#include "game/core/GameActions.h"

class PopupFail final : public Vornhale::UIBase, public GameScreen {
public:
    const char* TypeName() const override { return "PopupFail"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Button> replayBtn;
    platform::Ref<platform::Button> resurrectionBtn;

    void Show() override;
    void Update(float dt) override;
    void OnClickReplay();
    void OnClickResurrection();
    // The rewarded ad's answer: true when the reward was earned.
    void OnRewardAD(bool rewarded);

protected:
    void Awake() override;

private:
    // Moves the panel off the bar (above it, or beside it when there is no room above), so
    // the full bar that lost stays in view; centred when it covers nothing.
    void KeepClearOfTheBar();
    platform::Ref<platform::Object> m_panel;
    platform::Vec2 m_authored{};
    bool m_haveAuthored = false;
};
