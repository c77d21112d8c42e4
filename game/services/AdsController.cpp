/*
 * Carries a rewarded-ad request from a screen to the ads SDK and its outcome back. Init registers
 * for the initialised event, which hooks up the ad handlers and loads the first ad; ShowRewardAD
 * stores the callbacks and shows the ad, and the SDK's events then report back. An ad that is
 * dismissed or fails is followed by a new load. Init must run first, since without an SDK a
 * request ends at once with false.
 */
#include "game/services/AdsController.h"

#include "platform/services/Publisher.h"
#include "platform/services/Services.h"

using platform::Publisher;

AdsController::AdsController() : adRewardUnitId(Publisher::Get(Publisher::kRewardedAdUnitId)) {}

namespace {
// A handler for the SDK that calls a member of the controller while the controller exists.
template <class... Args>
auto Guarded(AdsController* self, std::weak_ptr<int> alive, void (AdsController::*method)(Args...)) {
    // The weak pointer expires when the controller and its m_alive are destroyed, and from then on
    // self is not touched.
    return [self, alive = std::move(alive), method](Args... args) {
        if (!alive.expired()) {
            (self->*method)(args...);
        }
    };
}
} // namespace

void AdsController::Init() {
    platform::Services* services = platform::Services::Current();
    if (!services) {
        return;
    }
    m_sdk = &services->ads();
    // Registered before InitializeSdk, so the event cannot come before there is a handler for it.
    m_sdk->OnSdkInitialized([this, alive = std::weak_ptr<int>(m_alive)](const platform::SdkConfiguration&) {
        if (!alive.expired()) {
            InitializeRewardedAds();
        }
    });
    // Handed straight over: the key is never kept or written anywhere here.
    m_sdk->SetSdkKey(Publisher::Get(Publisher::kAdsSdkKey));
    m_sdk->InitializeSdk();
}

void AdsController::InitializeRewardedAds() {
    if (!m_sdk) {
        return;
    }
    m_sdk->OnRewardedAdLoaded(Guarded(this, m_alive, &AdsController::OnRewardedAdLoadedEvent));
    m_sdk->OnRewardedAdLoadFailed(Guarded(this, m_alive, &AdsController::OnRewardedAdFailedEvent));
    m_sdk->OnRewardedAdDisplayFailed(
        Guarded(this, m_alive, &AdsController::OnRewardedAdFailedToDisplayEvent));
    m_sdk->OnRewardedAdDisplayed(Guarded(this, m_alive, &AdsController::OnRewardedAdDisplayedEvent));
    m_sdk->OnRewardedAdClicked(Guarded(this, m_alive, &AdsController::OnRewardedAdClickedEvent));
    m_sdk->OnRewardedAdHidden(Guarded(this, m_alive, &AdsController::OnRewardedAdDismissedEvent));
    m_sdk->OnRewardedAdReceivedReward(
        Guarded(this, m_alive, &AdsController::OnRewardedAdReceivedRewardEvent));
    LoadRewardedAd();
}

void AdsController::LoadRewardedAd() {
    if (m_sdk) {
        m_sdk->LoadRewardedAd(adRewardUnitId);
    }
}

void AdsController::ShowRewardAD(std::function<void(bool)> callback, std::function<void()> closedEarly) {
    // A request still pending is replaced and never called.
    OnRewardResult = std::move(callback);
    OnClosedEarly = std::move(closedEarly);
    if (m_sdk && m_sdk->IsRewardedAdReady(adRewardUnitId)) {
        m_sdk->ShowRewardedAd(adRewardUnitId);
        return;
    }
    // No ad ready, or no SDK: the callback runs before this call returns, so a caller must have
    // its own state set before asking.
    onRewardResult(false);
}

void AdsController::onRewardResult(bool value) {
    // Failed loads arrive here too; with no request waiting they stop at this check and OnNoVideo
    // is not called.
    if (!OnRewardResult) {
        return;
    }
    // The slot is emptied before the call: a callback that asks for another ad keeps that
    // request, and one that causes another delivery while it runs is not called twice.
    const auto callback = std::move(OnRewardResult);
    // A moved-from std::function may still hold something, so it is emptied explicitly.
    OnRewardResult = nullptr;
    OnClosedEarly = nullptr;
    callback(value);
    if (!value && OnNoVideo) {
        OnNoVideo();
    }
}

void AdsController::OnRewardedAdLoadedEvent(const std::string&, const platform::AdInfo&) {}

void AdsController::OnRewardedAdFailedEvent(const std::string&, const platform::AdError&) {
    onRewardResult(false);
    LoadRewardedAd();
}

void AdsController::OnRewardedAdFailedToDisplayEvent(const std::string&, const platform::AdError&,
                                                     const platform::AdInfo&) {
    onRewardResult(false);
    LoadRewardedAd();
}

void AdsController::OnRewardedAdDisplayedEvent(const std::string&, const platform::AdInfo&) {
    m_showing = static_cast<bool>(OnRewardResult);
    m_rewarded = false;
}

void AdsController::OnRewardedAdClickedEvent(const std::string&, const platform::AdInfo&) {}

void AdsController::OnRewardedAdDismissedEvent(const std::string&, const platform::AdInfo&) {
    // Read before the flags are cleared. After a reward m_rewarded is true and this is false; an
    // ad shown with no request left m_showing false, so nobody is told then either.
    const bool closedEarly = m_showing && !m_rewarded;
    m_showing = m_rewarded = false;
    LoadRewardedAd();
    if (!closedEarly) {
        return;
    }
    // Emptied before the call, so that a new request made inside it keeps its own handler.
    const auto told = std::move(OnClosedEarly);
    OnClosedEarly = nullptr;
    if (told) {
        told();
    }
    if (OnNoReward) {
        OnNoReward();
    }
}

void AdsController::OnRewardedAdReceivedRewardEvent(const std::string&, const platform::AdReward&,
                                                    const platform::AdInfo&) {
    // Outlasts the request, which the next line empties, so that the later dismissal is not taken
    // for an early close.
    m_rewarded = true;
    onRewardResult(true);
}
