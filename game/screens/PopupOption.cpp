/*
 * Flips the player's settings and shares an invitation, while the popup stays open. A tap on a
 * switch plays the click, writes the opposite of the current value to whatever owns the setting,
 * then redraws through DrawSound. The popup keeps no copy of the settings: the off marks and the
 * language name are read back from their owners on opening and after a change. Sharing is answered
 * later through a callback, with requestPending set in between.
 */
#include "game/screens/PopupOption.h"

#include "framework/tables/Languages.h"
#include "framework/tables/Tables.h"
#include "game/components/LocalizeString.h"
#include "game/core/LanguageChoice.h"
#include "game/core/Vibration.h"
#include "game/screens/ScreenSound.h"
#include "game/screens/Toast.h"
#include "platform/assets/Template.h"
#include "platform/services/Publisher.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/Graphics.h"

using namespace platform;

namespace {
// The platform's line separator.
constexpr const char* kLineSeparator = "\n";
} // namespace

void PopupOption::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("soundBtn", soundBtn);
    f.Get("shareBtn", shareBtn);
    f.Get("soundOffObj", soundOffObj);
    f.Get("musicBtn", musicBtn);
    f.Get("musicOffObj", musicOffObj);
    f.Get("vibrateBtn", vibrateBtn);
    f.Get("vibrateOffObj", vibrateOffObj);
    const auto& rows = Accessibility::Switches();
    // Each row of the table names its own two fields, and the index ties row, button and off mark
    // together here, in Awake and in DrawSound. Both arrays hold three entries, so the table may
    // have at most three rows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        f.Get(rows[i].buttonField, accessBtn[i]);
        f.Get(rows[i].offField, accessOffObj[i]);
    }
    f.Get("languageBtn", languageBtn);
}

void PopupOption::Awake() {
    UIBase::Awake();
    if (soundBtn) {
        soundBtn->AddListener([this] { onClickSound(); });
    }
    if (shareBtn) {
        shareBtn->AddListener([this] { onClickShare(); });
    }
    if (musicBtn) {
        musicBtn->AddListener([this] { onClickMusic(); });
    }
    if (vibrateBtn) {
        vibrateBtn->AddListener([this] { onClickVibrate(); });
    }
    const auto& rows = Accessibility::Switches();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (accessBtn[i]) {
            // Copied out of the row so that the listener carries the switch itself and needs
            // neither the index nor the table at the tap.
            const Accessibility::Switch which = rows[i].which;
            accessBtn[i]->AddListener([this, which] { onClickAccess(which); });
        }
    }
    if (languageBtn) {
        languageBtn->AddListener([this] { onClickLanguage(); });
    }
}

// Redraws all the marks, whichever switch was tapped. The objects mark the off state, so each is
// active when its setting is not. Without a sound player the sound and music marks stay as they
// are.
void PopupOption::DrawSound() {
    const Vornhale::SoundPlayer* player = Vornhale::SoundPlayer::Instance();
    if (soundOffObj && player) {
        soundOffObj->SetActive(!player->soundOn);
    }
    if (musicOffObj && player) {
        musicOffObj->SetActive(!player->bgmOn);
    }
    if (vibrateOffObj) {
        vibrateOffObj->SetActive(!Vibration::IsOn());
    }
    const auto& rows = Accessibility::Switches();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (accessOffObj[i]) {
            accessOffObj[i]->SetActive(!Accessibility::IsOn(rows[i].which));
        }
    }
}

void PopupOption::DrawLanguage() {
    if (!languageBtn) {
        return;
    }
    // The text sits on a child named Label; if the child or its Text is absent, the button simply
    // keeps its look.
    if (Object* label = languageBtn->object()->Find("Label")) {
        if (Text* text = label->GetComponent<Text>()) {
            text->text = std::string(Vornhale::InfoOf(Vornhale::LocalizeExtention::CurrentLanguage()).name);
        }
    }
}

void PopupOption::Show() {
    UIBase::Show();
    DrawSound();
    DrawLanguage();
}

void PopupOption::onClickLanguage() {
    PlayScreenSound("btn");
    // The next language is counted from the one in use now, so repeated taps step through them.
    // DrawLanguage follows because it reads the current language again.
    LanguageChoice::Choose(LanguageChoice::Next(Vornhale::LocalizeExtention::CurrentLanguage()));
    DrawLanguage();
}

void PopupOption::onClickSound() {
    // Heard only when the sounds are on at this moment.
    PlayScreenSound("btn");
    if (Vornhale::SoundPlayer* player = Vornhale::SoundPlayer::Instance()) {
        player->StoreSoundOn(!player->soundOn);
    }
    DrawSound();
}

void PopupOption::onClickMusic() {
    PlayScreenSound("btn");
    if (Vornhale::SoundPlayer* player = Vornhale::SoundPlayer::Instance()) {
        player->StoreMusicOn(!player->bgmOn);
    }
    DrawSound();
}

void PopupOption::onClickVibrate() {
    PlayScreenSound("btn");
    // The switch is flipped before the buzz, so the buzz is asked for under the new setting.
    Vibration::SetOn(!Vibration::IsOn());
    // What it feels like, at once.
    Vibration::Buzz(Vibration::kMatchMs);
    DrawSound();
}

void PopupOption::onClickAccess(Accessibility::Switch which) {
    PlayScreenSound("btn");
    Accessibility::SetOn(which, !Accessibility::IsOn(which));
    DrawSound();
}

std::string PopupOption::ShareSubject() {
    return LocalizedText("share_subject", "Invite your friends every day!");
}

std::string PopupOption::ShareText() {
    // The first three lines follow the player's language; the tags and the store link are the same
    // in all of them.
    const std::string lines[] = {
        LocalizedText("share_line1", "Try playing [ Pebbleford ] in your break time."),
        LocalizedText("share_line2", "Reduces stress from study and work."),
        LocalizedText("share_line3", "- Relaxing and Peaceful game"),
        "#Pebbleford #PebblefordPuzzle #PebblefordMatch",
        Publisher::Get(Publisher::kStoreLink),
    };
    std::string text;
    for (const std::string& line : lines) {
        // The separator goes before a line, and only once there is text: A, B and C give A, break,
        // B, break, C, with no break at either end.
        if (!text.empty()) {
            text += kLineSeparator;
        }
        text += line;
    }
    return text;
}

void PopupOption::onClickShare() {
    PlayScreenSound("btn");
    // One sheet at a time; the popup stays open. A share that went through is confirmed (on the
    // desktop the text is on the clipboard), one that did not changes nothing.
    if (requestPending) {
        return;
    }
    // Set before the call, so an answer that arrives while Share is still running clears it. Set
    // afterwards, it would stay true and block later shares.
    requestPending = true;
    const Ref<PopupOption> self = this;
    ShareSheet::Share(ShareSubject(), ShareText(), [self](bool shared, const std::string& target) {
        // The answer may come after the popup is gone; then only the flag is skipped and the toast
        // is still shown.
        if (self) {
            self->requestPending = false;
        }
        // A share to the clipboard leaves nothing to see, so it gets a toast. One that went to
        // another target shows none, and a failed one says that sharing is not available.
        if (shared && target == "clipboard") {
            Toast::Show(LocalizedText("share_copied", "Copied"));
        } else if (!shared) {
            Toast::Show(LocalizedText("share_unavailable", "Sharing is not available here"));
        }
    });
}
