// A stage in progress survives the end of the run: the next start without a chosen stage goes
// on from the last settled move, whatever ended the run (a quit, a kill mid-flight), a failed
// stage comes back with its fail popup, a cleared one is settled and the next stage starts, a
// damaged stage.json is kept aside and the stage starts afresh.

#include "GameFixture.h"

#include "game/automation/Driver.h"
#include "game/rules/StageSave.h"
#include "platform/services/ScriptedAdsSdk.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using namespace testgame;
using nlohmann::json;
using Vornhale::Config;

namespace {

constexpr int kLoadFrames = 4;

// One run of the game on a data folder that outlives it, played through the driver.
class Play {
public:
    explicit Play(const fs::path& dir, std::vector<StageData> stages = {}, std::optional<int> stage = {})
        : g(std::move(stages), Options(stage), dir) {
        started = g.Start();
        d = std::make_unique<Driver>(g.session());
    }
    static SessionOptions Options(std::optional<int> stage) {
        SessionOptions o = Scripted();
        o.stage = stage;
        return o;
    }
    json Do(const std::string& line) {
        const std::string answer = d->Execute(line, ++m_line);
        return answer.empty() ? json() : json::parse(answer);
    }
    json State() { return Do("state"); }
    // A careful player's tap: a free tile of the bar's first icon, else the first free one.
    bool Tap() {
        const json s = State();
        const json* pick = nullptr;
        for (const json& t : s["board"]) {
            if (!t["free"].get<bool>()) {
                continue;
            }
            if (!s["bar"].empty() && t["icon"] == s["bar"][0]["icon"]) {
                pick = &t;
                break;
            }
            pick = pick ? pick : &t;
        }
        return pick && Do(fmt::format("tap {} {} {}", (*pick)["row"].get<int>(), (*pick)["col"].get<int>(),
                                      (*pick)["floor"].get<int>()))
                           .value("tapped", false);
    }
    std::vector<std::string> Popups() { return State()["popups"].get<std::vector<std::string>>(); }

    Game g;
    std::unique_ptr<Driver> d;
    bool started = false;

private:
    int m_line = 0;
};

// What a stage in progress is, as the driver reports it: everything but what only the scene
// knows (whether a tile shows yet) and what a run adds (sounds, events, frames, popups).
json Position(json s) {
    for (auto& t : s["board"]) {
        t.erase("visible");
    }
    for (auto& t : s["bar"]) {
        t.erase("landed");
    }
    json out;
    for (const char* key : {"stage", "score", "combo", "combo_timer", "phase", "board", "bar", "slots"}) {
        out[key] = s[key];
    }
    return out;
}

// The data folder as a SIGKILL leaves it at this moment.
fs::path Snapshot(Play& run, const std::string& tag) {
    const fs::path copy = run.g.dir().parent_path() / (run.g.dir().filename().string() + "_" + tag);
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(run.g.dir() / "data", copy / "data", fs::copy_options::recursive);
    return copy;
}

// The shipped stage 12 (several floors), as the stage in play.
void PlayStage12(Play& run, int taps) {
    ASSERT_TRUE(run.Do("stage 12").value("ok", false));
    run.Do("wait 1");
    for (int k = 0; k < taps; ++k) {
        ASSERT_TRUE(run.Tap()) << "tap " << k;
        run.Do("wait 0.5");
    }
}

} // namespace

TEST(Resume, AQuitRunGoesOnExactlyWithThePausePopupUp) {
    const fs::path dir = FreshDir("resume");
    json before;
    {
        Play a(dir);
        ASSERT_TRUE(a.started);
        PlayStage12(a, 4);
        ASSERT_TRUE(a.Do("key undo").value("ok", false));
        ASSERT_TRUE(a.Do("key hint").value("ok", false));
        a.Do("wait 1");
        ASSERT_TRUE(a.Tap()) << a.State().dump();
        a.Do("wait 0.2");
        before = Position(a.State());
        ASSERT_GT(before["score"].get<int>(), 0);
        ASSERT_FALSE(before["bar"].empty());
        EXPECT_EQ(a.g.Setting(Config::UNDO_KEY, 10), 9);
    }
    Play b(dir);
    ASSERT_TRUE(b.started);
    b.Do(fmt::format("frames {}", kLoadFrames));
    const json after = b.State();
    EXPECT_EQ(Position(after), before);
    EXPECT_EQ(after["popups"], json::array({"PopupStop"})) << "one tap goes on";
    EXPECT_EQ(b.g.Setting(Config::UNDO_KEY, 10), 9) << "the spent undo stays spent";
    EXPECT_EQ(b.g.Setting(Config::HINT_KEY, 10), 9);
    b.Do("wait 2");
    EXPECT_EQ(b.State()["combo_timer"], before["combo_timer"]) << "the combo clock waits for the player";
    ASSERT_TRUE(b.Do("click continueBtn")["clicked"].get<bool>());
    b.Do("wait 1");
    EXPECT_TRUE(b.Tap()) << "play goes on";
    EXPECT_TRUE(b.Do("key undo").value("ok", false));
}

