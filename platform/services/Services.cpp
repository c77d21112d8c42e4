/*
 * Builds the chosen set of backends around one event queue and drives them from the frame loop.
 * Attach puts a pump component in the engine's scene; its Update calls Tick, which delivers the
 * queue and then polls the link opener. Hubs nest through g_current and m_previous, both plain
 * pointers, so they must be destroyed in the reverse order of their construction.
 */
#include "platform/services/Services.h"

#include "platform/loop/Engine.h"
#include "platform/scene/Object.h"
#include "platform/services/DesktopAdsSdk.h"
#include "platform/services/ScriptedAdsSdk.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebServices.h"
#endif

namespace platform {

namespace {
Services* g_current = nullptr;
}

// Delivers the hub's events in the update phase of each frame.
class ServicesPump final : public Component {
public:
    const char* TypeName() const override { return "ServicesPump"; }
    Services* hub = nullptr;
    void Update(float) override {
        // DetachPump clears hub, so a pump that is still updated after that does nothing.
        if (hub && hub->m_engine) {
            hub->Tick(hub->m_engine->frameCount(), hub->m_engine->realTime());
        }
    }
};

Services::Services(Options options) : m_options(std::move(options)) {
    m_sinks.push_back(&m_memory);
#ifdef __EMSCRIPTEN__
    // In the page: the console and a capped list in the browser's storage, not a file that
    // would grow in IndexedDB.
    static WebAnalyticsSink web;
    m_sinks.push_back(&web);
#else
    if (!m_options.dataDir.empty()) {
        m_file = std::make_unique<JsonLinesSink>(m_options.dataDir / kAnalyticsFile);
        m_sinks.push_back(m_file.get());
    }
#endif
    if (m_options.backends == ServiceBackends::Scripted) {
        m_links = std::make_unique<RecordingLinkOpener>();
        auto ads = std::make_unique<ScriptedAdsSdk>(m_queue);
        // Taken before the move: m_ads becomes the owner, and this pointer only gives access to
        // the scripted type.
        m_scriptedAds = ads.get();
        m_ads = std::move(ads);
    } else {
        m_links = std::make_unique<SystemLinkOpener>();
        auto ads = std::make_unique<DesktopAdsSdk>(m_queue);
        m_desktopAds = ads.get();
        m_ads = std::move(ads);
    }
    // The review service keeps a reference to the link opener, so the opener is made first; the
    // member order also destroys it last.
    m_review = std::make_unique<ReviewService>(m_queue, *m_links);
    m_previous = g_current;
    g_current = this;
}

Services::~Services() {
    // Queued events point into the backends: drop them before the backends go.
    m_queue.Clear();
    DetachPump();
    if (g_current == this) {
        g_current = m_previous;
    }
}

Services* Services::Current() {
    return g_current;
}

void Services::Attach(Engine& engine) {
    m_engine = &engine;
    m_queue.SetEngine(&engine);
    // Attaching again moves the hub: without this the old pump would go on calling Tick beside the
    // new one.
    DetachPump();
    Object* obj = engine.scene().CreateObject("Services");
    obj->DontDestroyOnLoad();
    obj->AddComponent<ServicesPump>()->hub = this;
    m_pump = obj;
}

void Services::DetachPump() {
    if (Object* obj = m_pump.get()) {
        if (auto* pump = obj->GetComponent<ServicesPump>()) {
            pump->hub = nullptr;
        }
        Destroy(obj);
    }
    m_pump.reset();
}

void Services::Tick(uint64_t frame, double realTime) {
    m_queue.Deliver(frame, realTime);
    m_links->Poll();
}

void Services::ReplaceAdsForTests(std::unique_ptr<AdsSdk> ads) {
    m_ads = std::move(ads);
    // The typed pointers still point at the destroyed backend here; with an AdsSdk of any other
    // type both become nullptr.
    m_scriptedAds = dynamic_cast<ScriptedAdsSdk*>(m_ads.get());
    m_desktopAds = dynamic_cast<DesktopAdsSdk*>(m_ads.get());
}

std::filesystem::path Services::analyticsFile() const {
    return m_file ? m_file->path() : std::filesystem::path();
}

} // namespace platform
