#include "game/screens/PopupClear.h"

#include "game/components/LocalizeString.h"
#include "game/core/BoardFx.h"
#include "game/data/Daily.h"
#include "game/rules/Stars.h"
#include "game/screens/ScreenSound.h"
#include "platform/assets/Template.h"

#include <fmt/format.h>

using namespace platform;

void PopupClear::Deserialize(const platform::Fields& f) {
    UIBase::Deserialize(f);
    f.Get("descText", descText);
    f.Get("scoreText", scoreText);
    f.Get("streakText", streakText);
}

void PopupClear::Show(int stage, int score) {
    const std::string daily = game().DailyDate();
    if (descText) {
        // The daily's month and day: the year does not fit the box.
        descText->text = daily.empty() ? fmt::format("{0}", stage) : daily.substr(5);
    }
    // The box says what its number is: a stage, or the daily's date.
    if (Object* caption = object()->Find("Panel/StageBox/Caption")) {
        if (auto* label = caption->GetComponent<LocalizeString>()) {
            label->keyLocalize = daily.empty() ? "hud_stage" : "hud_daily";
            label->SetText(LocalizedText(label->keyLocalize, daily.empty() ? "STAGE" : "DAILY"));
        }
    }
    if (streakText) {
        streakText->object()->SetActive(!daily.empty());
        std::string line = LocalizedText("clear_streak", "Daily streak: {0} days");
        if (const size_t at = line.find("{0}"); at != std::string::npos) {
            line.replace(at, 3, std::to_string(game().GetSetting(Daily::kStreakKey, 0)));
        }
        streakText->text = line;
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
