// The popups of the game controller and the flying icon of a reward.
//
// Each popup is made on first use from its template (ready on a later frame), put under
// UITrans and kept; later requests show the same instance again.

#include "framework/utility/BigInteger.h"
#include "game/core/Boosters.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/screens/GoodsEffect.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupOption.h"
#include "game/screens/PopupShopAds.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"

#include <algorithm>

using namespace platform;
using Vornhale::UIBase;

// ---- Opening and closing ------------------------------------------------------------------

void GameRoot::PresentPopup(UIBase* popup) {
    if (popup->object()->activeSelf()) {
        return; // already open: showing it again changes no order
    }
    std::erase_if(m_popupOrder, [popup](const Ref<UIBase>& p) { return !p || p.get() == popup; });
    m_popupOrder.push_back(popup);
    // The popup opened last draws over the others.
    popup->object()->SetAsLastSibling();
}

template <class T> void GameRoot::LoadPopup(const char* address, std::function<void(T&, bool)> ready) {
    const std::string name = address;
    const auto pending = std::find_if(m_popupLoads.begin(), m_popupLoads.end(),
                                      [&name](const PopupLoad& l) { return l.address == name; });
    if (pending != m_popupLoads.end()) {
        // Asked for again: it shows when ready unless the stage changes before that.
        pending->epoch = m_popupEpoch;
        return;
    }
    m_popupLoads.push_back({name, m_popupEpoch});
    const Ref<GameRoot> self = this;
    Engine::Current()->assets().InstantiateAsync(name, [self, name, ready](Object* obj) {
        if (!self) {
            if (obj) {
                platform::Destroy(obj);
            }
            return;
        }
        auto& loads = self->m_popupLoads;
        const auto entry = std::find_if(loads.begin(), loads.end(),
                                        [&name](const PopupLoad& l) { return l.address == name; });
        const bool current = entry != loads.end() && entry->epoch == self->m_popupEpoch;
        if (entry != loads.end()) {
            loads.erase(entry);
        }
        if (!obj) {
            return; // the loader has logged why
        }
        obj->SetParent(self->UITrans.get(), false);
        T* popup = obj->GetComponent<T>();
        if (!popup) {
            Log::Error("the template \"" + name + "\" carries no " + name);
            platform::Destroy(obj);
            return;
        }
        ready(*popup, current);
    });
}

template <class T>
void GameRoot::OpenPopup(Ref<T>& field, const char* address, std::function<void(T&)> show) {
    if (T* popup = field.get()) {
        PresentPopup(popup);
        show(*popup);
        return;
    }
    LoadPopup<T>(address, [this, &field, show](T& popup, bool current) {
        field = &popup;
        // Asked for by a stage that has ended or been dealt again since: kept, not shown.
        if (current) {
            PresentPopup(&popup);
            show(popup);
        }
    });
}

void GameRoot::CloseStagePopups() {
    ++m_popupEpoch;
    UIBase* const popups[] = {clearPopup.get(), failPopup.get(),    stopPopup.get(),
                              stagePopup.get(), shopAdsPopup.get(), optionPopup.get()};
    for (UIBase* popup : popups) {
        // One on its way out (the button that began the next deal) finishes its hide.
        if (popup && popup->object()->activeSelf() && !popup->IsHiding()) {
            popup->object()->SetActive(false);
        }
    }
}

void GameRoot::ShowClearPopup() {
    if (PopupClear* popup = clearPopup.get(); popup && popup->object()->activeSelf()) {
        return;
    }
    // The stage and score as they are when the popup appears.
    OpenPopup<PopupClear>(clearPopup, "PopupClear",
                          [this](PopupClear& p) { p.Show(CurStage, Score.Value()); });
}

void GameRoot::ShowFailPopup() {
    OpenPopup<PopupFail>(failPopup, "PopupFail", [](PopupFail& p) { p.Show(); });
}

