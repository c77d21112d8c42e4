#pragma once
// The stage-clear popup: the cleared stage's number and the score (and after the daily
// challenge its date and the streak of days); closing it starts the next stage.

#include "framework/ui/UIBase.h"
#include "game/core/GameActions.h"

class StarsFlight;

class PopupClear final : public Vornhale::UIBase, public GameScreen {
public:
    const char* TypeName() const override { return "PopupClear"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Text> descText;
    platform::Ref<platform::Text> scoreText;
    // The daily challenge's streak of days; hidden after a numbered stage.
    platform::Ref<platform::Text> streakText;

    using UIBase::Show;
    // The stars flown in are those the stage in play has earned (none unless it is cleared).
    void Show(int stage, int score);
    void Hide() override;
    // The row of stars, once the popup has shown; absent before.
    StarsFlight* Stars() const;
};
