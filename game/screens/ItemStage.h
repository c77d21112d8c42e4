#pragma once
// One entry of the stage list: the stage number, a lock above the highest stage reached and a
// check below it. Choosing an open entry starts its stage (unless it is being played) and
// closes the stage list and the pause popup.

#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

class ItemStage final : public platform::Component {
public:
    const char* TypeName() const override { return "ItemStage"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Text> stageTxt;
    platform::Ref<platform::Object> ClearCheck;
    platform::Ref<platform::Object> LockObj;
    platform::Ref<platform::Text> lockStageTxt;
    int stage_idx = -1;

    void Set(int stage);
    void OnClickStage();

    void Awake() override;
};
