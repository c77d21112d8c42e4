#pragma once
// The flying icon of a reward: from where it was earned to the middle of the screen, a
// pause, then on to the booster's button, where it bursts; destroyed a second later.

#include "framework/config/Config.h"
#include "platform/anim/Animator.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/ui/Graphics.h"

#include <functional>
#include <string>

class GoodsEffect final : public platform::Component {
public:
    const char* TypeName() const override { return "GoodsEffect"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Image> icon;
    platform::Ref<platform::Animator> animator;
    float firstMoveTime = 0.5f;
    float secondMoveTime = 1.3f;
    float firstEffectTime = 0.5f;
    platform::Vec3 iconIdleScale = platform::Vec3::One();
    platform::Ref<platform::Text> itemCnt;
    platform::Ref<platform::ParticleSystem> hitEffect;

    void Set(platform::Vec3 worldStartPos, platform::Vec3 worldMiddlePos, platform::Vec3 worldEndPos,
             ItemType itemType, const std::string& goodsCnt, std::function<void()> OnEnd, float delay);

private:
    // Seconds between the end of the flight and the destruction of the object.
    static constexpr float kDestroyDelay = 1.0f;
};
