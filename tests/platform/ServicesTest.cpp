/*
 * Steps an engine by hand and checks not just which callbacks the services deliver but in which
 * frame, by journalling ad events as a name and a frame number. Rig joins engine, hub and journal;
 * DesktopRig adds an ad that is already loaded and helpers that read and click the ad card. The
 * file, link and publisher tests work on real folders and environment variables, which they clear
 * again before they end, since the process is shared with the tests that follow. LogCapture
 * gathers the errors, so that a count can show that a problem was reported once and not per event.
 * The stop-signal test forks, because a signal left at its default action ends the process that
 * gets it.
 */
#include "LogCapture.h"
// Service backends of the desktop: the main-thread queue, the scripted and the desktop ads
// SDKs, the analytics sinks, links, publisher values and the share sheet.

#include "platform/audio/Audio.h"
#include "platform/loop/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/services/DesktopAdsSdk.h"
#include "platform/services/Log.h"
#include "platform/services/Publisher.h"
#include "platform/services/ScriptedAdsSdk.h"
#include "platform/services/Services.h"
#include "platform/services/ShareSheet.h"
#include "platform/services/Signals.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// One step at 60 frames a second, so frame counts convert to time: 30 frames are half a second,
// 126 are 2.1 seconds.
constexpr float kFrame = 1.0f / 60;
using Journal = std::vector<std::string>;

using testutil::LogCapture;

// An engine with a hub attached; every SDK event is journalled as "event@frame".
struct Rig {
    // Registers the handlers on whichever ads SDK the chosen backend provides, so the scripted and
    // the desktop tests share one journal format. The handlers hold `this`, so a Rig has to stay
    // at the address where it was built.
    explicit Rig(ServiceBackends backends, std::filesystem::path dataDir = {})
        : hub(Services::Options{backends, std::move(dataDir)}) {
        hub.Attach(engine);
        AdsSdk& ads = hub.ads();
        // The frame is read when an event is delivered, not when it was asked for, so the journal
        // shows the delay as well as the order.
        auto at = [this](const char* what) {
            journal.push_back(std::string(what) + "@" + std::to_string(Frame()));
        };
        ads.OnSdkInitialized([at](const SdkConfiguration&) { at("initialized"); });
        ads.OnRewardedAdLoaded([at](const std::string&, const AdInfo&) { at("loaded"); });
        ads.OnRewardedAdLoadFailed([at](const std::string&, const AdError&) { at("loadFailed"); });
        ads.OnRewardedAdDisplayFailed(
            [at](const std::string&, const AdError&, const AdInfo&) { at("displayFailed"); });
        ads.OnRewardedAdDisplayed([at](const std::string&, const AdInfo&) { at("displayed"); });
        ads.OnRewardedAdClicked([at](const std::string&, const AdInfo&) { at("clicked"); });
        ads.OnRewardedAdHidden([at](const std::string&, const AdInfo&) { at("hidden"); });
        ads.OnRewardedAdReceivedReward(
            [at](const std::string&, const AdReward&, const AdInfo&) { at("reward"); });
    }
    int Frame() const { return static_cast<int>(engine.frameCount()); }
    // Counts engine steps, not wall time: each step passes the same kFrame however long the test
    // really takes.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Step(kFrame);
        }
    }
    // Empties the journal while returning it, so the next check sees just what arrived since.
    // Checks that must leave the events in place read `journal` directly.
    Journal Take() { return std::exchange(journal, {}); }

    // Declared before the hub, so it is built first and destroyed after it: the hub is attached to
    // this engine and must not outlive it.
    Engine engine;
    Services hub;
    Journal journal;
};

