/*
 * Turns a press of the button on its own object into a click sound and the opening of the
 * promotion link; each step is skipped when its service is absent.
 */
#include "game/services/Banner.h"

#include "framework/sound/SoundPlayer.h"
#include "platform/services/Publisher.h"
#include "platform/services/Services.h"
#include "platform/ui/Graphics.h"

std::string Banner::Link() {
    return platform::Publisher::Get(platform::Publisher::kPromotionLink);
}

void Banner::Awake() {
    if (auto* button = GetComponent<platform::Button>()) {
        // If this component goes before the button does, the Ref tests false and a press does
        // nothing.
        const platform::Ref<Banner> self = this;
        button->AddListener([self] {
            if (self) {
                self->OnClick();
            }
        });
    }
}

void Banner::OnClick() {
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("btn");
    }
    if (platform::Services* services = platform::Services::Current()) {
        services->links().Open(Link());
    }
}
