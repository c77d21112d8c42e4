#pragma once
// The UI system: opens UI elements by their class. It finds the template address on the
// class (UIPathAttribute), loads and instantiates the template once, keeps the instance in a
// cache keyed by class, puts each element on the sorting layer of its kind, stacks open
// popups in the order they were opened (orders 100, 200, 300 ...) and closes them one by one
// (the back button) or all at once. It also hides and shows all cached elements together.
//
// Sections: UICache, UISystem, template operations.
//
// Loads complete on a later frame; a request for a class that is still loading is dropped.
// A template that cannot be loaded, or whose instance lacks the class's component, is logged
// and leaves the cache, so that a later request tries again.

#include "framework/ui/UIBase.h"
#include "framework/ui/UIPathAttribute.h"
#include "platform/scene/Object.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Vornhale {

// ---- UICache ------------------------------------------------------------------------------

// One entry per element class, in the order the classes were first requested; a class that
// left the cache goes to the end when it comes back. AllUIHide, AllUIShow and GetOpendedUI
// walk it in this order.
class UICache {
public:
    struct Entry {
        std::type_index type;
        platform::Ref<UIBase> ui; // empty while the template is loading
        bool loading = false;
    };

    Entry* Find(std::type_index type);
    const Entry* Find(std::type_index type) const;
    bool Contains(std::type_index type) const { return Find(type) != nullptr; }
    // Adds an entry without an element; the class must not be in the cache.
    Entry& Add(std::type_index type);
    void Remove(std::type_index type);

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};

// The name of an element class for messages: its `ClassName` when it declares one.
template <class T>
concept HasClassName = requires {
    { T::ClassName } -> std::convertible_to<const char*>;
};
std::string DemangledTypeName(const std::type_info& type);
template <class T> std::string UIClassName() {
    if constexpr (HasClassName<T>) {
        return T::ClassName;
    } else {
        return DemangledTypeName(typeid(T));
    }
}

// ---- UISystem -----------------------------------------------------------------------------

class UISystem {
public:
    static constexpr const char* STR_SORTINGLAYER_INGAME = "Ingame";
    static constexpr const char* STR_SORTINGLAYER_PAGE = "Page";
    static constexpr const char* STR_SORTINGLAYER_POPUP = "Popup";
    static constexpr const char* STR_SORTINGLAYER_TOP = "Top";

    UISystem();
    // Loads still pending and hide callbacks still set find the system gone and do nothing
    // to it (a load that completes then destroys its instance).
    ~UISystem();
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    bool CheatHide = false;
    // Parent of elements not marked for the HUD.
    platform::Object* UIRootT() const { return m_uiRootT.get(); }
    void SetUIRootT(platform::Object* root) { m_uiRootT = root; }
    // Parent of elements marked for the HUD.
    platform::Object* HUDUIRootT() const { return m_hudUIRootT.get(); }
    void SetHUDUIRootT(platform::Object* root) { m_hudUIRootT = root; }
    UICache cachedUIs;
    std::vector<platform::Ref<UIBase>> openPopupList; // oldest first
    bool cacheMode = true;

    // Shows T's element, loading it first when it is not cached. OnLoad gets the element once
    // it is shown; OnClose runs when it begins to hide. A popup opened with caching off (or
    // while cacheMode is off) leaves the cache when it closes and is destroyed once hidden.
    template <class T>
    void OpenUI(std::function<void(T*)> OnLoad = {}, std::function<void()> OnClose = {}, bool caching = true);
    // Loads and instantiates T's element ahead of use, under UIRootT, and leaves it inactive.
    template <class T> void PreLoadUI();
    template <class T> void CloseUI();
    // The cached element; nullptr when none is cached or it is still loading.
    template <class T> T* GetUI() const;
    // Puts T's element in front of U's: U's layer, U's order + 99. RecoveryUIOrder<T> undoes it.
    template <class T, class U> void FrontUIbyUI();
    template <class T> void RecoveryUIOrder();