// Whether `s` matches `pattern`, where '9' stands for a digit, 'x' for a lowercase hex digit
// and every other character for itself. (std::regex trips g++ 12's warnings under the sanitizers.)
bool Matches(const std::string& s, std::string_view pattern) {
    // Compared first, so that indexing the pattern by a position in `s` stays in range below.
    if (s.size() != pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool digit = c >= '0' && c <= '9';
        // '7' matches both classes, 'c' matches 'x' alone and 'C' matches neither. A pattern
        // cannot ask for a literal '9' or 'x', since both are taken as classes.
        const bool ok = pattern[i] == '9'   ? digit
                        : pattern[i] == 'x' ? digit || (c >= 'a' && c <= 'f')
                                            : c == pattern[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Builds the same text as the handlers in Rig, so expected and real journals compare as plain
// strings: "loaded" and 1 give "loaded@1".
std::string At(const char* what, int frame) {
    return std::string(what) + "@" + std::to_string(frame);
}

// Sixteen lowercase hex digits, the shape that the publisher test below demands of a real ad unit
// id.
const std::string kUnit = "0f1e2d3c4b5a6978";

} // namespace

// ---- Queue --------------------------------------------------------------------------------

TEST(ServiceQueue, RunsPostsInALaterFrameAndWhatADeliveryPostsInTheNext) {
    // The posts are made between frames 1 and 2. Each journal entry carries the frame it ran in,
    // so one comparison covers order and delay together.
    Engine engine;
    Services hub({ServiceBackends::Scripted, {}});
    hub.Attach(engine);
    Journal journal;
    auto frame = [&] { return std::to_string(engine.frameCount()); };
    // Moves to frame 1 first, so the expected numbers read as posting frame plus delay: 1 + 3
    // gives "late4".
    engine.Step(kFrame);
    hub.queue().Post([&] {
        journal.push_back("a" + frame());
        // Posted from inside a delivery in frame 2, it has to wait for frame 3. Were it run in the
        // same frame, a callback that posts itself again would never let the frame end.
        hub.queue().Post([&] { journal.push_back("c" + frame()); });
    });
    // The 3 is a delay in frames. This post stands between "a" and "b" in the queue and still runs
    // after both, so a long delay does not hold up the posts behind it.
    hub.queue().Post([&] { journal.push_back("late" + frame()); }, 3);
    hub.queue().Post([&] { journal.push_back("b" + frame()); });
    EXPECT_TRUE(journal.empty()) << "nothing runs inside the posting call";
    // Frames 2 to 5, one more than "late4" needs, so a post delivered twice would have a frame to
    // show up in.
    for (int i = 0; i < 4; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(journal, (Journal{"a2", "b2", "c3", "late4"}));
}

// ---- Scripted ads -------------------------------------------------------------------------

struct ScriptedCase {
    // Read by ParseOutcome and also used as the name of the test case, so it may hold just
    // letters, digits and underscores, as GoogleTest demands of parameter names.
    const char* outcome;
    Journal events; // frames after the show
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptedCase. Without it a failure would print the bytes of the struct.
void PrintTo(const ScriptedCase& c, std::ostream* os) {
    *os << c.outcome;
}

class ScriptedOutcome : public ::testing::TestWithParam<ScriptedCase> {};

// The load is finished in frame 1 and the show is asked for after that frame, so the readiness
// check after the show tests the call itself: the ad is used up at once, while the events wait for
// later frames.
TEST_P(ScriptedOutcome, ShowGivesTheScriptedEventsOnLaterFramesThenGoesBackToReward) {
    const ScriptedCase& c = GetParam();
    Rig rig(ServiceBackends::Scripted);
    ScriptedAdsSdk& sdk = *rig.hub.scriptedAds();
    sdk.InitializeSdk();
    sdk.LoadRewardedAd(kUnit);
    rig.Frames(1);
    EXPECT_EQ(rig.Take(), (Journal{At("initialized", 1), At("loaded", 1)}));
    ASSERT_TRUE(sdk.IsRewardedAdReady(kUnit));

    // Set after the load and before the show it is meant for. The check at the end shows that it
    // applies to one show, after which Reward is in force again.
    sdk.SetNextOutcome(*ScriptedAdsSdk::ParseOutcome(c.outcome));
    sdk.ShowRewardedAd(kUnit);
    EXPECT_FALSE(sdk.IsRewardedAdReady(kUnit)) << "a shown ad is used up";
    // The longest script ends three frames after the show; the two spare frames would reveal an
    // extra event.
    rig.Frames(5);
    Journal expected;
    // The table counts from the show, which happens after frame 1. "reward@2" is split at '@' into
    // "reward" and 2, and becomes "reward@3".
    for (auto& e : c.events) {
        const auto at = e.find('@');
        expected.push_back(At(e.substr(0, at).c_str(), 1 + std::stoi(e.substr(at + 1))));
    }
    EXPECT_EQ(rig.Take(), expected);
    EXPECT_EQ(sdk.nextOutcome(), ScriptedAdOutcome::Reward);
    EXPECT_EQ(sdk.showRequests(), 1);
}

// The journals are compared whole, so the absence of a reward in the "close" and "fail" cases is
// tested too.
INSTANTIATE_TEST_SUITE_P(Outcomes, ScriptedOutcome,
                         ::testing::Values(ScriptedCase{"reward", {"displayed@1", "reward@2", "hidden@3"}},
                                           ScriptedCase{"fail", {"displayFailed@1"}},
                                           ScriptedCase{"close", {"displayed@1", "hidden@2"}}),
                         [](const auto& info) { return std::string(info.param.outcome); });

// Unlike the outcomes above, None is not used up: it holds until another outcome replaces it.
TEST(ScriptedAds, NoneKeepsEveryAdUnreadyUntilAnotherOutcomeIsSet) {
    Rig rig(ServiceBackends::Scripted);
    ScriptedAdsSdk& sdk = *rig.hub.scriptedAds();
    sdk.LoadRewardedAd(kUnit);
    rig.Frames(1);
    // The ad was loaded under the default outcome. None withdraws its readiness within the call,
    // with no frame in between.
    sdk.SetNextOutcome(ScriptedAdOutcome::None);
    EXPECT_FALSE(sdk.IsRewardedAdReady(kUnit));
    sdk.LoadRewardedAd(kUnit);
    rig.Frames(3);
    EXPECT_FALSE(sdk.IsRewardedAdReady(kUnit)) << "none lasts past loads";
    sdk.SetNextOutcome(ScriptedAdOutcome::Close);
    // Readiness returns without a new load or a frame, so None hides a loaded ad and does not
    // discard it.
    EXPECT_TRUE(sdk.IsRewardedAdReady(kUnit));
    EXPECT_FALSE(sdk.IsRewardedAdReady("ffffffffffffffff")) << "ready for the loaded unit only";
}

// The failure comes in two parts: readiness drops inside the call, the event waits for the queue.
// Asked for after frame 1, it is delivered in frame 2, and the second of the two frames shows that
// it comes once.
TEST(ScriptedAds, FailLoadNowReportsAtTheNextDeliveryAndTheAdIsGone) {
    Rig rig(ServiceBackends::Scripted);
    ScriptedAdsSdk& sdk = *rig.hub.scriptedAds();
    sdk.LoadRewardedAd(kUnit);
    rig.Frames(1);
    rig.Take();
    sdk.FailLoadNow();
    EXPECT_FALSE(sdk.IsRewardedAdReady(kUnit));
    EXPECT_TRUE(rig.journal.empty());
    rig.Frames(2);
    EXPECT_EQ(rig.Take(), (Journal{At("loadFailed", 2)}));
}

// ---- Desktop ads --------------------------------------------------------------------------

namespace {

// Leaves a loaded ad, frame 1 and an empty journal behind, so the first event of a show is
// expected in frame 2.
struct DesktopRig : Rig {
    DesktopRig() : Rig(ServiceBackends::Desktop) {
        sdk = hub.desktopAds();
        // Mode and countdown are set explicitly because the SDK takes both from the environment
        // when it is built, and the tests must not depend on what is set there. The mode comes
        // before the load, as it decides whether a load succeeds.
        sdk->SetMode(DesktopAdMode::Always);
        sdk->SetCountdownSeconds(2);
        sdk->InitializeSdk();
        sdk->LoadRewardedAd(kUnit);
        Frames(1);
        Take();
    }
    // Looked up afresh on each call, as the card is gone once the ad closes. Gives null when there
    // is no card or the card has no such part.
    Text* Countdown() const {
        Object* card = sdk->card();
        Object* o = card ? card->Find("Card/Countdown") : nullptr;
        return o ? o->GetComponent<Text>() : nullptr;
    }
    // A press and release at the centre of a named part of the card, as a pointer does.
    void ClickOnCard(const char* path) {
        // The card must be open, and the path must name a part that has an Image, whose rectangle
        // gives the point to press.
        auto* image = sdk->card()->Find(path)->GetComponent<Image>();
        const Vec2 at = image->ScreenRect(engine).Center();
        // Both events are queued before the single frame, so one call is one whole click and costs
        // exactly one frame. The frame numbers expected below rely on this.
        engine.input().Push({PointerEvent::Type::Down, at});
        engine.input().Push({PointerEvent::Type::Up, at});
        Frames(1);
    }
    // Obtained from the hub, which is a member of the same rig, so it is not deleted here.
    DesktopAdsSdk* sdk = nullptr;
};

} // namespace

// The countdown is two seconds and starts with the show after frame 1. Steps since then, divided
// by 60, give the elapsed time at each check.
TEST(DesktopAds, CountdownInRealTimeThenRewardThenTheCardCloses) {
    DesktopRig rig;
    ASSERT_TRUE(rig.sdk->IsRewardedAdReady(kUnit));
    rig.sdk->ShowRewardedAd(kUnit);
    ASSERT_NE(rig.sdk->card(), nullptr);
    // One step in, about 1.98 seconds remain and the text still says 2, so the remainder is
    // rounded up.
    rig.Frames(1);
    ASSERT_NE(rig.Countdown(), nullptr);
    EXPECT_EQ(rig.Countdown()->text, "Reward in 2");
    EXPECT_EQ(rig.Take(), (Journal{At("displayed", 2)}));
    // 66 steps since the show are 1.1 seconds; the remaining 0.9 is shown as 1.
    rig.Frames(65);
    EXPECT_EQ(rig.Countdown()->text, "Reward in 1");
    // 116 steps are about 1.93 seconds, just short of the end.
    rig.Frames(50);
    EXPECT_TRUE(rig.journal.empty()) << "no reward before the countdown ends";
    // 126 steps are 2.1 seconds, so the reward must have been delivered by now.
    rig.Frames(10);
    EXPECT_EQ(rig.Countdown()->text, "Reward earned!");
    ASSERT_EQ(rig.journal.size(), 1u);
    // The frame is left open, since a sum of sixtieths need not reach two seconds on an exact
    // step.
    EXPECT_TRUE(rig.journal[0].starts_with("reward@"));
    rig.journal.clear();
    // The card stays up for kEarnedSeconds after the reward. Five spare frames make up for the
    // cast, which drops a fraction of a frame, and for the delivery of the event.
    rig.Frames(static_cast<int>(DesktopAdsSdk::kEarnedSeconds * 60) + 5);
    ASSERT_EQ(rig.journal.size(), 1u);
    EXPECT_TRUE(rig.journal[0].starts_with("hidden@"));
    EXPECT_EQ(rig.sdk->card(), nullptr);
    EXPECT_FALSE(rig.sdk->IsRewardedAdReady(kUnit)) << "the next ad needs a load";
}

TEST(DesktopAds, TheCardBlocksWhatLiesUnderItAndClosingEarlyGivesHiddenOnly) {
    DesktopRig rig;
    // A full-screen button under the card.
    Object* under = rig.engine.scene().CreateObject("Under");
    auto* canvas = under->AddComponent<Canvas>();
    canvas->screenSpace = true;
    canvas->FitScreen();
    under->AddComponent<Image>();
    auto* underButton = under->AddComponent<Button>();
    // The same point is asked about before, during and after the ad: the button gets it, then
    // nothing does, then the button again.
    const Vec2 corner{20, 20};
    ASSERT_EQ(rig.engine.events().HitButton(corner), underButton);

    rig.sdk->ShowRewardedAd(kUnit);
    rig.Frames(1);
    EXPECT_EQ(rig.engine.events().HitButton(corner), nullptr) << "the backdrop takes the hit";
    // Taps in the first half second were meant for the button under the card: ignored.
    rig.ClickOnCard("Card");
    rig.ClickOnCard("closeAdBtn");
    EXPECT_NE(rig.sdk->card(), nullptr);
    // The show was at frame 1, one frame passed and the two ignored clicks took frames 3 and 4.
    // Thirty more reach frame 34, past the half second. The card click is then handled in frame 35
    // and the close in 36, and each event is delivered one frame later, at 36 and 37.
    rig.Frames(30);
    rig.ClickOnCard("Card");
    rig.ClickOnCard("closeAdBtn");
    // 200 frames are 3.3 seconds, longer than the whole countdown, so a reward still pending after
    // the early close would turn up in the journal.
    rig.Frames(200);
    EXPECT_EQ(rig.Take(), (Journal{At("displayed", 2), At("clicked", 36), At("hidden", 37)}));
    EXPECT_EQ(rig.sdk->card(), nullptr);
    EXPECT_EQ(rig.engine.events().HitButton(corner), underButton);
}

// The two modes act at different points. Fail leaves the ad ready and fails the show without
// opening a card; Never leaves nothing to show, because the load itself fails.
TEST(DesktopAds, NeverFailsEveryLoadAfterADelayAndFailMakesEveryShowFail) {
    DesktopRig rig;
    rig.sdk->SetMode(DesktopAdMode::Fail);
    EXPECT_TRUE(rig.sdk->IsRewardedAdReady(kUnit));
    rig.sdk->ShowRewardedAd(kUnit);
    rig.Frames(1);
    EXPECT_EQ(rig.sdk->card(), nullptr);
    EXPECT_EQ(rig.Take(), (Journal{At("displayFailed", 2)}));

    rig.sdk->SetMode(DesktopAdMode::Never);
    rig.sdk->LoadRewardedAd(kUnit);
    EXPECT_FALSE(rig.sdk->IsRewardedAdReady(kUnit));
    rig.Frames(60);
    EXPECT_TRUE(rig.journal.empty()) << "a failing load takes a while, so the retry does not spin";
    // Sixty frames have passed already, so the wait adds up to kNoFillSeconds plus one second,
    // enough for the failure to be delivered once.
    rig.Frames(static_cast<int>(DesktopAdsSdk::kNoFillSeconds * 60));
    ASSERT_EQ(rig.journal.size(), 1u);
    EXPECT_TRUE(rig.journal[0].starts_with("loadFailed@"));
    EXPECT_FALSE(rig.sdk->IsRewardedAdReady(kUnit));
}

TEST(DesktopAds, AvailabilityAndCountdownComeFromTheEnvironment) {
    struct Case {
        const char* ads;
        const char* seconds;
        DesktopAdMode mode;
        float countdown;
        bool error;
    };
    // The cases cover a valid pair, an unset countdown, which falls back to 5, and two values that
    // are not accepted: the mode becomes Always, the countdown 5, and the problem is logged.
    for (const Case& c : {Case{"never", "0.5", DesktopAdMode::Never, 0.5f, false},
                          Case{"fail", nullptr, DesktopAdMode::Fail, 5, false},
                          Case{"sometimes", "-1", DesktopAdMode::Always, 5, true}}) {
        setenv("PEBBLEFORD_ADS", c.ads, 1);
        if (c.seconds) {
            setenv("PEBBLEFORD_AD_SECONDS", c.seconds, 1);
        } else {
            // Cleared and not left alone, or the second case would still see the "0.5" of the
            // first.
            unsetenv("PEBBLEFORD_AD_SECONDS");
        }
        // Built before the SDK, whose constructor reads the environment and logs what it cannot
        // accept.
        LogCapture log;
        MainQueue queue;
        DesktopAdsSdk sdk(queue);
        EXPECT_EQ(sdk.mode(), c.mode) << c.ads;
        EXPECT_FLOAT_EQ(sdk.countdownSeconds(), c.countdown) << c.ads;
        EXPECT_EQ(!log.errors.empty(), c.error) << c.ads;
    }
    // A desktop SDK built later in this process would read these as well.
    unsetenv("PEBBLEFORD_ADS");
    unsetenv("PEBBLEFORD_AD_SECONDS");
}

// ---- Analytics ----------------------------------------------------------------------------

// ---- Stop signals ---------------------------------------------------------------------------

// A program that links the game (a benchmark, a test) keeps the default TERM and INT: SDL's
// own handler, installed when sound or a window started, turned them into a quit event that
// nobody read, so that `timeout` could not end a benchmark. Only the game's runs catch them.
TEST(StopSignals, OnlyTheGameItselfCatchesThem) {
    // Each starts what it names and keeps it going while the signal arrives.
    struct Case {
        const char* label;
        // Returns an owner that keeps the sound or the window alive. The void pointer lets one
        // signature serve both, and shared_ptr still runs the right destructor.
        std::function<std::shared_ptr<void>()> start;
        bool gameRun; // the game's own runs install the handler first
    };
    auto sound = []() -> std::shared_ptr<void> {
        auto audio = std::make_shared<Audio>();
        audio->Open();
        return audio;
    };
    const std::vector<Case> cases = {
        {"sound", sound, false},
        {"a window",
         []() -> std::shared_ptr<void> {
             std::string error;
             std::shared_ptr<Renderer> window = MakeWindowRenderer("signals", 64, 64, &error);
             // Code 3 tells the parent that no window was made, so that this is not mistaken for a
             // signal that failed to end the process.
             if (!window) {
                 ::_exit(3);
             }
             return window;
         },
         false},
        {"the game's run with sound", sound, true},
    };
    for (const Case& c : cases) {
        for (const int signo : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(c.label) + (signo == SIGTERM ? " TERM" : " INT"));
            // A child for each case and signal: the default action ends the process, and handlers
            // installed in one case would stay for the next.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Set in the child before SDL starts, so neither a sound device nor a display is
                // needed and the parent's environment stays as it was.
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                if (c.gameRun) {
                    InstallStopSignals();
                }
                // Held by a name so that it lives past the raise; a discarded result would be torn
                // down before the signal arrives.
                const auto running = c.start();
                ::raise(signo);
                // Caught: the game's run notes it and ends on its own.
                ::_exit(StopSignal() == signo ? 4 : 0);
            }
            // Code 4 means that StopSignal noted the signal, 0 that the child outlived it without
            // a note. Death by the signal itself leaves no exit code, which is why the cases
            // outside the game's run ask WIFSIGNALED and WTERMSIG.
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (c.gameRun) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
            } else {
                ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "no window could be made";
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << status;
            }
        }
    }
}

// ---- Log file -----------------------------------------------------------------------------

// A link at the log's place used to be appended through, into whatever file it named.
TEST(LogFile, LinesAreAppendedToARegularFileAndNeverThroughALink) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart, and clearing the folder first removes what an
    // earlier run with the same id may have left.
    const auto dir = fs::temp_directory_path() / ("pf_logfile_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "pebbleford.log";
    const fs::path outside = dir / "outside.txt";
    // A file that is missing reads as an empty string, not as a failure.
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    {
        // The unnamed stream is closed at the end of this statement, so the line is on disk before
        // the log takes the file.
        std::ofstream(file) << "D before\n";
        LogCapture log;
        Log::SetFile(file.string());
        Log::Error("one");
        Log::Debug("two");
        // The log is shared by the whole process, so its file is reset before the folder is
        // removed at the end.
        Log::SetFile({});
        EXPECT_EQ(read(file), "D before\nE one\nD two\n");
        // The file holds both new lines, but just "one" was logged as an error.
        EXPECT_EQ(log.errors.size(), 1u);
    }
    // The first target exists and must keep its content; the second does not exist and must not
    // come into being.
    for (const fs::path& target : {outside, dir / "gone"}) {
        SCOPED_TRACE(target.string());
        // Removes the link of the previous round and not its target; creating a link fails where
        // the name is taken.
        fs::remove(file);
        std::ofstream(outside) << "keep me";
        fs::create_symlink(target, file);
        LogCapture log;
        Log::SetFile(file.string());
        Log::Error("not through the link");
        Log::Error("nor this");
        Log::SetFile({});
        // First the refusal of the link, then the two lines logged here: refusing the file does
        // not keep them from the sink.
        ASSERT_EQ(log.errors.size(), 3u) << log.AllErrors();
        EXPECT_NE(log.errors[0].find(file.string()), std::string::npos) << log.errors[0];
        EXPECT_NE(log.errors[0].find("symbolic link"), std::string::npos) << log.errors[0];
        EXPECT_EQ(read(outside), "keep me");
        EXPECT_FALSE(fs::exists(dir / "gone"));
        EXPECT_TRUE(fs::is_symlink(file));
    }
    fs::remove_all(dir);
}

// A file-size limit (or a full disk) used to lose events silently.
TEST(AnalyticsSinks, AFailedWriteIsReportedOnceAndTheGameGoesOn) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("pf_analytics_full_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "analytics.jsonl") << std::string(4096, ' ') << "\n"; }
    LogCapture log;
    // The limit holds for the whole process, so it is lowered just around the writes and put back
    // before the results are checked.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignored before the limit goes down, because the default action of this signal ends the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    {
        // Appending past the limit fails with EFBIG instead of killing the test.
        rlimit low = old;
        // The file already holds 4,097 bytes, so the very first append lies past 1,024. Just the
        // soft limit is lowered, since a process without privileges may not raise its hard limit
        // again.
        low.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
        Services hub({ServiceBackends::Scripted, dir});
        for (int i = 0; i < 3; ++i) {
            hub.analytics().LogEvent("m_hint");
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(hub.recorded().Take("analytics").size(), 3u) << "the events still reach the game";
    }
    std::signal(SIGXFSZ, oldHandler);
    // Three writes failed, yet one line is logged: the sink reports the first and stays quiet
    // after it.
    ASSERT_EQ(log.errors.size(), 1u) << log.AllErrors();
    EXPECT_NE(log.errors[0].find("cannot write"), std::string::npos) << log.errors[0];
    std::filesystem::remove_all(dir);
}

// A link at the file's place used to be written through, into whatever file it named.
TEST(AnalyticsSinks, WhatIsNotARegularFileIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("pf_analytics_link_" + std::to_string(getpid()));
    struct Case {
        const char* label;
        // Puts the obstacle at the file's place. It runs after the folder was made anew and before
        // the hub exists.
        std::function<void(const fs::path& file)> make;
        const char* problem;
    };
    const fs::path outside = dir / "outside.txt";
    // Opening a FIFO for writing normally blocks until a reader comes, so a sink that opened it
    // without looking first could hang here.
    const std::vector<Case> cases = {
        {"a link to a file", [&](const fs::path& f) { fs::create_symlink(outside, f); }, "symbolic link"},
        {"a link to nowhere", [&](const fs::path& f) { fs::create_symlink(dir / "gone", f); },
         "symbolic link"},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [](const fs::path& f) { fs::create_directories(f); }, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(outside) << "keep me";
        const fs::path file = dir / Services::kAnalyticsFile;
        c.make(file);
        LogCapture log;
        {
            // The hub ends with this block, so anything it logs while shutting down is included in
            // the count of errors below.
            Services hub({ServiceBackends::Scripted, dir});
            for (int i = 0; i < 3; ++i) {
                hub.analytics().LogEvent("m_hint");
            }
            EXPECT_EQ(hub.recorded().Take("analytics").size(), 3u) << "the events still reach the game";
        }
        ASSERT_EQ(log.errors.size(), 1u) << log.AllErrors();
        EXPECT_NE(log.errors[0].find(file.string()), std::string::npos) << log.errors[0];
        EXPECT_NE(log.errors[0].find(c.problem), std::string::npos) << log.errors[0];
        std::ifstream in(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
        // Opening the dangling link to write would have created the file it names.
        EXPECT_FALSE(fs::exists(dir / "gone"));
    }
    fs::remove_all(dir);
}

// The file used to grow without a bound (a megabyte after a thousand short runs).
TEST(AnalyticsSinks, TheFileIsRotatedKeepingOneOlderFile) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("pf_analytics_rotate_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "events.jsonl";
    const AnalyticsRecord record{"analytics", "m_hint", {{"stage", "001"}}, "2024-05-01T12:00:00.000Z"};
    // The added 1 is the newline. All records are alike, so a limit of ten lines means that
    // exactly ten fit in a file.
    const std::size_t lineBytes = JsonLinesSink::Line(record).size() + 1;
    const std::size_t limit = lineBytes * 10;
    // Checks each line as JSON while counting, so a line cut in two by a rotation would fail here
    // and not just miscount.
    auto lines = [](const fs::path& p) {
        std::ifstream in(p);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(nlohmann::json::accept(line)) << line;
            ++n;
        }
        return n;
    };
    LogCapture log;
    // Many short runs, each with its own sink, then one long run: the same bound.
    for (int run = 0; run < 25; ++run) {
        JsonLinesSink sink(file, limit);
        sink.Write(record);
        EXPECT_EQ(sink.rotatedPath(), fs::path(file.string() + ".1"));
    }
    EXPECT_LE(fs::file_size(file), limit);
    EXPECT_EQ(lines(file) + lines(file.string() + ".1"), 25u - 10u) << "the oldest ten went";
    {
        JsonLinesSink sink(file, limit);
        for (int i = 0; i < 1000; ++i) {
            sink.Write(record);
        }
    }
    EXPECT_LE(fs::file_size(file), limit);
    EXPECT_LE(fs::file_size(file.string() + ".1"), limit);
    // With the five lines left over, the long run makes 1,005, so the file ends with five again
    // and the older one is full.
    EXPECT_EQ(lines(file.string() + ".1"), 10u);
    // Counts every entry in the folder, so a second older file or a forgotten temporary one would
    // show.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "one older file";
    EXPECT_TRUE(log.errors.empty()) << log.AllErrors();
    fs::remove_all(dir);
}

TEST(AnalyticsSinks, FileGetsOneJsonLinePerEventAndMemoryIsTakenByService) {
    const auto dir = std::filesystem::temp_directory_path() / ("pf_analytics_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        Services hub({ServiceBackends::Scripted, dir});
        hub.analytics().LogEvent("m_hint", {{"stage", "003"}, {"extra", "b"}});
        hub.attribution().TrackEvent("m_hint");
        hub.analytics().LogEvent("plain");

        // Read while the hub is still alive, so lines that sat in a buffer until shutdown would be
        // missing.
        std::ifstream in(hub.analyticsFile());
        std::vector<nlohmann::ordered_json> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::ordered_json::parse(line));
        }
        ASSERT_EQ(lines.size(), 3u) << "flushed per line, readable while the hub lives";
        // The time cannot be known beforehand, so it is copied from the line itself; its form is
        // checked separately below.
        const nlohmann::ordered_json expected = {{"service", "analytics"},
                                                 {"name", "m_hint"},
                                                 {"params", {{"stage", "003"}, {"extra", "b"}}},
                                                 {"time", lines[0]["time"]}};
        // Compared as text, so that the order of keys counts as well as their values.
        EXPECT_EQ(lines[0].dump(), expected.dump()) << "keys and parameters in their order";
        EXPECT_TRUE(Matches(lines[0]["time"].get<std::string>(), "9999-99-99T99:99:99.999Z"));
        EXPECT_EQ(lines[1]["service"], "attribution");
        EXPECT_EQ(lines[1]["params"], nlohmann::ordered_json::object());
        EXPECT_EQ(lines[2]["params"], nlohmann::ordered_json::object());

        // Take removes what it returns, and just for the service named: the second call for
        // "analytics" finds nothing, while the attribution event is still there.
        auto analytics = hub.recorded().Take("analytics");
        ASSERT_EQ(analytics.size(), 2u);
        EXPECT_EQ(analytics[0].params, (std::vector<AnalyticsParam>{{"stage", "003"}, {"extra", "b"}}));
        EXPECT_EQ(analytics[1].name, "plain");
        EXPECT_TRUE(hub.recorded().Take("analytics").empty());
        EXPECT_EQ(hub.recorded().Take("attribution").size(), 1u);
    }
    {
        // A new run appends.
        Services hub({ServiceBackends::Desktop, dir});
        hub.analytics().LogEvent("again");
    }
    std::ifstream in(dir / Services::kAnalyticsFile);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    // Three lines from the first hub and one from the second, which uses the other backend but the
    // same file.
    EXPECT_EQ(count, 4);
    std::filesystem::remove_all(dir);
}

