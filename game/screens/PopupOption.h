#pragma once
// The options popup: the effect-sound switch and sharing an invitation to the game.

#include "framework/ui/UIBase.h"

#include <string>

class PopupOption final : public Vornhale::UIBase {
public:
    const char* TypeName() const override { return "PopupOption"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Button> soundBtn;
    platform::Ref<platform::Button> shareBtn;
    platform::Ref<platform::Object> soundOffObj;

    void Show() override;
    void onClickSound();
    void onClickShare();

    static std::string ShareSubject();
    // The invitation: four lines and the store link, one per line.
    static std::string ShareText();

protected:
    void Awake() override;

private:
    void DrawSound();
};
