#pragma once
// The base of every popup: one way to appear (sound "popup", activation, the animator's show
// state) and to disappear (sound "btn", one-shot hide callbacks, the animator's "Hide" state,
// deactivation when the animator leaves it), an optional close button, and the bookkeeping
// of the element's canvas sorting and of the particle effects inside it.
//
// An animated element's animator sits on the element's own object and has the states
// "Init" (entering it asks for the show state), the show state named by uiShowStateName,
// "Idle" (reached after the show), "Hide" (eventually left), a trigger "Hide", and the
// UIBaseStateMachine listener. Without an animator showing and hiding are immediate.

#include "framework/ui/IUIBase.h"
#include "platform/anim/Animator.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <functional>
#include <string>
#include <vector>

namespace Vornhale {

class UIBase : public platform::Component, public IUIBase {
public:
    struct SortingOrder {
        platform::Ref<platform::Object> target;
        int order = 0; // added to the element canvas's sorting order
    };
    struct OriginSortingData {
        std::string sortingLayerName;
        int sortingOrder = 0;
    };

    UIBaseType uiType = UIBaseType::Popup;
    std::string uiShowStateName;
    platform::Ref<platform::Animator> activeAnimator;
    platform::Ref<platform::Button> closeBtn;
    std::vector<SortingOrder> sortingObjects;
    bool batchParticleOrder = false;
    std::function<void()> OnUIHide;
    std::function<void()> OnUIHideAnother;
    std::function<void()> OnUIHideAfter;
    OriginSortingData originSortingData;

    const char* TypeName() const override { return "UIBase"; }
    // Derived elements read their own fields after these.
    void Deserialize(const platform::Fields& f) override;

    UIBaseType UIType() const final { return uiType; }

    virtual void SaveOringSortingData();
    virtual void RecoverySortingData();
    virtual void Show();
    virtual void OnShowBefore();
    virtual void OnShowAfter() {}
    virtual void OnHideBefore() {}
    virtual void OnHideAfter();
    virtual void Hide();

    void ReOderParticleInUIBase();

    // Active, and the animator is on its way out through "Hide" (asked for or playing).
    bool IsHiding() const;

    // A button that changes the game asks this first: true once per opening, and never while
    // the element is on its way out, so a double tap acts once.
    bool TakeAction();
    // A request (a rewarded ad, a share) is under way: the buttons that asked for it wait.
    bool requestPending = false;

protected:
    // The creation hook: connects the close button.
    void Awake() override;
    // The activation hook.
    void OnEnable() override;
    void ShowImediately();

private:
    platform::Canvas* OwnCanvas() const;
    bool m_acted = false;
};

} // namespace Vornhale
