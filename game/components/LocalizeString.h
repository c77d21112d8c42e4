#pragma once
// Gives the object's label the text of a localization key when the component starts.

#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"

#include <string>

namespace platform {
class Text;
}

class LocalizeString final : public platform::Component {
public:
    const char* TypeName() const override { return "LocalizeString"; }
    void Deserialize(const platform::Fields& f) override;
    void Start() override;

    std::string keyLocalize;

    // Sets the label's text; nothing when the object has no label.
    void SetText(const std::string& txt);
    // Gives every started label its key's text again (the player chose another language).
    static void ApplyAll();

private:
    platform::Routine Apply();
};

// The label of an object: its text element, or nullptr. This engine has one kind of text
// element (platform::Text, which also reads the colour tag), so there is no choice to make
// between a rich and a basic label.
platform::Text* FindLabel(const platform::Component& c);

// The text of a localization key in the player's language, or `english` while the tables are
// not loaded or lack the key.
std::string LocalizedText(std::string_view key, std::string_view english);
