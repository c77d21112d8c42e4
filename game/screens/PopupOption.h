#pragma once
// The options popup: the sound, music and vibration switches, the language, the switches of
// calmer motion, higher contrast and larger text, and sharing an invitation to the game.

#include "framework/ui/UIBase.h"
#include "game/core/Accessibility.h"

#include <array>
#include <string>

class PopupOption final : public Vornhale::UIBase {
public:
    const char* TypeName() const override { return "PopupOption"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Button> soundBtn;
    platform::Ref<platform::Button> shareBtn;
    platform::Ref<platform::Object> soundOffObj;
    // The music switch beside the sound switch (may be absent).
    platform::Ref<platform::Button> musicBtn;
    platform::Ref<platform::Object> musicOffObj;
    // The vibration switch (may be absent).
    platform::Ref<platform::Button> vibrateBtn;
    platform::Ref<platform::Object> vibrateOffObj;
    // One row per switch of Accessibility::Switches(), in its order (each may be absent).
    std::array<platform::Ref<platform::Button>, 3> accessBtn;
    std::array<platform::Ref<platform::Object>, 3> accessOffObj;
    // The language button: shows the texts' language in its own name, a tap picks the next.
    platform::Ref<platform::Button> languageBtn;

    void Show() override;
    void onClickSound();
    void onClickShare();
    void onClickMusic();
    void onClickVibrate();
    void onClickAccess(Accessibility::Switch which);
    void onClickLanguage();

    static std::string ShareSubject();
    // The invitation: four lines and the store link, one per line.
    static std::string ShareText();

protected:
    void Awake() override;

private:
    void DrawSound();
    void DrawLanguage();
};