// ---- Links and publisher values -----------------------------------------------------------

TEST(Links, OnlyTheConfiguredHttpLinksAreHandedOn) {
    struct Case {
        const char* storeSetting; // PEBBLEFORD_STORE_LINK, nullptr: the shipped value
        std::string asked;
        bool opened;
    };
    const std::string store = "https://pebbleford.example.com/get";
    const std::string promo = "https://pebbleford.example.com/more-games";
    // A link has to pass two tests. It must equal a configured one exactly, which the added query
    // fails, and it must be a well-formed http or https link, which the file, javascript and
    // blank-containing values fail although each is configured as the store link.
    const Case cases[] = {
        {nullptr, store, true},
        {nullptr, promo, true},
        {nullptr, store + "?x=1", false},
        {nullptr, "https://elsewhere.example.com/", false},
        {nullptr, "", false},
        {"file:///etc/passwd", "file:///etc/passwd", false},
        {"javascript:alert(1)", "javascript:alert(1)", false},
        {"https://pebbleford.example.com/a b", "https://pebbleford.example.com/a b", false},
        {"http://pebbleford.example.com/plain", "http://pebbleford.example.com/plain", true},
    };
    for (const Case& c : cases) {
        // Set or cleared for each case, as the setting of the previous one would otherwise still
        // be in force.
        if (c.storeSetting) {
            setenv("PEBBLEFORD_STORE_LINK", c.storeSetting, 1);
        } else {
            unsetenv("PEBBLEFORD_STORE_LINK");
        }
        LogCapture log;
        RecordingLinkOpener opener;
        EXPECT_EQ(opener.Open(c.asked), c.opened) << c.asked;
        EXPECT_EQ(opener.opened().size(), c.opened ? 1u : 0u) << c.asked;
        // Each refusal logs exactly one error, and an opened link logs none.
        EXPECT_EQ(log.errors.size(), c.opened ? 0u : 1u) << c.asked;
    }
    unsetenv("PEBBLEFORD_STORE_LINK");
}

