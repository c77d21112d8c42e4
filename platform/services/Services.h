#pragma once
// The hub through which the game reaches the installed service backends: the ads SDK, the
// analytics and attribution services with their sinks, push messages, store review, links.
// One hub is installed per run (the last constructed and not yet destroyed is Current()).
// Attached to an engine, it adds a small object to the scene whose update delivers the
// backends' queued events once a frame.
//
// Backends:
//   Desktop   the sponsor-card ads SDK and the system's link opener
//   Scripted  the scripted ads SDK and a link opener that only records (tests, the driver)
// Both keep an in-memory copy of the analytics and attribution events, and append them to
// "analytics.jsonl" in the data folder when one is given.

#include "platform/scene/Ref.h"
#include "platform/services/AdsSdk.h"
#include "platform/services/Analytics.h"
#include "platform/services/LinkOpener.h"
#include "platform/services/MainQueue.h"
#include "platform/services/Push.h"
#include "platform/services/Review.h"

#include <filesystem>
#include <memory>

namespace platform {

class Engine;
class Object;
class ScriptedAdsSdk;
class DesktopAdsSdk;
class ServicesPump;

enum class ServiceBackends { Desktop, Scripted };

class Services {
public:
    struct Options {
        ServiceBackends backends = ServiceBackends::Desktop;
        std::filesystem::path dataDir; // empty: no analytics file
    };
    static constexpr const char* kAnalyticsFile = "analytics.jsonl";

    explicit Services(Options options);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The installed hub, or nullptr.
    static Services* Current();

    // Delivers queued events in this engine's frames, from its update phase.
    void Attach(Engine& engine);
    // One delivery: what the pump does each frame.
    void Tick(uint64_t frame, double realTime);

    ServiceBackends backends() const { return m_options.backends; }
    MainQueue& queue() { return m_queue; }
    AdsSdk& ads() { return *m_ads; }
    AnalyticsService& analytics() { return m_analytics; }
    AttributionService& attribution() { return m_attribution; }
    MemorySink& recorded() { return m_memory; }
    PushService& push() { return m_push; }
    ReviewService& review() { return *m_review; }
    LinkOpener& links() { return *m_links; }

    // The backends of the scripted set; nullptr with the desktop set.
    ScriptedAdsSdk* scriptedAds() const { return m_scriptedAds; }
    // The desktop ads SDK; nullptr with the scripted set.
    DesktopAdsSdk* desktopAds() const { return m_desktopAds; }
    // Replaces the ads backend (tests), before the game's ads controller initialises.
    void ReplaceAdsForTests(std::unique_ptr<AdsSdk> ads);
    // The analytics file, empty when there is none.
    std::filesystem::path analyticsFile() const;

private:
    friend class ServicesPump;
    void DetachPump();
    Options m_options;
    MainQueue m_queue;
    MemorySink m_memory;
    std::unique_ptr<JsonLinesSink> m_file;
    AnalyticsSinks m_sinks;
    AnalyticsService m_analytics{m_sinks};
    AttributionService m_attribution{m_sinks};
    PushService m_push{m_queue};
    std::unique_ptr<LinkOpener> m_links;
    std::unique_ptr<ReviewService> m_review;
    std::unique_ptr<AdsSdk> m_ads;
    ScriptedAdsSdk* m_scriptedAds = nullptr;
    DesktopAdsSdk* m_desktopAds = nullptr;
    Engine* m_engine = nullptr;
    Ref<Object> m_pump; // the delivering object in the engine's scene
    Services* m_previous = nullptr;
};

} // namespace platform
