#include "game/screens/PopupClear.h"

#include "game/core/BoardFx.h"
#include "game/screens/ScreenSound.h"
#include "platform/assets/Template.h"

#include <fmt/format.h>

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
}

void PopupClear::Hide() {
    // Next acts once: a second tap would skip a stage.
    if (!TakeAction()) {
        return;
    }
    UIBase::Hide();
    game().NextStage();
}
