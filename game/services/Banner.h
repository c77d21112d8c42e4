#pragma once
// A button that opens the cross-promotion link outside the game. Put it on an object with a
// Button; the link is the publisher's one promotion link, the same for every banner.

#include "platform/scene/Object.h"

#include <string>

class Banner final : public platform::Component {
public:
    const char* TypeName() const override { return "Banner"; }
    void Awake() override;
    void OnClick();
    static std::string Link();
};
