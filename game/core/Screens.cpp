// The controller's side of the screens: the popup requests of the stage and the back action,
// the flying icon of a reward, the booster counts redrawn and the lock screen.

#include "framework/utility/BigInteger.h"
#include "game/core/Boosters.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/screens/GoodsEffect.h"
#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/settings/Settings.h"

#include <algorithm>

using namespace platform;

// ---- Popups ---------------------------------------------------------------------------------

void GameRoot::OnBackButton() {
    if (!board) {
        return; // still loading: there is nothing to pause
    }
    // True means no popup took the action, so the pause popup opens only when there was nothing to
    // close.
    if (popups.Back()) {
        popups.ShowStop();
    }
}

// ---- Goods flight -------------------------------------------------------------------------

Vec3 GameRoot::GetRewardEndPos(ItemType itemType) const {
    // Without a board, or without a button for this type, the result is the zero vector, and the
    // icon flies to the world origin.
    const GameBoard* b = board.get();
    Object* button = b ? b->GetBtnTrans(itemType) : nullptr;
    return button ? button->node().position() : Vec3{};
}

// Works out the path when the reward is given: the button's position is read now, not when the
// effect's template is ready.
void GameRoot::PlayGoodsEffect(Vec3 startPos, ItemType itemType, const Vornhale::BigInteger& value,
                               std::function<void()> OnEnd, float delay) {
    Engine& engine = *Engine::Current();
    const Screen& screen = engine.screen();
    // Integer halves of the pixel size, as the camera's screen point.
    const Vec3 middle = engine.camera().ScreenToWorldPoint({static_cast<float>(screen.width / 2),
                                                            static_cast<float>(screen.height / 2),
                                                            engine.camera().nearClipPlane()});
    GoodsGetEffect(startPos, middle, GetRewardEndPos(itemType), itemType, value.ToString(), std::move(OnEnd),
                   delay);
}

// The flight starts only once the template is instantiated; OnEnd is passed to the effect, which
// calls it through the wrapper below.
void GameRoot::GoodsGetEffect(Vec3 worldStartPos, Vec3 worldMiddlePos, Vec3 worldEndPos, ItemType itemType,
                              const std::string& goodsCnt, std::function<void()> OnEnd, float delay) {
    // The callback may come after this object is gone; the reference then tests false, where a
    // bare pointer would dangle.
    const Ref<GameRoot> self = this;
    Engine::Current()->assets().InstantiateAsync("GoodsEffect", [=, OnEnd = std::move(OnEnd)](Object* obj) {
        if (!obj) {
            return;
        }
        if (!self) {
            // The instance has no parent yet and nobody else holds it, so it is removed here.
            platform::Destroy(obj);
            return;
        }
        obj->SetParent(self->UITrans.get(), false);
        if (auto* effect = obj->GetComponent<GoodsEffect>()) {
            effect->Set(
                worldStartPos, worldMiddlePos, worldEndPos, itemType, goodsCnt,
                [OnEnd] {
                    // OnEnd may be empty, and calling an empty std::function throws.
                    if (OnEnd) {
                        OnEnd();
                    }
                },
                delay);
        }
    });
}

// Redraws one booster's count, or the counts of all boosters when the type is not a booster
// itself. The settings are saved either way, even with no board to draw on.
void GameRoot::RefreshBoardItem(ItemType type) {
    if (GameBoard* b = board.get()) {
        if (FindBooster(type)) {
            b->DrawBooster(type);
        } else {
            for (const Booster& booster : AllBoosters()) {
                b->DrawBooster(booster.type);
            }
        }
    }
    if (Settings* s = Engine::Current()->settings()) {
        s->Save();
    }
}

// Leaves the loading progress as it is, so a lock screen shown again keeps its bar.
void GameRoot::VisibleLockScreen(bool value) {
    if (LockScreen) {
        LockScreen->SetActive(value);
    }
}

// With 0.6 reached, 0.4 leaves it at 0.6 and 1.3 gives 1. The value is kept even while there is no
// lock screen to draw it on.
void GameRoot::SetLoadingProgress(float done) {
    m_loadingProgress = std::clamp(done, m_loadingProgress, 1.0f); // never back
    if (Object* fill = LockScreen ? LockScreen->Find("Progress/Fill") : nullptr) {
        // The right anchor is a fraction of the parent's width, so the bar grows without knowing
        // its size in pixels.
        fill->node().SetAnchorMax({m_loadingProgress, 1});
    }
}

// Null until the board exists, so callers must check it.
GameBoard* GameRoot::Hud() const {
    return board.get();
}
