// The game in a browser page: the same session as the desktop window, driven by the
// browser's animation frames. Sections: page bridge (JavaScript), start-up, the frame, exports.
//
// Start-up waits for the page to read IndexedDB's records, lets each stored file's store (the
// settings, the stage in progress) choose between its record and its journal, then boots the
// session. Each frame steps the engine only when
// something is to be done (input, motion, a due timer): an idle page draws nothing.

#include "app/Shortcuts.h"
#include "framework/tables/Languages.h"
#include "game/GameSession.h"
#include "game/automation/Driver.h"
#include "game/components/LocalizeString.h"
#include "game/rules/StageSave.h"
#include "game/services/Announcer.h"
#include "platform/assets/Resources.h"
#include "platform/render/FrameCache.h"
#include "platform/render/Renderer.h"
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"
#include "platform/settings/WebStore.h"
#include "platform/ui/PointerFilter.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

using namespace platform;

// ---- Page bridge --------------------------------------------------------------------------

namespace {
constexpr const char* kDataDir = "/data";
// The stored stage is refused past this size by the game as well.
} // namespace

// In web/library.js.
extern "C" {
void pf_js_store_load(const char* db, int maxBytes);
void pf_js_store_put(const char* key, const char* bytes, int size, double savedMs, int id);
void pf_js_store_move(const char* from, const char* to, int id);
char* pf_js_local_get(const char* key);
int pf_js_local_set(const char* key, const char* text);
void pf_js_local_remove(const char* key);
char* pf_js_query(const char* name);
char* pf_js_languages();
void pf_js_page_ready();
void pf_js_show_error(const char* text);
double pf_js_canvas_css(int height);
double pf_js_device(int which);
void pf_js_announce(const char* line);
void pf_js_popup(const char* json);
void pf_js_page_label(const char* text);
int pf_js_reduced_motion();
}

