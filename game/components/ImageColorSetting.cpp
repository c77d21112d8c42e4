/*
 * Colours one visual of an object with a colour looked up by name in the configuration.
 * Deserialize reads the kind of visual and the colour key, Start launches the Apply routine, and
 * Apply waits frame by frame for the configuration before SetImageColor picks the visual type to
 * look for. An object without that visual keeps its look.
 */
#include "game/components/ImageColorSetting.h"

#include "framework/config/Config.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

using namespace platform;

namespace {
// The visual kinds this engine lacks: nothing on any object is one.
struct WorldSprite {};
struct MaterialRenderer {};
} // namespace

void ImageColorSetting::Deserialize(const Fields& f) {
    if (f.Has("currentImageType")) {
        const auto& j = f.json().at("currentImageType");
        if (j.is_number_integer()) {
            const int v = j.get<int>();
            if (v < 0 || v > 3) {
                f.Fail("currentImageType", "an image type is 0 to 3");
            }
            currentImageType = static_cast<ImageType>(v);
        } else {
            // In the order of the enum's values, since the index becomes the value: "Image" is
            // found at 2, which is ImageType::Image.
            static const char* const kNames[] = {"Unknown", "SpriteRenderer", "Image", "Renderer"};
            const std::string name = j.get<std::string>();
            bool found = false;
            for (int i = 0; i < 4; ++i) {
                if (name == kNames[i]) {
                    currentImageType = static_cast<ImageType>(i);
                    found = true;
                }
            }
            if (!found) {
                f.Fail("currentImageType", "no image type \"" + name + "\"");
            }
        }
    }
    f.Get("keyColor", keyColor);
}

void ImageColorSetting::Start() {
    Engine::Current()->routines().Start(this, Apply());
}

Routine ImageColorSetting::Apply() {
    // Without a key the visual keeps the colour it already has, and no routine stays waiting.
    if (keyColor.empty()) {
        co_return;
    }
    // Objects of the scene may start before the configuration is loaded; they wait for it
    // rather than reading an absent one.
    while (!Vornhale::Config::Instance()) {
        co_await NextFrame{};
    }
    SetImageColor(Vornhale::Config::Instance()->GetImageColor(keyColor));
}

void ImageColorSetting::SetImageColor(Color color) {
    switch (currentImageType) {
    case ImageType::Unknown:
        break;
    case ImageType::SpriteRenderer:
        TrySetColorTo<WorldSprite>(color);
        break;
    case ImageType::Image:
        TrySetColorTo<platform::Image>(color);
        break;
    case ImageType::Renderer:
        TrySetColorTo<MaterialRenderer>(color);
        break;
    }
}

template <class T> bool ImageColorSetting::TrySetColorTo(Color color) {
    // Decided at compile time: the two empty structs above do not derive from Graphic, so for them
    // the component lookup is not even compiled.
    if constexpr (std::is_base_of_v<Graphic, T>) {
        T* visual = GetComponent<T>();
        if (!visual) {
            return false;
        }
        visual->color = color;
        return true;
    } else {
        (void)color;
        return false;
    }
}
