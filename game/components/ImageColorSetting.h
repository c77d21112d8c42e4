#pragma once
// Gives a visual of the object a named image colour of the configuration when the component
// starts.
//
// Of the kinds of visual, this engine has the interface image (platform::Image) only: it
// draws no world sprites and has no material renderers, so the SpriteRenderer and Renderer
// kinds always find nothing on the object and colour nothing.

#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"

#include <string>

class ImageColorSetting final : public platform::Component {
public:
    enum class ImageType : int { Unknown = 0, SpriteRenderer = 1, Image = 2, Renderer = 3 };

    const char* TypeName() const override { return "ImageColorSetting"; }
    void Deserialize(const platform::Fields& f) override;
    void Start() override;

    ImageType currentImageType = ImageType::Unknown;
    std::string keyColor;

    // Gives `color` to the visual selected by currentImageType; no other kind is tried.
    void SetImageColor(platform::Color color);

private:
    // Gives `color` to the object's visual of kind T; false when it has none.
    template <class T> bool TrySetColorTo(platform::Color color);
    platform::Routine Apply();
};
