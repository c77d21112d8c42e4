#pragma once
// Gives the object's label a named text colour of the configuration when the component
// starts, waiting for the configuration if it is not loaded yet.

#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"

#include <string>

class TextColorSetting final : public platform::Component {
public:
    const char* TypeName() const override { return "TextColorSetting"; }
    void Deserialize(const platform::Fields& f) override;
    void Start() override;

    std::string keyColor;

    // Sets the label's colour; nothing when the object has no label.
    void SetTextColor(platform::Color color);

private:
    platform::Routine Apply();
};
