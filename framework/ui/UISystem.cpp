/*
 * Opens UI elements by type, with one cache entry per type, and stacks the open popups. The first
 * request adds a loading entry and instantiates the template asynchronously; Store then fills the
 * entry, and LoadComplete shows the element, sets its layer and wires its close callback. Later
 * requests for a loaded type go straight to LoadComplete. Popups also join openPopupList, whose
 * order decides their canvas orders, and leave it through their OnUIHide callback. Callbacks that
 * may outlive the system reach it through a weak reference to m_self.
 */
#include "framework/ui/UISystem.h"

#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"
#include "platform/ui/Graphics.h"

#include <algorithm>

#if defined(__GNUG__)
#include <cstdlib>
#include <cxxabi.h>
#endif

using namespace platform;

namespace Vornhale {
namespace {

constexpr const char* kNoAttribute = "UIBase::OpenUI don't find UIPathAttribute. plz attach them";
constexpr const char* kNotLoaded = "UIBase::OpenUI don't load uiBase type: ";
constexpr int kPopupOrderStep = 100;
// In front of the other element, with room for that element's own inner orders below it.
constexpr int kFrontOffset = 99;

// Removes every equal entry; a popup that is not listed changes nothing.
void Erase(std::vector<Ref<UIBase>>& list, const Ref<UIBase>& ui) {
    list.erase(std::remove(list.begin(), list.end(), ui), list.end());
}

} // namespace

std::string DemangledTypeName(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // The demangler allocates the name with malloc, so it is copied and then released with free.
    // On failure the raw type name is returned.
    if (status == 0 && name) {
        std::string out(name);
        std::free(name);
        return out;
    }
    std::free(name);
#endif
    return type.name();
}

// ---- UICache ------------------------------------------------------------------------------

UICache::Entry* UICache::Find(std::type_index type) {
    // The result points into m_entries, so do not hold it across an Add or Remove.
    for (Entry& e : m_entries) {
        if (e.type == type) {
            return &e;
        }
    }
    return nullptr;
}

const UICache::Entry* UICache::Find(std::type_index type) const {
    return const_cast<UICache*>(this)->Find(type);
}

// Does not look for an existing entry. Callers check first, since Find would only ever return the
// first of two.
UICache::Entry& UICache::Add(std::type_index type) {
    return m_entries.emplace_back(Entry{type, {}, false});
}

void UICache::Remove(std::type_index type) {
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [type](const Entry& e) { return e.type == type; }),
        m_entries.end());
}

// ---- UISystem -----------------------------------------------------------------------------

UISystem::UISystem() : m_self(std::make_shared<UISystem*>(this)) {}

// Destroying m_self makes the weak references in pending callbacks expire.
UISystem::~UISystem() = default;

// Null for a type without an entry, and also for one still loading or whose element is gone.
UIBase* UISystem::Cached(std::type_index type) const {
    const UICache::Entry* e = cachedUIs.Find(type);
    return e ? e->ui.get() : nullptr;
}

void UISystem::Open(const Kind& kind, std::function<void(UIBase*)> onLoad, std::function<void()> onClose,
                    bool caching) {
    if (const UICache::Entry* e = cachedUIs.Find(kind.type)) {
        // While the type is loading, a further request is dropped along with its callbacks.
        if (!e->loading) {
            LoadComplete(kind, onLoad, std::move(onClose), caching);
        }
        return;
    }
    if (!kind.attribute) {
        Log::Error(kNoAttribute);
        return;
    }
    std::weak_ptr<UISystem*> weak = m_self;
    // The callback ignores the element it is given, because LoadComplete looks it up in the cache
    // again. Kind and callbacks are captured by value, as this call has returned by the time
    // loading ends.
    Load(kind, kind.attribute->Hud(),
         [weak, kind, onLoad = std::move(onLoad), onClose = std::move(onClose), caching](UIBase*) {
             if (auto self = weak.lock()) {
                 (*self)->LoadComplete(kind, onLoad, onClose, caching);
             }
         });
}

// Leaves an inactive instance in the cache, so a later Open needs no loading. An existing entry,
// loading or not, makes this a no-op.
void UISystem::PreLoad(const Kind& kind) {
    if (cachedUIs.Contains(kind.type)) {
        return;
    }
    if (!kind.attribute) {
        Log::Error(kNoAttribute);
        return;
    }
    // Preloaded elements always go under the main root, also those marked for the HUD.
    Load(kind, false, [](UIBase* ui) { ui->object()->SetActive(false); });
}

