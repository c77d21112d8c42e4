#include "game/core/PopupStack.h"

#include "framework/ui/UIBase.h"
#include "game/core/GameActions.h"
#include "game/rules/BoardModel.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupMap.h"
#include "game/screens/PopupOption.h"
#include "game/screens/PopupShopAds.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"

#include <algorithm>
#include <type_traits>

using namespace platform;
using Vornhale::UIBase;

PopupStack::PopupStack(const rules::BoardModel& model)
    : m_model(model), m_self(std::make_shared<PopupStack*>(this)) {}

PopupStack::~PopupStack() = default;

void PopupStack::Attach(Object* ui, GameActions& game) {
    m_ui = ui;
    m_game = &game;
}

PopupClear* PopupStack::Clear() const {
    return m_clear.get();
}
PopupFail* PopupStack::Fail() const {
    return m_fail.get();
}
PopupStop* PopupStack::Stop() const {
    return m_stop.get();
}
PopupStage* PopupStack::Stages() const {
    return m_stage.get();
}
PopupShopAds* PopupStack::ShopAds() const {
    return m_shopAds.get();
}
PopupOption* PopupStack::Option() const {
    return m_option.get();
}
PopupMap* PopupStack::Map() const {
    return m_map.get();
}

// ---- Opening and closing ------------------------------------------------------------------

void PopupStack::Present(UIBase* popup) {
    if (popup->object()->activeSelf()) {
        return; // already open: showing it again changes no order
    }
    std::erase_if(m_order, [popup](const Ref<UIBase>& p) { return !p || p.get() == popup; });
    m_order.push_back(popup);
    // The popup opened last draws over the others.
    popup->object()->SetAsLastSibling();
}

template <class T> void PopupStack::Load(const char* address, std::function<void(T&, bool)> ready) {
    const std::string name = address;
    const auto pending =
        std::find_if(m_loads.begin(), m_loads.end(), [&name](const Loading& l) { return l.address == name; });
    if (pending != m_loads.end()) {
        // Asked for again: it shows when ready unless the stage changes before that.
        pending->epoch = m_epoch;
        return;
    }
    m_loads.push_back({name, m_epoch});
    const std::weak_ptr<PopupStack*> alive = m_self;
    Engine::Current()->assets().InstantiateAsync(name, [alive, name, ready](Object* obj) {
        const auto self = alive.lock();
        if (!self || !(*self)->m_ui) {
            if (obj) {
                platform::Destroy(obj);
            }
            return;
        }
        PopupStack& stack = **self;
        auto& loads = stack.m_loads;
        const auto entry =
            std::find_if(loads.begin(), loads.end(), [&name](const Loading& l) { return l.address == name; });
        const bool current = entry != loads.end() && entry->epoch == stack.m_epoch;
        if (entry != loads.end()) {
            loads.erase(entry);
        }
        if (!obj) {
            return; // the loader has logged why
        }
        obj->SetParent(stack.m_ui.get(), false);
        T* popup = obj->GetComponent<T>();
        if (!popup) {
            Log::Error("the template \"" + name + "\" carries no " + name);
            platform::Destroy(obj);
            return;
        }
        if constexpr (std::is_base_of_v<GameScreen, T>) {
            popup->AttachGame(*stack.m_game);
        }
        ready(*popup, current);
    });
}

template <class T> void PopupStack::Open(Ref<T>& field, const char* address, std::function<void(T&)> show) {
    if (T* popup = field.get()) {
        Present(popup);
        show(*popup);
        return;
    }
    Load<T>(address, [this, &field, show](T& popup, bool current) {
        field = &popup;
        // Asked for by a stage that has ended or been dealt again since: kept, not shown.
        if (current) {
            Present(&popup);
            show(popup);
        }
    });
}