TEST(Links, TheSystemOpenerStartsNothingWithoutADisplay) {
    LogCapture log;
    SystemLinkOpener opener;
    // Tests run with the dummy video driver.
    EXPECT_FALSE(opener.Open(Publisher::Get(Publisher::kStoreLink)));
    // A missing display is no error, unlike a link that is refused.
    EXPECT_TRUE(log.errors.empty());
}

TEST(Publisher, ShippedValuesAreWellFormedAndTheEnvironmentOverridesThem) {
    // A value set outside the test would hide the shipped one.
    unsetenv("PEBBLEFORD_REWARDED_AD_UNIT_ID");
    EXPECT_TRUE(IsWellFormedSdkKey(Publisher::Get(Publisher::kAdsSdkKey)));
    EXPECT_TRUE(Matches(Publisher::Get(Publisher::kRewardedAdUnitId), "xxxxxxxxxxxxxxxx"));
    // The shipped links go through the same check as links to be opened, so a typing error in them
    // fails here and not at the player's tap.
    for (auto key : {Publisher::kStoreLink, Publisher::kPromotionLink}) {
        EXPECT_TRUE(LinkOpener::IsAllowed(Publisher::Get(key))) << key;
    }
    // The same key was read a few lines above, so this also shows that the environment is
    // consulted on each Get and not just the first.
    setenv("PEBBLEFORD_REWARDED_AD_UNIT_ID", "00000000000000ff", 1);
    EXPECT_EQ(Publisher::Get(Publisher::kRewardedAdUnitId), "00000000000000ff");
    unsetenv("PEBBLEFORD_REWARDED_AD_UNIT_ID");
    // An unknown key gives an empty string, the same answer as a file that cannot be read.
    EXPECT_EQ(Publisher::Get("no_such_key"), "");
}

