// What the window shows is what a whole redraw shows: seeded random walks through play, the
// boosters, every popup and stage changes, drawn frame by frame through the frame cache as the
// window draws, and at many frames compared pixel for pixel with the same frame drawn whole by
// a renderer made for it (nothing kept from earlier frames: no cached layout, copy or region).

#include "GameFixture.h"

#include "game/automation/Driver.h"
#include "platform/render/FrameCache.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>

using namespace testgame;
using nlohmann::ordered_json;
using platform::Color;
using platform::Rect;
using platform::Renderer;

namespace {

// Images for the renderers that draw whole frames: a copy of each image the scene draws,
// decoded once and handed decoded to each new renderer. (A renderer that uploads an image lets
// its decoded pixels go, and an image is held by one renderer at a time: sharing the scene's
// own would decode every image twice a comparison.)
class Images {
public:
    ~Images() {
        for (auto& [from, copy] : m_copies) {
            SDL_FreeSurface(copy.decoded);
        }
    }
    // Before each new renderer: every copy decoded again (a copy of the pixels, no file read).
    void Refill() {
        for (auto& [from, copy] : m_copies) {
            if (!copy.texture->surface && copy.decoded) {
                copy.texture->surface = SDL_DuplicateSurface(copy.decoded);
            }
        }
    }
    platform::Sprite Of(const platform::Sprite& s) {
        platform::Sprite out = s;
        if (!s.texture) {
            return out;
        }
        auto [it, added] = m_copies.try_emplace(s.texture.get());
        if (added) {
            it->second.texture = std::make_shared<platform::Texture>(s.texture->path());
            std::string error;
            it->second.decoded = platform::LoadPng(s.texture->path(), &error);
            EXPECT_NE(it->second.decoded, nullptr) << error;
            if (it->second.decoded) {
                it->second.texture->width = it->second.decoded->w;
                it->second.texture->height = it->second.decoded->h;
            }
            Refill();
        }
        out.texture = it->second.texture;
        return out;
    }

private:
    struct Copy {
        std::shared_ptr<platform::Texture> texture;
        SDL_Surface* decoded = nullptr;
    };
    std::map<const platform::Texture*, Copy> m_copies;
};

// Hands every call to two renderers: the cache the window draws through, and a renderer that
// draws the same frame whole (with its own copies of the images).
class Tee final : public Renderer {
public:
    Tee(Renderer& a, Renderer& b, Images& images) : m_a(a), m_b(b), m_images(images) {}
    void Begin(Color clear) override {
        m_a.Begin(clear);
        m_b.Begin(clear);
    }
    void DrawSprite(const platform::Sprite& s, Rect dst, Color tint) override {
        m_a.DrawSprite(s, dst, tint);
        m_b.DrawSprite(m_images.Of(s), dst, tint);
    }
    void FillRect(Rect dst, Color color) override {
        m_a.FillRect(dst, color);
        m_b.FillRect(dst, color);
    }
    void DrawText(std::string_view text, Rect box, const platform::TextStyle& style) override {
        m_a.DrawText(text, box, style);
        m_b.DrawText(text, box, style);
    }
    void SetClip(Rect screen) override {
        m_a.SetClip(screen);
        m_b.SetClip(screen);
    }
    void ClearClip() override {
        m_a.ClearClip();
        m_b.ClearClip();
    }
    void End() override {
        m_a.End();
        m_b.End();
    }
    bool SavePNG(const std::string& path) override { return m_a.SavePNG(path); }
    int width() const override { return m_a.width(); }
    int height() const override { return m_a.height(); }

private:
    Renderer& m_a;
    Renderer& m_b;
    Images& m_images;
};

// The walk's own choices: a fixed generator and our own range reduction, the same everywhere.
class Choices {
public:
    explicit Choices(uint32_t seed) : m_gen(seed) {}
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(m_gen() % static_cast<uint32_t>(n)); }
    bool OneIn(int n) { return Below(n) == 0; }
    template <class T> const T& Pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(Below(static_cast<int>(v.size())))];
    }

private:
    std::mt19937 m_gen;
};

