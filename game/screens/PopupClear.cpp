#include "game/screens/PopupClear.h"

#include "game/core/BoardFx.h"
#include "game/rules/Stars.h"
#include "game/screens/ScreenSound.h"
#include "platform/assets/Template.h"

#include <fmt/format.h>

using namespace platform;

void PopupClear::Deserialize(const platform::Fields& f) {
    UIBase::Deserialize(f);
    f.Get("descText", descText);
    f.Get("scoreText", scoreText);
}

void PopupClear::Show(int stage, int score) {
    if (descText) {
        descText->text = fmt::format("{0}", stage);
    }
    if (scoreText) {
        scoreText->text = fmt::format("{0}", score);
        CountUp::Run(scoreText.get(), score);
    }
    PlayScreenSound("clear");
    UIBase::Show();
    // The stars take the tick's place; the confetti bursts over the whole popup.
    if (Object* panel = object()->Find("Panel")) {
        Vec2 at{0, 150};
        if (Object* check = panel->Find("Check")) {
            at = check->node().anchoredPosition();
            check->SetActive(false);
        }
        StarsFlight::Play(panel, at, rules::StarsEarned(game().Rules().Save()));
        PlayConfetti(object(), {at.x, at.y + 60});
    }
}

StarsFlight* PopupClear::Stars() const {
    Object* row = object()->Find("Panel/Stars");
    return row ? row->GetComponent<StarsFlight>() : nullptr;
}

void PopupClear::Hide() {
    // Next acts once: a second tap would skip a stage.
    if (!TakeAction()) {
        return;
    }
    UIBase::Hide();
    game().NextStage();
}
