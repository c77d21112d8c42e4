#pragma once
// A popup asking for a rewarded ad: one request at a time (a second would replace the first
// one's callback), and one closed before its reward leaves the popup free to ask again.

#include "game/services/AdsController.h"
#include "platform/scene/Ref.h"

template <class Popup> void RequestReward(Popup& popup, AdsController& ads) {
    popup.requestPending = true;
    const platform::Ref<Popup> self = &popup;
    ads.ShowRewardAD(
        [self](bool rewarded) {
            if (self) {
                self->requestPending = false;
                self->OnRewardAD(rewarded);
            }
        },
        [self] {
            if (self) {
                self->requestPending = false;
            }
        });
}
