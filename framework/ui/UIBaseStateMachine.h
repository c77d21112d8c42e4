#pragma once
// Turns an element's animator entering and leaving named states into the element's hooks:
// entering "Init" -> OnShowBefore, "Idle" -> OnShowAfter, "Hide" -> OnHideBefore; leaving
// "Hide" -> OnHideAfter. Without it an animated element would never finish hiding.

#include "platform/anim/Animator.h"

namespace Vornhale {

class UIBaseStateMachine final : public platform::StateMachineBehaviour {
public:
    void OnStateEnter(platform::Animator& animator, const std::string& state) override;
    void OnStateExit(platform::Animator& animator, const std::string& state) override;
};

} // namespace Vornhale