namespace {

// The page's screen reader: lines for its live region, and the popup's buttons as real buttons
// over the canvas (web/page.js), placed in CSS pixels.
class WebAnnouncer final : public AnnouncerBackend {
public:
    void Say(const std::string& line) override { pf_js_announce(line.c_str()); }
    void ShowPopup(const AnnouncedPopup* popup) override;
    int screenWidth = 720, screenHeight = 1280;
};

// ---- Start-up ------------------------------------------------------------------------------

struct App {
    WebStore::Stored stored; // what IndexedDB held at start-up
    std::unique_ptr<WebStore> settingsStore;
    std::unique_ptr<WebStore> stageStore;
    std::map<int, std::function<void(bool)>> flushes;
    int nextFlush = 1;
    std::unique_ptr<GameSession> session;
    std::unique_ptr<Renderer> renderer;
    // The scene is drawn into the cache, which hands the canvas only what changed.
    std::unique_ptr<FrameCache> cache;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<PointerFilter> filter;
    double lastStep = 0; // seconds, page clock
    bool hidden = false;
    bool redraw = false;  // the canvas came back: draw without a step
    bool resized = false; // the canvas changed size: lay out again and draw
    bool insetsChanged = false;
    // The page's safe area in CSS pixels; the screen's insets are it in the canvas's pixels.
    ScreenInsets cssInsets;
    bool back = false; // the browser's back gesture came since the last frame
    bool announced = false;
    unsigned long long drawn = 0;
    double stepSeconds = 0; // spent in the engine's steps, drawing included
    std::string answer;     // the last drive() answer, alive for the caller
    WebAnnouncer announcer;
};

App& TheApp() {
    static App app;
    return app;
}

double Now() {
    return emscripten_get_now() / 1000.0;
}

void WebAnnouncer::ShowPopup(const AnnouncedPopup* popup) {
    if (!popup) {
        pf_js_popup("null");
        return;
    }
    const double cssW = pf_js_canvas_css(0), cssH = pf_js_canvas_css(1);
    const double scale = std::min(cssW / screenWidth, cssH / screenHeight);
    const double offX = (cssW - screenWidth * scale) / 2.0, offY = (cssH - screenHeight * scale) / 2.0;
    nlohmann::json buttons = nlohmann::json::array();
    for (const AnnouncedButton& b : popup->buttons) {
        buttons.push_back({{"name", b.name},
                           {"label", b.label},
                           {"x", offX + b.x * scale},
                           {"y", offY + b.y * scale},
                           {"w", b.w * scale},
                           {"h", b.h * scale}});
    }
    const std::string text = nlohmann::json{{"title", popup->title}, {"buttons", buttons}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    pf_js_popup(text.c_str());
}

// The modes of the sponsor card, from the page's query (?ads=always|never|fail&ad_seconds=N),
// become the desktop's environment variables.
void QueryToEnvironment() {
    for (auto [query, variable] :
         {std::pair{"ads", "PEBBLEFORD_ADS"}, std::pair{"ad_seconds", "PEBBLEFORD_AD_SECONDS"}}) {
        if (char* value = pf_js_query(query)) {
            setenv(variable, value, 1);
            std::free(value);
        }
    }
}

// The texts' language: the page's ?lang=, else the first of the browser's languages that the
// game has texts in, handed to the game as the desktop's LANG (the browser gives only its
// first language there).
void LanguageToEnvironment() {
    std::vector<std::string> tags;
    for (char* value : {pf_js_query("lang"), pf_js_languages()}) {
        if (!value) {
            continue;
        }
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            tags.emplace_back(rest.substr(0, comma));
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
        std::free(value);
    }
    for (const std::string& tag : tags) {
        if (Vornhale::LanguageOfTag(tag)) {
            setenv("LANG", tag.c_str(), 1);
            return;
        }
    }
}

WebStore::Hooks StoreHooks() {
    WebStore::Hooks hooks;
    hooks.getItem = [](const std::string& key) -> std::optional<std::string> {
        char* p = pf_js_local_get(key.c_str());
        if (!p) {
            return std::nullopt;
        }
        std::string text = p;
        std::free(p);
        return text;
    };
    hooks.setItem = [](const std::string& key, const std::string& text) {
        return pf_js_local_set(key.c_str(), text.c_str()) != 0;
    };
    hooks.removeItem = [](const std::string& key) { pf_js_local_remove(key.c_str()); };
    hooks.putRecord = [](const std::string& key, const std::string& contents, double savedMs,
                         std::function<void(bool)> done) {
        App& a = TheApp();
        const int id = a.nextFlush++;
        a.flushes[id] = std::move(done);
        pf_js_store_put(key.c_str(), contents.data(), static_cast<int>(contents.size()), savedMs, id);
    };
    hooks.moveRecord = [](const std::string& from, const std::string& to, std::function<void(bool)> done) {
        App& a = TheApp();
        const int id = a.nextFlush++;
        a.flushes[id] = std::move(done);
        pf_js_store_move(from.c_str(), to.c_str(), id);
    };
    hooks.now = [] { return emscripten_date_now(); };
    return hooks;
}

// The stage in progress: each copy is read with the game's own reader of stage.json.
WebStore::File StageFile() {
    return {
        std::filesystem::path(kDataDir) / rules::StageSave::kFileName, "stage in progress",
        "the stage starts afresh", rules::StageSave::kMaxBytes,
        [](const std::string& text, std::string* problem) { return rules::StageSave::Check(text, problem); }};
}

// The screen is the canvas's pixels, its insets the page's safe area in them; true when
// either changed.
bool FollowCanvas(App& app) {
    Screen& screen = app.session->engine().screen();
    const int width = app.renderer->width(), height = app.renderer->height();
    const double cssW = pf_js_canvas_css(0), cssH = pf_js_canvas_css(1);
    const float sx = cssW > 0 ? static_cast<float>(width / cssW) : 1.0f;
    const float sy = cssH > 0 ? static_cast<float>(height / cssH) : 1.0f;
    const ScreenInsets& css = app.cssInsets;
    const ScreenInsets insets{css.left * sx, css.top * sy, css.right * sx, css.bottom * sy};
    if (screen.width == width && screen.height == height && screen.insets == insets) {
        return false;
    }
    screen.width = width;
    screen.height = height;
    screen.insets = insets;
    app.announcer.screenWidth = width;
    app.announcer.screenHeight = height;
    app.filter->SetScreen(width, height, static_cast<int>(std::lround(cssW)),
                          static_cast<int>(std::lround(cssH)));
    app.session->engine().KeepAwake();
    return true;
}

void Boot() {
    App& app = TheApp();
    app.settingsStore = std::make_unique<WebStore>(
        StoreHooks(), WebStore::SettingsFile(std::filesystem::path(kDataDir) / "settings.json"));
    app.stageStore = std::make_unique<WebStore>(StoreHooks(), StageFile());
    // Both read what they find before either writes anything.
    app.settingsStore->Read(app.stored);
    app.stageStore->Read(app.stored);
    app.stored = {};
    app.settingsStore->Recover();
    app.stageStore->Recover();

    // The canvas fills the page (CSS) at the device's pixels; the game is laid out and drawn
    // at those pixels, whatever the page's shape, and follows it when it changes.
    std::string error;
    const int cssW = std::max(1, static_cast<int>(pf_js_device(0)));
    const int cssH = std::max(1, static_cast<int>(pf_js_device(1)));
    app.renderer = MakeWindowRenderer("Pebbleford", cssW, cssH, &error);
    if (!app.renderer) {
        pf_js_show_error(error.c_str());
        return;
    }
    const int width = app.renderer->width(), height = app.renderer->height();
    SessionOptions so;
    so.screenWidth = width;
    so.screenHeight = height;
    so.seed = static_cast<uint32_t>(emscripten_random() * 4294967295.0);
    so.dataDir = kDataDir;
    so.tutorial = true;
    so.home = true;
    so.systemReducedMotion = pf_js_reduced_motion() != 0;
    app.session = std::make_unique<GameSession>(so);
    // The log stays in the console: a file in the data folder would grow in IndexedDB.
    Log::SetFile({});
    app.session->settings().SetOnSaved(
        [](const std::string& text) { TheApp().settingsStore->OnSaved(text); });
    app.session->SetOnStageSaved([](const std::string& text) { TheApp().stageStore->OnSaved(text); });
    if (!app.session->Boot(&error)) {
        Log::Error(error);
        pf_js_show_error(error.c_str());
        app.session.reset();
        return;
    }
    // ?frame_cache=off draws every frame whole, as --frame-cache off does on the desktop.
    bool frameCache = true;
    if (char* value = pf_js_query("frame_cache")) {
        const std::string_view v = value;
        if (v != "on" && v != "off") {
            Log::Error("frame_cache takes on or off, not \"" + std::string(v) + "\"; drawing with the cache");
        }
        frameCache = v != "off";
        std::free(value);
    }
    if (frameCache) {
        app.cache = std::make_unique<FrameCache>(app.renderer.get());
    }
    app.session->engine().SetRenderer(app.cache ? static_cast<Renderer*>(app.cache.get())
                                                : app.renderer.get());
    app.session->engine().SetDrawEveryFrame(true);
    app.filter = std::make_unique<PointerFilter>(width, height);
    FollowCanvas(app);
    Announcer::SetBackend(&app.announcer);
    app.driver = std::make_unique<Driver>(*app.session);
    app.lastStep = Now();
}

// ---- The frame -----------------------------------------------------------------------------

// The next frame is drawn whole (without the cache every frame is).
void Invalidate(App& app) {
    if (app.cache) {
        app.cache->Invalidate();
    }
}

void Frame() {
    App& app = TheApp();
    if (!app.session) {
        return;
    }
    GameSession& session = *app.session;
    Engine& engine = session.engine();
    bool input = false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (auto e = app.filter->Translate(ev)) {
            engine.input().Push(*e);
            input = true;
            continue;
        }
        if (ev.type == SDL_KEYDOWN) {
            if (const char* name = ShortcutFor(ev.key); name && (!ev.key.repeat || RepeatsWhenHeld(name))) {
                Driver::ApplyShortcut(session, name);
                input = true;
            }
        } else if (ev.type == SDL_WINDOWEVENT && (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                                  ev.window.event == SDL_WINDOWEVENT_RESIZED)) {
            app.renderer->SyncWindowSize();
            app.resized = true;
        } else if (ev.type == SDL_RENDER_TARGETS_RESET || ev.type == SDL_RENDER_DEVICE_RESET) {
            // A lost WebGL context took the kept frame with it.
            Invalidate(app);
            app.redraw = true;
        }
    }
    if (app.back) {
        app.back = false;
        Driver::ApplyShortcut(session, "back");
        input = true;
    }
    if (app.resized || app.insetsChanged) {
        // A turned phone or a resized page: laid out for the new shape in this frame's step.
        app.renderer->SyncWindowSize();
        if (FollowCanvas(app) || app.resized) {
            Invalidate(app);
            input = true;
        }
        app.resized = app.insetsChanged = false;
    }
    const double now = Now();
    const double due = engine.NextDueIn();
    const bool timerDue = due >= 0 && now - app.lastStep >= due;
    if (!input && !timerDue && engine.IsIdle()) {
        if (app.redraw) {
            // Shown again: the same frame.
            app.redraw = false;
            Invalidate(app);
            engine.Draw();
            ++app.drawn;
        }
        return;
    }
    if (app.redraw) {
        app.redraw = false;
        Invalidate(app);
    }
    const float dt = static_cast<float>(now - app.lastStep);
    app.lastStep = now;
    session.Step(dt);
    if (!app.cache || app.cache->lastFrameChanged()) {
        ++app.drawn;
    }
    app.stepSeconds += Now() - now;
    if (!app.announced && session.root() && session.root()->Shown()) {
        app.announced = true;
        // The canvas is named in the player's language once the tables are loaded.
        pf_js_page_label(LocalizedText("page_label", "Pebbleford puzzle").c_str());
        pf_js_page_ready();
    }
    if (engine.quitRequested()) {
        // A page is not closed by the game; the loop just ends.
        emscripten_cancel_main_loop();
    }
}

// A put that failed is tried again while the page may still run (hidden, or being left).
void RetryStores() {
    App& app = TheApp();
    for (WebStore* store : {app.settingsStore.get(), app.stageStore.get()}) {
        if (store) {
            store->Retry();
        }
    }
}

void SetHidden(bool hidden) {
    App& app = TheApp();
    if (hidden == app.hidden) {
        return;
    }
    app.hidden = hidden;
    if (hidden) {
        emscripten_pause_main_loop();
        if (app.session && app.session->root()) {
            app.session->root()->OnApplicationPause(true);
        }
        RetryStores();
    } else {
        // The hidden time is not game time: the game was paused meanwhile.
        app.lastStep = Now();
        app.redraw = true;
        emscripten_resume_main_loop();
    }
}

// Screen point (pixels, y down) -> the page's CSS pixels: the screen fills the canvas.
nlohmann::json ToCss(const nlohmann::json& answer) {
    App& app = TheApp();
    if (!answer.is_object() || !answer.contains("x") || !answer.contains("y") || answer.size() != 2) {
        return answer;
    }
    const Screen& screen = app.session->engine().screen();
    const double sx = pf_js_canvas_css(0) / screen.width, sy = pf_js_canvas_css(1) / screen.height;
    return nlohmann::json{{"x", std::lround(answer["x"].get<double>() * sx)},
                          {"y", std::lround(answer["y"].get<double>() * sy)}};
}

} // namespace