void UISystem::Load(const Kind& kind, bool underHud, std::function<void(UIBase*)> then) {
    const std::string path(kind.attribute->Path());
    Engine* engine = Engine::Current();
    // Tested before the entry is added; otherwise a loading entry would stay behind and block
    // later requests for the type.
    if (!engine) {
        Log::Error("UISystem: no engine to load \"" + path + "\" of " + kind.name);
        return;
    }
    // Added before the load starts, because Store accepts an instance only if it finds a loading
    // entry.
    cachedUIs.Add(kind.type).loading = true;
    std::weak_ptr<UISystem*> weak = m_self;
    engine->assets().InstantiateAsync(path,
                                      [weak, kind, path, underHud, then = std::move(then)](Object* instance) {
                                          auto self = weak.lock();
                                          if (!self) {
                                              // With the system gone nobody would own the
                                              // instance, so it is destroyed here.
                                              if (instance) {
                                                  Destroy(instance);
                                              }
                                              return;
                                          }
                                          if (UIBase* ui = (*self)->Store(kind, path, underHud, instance)) {
                                              then(ui);
                                          }
                                      });
}

UIBase* UISystem::Store(const Kind& kind, const std::string& path, bool underHud, Object* instance) {
    UICache::Entry* e = cachedUIs.Find(kind.type);
    if (!e || !e->loading) {
        // Nothing of this service drops a loading entry; should it happen, the load is moot.
        if (instance) {
            Destroy(instance);
        }
        return nullptr;
    }
    if (!instance) {
        // The entry goes, so that a later request loads again instead of being dropped forever.
        Log::Error("UISystem: cannot load the template \"" + path + "\" of " + kind.name);
        cachedUIs.Remove(kind.type);
        return nullptr;
    }
    // Null when the template lacks the wanted component; instance and entry are then both
    // discarded.
    UIBase* ui = kind.pick(instance);
    if (!ui) {
        Log::Error(kNotLoaded + kind.name);
        Destroy(instance);
        cachedUIs.Remove(kind.type);
        return nullptr;
    }
    instance->SetParent(underHud ? HUDUIRootT() : UIRootT(), false);
    e->ui = ui;
    e->loading = false;
    return ui;
}

void UISystem::LoadComplete(const Kind& kind, const std::function<void(UIBase*)>& onLoad,
                            std::function<void()> onClose, bool caching) {
    UICache::Entry* e = cachedUIs.Find(kind.type);
    UIBase* ui = e ? e->ui.get() : nullptr;
    if (!ui || !kind.is(ui)) {
        Log::Error(kNotLoaded + kind.name);
        // An entry still loading is kept, since Store will need it.
        if (e && !e->loading) {
            // A stale entry (its element was destroyed elsewhere): the next request loads again.
            cachedUIs.Remove(kind.type);
        }
        return;
    }
    ui->Show();
    // Show is virtual, so activation is repeated here in case an override does not do it.
    ui->object()->SetActive(true);
    Canvas* canvas = ui->GetComponent<Canvas>();
    switch (ui->uiType) {
    case UIBaseType::Page:
    case UIBaseType::Top:
        if (canvas) {
            canvas->sortingLayerName =
                ui->uiType == UIBaseType::Page ? STR_SORTINGLAYER_PAGE : STR_SORTINGLAYER_TOP;
        }
        // Pages, like the Top and Ingame kinds, take the caller's callback directly. They are not
        // listed, and the caching argument has no effect on them.
        ui->OnUIHide = std::move(onClose);
        break;
    case UIBaseType::Popup: {
        if (canvas) {
            canvas->overrideSorting = true;
            canvas->sortingLayerName = STR_SORTINGLAYER_POPUP;
        }
        const Ref<UIBase> popup = ui;
        // Reopening a popup that is still listed keeps its place in the stack.
        if (std::find(openPopupList.begin(), openPopupList.end(), popup) == openPopupList.end()) {
            openPopupList.push_back(popup);
        }
        // Must precede the particle step, which adds to the canvas order set here. A third popup
        // gets 300, so its batched particles get 388, still below a fourth at 400.
        calculatePopupSortingOrder();
        ui->ReOderParticleInUIBase();
        // Decided once per opening, so that the close and the destruction agree even when
        // cacheMode changes while the popup is open.
        const bool leaveCache = !cacheMode || !caching;
        if (leaveCache) {
            const Ref<Object> obj = ui->object();
            // Destruction waits for the end of the hide animation, while ClosePopup drops the
            // cache entry at its start. A request in between therefore loads a new instance.
            ui->OnUIHideAfter = [obj] {
                if (obj) {
                    Destroy(obj.get());
                }
            };
        }
        std::weak_ptr<UISystem*> weak = m_self;
        // The stack is updated before onClose runs, so the caller's callback no longer finds this
        // popup in it. The callback runs even if the system is gone.
        ui->OnUIHide = [weak, type = kind.type, popup, leaveCache, onClose = std::move(onClose)] {
            if (auto self = weak.lock()) {
                (*self)->ClosePopup(type, popup, leaveCache);
            }
            if (onClose) {
                onClose();
            }
        };
        break;
    }
    case UIBaseType::Ingame:
        ui->OnUIHide = std::move(onClose);
        break;
    }
    // Comes last, so the receiver gets an element already shown, sorted and wired for closing.
    if (onLoad) {
        onLoad(ui);
    }
}