TEST(Publisher, AMissingFileIsReportedWithoutValuesAndGivesEmptyValues) {
    LogCapture log;
    Publisher::SetFileForTests("/nonexistent/publisher.json");
    EXPECT_EQ(Publisher::Get(Publisher::kStoreLink), "");
    EXPECT_EQ(log.errors.size(), 1u);
    // The file choice is shared by the process. The next line proves that the shipped values are
    // back for later tests.
    Publisher::SetFileForTests({});
    EXPECT_FALSE(Publisher::Get(Publisher::kStoreLink).empty());
}

// ---- Share sheet --------------------------------------------------------------------------

TEST(ShareSheet, TextGoesToTheClipboardWhenVideoRunsAndIsKeptOtherwise) {
    // The last text and the count are shared by the process, so the count of 2 at the end needs a
    // fresh start.
    ShareSheet::ResetForTests();
    std::vector<std::pair<bool, std::string>> results;
    auto record = [&](bool ok, std::string target) { results.emplace_back(ok, std::move(target)); };

    // Video is not running yet, so the text is just kept. That still counts as success, with
    // "memory" as the target.
    ShareSheet::Share("Subject", "line one\nline two", record);
    EXPECT_EQ(ShareSheet::LastShared().subject, "Subject");
    EXPECT_EQ(ShareSheet::LastShared().text, "line one\nline two");

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // as the engine's own starts do
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ShareSheet::Share("Subject", "to the clipboard", record);
    // SDL hands over a buffer that the caller frees with SDL_free. The text is copied before that,
    // and while video still runs, since the clipboard belongs to the video subsystem.
    char* clip = SDL_GetClipboardText();
    const std::string clipboard = clip ? clip : "";
    SDL_free(clip);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    EXPECT_EQ(clipboard, "to the clipboard") << "the text only, without the subject";
    // No engine is stepped in this test, so the callbacks must have run without waiting for a
    // frame.
    EXPECT_EQ(results, (std::vector<std::pair<bool, std::string>>{{true, "memory"}, {true, "clipboard"}}));
    EXPECT_EQ(ShareSheet::ShareCount(), 2);
}
