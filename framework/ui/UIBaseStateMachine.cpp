/*
 * Passes animator state changes to the UIBase found through the animator, and ignores animators
 * without one. Entering a state only notifies the element; leaving "Hide" completes the closing
 * that UIBase::Hide began, deactivating the object.
 */
#include "framework/ui/UIBaseStateMachine.h"

#include "framework/ui/UIBase.h"

namespace Vornhale {

void UIBaseStateMachine::OnStateEnter(platform::Animator& animator, const std::string& state) {
    UIBase* ui = animator.GetComponent<UIBase>();
    if (!ui) {
        return;
    }
    if (state == "Init") {
        ui->OnShowBefore();
    } else if (state == "Idle") {
        ui->OnShowAfter();
    } else if (state == "Hide") {
        ui->OnHideBefore();
    }
}

void UIBaseStateMachine::OnStateExit(platform::Animator& animator, const std::string& state) {
    if (state != "Hide") {
        return;
    }
    if (UIBase* ui = animator.GetComponent<UIBase>()) {
        ui->OnHideAfter();
    }
}

} // namespace Vornhale
