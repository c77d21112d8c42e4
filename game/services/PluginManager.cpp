/*
 * Wires the game to the ads controller, the store review and push messages. Init stores the host
 * and the review manager, starts the request routine and registers the push handlers; the request
 * leaves its result in _playReviewInfo. StartReview later spends that result on one launch, and
 * the store page opens instead when there is none or the launch fails.
 */
#include "game/services/PluginManager.h"

#include "game/components/LocalizeString.h"
#include "game/screens/Toast.h"
#include "platform/loop/Engine.h"
#include "platform/services/DesktopAdsSdk.h"
#include "platform/services/Log.h"
#include "platform/services/Publisher.h"
#include "platform/services/Services.h"

using namespace platform;

void PluginManager::Init(platform::Component* host) {
    m_host = host;
    adProp.Init();
    adProp.OnNoVideo = [] {
        Toast::Show(LocalizedText("ad_no_video", "No video available, try again later"));
    };
    adProp.OnNoReward = [] { Toast::Show(LocalizedText("ad_no_reward", "No reward")); };
    Services* services = Services::Current();
    if (DesktopAdsSdk* desktop = services ? services->desktopAds() : nullptr) {
        desktop->SetTextLookup([](std::string_view key) { return LocalizedText(key, ""); });
    }
    // Set before the request routine starts, as that routine ends at once without a manager.
    _reviewManager = services ? &services->review() : nullptr;
    if (m_host) {
        Engine::Current()->routines().Start(m_host.get(), ReviewInProgressBefore());
    }
    if (!services) {
        return;
    }
    // The handlers capture a weak copy: it expires when this object goes, so a late push does not
    // touch a dead `this`. A shared copy would keep the count up and the check would pass
    // regardless.
    const std::weak_ptr<int> alive = m_alive;
    services->push().OnTokenReceived([this, alive](PushService& sender, const std::string& token) {
        if (!alive.expired()) {
            OnTokenReceived(sender, token);
        }
    });
    services->push().OnMessageReceived([this, alive](PushService& sender, const PushMessage& message) {
        if (!alive.expired()) {
            OnMessageReceived(sender, message);
        }
    });
}

Routine PluginManager::ReviewInProgressBefore() {
    if (!_reviewManager) {
        co_return;
    }
    const auto request = _reviewManager->RequestReviewFlow();
    // A named wait: g++ 12 destroys a temporary holding a lambda twice in a co_await.
    const WaitUntil requestDone{[request] { return request->isDone; }};
    co_await requestDone;
    if (request->error == ReviewService::kErrorNone && request->info) {
        _playReviewInfo = request->info;
    }
}

void PluginManager::StartReview() {
    // Also the path while the request is still running, as the info is set only when it ends
    // without error.
    if (!_playReviewInfo) {
        OpenStorePage();
        return;
    }
    if (m_host) {
        Engine::Current()->routines().Start(m_host.get(), ReviewInProgressAfter());
    }
}

Routine PluginManager::ReviewInProgressAfter() {
    if (!_reviewManager || !_playReviewInfo) {
        co_return;
    }
    const auto launch = _reviewManager->LaunchReviewFlow(*_playReviewInfo);
    const WaitUntil launchDone{[launch] { return launch->isDone; }};
    co_await launchDone;
    // Spent whether or not the launch worked, so the next StartReview goes to the store page.
    _playReviewInfo.reset();
    if (launch->error != ReviewService::kErrorNone) {
        OpenStorePage();
    }
}

void PluginManager::OnTokenReceived(PushService& /*sender*/, const std::string& /*token*/) {
    // The token identifies the device: it is not logged, kept or sent.
    Log::Debug("Received Registration Token: ");
}

void PluginManager::OnMessageReceived(PushService& /*sender*/, const PushMessage& message) {
    Log::Debug("Received a new message from: " + message.from);
}

void PluginManager::OpenStorePage() {
    if (Services* services = Services::Current()) {
        services->links().Open(Publisher::Get(Publisher::kStoreLink));
    }
}
