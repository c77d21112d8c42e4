/*
 * Flies a reward's icon in two legs and tells the caller when it lands. Set prepares the parts,
 * then queues one tween sequence whose callbacks switch the animation, the burst and the sound at
 * each stop. With the default times and no delay it lands after 0.5 + 0.5 + 1.3 = 2.3 s and the
 * object goes at 3.3 s. Parts missing from the scene are skipped.
 */
#include "game/screens/GoodsEffect.h"

#include "game/core/Boosters.h"
#include "game/screens/ScreenSound.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"

using namespace platform;
using Vornhale::Config;

void GoodsEffect::Deserialize(const Fields& f) {
    f.Get("icon", icon);
    f.Get("animator", animator);
    f.Get("firstMoveTime", firstMoveTime);
    f.Get("secondMoveTime", secondMoveTime);
    f.Get("firstEffectTime", firstEffectTime);
    f.Get("iconIdleScale", iconIdleScale);
    f.Get("itemCnt", itemCnt);
    f.Get("hitEffect", hitEffect);
}

void GoodsEffect::Set(Vec3 worldStartPos, Vec3 worldMiddlePos, Vec3 worldEndPos, ItemType itemType,
                      const std::string& goodsCnt, std::function<void()> OnEnd, float delay) {
    // Kept off during the flight; the last callback turns it on at the landing.
    if (hitEffect) {
        hitEffect->object()->SetActive(false);
    }
    if (icon) {
        icon->object()->SetActive(true);
    }
    node().SetPosition(worldStartPos);
    const Booster* booster = FindBooster(itemType);
    // An item without a booster, or a booster whose icon is not found, keeps the sprite the icon
    // already has.
    if (icon && booster) {
        if (const Config* config = Config::Instance()) {
            if (auto sprite = config->GetDynamicIcon(booster->IconSprite())) {
                icon->sprite = *sprite;
            }
        }
    }
    if (itemCnt) {
        itemCnt->text = goodsCnt;
    }
    if (animator) {
        animator->Play("Show", 0, 0);
    }

    Object* self = object();
    // The icon stays in the plane of the UI whatever the depth of the three positions.
    auto flatten = [self] {
        const Vec3 p = self->node().localPosition();
        self->node().SetLocalPosition({p.x, p.y, 0});
    };
    // The callbacks run long after Set returns, so they hold this reference and test it before
    // touching any member.
    const Ref<GoodsEffect> me = this;
    Sequence seq;
    seq.AppendInterval(delay);
    seq.Append(Tween::Move(self, worldMiddlePos, firstMoveTime).SetEase(Ease::InQuart).OnUpdate(flatten));
    seq.AppendCallback([me] {
        if (me && me->icon) {
            me->icon->node().SetLocalScale(me->iconIdleScale);
        }
    });
    seq.AppendInterval(firstEffectTime);
    seq.AppendCallback([me] {
        if (me && me->animator) {
            me->animator->Play("Hide", 0, 0);
        }
    });
    seq.Append(Tween::Move(self, worldEndPos, secondMoveTime).SetEase(Ease::InQuart).OnUpdate(flatten));
    seq.AppendCallback([me, OnEnd = std::move(OnEnd)] {
        // Runs before me is tested, so the caller hears of the landing even if the effect is gone
        // by then.
        if (OnEnd) {
            OnEnd();
        }
        if (!me) {
            return;
        }
        if (me->hitEffect) {
            me->hitEffect->object()->SetActive(true);
            me->hitEffect->Play();
        }
        PlayScreenSound("buy");
        if (me->icon) {
            me->icon->object()->SetActive(false);
        }
        // The icon is hidden at once, but the object stays for the delay because the burst belongs
        // to it.
        Destroy(me->object(), kDestroyDelay);
    });
    seq.SetLink(self);
    Engine::Current()->tweens().Play(std::move(seq));
}
