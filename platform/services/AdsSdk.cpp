/*
 * Delivers a backend's events to the handlers registered for them: each Emit function posts a
 * closure to the main queue, and that closure calls the handlers in registration order. The
 * closures copy the unit id, error and reward, so the caller's arguments may go out of scope at
 * once. They also capture this, so the SDK object has to outlive its queued events.
 */
#include "platform/services/AdsSdk.h"

#include <cctype>

namespace platform {

namespace {
// Handlers may register more handlers while they run; walk a copy.
template <class List, class... Args> void Call(const List& handlers, const Args&... args) {
    // Registering pushes onto the member vector, which may reallocate it in mid-loop; a handler
    // added during an event is first called for the next one.
    const List copy = handlers;
    for (auto& h : copy) {
        // Calling an empty std::function would throw.
        if (h) {
            h(args...);
        }
    }
}
} // namespace

void AdsSdk::EmitInitialized(int frames) {
    m_queue.Post(
        [this] {
            // Set at delivery, so isInitialized() stays false until just before the first handler
            // hears of it.
            m_isInitialized = true;
            Call(m_initialized, SdkConfiguration{});
        },
        frames);
}

void AdsSdk::EmitLoaded(const std::string& adUnitId, int frames) {
    m_queue.Post(
        [this, adUnitId] {
            OnLoadedDelivered(adUnitId);
            Call(m_loaded, adUnitId, Info(adUnitId));
        },
        frames);
}

void AdsSdk::EmitLoadFailed(const std::string& adUnitId, AdError error, int frames) {
    m_queue.Post(
        [this, adUnitId, error] {
            OnLoadFailedDelivered(adUnitId);
            Call(m_loadFailed, adUnitId, error);
        },
        frames);
}

void AdsSdk::EmitLoadFailedAfterSeconds(const std::string& adUnitId, AdError error, double seconds) {
    m_queue.PostAfterSeconds(
        [this, adUnitId, error] {
            OnLoadFailedDelivered(adUnitId);
            Call(m_loadFailed, adUnitId, error);
        },
        seconds);
}

void AdsSdk::EmitDisplayFailed(const std::string& adUnitId, AdError error, int frames) {
    m_queue.Post([this, adUnitId, error] { Call(m_displayFailed, adUnitId, error, Info(adUnitId)); }, frames);
}

void AdsSdk::EmitDisplayed(const std::string& adUnitId, int frames) {
    m_queue.Post([this, adUnitId] { Call(m_displayed, adUnitId, Info(adUnitId)); }, frames);
}

void AdsSdk::EmitClicked(const std::string& adUnitId, int frames) {
    m_queue.Post([this, adUnitId] { Call(m_clicked, adUnitId, Info(adUnitId)); }, frames);
}

void AdsSdk::EmitHidden(const std::string& adUnitId, int frames) {
    m_queue.Post([this, adUnitId] { Call(m_hidden, adUnitId, Info(adUnitId)); }, frames);
}

void AdsSdk::EmitReward(const std::string& adUnitId, AdReward reward, int frames) {
    m_queue.Post([this, adUnitId, reward] { Call(m_reward, adUnitId, reward, Info(adUnitId)); }, frames);
}

bool IsWellFormedSdkKey(const std::string& key) {
    if (key.size() != 86) {
        return false;
    }
    for (unsigned char c : key) {
        // isalnum is undefined for negative values, hence the unsigned char.
        if (!std::isalnum(c) && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

} // namespace platform