// The buttons of each popup that the walk presses (closing, confirming, going deeper).
const std::map<std::string, std::vector<std::string>>& PopupButtons() {
    static const std::map<std::string, std::vector<std::string>> buttons = {
        {"PopupStop", {"continueBtn", "replayBtn", "stageBtn", "stageBtn", "stageBtn"}},
        {"PopupStage",
         {"closeBtn", "OptionBtn", "OptionBtn", "OptionBtn", "stage:1", "stage:2", "stage:3", "stage:4"}},
        {"PopupOption", {"closeBtn", "musicBtn", "soundBtn", "vibrateBtn", "shareBtn"}},
        {"PopupShopAds", {"closeBtn", "showAdsBtn", "showAdsBtn"}},
        {"PopupFail", {"replayBtn", "resurrectionBtn", "resurrectionBtn"}},
        {"PopupClear", {"closeBtn"}},
    };
    return buttons;
}

bool WritePng(const std::vector<std::uint32_t>& pixels, int w, int h, const fs::path& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels.data()), w, h, 32,
                                                        w * 4, SDL_PIXELFORMAT_ARGB8888);
    std::string error;
    const bool ok = s && platform::SavePng(s, path.string(), &error);
    SDL_FreeSurface(s);
    return ok;
}

struct Coverage {
    std::set<std::string> popups;
    std::set<std::string> actions;
    int checks = 0;
    int partial = 0; // compared frames the cache drew in part
};

// One walk: episodes, each a scenario with random details, in a random order that holds every
// scenario, with random actions between them.
class Walk {
public:
    static constexpr int kW = 360, kH = 640;

    Walk(uint32_t seed, Coverage& coverage)
        : m_seed(seed), m_choices(seed * 2654435761u + 12345u), m_coverage(coverage),
          m_game({}, Options(seed)) {}

    static SessionOptions Options(uint32_t seed) {
        SessionOptions o = Scripted();
        o.seed = seed;
        o.sound = false;
        o.screenWidth = kW;
        o.screenHeight = kH;
        return o;
    }

    // Plays every scenario once, then `more` chosen at random; false (with a failure added) at
    // the first frame that differs.
    bool Run(int more) {
        if (!m_game.session().RunUntilPlaying()) {
            ADD_FAILURE() << "seed " << m_seed << ": the game did not start";
            return false;
        }
        m_target = platform::MakeSoftwareRenderer(kW, kH);
        m_cache = std::make_unique<platform::FrameCache>(m_target.get());
        m_driver = std::make_unique<Driver>(m_game.session());
        Do("set max_stage 5");
        std::vector<void (Walk::*)()> plan = {&Walk::Clear, &Walk::Fail, &Walk::Shop, &Walk::Pause,
                                              &Walk::Boosters};
        for (std::size_t i = plan.size(); i > 1; --i) {
            std::swap(plan[i - 1], plan[static_cast<std::size_t>(m_choices.Below(static_cast<int>(i)))]);
        }
        for (int i = 0; i < more; ++i) {
            plan.push_back(m_choices.Pick(std::vector<void (Walk::*)()>(plan.begin(), plan.begin() + 5)));
        }
        for (auto scenario : plan) {
            for (int k = m_choices.Below(4); k > 0 && !m_failed; --k) {
                Anything();
            }
            if (!m_failed) {
                (this->*scenario)();
            }
            CloseAll();
        }
        m_game.engine().SetRenderer(nullptr);
        return !m_failed;
    }

private:
    // ---- Scenarios -------------------------------------------------------------------------

    // A small stage played towards triples (with hints) until it is cleared, then the next.
    void Clear() {
        Stage(1 + m_choices.Below(2));
        for (int i = 0; i < 60 && !m_failed && Top().empty(); ++i) {
            if (m_choices.OneIn(6)) {
                Note("hint");
                Command(m_choices.OneIn(2) ? "key hint" : "click HintBtn");
            } else if (!Tap({2, 1, 0})) {
                Wait(10); // the last tiles are landing
            }
        }
        if (Top() == "PopupClear") {
            Press("closeBtn");
        }
    }