    // Hides every open popup, oldest first.
    void ClosePopupAll();
    // Hides the most recently opened popup (the back button's action).
    void ClosePopupBackBtn();
    UIBase* GetOpenPopupLastUI() const;
    int32_t GetOpenPopupCount() const { return static_cast<int32_t>(openPopupList.size()); }
    void AllUIHide();
    // Brings back the Ingame and Page elements, except those whose object's name contains
    // "Loading"; popups and Top elements stay as they are.
    void AllUIShow();
    // The objects of the cached elements that are active themselves, in the cache's order.
    std::vector<platform::Object*> GetOpendedUI() const;
    void SetMainUI(platform::Object* _trans) { SetUIRootT(_trans); }
    void SetHudUI(platform::Object* _trans) { SetHUDUIRootT(_trans); }

private:
    // What the untyped operations need of an element class.
    struct Kind {
        std::type_index type;
        std::string name;
        const UIPathAttribute* attribute;   // nullptr: the class has none
        UIBase* (*pick)(platform::Object*); // the class's component on an instance
        bool (*is)(const UIBase*);
    };
    template <class T> static Kind KindOf();

    void Open(const Kind& kind, std::function<void(UIBase*)> onLoad, std::function<void()> onClose,
              bool caching);
    void PreLoad(const Kind& kind);
    void Load(const Kind& kind, bool underHud, std::function<void(UIBase*)> then);
    UIBase* Store(const Kind& kind, const std::string& path, bool underHud, platform::Object* instance);
    void LoadComplete(const Kind& kind, const std::function<void(UIBase*)>& onLoad,
                      std::function<void()> onClose, bool caching);
    void ClosePopup(std::type_index type, const platform::Ref<UIBase>& popup, bool leaveCache);
    void calculatePopupSortingOrder();
    UIBase* Cached(std::type_index type) const;
    void Front(UIBase& front, UIBase& behind);

    platform::Ref<platform::Object> m_uiRootT;
    platform::Ref<platform::Object> m_hudUIRootT;
    // Pending loads and hide callbacks reach the system through this; it dies with it.
    std::shared_ptr<UISystem*> m_self;
};

// ---- template operations ------------------------------------------------------------------

template <class T> UISystem::Kind UISystem::KindOf() {
    static_assert(std::is_base_of_v<UIBase, T>, "UI elements derive from UIBase");
    const UIPathAttribute* attribute = nullptr;
    if constexpr (HasUIPathAttribute<T>) {
        attribute = &T::uiPath;
    }
    return Kind{typeid(T), UIClassName<T>(), attribute,
                [](platform::Object* o) -> UIBase* { return o->GetComponent<T>(); },
                [](const UIBase* ui) { return dynamic_cast<const T*>(ui) != nullptr; }};
}

template <class T>
void UISystem::OpenUI(std::function<void(T*)> OnLoad, std::function<void()> OnClose, bool caching) {
    std::function<void(UIBase*)> onLoad;
    if (OnLoad) {
        onLoad = [OnLoad = std::move(OnLoad)](UIBase* ui) { OnLoad(static_cast<T*>(ui)); };
    }
    Open(KindOf<T>(), std::move(onLoad), std::move(OnClose), caching);
}

template <class T> void UISystem::PreLoadUI() {
    PreLoad(KindOf<T>());
}

template <class T> void UISystem::CloseUI() {
    if (T* ui = GetUI<T>()) {
        ui->Hide();
    }
}

template <class T> T* UISystem::GetUI() const {
    return dynamic_cast<T*>(Cached(typeid(T)));
}

template <class T, class U> void UISystem::FrontUIbyUI() {
    T* front = GetUI<T>();
    U* behind = GetUI<U>();
    if (front && behind) {
        Front(*front, *behind);
    }
}

template <class T> void UISystem::RecoveryUIOrder() {
    if (T* ui = GetUI<T>()) {
        ui->RecoverySortingData();
    }
}

} // namespace Vornhale