void UISystem::ClosePopup(std::type_index type, const Ref<UIBase>& popup, bool leaveCache) {
    if (leaveCache) {
        // The entry is removed only if it still holds this popup, so a newer instance of the same
        // type stays cached.
        if (const UICache::Entry* e = cachedUIs.Find(type); e && e->ui == popup) {
            cachedUIs.Remove(type);
        }
    }
    if (UIBase* ui = popup.get()) {
        if (Canvas* canvas = ui->GetComponent<Canvas>()) {
            // The closing popup leaves the list below and gets no new order, so it stays at 0
            // while its hide animation plays.
            canvas->sortingOrder = 0;
        }
    }
    Erase(openPopupList, popup);
    // Closes the gap: of popups at 100, 200 and 300, closing the second moves the third to 200.
    calculatePopupSortingOrder();
}

// List order is stacking order, oldest at the back, and every open or close of a popup rewrites
// all orders.
void UISystem::calculatePopupSortingOrder() {
    int order = 0;
    for (const Ref<UIBase>& popup : openPopupList) {
        order += kPopupOrderStep; // an entry without a canvas still uses up its step
        if (UIBase* ui = popup.get()) {
            if (Canvas* canvas = ui->GetComponent<Canvas>()) {
                canvas->sortingOrder = order;
            }
        }
    }
}

void UISystem::Front(UIBase& front, UIBase& behind) {
    Canvas* frontCanvas = front.GetComponent<Canvas>();
    const Canvas* behindCanvas = behind.GetComponent<Canvas>();
    if (!frontCanvas || !behindCanvas) {
        return;
    }
    // Saved before the change so that RecoverySortingData can undo it. Recover before fronting the
    // same element again, or the save will hold the raised values.
    front.SaveOringSortingData();
    frontCanvas->sortingLayerName = behindCanvas->sortingLayerName;
    // In front of a popup at 200 this gives 299, above its batched particles at 288 and below the
    // next popup at 300.
    frontCanvas->sortingOrder = behindCanvas->sortingOrder + kFrontOffset;
}

void UISystem::ClosePopupAll() {
    // Works on a copy because Hide changes openPopupList through the close callback.
    std::vector<Ref<UIBase>> open;
    for (const Ref<UIBase>& popup : openPopupList) {
        if (popup) {
            open.push_back(popup);
        }
    }
    for (const Ref<UIBase>& popup : open) {
        // Taken out first, so the popup leaves the list even when Hide returns early because it is
        // already closing.
        Erase(openPopupList, popup);
        // An earlier popup's close may have destroyed this one.
        if (UIBase* ui = popup.get()) {
            ui->Hide();
        }
    }
}

// Closes only the last popup in the list, the one with the highest order.
void UISystem::ClosePopupBackBtn() {
    if (!openPopupList.empty()) {
        if (UIBase* ui = openPopupList.back().get()) {
            ui->Hide();
        }
    }
}

// Also null when the last entry's element has been destroyed.
UIBase* UISystem::GetOpenPopupLastUI() const {
    return openPopupList.empty() ? nullptr : openPopupList.back().get();
}

// Deactivates objects directly instead of calling Hide, so no close callback runs and popups stay
// in openPopupList.
void UISystem::AllUIHide() {
    CheatHide = true;
    for (const UICache::Entry& e : cachedUIs) {
        if (UIBase* ui = e.ui.get()) {
            ui->object()->SetActive(false);
        }
    }
}

// Activates every cached Ingame and Page element, whether or not it was active before AllUIHide.
// Popup and Top elements are left as they are.
void UISystem::AllUIShow() {
    CheatHide = false;
    for (const UICache::Entry& e : cachedUIs) {
        UIBase* ui = e.ui.get();
        if (!ui || (ui->uiType != UIBaseType::Ingame && ui->uiType != UIBaseType::Page)) {
            continue;
        }
        // Skips any object with "Loading" anywhere in its name, matched by case.
        if (ui->object()->name().find("Loading") == std::string::npos) {
            ui->object()->SetActive(true);
        }
    }
}

// Covers cached elements only. One still playing its hide animation counts as open, unless closing
// has already removed it from the cache.
std::vector<Object*> UISystem::GetOpendedUI() const {
    std::vector<Object*> out;
    for (const UICache::Entry& e : cachedUIs) {
        if (UIBase* ui = e.ui.get(); ui && ui->object()->activeSelf()) {
            out.push_back(ui->object());
        }
    }
    return out;
}

} // namespace Vornhale