// ---- Exports -------------------------------------------------------------------------------

extern "C" {

// IndexedDB's records, one by one, then the end of the reading (ok 0: ERROR says why).
EMSCRIPTEN_KEEPALIVE void pf_store_record(const char* key, const char* description, const char* bytes,
                                          int size) {
    TheApp().stored.records.push_back(
        {key ? key : "", description ? description : "", std::string(bytes ? bytes : "", bytes ? size : 0)});
}

EMSCRIPTEN_KEEPALIVE void pf_store_loaded(int ok, const char* error) {
    App& app = TheApp();
    app.stored.read = ok != 0;
    app.stored.error = error ? error : "";
    if (!app.stored.read) {
        app.stored.records.clear();
    }
    Boot();
}

EMSCRIPTEN_KEEPALIVE void pf_flushed(int id, int ok) {
    App& app = TheApp();
    auto it = app.flushes.find(id);
    if (it == app.flushes.end()) {
        return;
    }
    auto done = std::move(it->second);
    app.flushes.erase(it);
    done(ok != 0);
}

// One driver command; the same JSON line as --drive, with where/locate in CSS pixels.
EMSCRIPTEN_KEEPALIVE const char* pf_drive(const char* line) {
    App& app = TheApp();
    if (!app.driver) {
        app.answer = R"({"error":"the game has not started yet","line":1})";
        return app.answer.c_str();
    }
    const std::string command = line ? line : "";
    app.answer = app.driver->Execute(command, 1);
    if (command.starts_with("where") || command.starts_with("locate")) {
        const auto parsed = nlohmann::json::parse(app.answer, nullptr, false);
        if (!parsed.is_discarded()) {
            app.answer = ToCss(parsed).dump();
        }
    }
    return app.answer.c_str();
}

// The page's visibilitychange: a hidden tab runs no frames.
EMSCRIPTEN_KEEPALIVE void pf_visibility(int hidden) {
    SetHidden(hidden != 0);
}

// The page's pagehide: the tab may be closed without being hidden first.
EMSCRIPTEN_KEEPALIVE void pf_page_leaving() {
    RetryStores();
}

// The page's safe area: env(safe-area-inset-*) in the canvas's CSS pixels, whenever it changes
// (the page reads it; a rotation moves the notch). In the canvas's pixels it becomes the
// screen's insets, which the layout keeps the controls clear of from the next frame.
EMSCRIPTEN_KEEPALIVE void pf_set_safe_area(double left, double top, double right, double bottom) {
    App& app = TheApp();
    const auto inset = [](double edge) {
        return static_cast<float>(std::isfinite(edge) ? std::max(0.0, edge) : 0.0);
    };
    app.cssInsets = {inset(left), inset(top), inset(right), inset(bottom)};
    app.insetsChanged = true;
    if (app.session) {
        app.session->engine().KeepAwake();
    }
}

EMSCRIPTEN_KEEPALIVE void pf_back() {
    TheApp().back = true;
}

// A mirrored popup button pressed in the page (by Enter, Space or a screen reader): the game's
// button of that name, as a click on it; 1 when it took the click.
EMSCRIPTEN_KEEPALIVE int pf_press(const char* name) {
    App& app = TheApp();
    if (!app.driver || !name) {
        return 0;
    }
    const auto answer =
        nlohmann::json::parse(app.driver->Execute(std::string("click ") + name, 1), nullptr, false);
    app.session->engine().KeepAwake();
    return answer.is_object() && answer.value("clicked", false) ? 1 : 0;
}

// Frames drawn since the page opened (the idle rule is measured with it).
EMSCRIPTEN_KEEPALIVE double pf_frames_drawn() {
    return static_cast<double>(TheApp().drawn);
}

// Milliseconds spent in the engine's steps since the page opened (frame cost, for measuring).
EMSCRIPTEN_KEEPALIVE double pf_step_ms() {
    return TheApp().stepSeconds * 1000.0;
}

} // extern "C"

int main() {
    Resources::SetRoot("/resources");
    QueryToEnvironment();
    LanguageToEnvironment();
    // Touches come as finger events; SDL's mouse copies of them would be a second click.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    pf_js_store_load(kDataDir, static_cast<int>(std::max(Settings::kMaxBytes, rules::StageSave::kMaxBytes)));
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