void GameRoot::ShowStopPopup() {
    // From the move that ends a stage on, only its end popup opens.
    if (!model.Playing()) {
        return;
    }
    OpenPopup<PopupStop>(stopPopup, "PopupStop", [](PopupStop& p) { p.Show(); });
}

void GameRoot::HideStopPopup() {
    if (PopupStop* popup = stopPopup.get()) {
        popup->Hide();
    }
}

void GameRoot::ShowStagePopup() {
    if (!model.Playing()) {
        return;
    }
    OpenPopup<PopupStage>(stagePopup, "PopupStage", [](PopupStage& p) { p.Show(); });
}

void GameRoot::HideStagePopup() {
    if (PopupStage* popup = stagePopup.get()) {
        popup->Hide();
    }
}

void GameRoot::ShowOptionPopup() {
    OpenPopup<PopupOption>(optionPopup, "PopupOption", [](PopupOption& p) { p.Show(); });
}

void GameRoot::ShowShopAdsPopup(ItemType type) {
    if (!model.Playing()) {
        return;
    }
    // A second request during the load shows the booster asked for last.
    m_loadingShopType = type;
    OpenPopup<PopupShopAds>(shopAdsPopup, "PopupShopAds",
                            [this](PopupShopAds& p) { p.Show(m_loadingShopType); });
}

bool GameRoot::IsPaused() const {
    return stopPopup && stopPopup->object()->activeSelf();
}

void GameRoot::OnBackButton() {
    if (!board) {
        return; // still loading: there is nothing to pause
    }
    // From the move that ends a stage on, back acts on its end popup only, and never pauses.
    const bool over = !model.Playing();
    bool closing = false;
    for (auto it = m_popupOrder.rbegin(); it != m_popupOrder.rend(); ++it) {
        UIBase* popup = it->get();
        if (!popup || !popup->object()->activeSelf()) {
            continue;
        }
        if (over && popup != clearPopup.get() && popup != failPopup.get()) {
            continue;
        }
        if (popup->IsHiding()) {
            closing = true;
            continue;
        }
        // The fail popup is a decision: back neither replays nor resumes the failed stage.
        if (dynamic_cast<PopupFail*>(popup)) {
            return;
        }
        popup->Hide(); // on the clear popup: Next, once
        return;
    }
    // A popup on its way out takes the back action with it rather than pausing at once.
    if (!closing && !over) {
        ShowStopPopup();
    }
}

std::vector<std::string> GameRoot::OpenPopups() const {
    std::vector<std::string> names;
    for (const Ref<UIBase>& p : m_popupOrder) {
        if (UIBase* popup = p.get(); popup && popup->object()->activeSelf()) {
            names.emplace_back(popup->TypeName());
        }
    }
    return names;
}

// ---- Goods flight -------------------------------------------------------------------------

Vec3 GameRoot::GetRewardEndPos(ItemType itemType) const {
    const GameBoard* b = board.get();
    Object* button = b ? b->GetBtnTrans(itemType) : nullptr;
    return button ? button->node().position() : Vec3{};
}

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

void GameRoot::GoodsGetEffect(Vec3 worldStartPos, Vec3 worldMiddlePos, Vec3 worldEndPos, ItemType itemType,
                              const std::string& goodsCnt, std::function<void()> OnEnd, float delay) {
    const Ref<GameRoot> self = this;
    Engine::Current()->assets().InstantiateAsync("GoodsEffect", [=, OnEnd = std::move(OnEnd)](Object* obj) {
        if (!obj) {
            return;
        }
        if (!self) {
            platform::Destroy(obj);
            return;
        }
        obj->SetParent(self->UITrans.get(), false);
        if (auto* effect = obj->GetComponent<GoodsEffect>()) {
            effect->Set(
                worldStartPos, worldMiddlePos, worldEndPos, itemType, goodsCnt,
                [OnEnd] {
                    if (OnEnd) {
                        OnEnd();
                    }
                },
                delay);
        }
    });
}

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

void GameRoot::VisibleLockScreen(bool value) {
    if (LockScreen) {
        LockScreen->SetActive(value);
    }
}
