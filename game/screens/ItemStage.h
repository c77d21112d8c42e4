#pragma once
// One entry of the stage list: the stage number, a lock above the highest stage reached and a
// check below it. Choosing an open entry starts its stage (unless it is being played) and
// closes the stage list and the pause popup.

#include "game/core/GameActions.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <functional>

class ItemStage final : public platform::Component, public GameScreen {
public:
    const char* TypeName() const override { return "ItemStage"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Text> stageTxt;
    platform::Ref<platform::Object> ClearCheck;
    platform::Ref<platform::Object> LockObj;
    platform::Ref<platform::Text> lockStageTxt;
    int stage_idx = -1;
    // Set by the list: false when the list has taken its one choice already.
    std::function<bool()> claimChoice;

    void Set(int stage);
    void OnClickStage();

    void Awake() override;
};
