/*
 * Colours an object's label from a named configuration entry, in a routine that Start launches and
 * that waits until the configuration exists.
 */
#include "game/components/TextColorSetting.h"

#include "framework/config/Config.h"
#include "game/components/LocalizeString.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

using namespace platform;

void TextColorSetting::Deserialize(const Fields& f) {
    f.Get("keyColor", keyColor);
}

void TextColorSetting::Start() {
    Engine::Current()->routines().Start(this, Apply());
}

Routine TextColorSetting::Apply() {
    if (keyColor.empty()) {
        co_return;
    }
    // Tested now, then once a frame.
    while (!Vornhale::Config::Instance()) {
        co_await NextFrame{};
    }
    // Looked up after the wait, so a label added in the meantime still counts; without one the
    // colour is not even asked for.
    if (!FindLabel(*this)) {
        co_return;
    }
    SetTextColor(Vornhale::Config::Instance()->GetTextColor(keyColor));
}

void TextColorSetting::SetTextColor(Color color) {
    if (Text* label = FindLabel(*this)) {
        label->color = color;
    }
}