void PopupStack::CloseStagePopups() {
    ++m_epoch;
    UIBase* const popups[] = {m_clear.get(),   m_fail.get(),   m_stop.get(), m_stage.get(),
                              m_shopAds.get(), m_option.get(), m_map.get()};
    for (UIBase* popup : popups) {
        // One on its way out (the button that began the next deal) finishes its hide.
        if (popup && popup->object()->activeSelf() && !popup->IsHiding()) {
            popup->object()->SetActive(false);
        }
    }
}

void PopupStack::ShowClear(int stage, int score) {
    if (PopupClear* popup = m_clear.get(); popup && popup->object()->activeSelf()) {
        return;
    }
    Open<PopupClear>(m_clear, "PopupClear", [stage, score](PopupClear& p) { p.Show(stage, score); });
}

void PopupStack::ShowFail() {
    Open<PopupFail>(m_fail, "PopupFail", [](PopupFail& p) { p.Show(); });
}

void PopupStack::ShowStop() {
    // From the move that ends a stage on, only its end popup opens.
    if (!m_model.Playing()) {
        return;
    }
    Open<PopupStop>(m_stop, "PopupStop", [](PopupStop& p) { p.Show(); });
}

void PopupStack::HideStop() {
    if (PopupStop* popup = m_stop.get()) {
        popup->Hide();
    }
}

void PopupStack::ShowStage() {
    if (!m_model.Playing()) {
        return;
    }
    Open<PopupStage>(m_stage, "PopupStage", [](PopupStage& p) { p.Show(); });
}

void PopupStack::HideStage() {
    if (PopupStage* popup = m_stage.get()) {
        popup->Hide();
    }
}

void PopupStack::ShowOption() {
    Open<PopupOption>(m_option, "PopupOption", [](PopupOption& p) { p.Show(); });
}

void PopupStack::ShowMap() {
    if (!m_model.Playing()) {
        return;
    }
    Open<PopupMap>(m_map, "PopupMap", [](PopupMap& p) { p.Show(); });
}

void PopupStack::HideMap() {
    if (PopupMap* popup = m_map.get()) {
        popup->Hide();
    }
}

void PopupStack::ShowShopAds(ItemType type) {
    if (!m_model.Playing()) {
        return;
    }
    // A second request during the load shows the booster asked for last.
    m_loadingShopType = type;
    m_loadingSlotOffer = false;
    OpenShopAds();
}

void PopupStack::ShowSlotOffer() {
    if (!m_model.Playing()) {
        return;
    }
    m_loadingSlotOffer = true;
    OpenShopAds();
}

void PopupStack::OpenShopAds() {
    Open<PopupShopAds>(m_shopAds, "PopupShopAds", [this](PopupShopAds& p) {
        if (m_loadingSlotOffer) {
            p.ShowSlot();
        } else {
            p.Show(m_loadingShopType);
        }
    });
}

bool PopupStack::IsPaused() const {
    return (m_stop && m_stop->object()->activeSelf()) || (m_map && m_map->object()->activeSelf());
}

bool PopupStack::Back() {
    // From the move that ends a stage on, back acts on its end popup only, and never pauses.
    const bool over = !m_model.Playing();
    bool closing = false;
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        UIBase* popup = it->get();
        if (!popup || !popup->object()->activeSelf()) {
            continue;
        }
        if (over && popup != m_clear.get() && popup != m_fail.get()) {
            continue;
        }
        if (popup->IsHiding()) {
            closing = true;
            continue;
        }
        // The fail popup is a decision: back neither replays nor resumes the failed stage.
        if (popup == m_fail.get()) {
            return false;
        }
        popup->Hide(); // on the clear popup: Next, once
        return false;
    }
    // A popup on its way out takes the back action with it rather than pausing at once.
    return !closing && !over;
}

std::vector<std::string> PopupStack::OpenPopups() const {
    std::vector<std::string> names;
    for (const Ref<UIBase>& p : m_order) {
        if (UIBase* popup = p.get(); popup && popup->object()->activeSelf()) {
            names.emplace_back(popup->TypeName());
        }
    }
    return names;
}