TEST(Resume, AKillMidFlightGoesOnFromTheLastMoveTheDriverSawSettled) {
    const fs::path dir = FreshDir("resume");
    Play a(dir);
    ASSERT_TRUE(a.started);
    PlayStage12(a, 5);
    ASSERT_TRUE(a.Tap());
    // Killed before a frame has passed: the tile is still on its way into the bar.
    const json settled = a.State();
    ASSERT_FALSE(settled["bar"].back()["landed"].get<bool>());
    const fs::path killed = Snapshot(a, "killed");

    Play b(killed);
    ASSERT_TRUE(b.started);
    b.Do(fmt::format("frames {}", kLoadFrames));
    const json after = b.State();
    json expected = Position(settled);
    // A kill stops the clock where the last move left it.
    expected["combo_timer"] = after["combo_timer"];
    EXPECT_EQ(Position(after), expected);
    for (const json& t : after["bar"]) {
        EXPECT_TRUE(t["landed"].get<bool>()) << "a resumed bar stands in its slots";
    }
}

TEST(Resume, AFailedStageComesBackWithItsFailPopupAndCanStillBeRevived) {
    const fs::path dir = FreshDir("resume");
    {
        Play a(dir, {Wide()});
        ASSERT_TRUE(a.started);
        a.g.SetIcons(Spread());
        for (int r = 0; r <= 6; ++r) {
            ASSERT_TRUE(a.Do(fmt::format("tap {} 0 1", r))["tapped"].get<bool>());
        }
        ASSERT_TRUE(a.Do("tap 0 1 1")["tapped"].get<bool>());
        a.Do("wait 1");
        ASSERT_EQ(a.State()["phase"], "failed");
    }
    Play b(dir, {Wide()});
    ASSERT_TRUE(b.started);
    b.Do(fmt::format("frames {}", kLoadFrames));
    json s = b.State();
    EXPECT_EQ(s["phase"], "failed");
    EXPECT_EQ(s["popups"], json::array({"PopupFail"}));
    EXPECT_EQ(s["bar"].size(), 8u);
    EXPECT_FALSE(b.Do("tap 1 1 1")["tapped"].get<bool>()) << "a failed stage takes no tap";
    ASSERT_TRUE(b.Do("ad reward").value("ok", false));
    ASSERT_TRUE(b.Do("click resurrectionBtn")["clicked"].get<bool>());
    b.Do("wait 2");
    s = b.State();
    EXPECT_EQ(s["phase"], "playing");
    EXPECT_TRUE(s["playing"].get<bool>());
    EXPECT_LE(s["bar"].size(), 7u);
}

TEST(Resume, AClearedStageIsNotResumedAndItsProgressIsKept) {
    const fs::path dir = FreshDir("resume");
    StageData second = Wide();
    second.stage = 2;
    Play a(dir, {Wide(), second});
    ASSERT_TRUE(a.started);
    a.g.SetIcons(Spread());
    for (int r = 0; r <= 6; ++r) {
        for (int c = 0; c <= 2; ++c) {
            ASSERT_TRUE(a.Do(fmt::format("tap {} {} 1", r, c))["tapped"].get<bool>());
        }
        if (r < 6) {
            a.Do("wait 0.5");
        }
    }
    // Killed right after the clearing tap, before its tiles land and the clear is shown.
    ASSERT_EQ(a.State()["phase"], "cleared");
    const fs::path killed = Snapshot(a, "killed");

    Play b(killed, {Wide(), second});
    ASSERT_TRUE(b.started);
    b.Do(fmt::format("frames {}", kLoadFrames));
    const json s = b.State();
    EXPECT_EQ(s["stage"], 2);
    EXPECT_EQ(s["phase"], "playing");
    EXPECT_EQ(s["board"].size(), 21u) << "dealt afresh";
    EXPECT_TRUE(s["popups"].empty());
    EXPECT_EQ(b.g.Setting(Config::MAX_STAGE_KEY, 1), 2);
}

TEST(Resume, ADamagedStageFileIsKeptAsideAndTheStageStartsAfresh) {
    const fs::path dir = FreshDir("resume");
    {
        Play a(dir);
        ASSERT_TRUE(a.started);
        PlayStage12(a, 3);
    }
    const fs::path data = dir / "data";
    std::ofstream(data / "settings.json", std::ios::app).flush();
    std::string settingsBefore;
    {
        std::ifstream in(data / "settings.json");
        settingsBefore.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string damaged = "{\"format\":1,\"stage\":12,\"tiles\":[[";
    std::ofstream(data / "stage.json", std::ios::trunc) << damaged;

    ErrorCapture log;
    Play b(dir);
    ASSERT_TRUE(b.started);
    b.Do(fmt::format("frames {}", kLoadFrames));
    const json s = b.State();
    EXPECT_EQ(s["bar"].size(), 0u);
    EXPECT_TRUE(s["popups"].empty());
    std::ifstream bad(data / "stage.json.bad");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), damaged);
    ASSERT_EQ(log.errors.size(), 1u) << log.AllErrors();
    EXPECT_NE(log.errors[0].find("stage.json"), std::string::npos) << log.errors[0];
    std::ifstream now(data / "settings.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), settingsBefore) << "settings untouched";
}

TEST(Resume, AChosenStageIsDealtAfresh) {
    const fs::path dir = FreshDir("resume");
    {
        Play a(dir);
        ASSERT_TRUE(a.started);
        PlayStage12(a, 3);
    }
    Play b(dir, {}, 2);
    ASSERT_TRUE(b.started);
    b.Do(fmt::format("frames {}", kLoadFrames));
    const json s = b.State();
    EXPECT_EQ(s["stage"], 2);
    EXPECT_TRUE(s["bar"].empty());
    EXPECT_TRUE(s["popups"].empty());
    std::ifstream in(dir / "data" / "stage.json");
    const json stored = json::parse(in, nullptr, false);
    EXPECT_EQ(stored.value("stage", 0), 2) << "the new deal is what is stored now";
}