    // A stage played away from triples until the bar overflows; then a revive (by an ad that
    // rewards, fails or is closed early) or a replay.
    void Fail() {
        Stage(2 + m_choices.Below(3));
        for (int i = 0; i < 60 && !m_failed && Top().empty(); ++i) {
            if (!Tap({0, 1, 2})) {
                Wait(10);
            }
        }
        if (Top() == "PopupFail") {
            if (m_choices.OneIn(3)) {
                Press("replayBtn");
            } else {
                Ad();
                Press("resurrectionBtn");
            }
        }
    }

    // A booster at 0: its press opens the reward offer, which gets an ad or is closed.
    void Shop() {
        static const std::vector<std::array<std::string, 3>> boosters = {{"undo_item", "undo", "UndoBtn"},
                                                                         {"hint_item", "hint", "HintBtn"},
                                                                         {"mix_item", "shuffle", "MixBtn"}};
        const auto& b = m_choices.Pick(boosters);
        Tap({0, 1, 2}); // something to undo
        Do("set " + b[0] + " 0");
        Note("empty booster");
        Command(m_choices.OneIn(2) ? "key " + b[1] : "click " + b[2]);
        if (Top() == "PopupShopAds") {
            if (m_choices.OneIn(4)) {
                Press("closeBtn");
            } else {
                Ad();
                Press("showAdsBtn");
            }
        }
    }

    // The pause popup, and from it the stage list and the options (the first time always;
    // later times may just go on or replay).
    void Pause() {
        Note("pause");
        Command(m_choices.OneIn(2) ? "key back" : "click PuaseBtn");
        if (Top() != "PopupStop") {
            return;
        }
        if (m_pauses++ > 0 && m_choices.OneIn(2)) {
            Press(m_choices.OneIn(2) ? "continueBtn" : "replayBtn");
            return;
        }
        Press("stageBtn");
        if (Top() != "PopupStage") {
            return;
        }
        Press("OptionBtn");
        static const std::vector<std::string> options = {"musicBtn", "soundBtn", "vibrateBtn", "shareBtn"};
        for (int i = m_choices.Below(3); i >= 0 && Top() == "PopupOption"; --i) {
            const std::string& option = m_choices.Pick(options);
            Note("PopupOption." + option);
            Command("click " + option);
        }
        if (Top() == "PopupOption") {
            m_choices.OneIn(3) ? Back() : Press("closeBtn");
        }
        if (Top() == "PopupStage") {
            m_choices.OneIn(3) ? Press("closeBtn") : Press("stage:" + std::to_string(1 + m_choices.Below(4)));
        }
    }

    // Taps with every booster between them, and the extra slot.
    void Boosters() {
        static const std::vector<std::pair<std::string, std::string>> boosters = {
            {"undo", "UndoBtn"}, {"hint", "HintBtn"}, {"shuffle", "MixBtn"}};
        for (const auto& [key, button] : boosters) {
            Tap({0, 1, 2});
            Note(key);
            Command(m_choices.OneIn(2) ? "key " + key : "click " + button);
        }
        // The taps may have ended the stage, and a stage that ends takes no extra slot.
        if (!Top().empty() || !m_driver->State()["playing"].get<bool>()) {
            Stage(1 + m_choices.Below(4));
        }
        Note("extra slot");
        Do(m_choices.OneIn(4) ? "ad fail" : "ad reward");
        Command("click AddSlotBtn");
    }

    // Any one action: a tap, a booster, a popup's button, back, a stage change.
    void Anything() {
        const std::string top = Top();
        if (!top.empty()) {
            const auto it = PopupButtons().find(top);
            if (it == PopupButtons().end() || m_choices.OneIn(5)) {
                Back();
                return;
            }
            const std::string& button = m_choices.Pick(it->second);
            if (button == "showAdsBtn" || button == "resurrectionBtn") {
                Ad();
            }
            Press(button);
            return;
        }
        static const std::vector<std::string> commands = {"key undo",      "key hint",      "key shuffle",
                                                          "click UndoBtn", "click HintBtn", "click MixBtn",
                                                          "key back"};
        const int roll = m_choices.Below(10);
        if (roll < 6) {
            Tap({0, 1, 2});
        } else if (roll < 9) {
            Command(m_choices.Pick(commands));
        } else {
            Stage(1 + m_choices.Below(5));
        }
    }

    // Closes what is open, so that the next scenario starts on the board.
    void CloseAll() {
        static const std::map<std::string, std::string> closers = {
            {"PopupStop", "continueBtn"}, {"PopupStage", "closeBtn"}, {"PopupOption", "closeBtn"},
            {"PopupShopAds", "closeBtn"}, {"PopupFail", "replayBtn"}, {"PopupClear", "closeBtn"}};
        for (int i = 0; i < 6 && !m_failed; ++i) {
            const std::string top = Top();
            if (top.empty()) {
                return;
            }
            const auto it = closers.find(top);
            if (it == closers.end()) {
                Back();
            } else {
                Press(it->second);
            }
        }
    }

    // ---- Steps ------------------------------------------------------------------------------

    // Taps a free tile whose icon the bar holds as many times as the first of `counts` that
    // has one (2 completes a triple); now and then any free tile. False when none is free.
    bool Tap(std::initializer_list<int> counts) {
        const ordered_json state = m_driver->State();
        std::map<int, int> inBar;
        for (const auto& t : state["bar"]) {
            ++inBar[t["icon"].get<int>()];
        }
        std::array<std::vector<const ordered_json*>, 3> byCount;
        std::vector<const ordered_json*> free;
        for (const auto& t : state["board"]) {
            if (t["free"].get<bool>() && t["visible"].get<bool>()) {
                free.push_back(&t);
                byCount[static_cast<std::size_t>(std::min(2, inBar[t["icon"].get<int>()]))].push_back(&t);
            }
        }
        if (free.empty()) {
            return false;
        }
        const std::vector<const ordered_json*>* pool = &free;
        if (!m_choices.OneIn(5)) {
            for (int k : counts) {
                if (!byCount[static_cast<std::size_t>(k)].empty()) {
                    pool = &byCount[static_cast<std::size_t>(k)];
                    break;
                }
            }
        }
        const ordered_json& t = *m_choices.Pick(*pool);
        Note("tap");
        Command("tap " + std::to_string(t["row"].get<int>()) + " " + std::to_string(t["col"].get<int>()) +
                " " + std::to_string(t["floor"].get<int>()));
        return true;
    }

    // What the next rewarded ad does: mostly a reward.
    void Ad() {
        static const std::vector<std::string> outcomes = {"reward", "reward", "reward", "fail", "close"};
        Do("ad " + m_choices.Pick(outcomes));
    }

    // A popup's button; then frames until the popups change (one may still be loading).
    void Press(const std::string& button) {
        const std::string top = Top();
        Note(top + "." + (button.rfind("stage:", 0) == 0 ? "stage" : button));
        Command("click " + button);
        for (int i = 0; i < 60 && !m_failed && Top() == top; ++i) {
            Wait(1);
        }
    }

    void Stage(int n) {
        Note("stage");
        Command("stage " + std::to_string(n));
    }

    void Back() {
        Note("back");
        Command("key back");
    }

    // The popup on top; "" when none is open.
    std::string Top() {
        const ordered_json state = m_driver->State();
        std::string top;
        for (const auto& p : state["popups"]) {
            top = p.get<std::string>();
            m_coverage.popups.insert(top);
        }
        return top;
    }

    void Note(const std::string& action) { m_coverage.actions.insert(action); }

    std::string Do(const std::string& command) {
        m_log.push_back(command);
        if (m_log.size() > 40) {
            m_log.pop_front();
        }
        return m_driver->Execute(command, 1);
    }

    // Frames with some compared.
    void Wait(int frames) {
        for (int f = 0; f < frames && !m_failed; ++f) {
            m_failed = !Frame(m_choices.OneIn(12));
        }
    }

    // A command, then a stretch of frames: its first frame and the last are compared, and
    // some between.
    void Command(const std::string& command) {
        if (m_failed) {
            return;
        }
        Do(command);
        const int frames = 1 + m_choices.Below(m_choices.OneIn(4) ? 90 : 30);
        for (int f = 0; f < frames && !m_failed; ++f) {
            m_failed = !Frame(f == 0 || f == frames - 1 || m_choices.OneIn(12));
        }
    }

    // One frame drawn through the cache; `check`: drawn whole beside it and compared.
    bool Frame(bool check) {
        platform::Engine& engine = m_game.engine();
        engine.SetDrawEveryFrame(true);
        std::unique_ptr<Renderer> whole;
        std::unique_ptr<Tee> tee;
        if (check) {
            m_images.Refill();
            whole = platform::MakeSoftwareRenderer(kW, kH);
            tee = std::make_unique<Tee>(*m_cache, *whole, m_images);
            engine.SetRenderer(tee.get());
        } else {
            engine.SetRenderer(m_cache.get());
        }
        // The log keeps a run of single frames as one line.
        if (!m_log.empty() && m_log.back().rfind("frames ", 0) == 0) {
            m_log.back() = "frames " + std::to_string(std::stoi(m_log.back().substr(7)) + 1);
        } else {
            m_log.push_back("frames 1");
        }
        m_driver->Execute("frames 1", 1);
        engine.SetRenderer(m_cache.get());
        if (!check) {
            return true;
        }
        ++m_coverage.checks;
        m_coverage.partial += m_cache->lastFrameChanged() && !m_cache->lastWasWhole();
        std::vector<std::uint32_t> cached, drawn;
        if (!m_cache->ReadPixels(&cached) || !whole->ReadPixels(&drawn)) {
            ADD_FAILURE() << "the frames cannot be read back";
            return false;
        }
        if (cached == drawn) {
            return true;
        }
        std::size_t n = 0, first = 0;
        for (std::size_t i = 0; i < cached.size(); ++i) {
            if (cached[i] != drawn[i] && n++ == 0) {
                first = i;
            }
        }
        const fs::path dir = fs::temp_directory_path() / ("pf_walk_seed" + std::to_string(m_seed));
        fs::create_directories(dir);
        WritePng(cached, kW, kH, dir / "cached.png");
        WritePng(drawn, kW, kH, dir / "whole.png");
        std::string log;
        for (const std::string& line : m_log) {
            log += "  " + line + "\n";
        }
        ADD_FAILURE() << "seed " << m_seed << ", frame " << engine.frameCount() << ": " << n
                      << " pixels differ from the whole frame, the first at (" << first % kW << ", "
                      << first / kW << ") from the top-left; both frames are in " << dir.string()
                      << "; the last commands:\n"
                      << log;
        return false;
    }

    uint32_t m_seed;
    bool m_failed = false;
    int m_pauses = 0;
    Choices m_choices;
    Coverage& m_coverage;
    Game m_game;
    std::unique_ptr<Renderer> m_target;
    std::unique_ptr<platform::FrameCache> m_cache;
    std::unique_ptr<Driver> m_driver;
    std::deque<std::string> m_log;
    Images m_images;
};

// Six seeds in three pairs (run side by side by the test runner); every seed seeds the game
// and the walk. A walk plays each scenario once and three more.
struct Pair {
    uint32_t first, second;
};
constexpr int kMoreScenarios = 3;

void PrintTo(const Pair& p, std::ostream* os) {
    *os << "seeds " << p.first << " and " << p.second;
}

class FrameCacheWalk : public ::testing::TestWithParam<Pair> {};

TEST_P(FrameCacheWalk, CachedFramesEqualWholeRedraws) {
    Coverage coverage;
    for (uint32_t seed : {GetParam().first, GetParam().second}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Walk walk(seed, coverage);
        walk.Run(kMoreScenarios);
    }
    if (HasFailure()) {
        return;
    }
    std::printf("compared %d frames, %d of them drawn in part\n", coverage.checks, coverage.partial);
    // The walks went where the faults were: every popup, every booster, stage changes.
    for (const auto& [popup, buttons] : PopupButtons()) {
        EXPECT_TRUE(coverage.popups.count(popup)) << "no walk opened " << popup;
    }
    for (const char* action :
         {"tap", "undo", "hint", "shuffle", "extra slot", "pause", "stage", "PopupFail.resurrectionBtn",
          "PopupClear.closeBtn", "PopupShopAds.showAdsBtn", "PopupStage.stage"}) {
        EXPECT_TRUE(coverage.actions.count(action)) << "no walk did " << action;
    }
    EXPECT_GE(coverage.checks, 300) << "too few frames compared";
    EXPECT_GE(coverage.partial, 100) << "the cache drew the compared frames whole: they show little";
}

INSTANTIATE_TEST_SUITE_P(SixSeeds, FrameCacheWalk, ::testing::Values(Pair{1, 2}, Pair{3, 4}, Pair{5, 6}),
                         [](const auto& info) {
                             return "Seeds" + std::to_string(info.param.first) + "And" +
                                    std::to_string(info.param.second);
                         });

// ---- The players' cases, through the driver's screenshots ----------------------------------

// The pixels of a PNG as 0xAARRGGBB words.
std::vector<std::uint32_t> PngPixels(const fs::path& path) {
    std::string error;
    SDL_Surface* loaded = platform::LoadPng(path.string(), &error);
    std::vector<std::uint32_t> out;
    if (!loaded) {
        ADD_FAILURE() << error;
        return out;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * s->pitch);
        out.insert(out.end(), row, row + s->w);
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(loaded);
    return out;
}

struct PlayerCase {
    const char* name;
    // Driver commands between the two screenshots; `Fail` fills the bar of stage 2 first.
    std::vector<std::string> commands;
    bool fail;
};

void PrintTo(const PlayerCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreenshotTest : public ::testing::TestWithParam<std::tuple<PlayerCase, bool>> {};

// The driver's screenshots with the frame cache on and off: the second one, taken after the
// change, is the frame a renderer made for it draws.
TEST_P(ScreenshotTest, ShowsTheBoostersAsTheyAre) {
    const auto& [c, cache] = GetParam();
    Game g({}, Scripted());
    ASSERT_TRUE(g.session().RunUntilPlaying());
    Driver d(g.session(), cache);
    d.Execute("stage 2", 1);
    d.Execute("wait 1", 1);
    if (c.fail) {
        // Two tiles of each icon: the eighth overfills the seven slots.
        std::map<int, int> taken;
        const ordered_json state = d.State();
        for (const auto& t : state["board"]) {
            if (taken[t["icon"].get<int>()]++ < 2) {
                d.Execute("tap " + std::to_string(t["row"].get<int>()) + " " +
                              std::to_string(t["col"].get<int>()) + " " +
                              std::to_string(t["floor"].get<int>()),
                          1);
            }
        }
        d.Execute("wait 2", 1);
        ASSERT_EQ(d.State()["popups"], ordered_json::array({"PopupFail"}));
    }
    const fs::path before = g.dir() / "a.png", after = g.dir() / "b.png";
    ASSERT_EQ(d.Execute("screenshot " + before.string(), 1), R"({"ok":true})");
    for (const std::string& command : c.commands) {
        d.Execute(command, 1);
    }
    ASSERT_EQ(d.Execute("screenshot " + after.string(), 1), R"({"ok":true})");
    ASSERT_EQ(d.State()["popups"], ordered_json::array());
    auto fresh = platform::MakeSoftwareRenderer(720, 1280);
    g.engine().SetRenderer(fresh.get());
    g.engine().Draw();
    g.engine().SetRenderer(nullptr);
    std::vector<std::uint32_t> expected;
    ASSERT_TRUE(fresh->ReadPixels(&expected));
    const std::vector<std::uint32_t> shot = PngPixels(after);
    ASSERT_EQ(shot.size(), expected.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < shot.size(); ++i) {
        differ += shot[i] != expected[i];
    }
    EXPECT_EQ(differ, 0u) << "pixels of " << after << " differ from the frame drawn whole";
    EXPECT_NE(PngPixels(before), shot) << "the screenshots show no change";
}

INSTANTIATE_TEST_SUITE_P(
    Players, ScreenshotTest,
    ::testing::Combine(::testing::Values(PlayerCase{"FirstTapLightsUndo", {"tap 3 3 1", "wait 1"}, false},
                                         PlayerCase{"ReviveLightsHintAndShuffle",
                                                    {"ad reward", "click resurrectionBtn", "wait 3"},
                                                    true}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Cached" : "Whole");
    });

} // namespace
