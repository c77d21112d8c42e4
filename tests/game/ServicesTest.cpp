/*
 * Tests the service code by acting on it and then stepping frames, because an event or message
 * from a service is queued and reaches the game on a later frame. The ads tests drive the
 * controller directly on a small rig, with an SDK that either follows a scripted outcome or has
 * its events raised by hand, and they count what each reward callback receives. The analytics
 * tests read what the backends recorded, in order. The review, push, banner, key and desktop ad
 * tests run a whole game session and look at the links, sounds, log lines, settings and files it
 * leaves.
 */
#include "LogCapture.h"
// The service glue: the rewarded-ads controller and its reward contract, the analytics
// fan-out, store review, push messages, the promotion banner and the publisher's SDK key.

#include "GameFixture.h"
#include "game/screens/PopupShopAds.h"
#include "game/screens/Toast.h"

#include "game/services/AdsController.h"
#include "game/services/AnalyticsProp.h"
#include "game/services/AppsflyerProp.h"
#include "game/services/Banner.h"
#include "game/services/FirebaseProp.h"
#include "platform/loop/Engine.h"
#include "platform/services/DesktopAdsSdk.h"
#include "platform/services/Publisher.h"
#include "platform/services/ScriptedAdsSdk.h"
#include "platform/services/Services.h"
#include "platform/ui/Graphics.h"

#include <nlohmann/json.hpp>

#include <any>
#include <fstream>
#include <functional>
#include <iterator>

using namespace testgame;
using platform::ScriptedAdOutcome;
using platform::ServiceBackends;
using platform::Services;
using Vornhale::Config;

namespace {

constexpr float kFrame = 1.0f / 60;

using testutil::LogCapture;

// A reward request's deliveries.
struct Request {
    // A list and not a flag, so that no answer, a wrong answer and a repeated answer all look
    // different: {}, {false} and {true, true}.
    std::vector<bool> got;
    // The callback holds the address of this object, so a Request must stay alive and unmoved for
    // as long as the controller can still call it.
    std::function<void(bool)> Callback() {
        return [this](bool v) { got.push_back(v); };
    }
};

// The controller on its own: an engine, a hub and the controller, stepped frame by frame.
struct AdsRig {
    // Attached before any frame runs, since stepping the engine is what delivers the hub's queued
    // events in these tests.
    AdsRig() { hub.Attach(engine); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Step(kFrame);
        }
    }
    // Initialised, with an ad loaded.
    void Ready() {
        // Two frames are needed: the initialised event arrives on one and leads to the first load,
        // and the loaded ad arrives on a later one.
        ads.Init();
        Frames(2);
    }
    // For rigs that keep the hub's own scripted SDK. A test that swaps in a HandSdk uses its own
    // reference to that object instead.
    platform::ScriptedAdsSdk& sdk() { return *hub.scriptedAds(); }

    // Members are destroyed in reverse order: the controller goes first, then the hub, and the
    // engine they work on goes last.
    platform::Engine engine;
    Services hub{{ServiceBackends::Scripted, {}}};
    AdsController ads;
};

// An SDK whose every event the test raises by hand.
class HandSdk final : public platform::AdsSdk {
public:
    using AdsSdk::AdsSdk;
    using AdsSdk::EmitClicked;
    using AdsSdk::EmitDisplayed;
    using AdsSdk::EmitDisplayFailed;
    using AdsSdk::EmitHidden;
    using AdsSdk::EmitLoaded;
    using AdsSdk::EmitLoadFailed;
    using AdsSdk::EmitReward;
    // The two counters are the whole effect of a load or a show. No event follows by itself, so a
    // test decides what happens next and on which frame.
    int loads = 0;
    int shows = 0;
    void SetSdkKey(const std::string&) override {}
    // The event is queued, not delivered here, so the controller reacts to it on the next frame
    // and not inside Init.
    void InitializeSdk() override { EmitInitialized(); }
    void LoadRewardedAd(const std::string&) override { ++loads; }
    // Reports an ad as ready at all times, so a request goes on to ShowRewardedAd and is not
    // answered with false on the spot.
    bool IsRewardedAdReady(const std::string&) const override { return true; }
    void ShowRewardedAd(const std::string&) override { ++shows; }
};

} // namespace

// ---- Rewarded ads: the event table --------------------------------------------------------

struct AdEventCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and made of
    // characters GoogleTest accepts there, such as letters and digits.
    const char* event;
    // Raises the event on the SDK for the ad unit id given as the second argument.
    std::function<void(HandSdk&, const std::string&)> raise;
    // The full list of answers the callback should have received; empty means that the event
    // leaves the request waiting.
    std::vector<bool> delivered;
    bool reloads;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AdEventCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const AdEventCase& c, std::ostream* os) {
    *os << c.event;
}

class AdEventTable : public ::testing::TestWithParam<AdEventCase> {};

// Runs one event against one waiting request, twice over: the first time the listed answer must
// arrive, the second time nothing may be added to it.
TEST_P(AdEventTable, EachEventDeliversItsResultAndReloadsAsListed) {
    const AdEventCase& c = GetParam();
    AdsRig rig;
    // Built on the hub's own queue, so that events raised by hand travel the same way as those of
    // the SDK it replaces.
    auto owned = std::make_unique<HandSdk>(rig.hub.queue());
    // Taken before the pointer is moved into the hub, which owns the SDK from then on; the
    // reference stays usable while the rig lives.
    HandSdk& sdk = *owned;
    // The swap must come before Init, so that it is this SDK which the controller initialises and
    // asks for the first load.
    rig.hub.ReplaceAdsForTests(std::move(owned));
    rig.ads.Init();
    rig.Frames(1);
    ASSERT_EQ(sdk.loads, 1) << "initialised: handlers registered and the first load asked for";

    Request request;
    rig.ads.ShowRewardAD(request.Callback());
    ASSERT_EQ(sdk.shows, 1);
    c.raise(sdk, rig.ads.adRewardUnitId);
    EXPECT_TRUE(request.got.empty()) << "events arrive on a later frame";
    rig.Frames(1);
    EXPECT_EQ(request.got, c.delivered);
    // The count includes the first load made after initialisation, so an event that reloads brings
    // it to 2 and the others leave it at 1.
    EXPECT_EQ(sdk.loads, c.reloads ? 2 : 1);
    // A delivery empties the slot: a second event of the kind delivers nothing more.
    c.raise(sdk, rig.ads.adRewardUnitId);
    // Only the answers are compared after the repeat. For loadFailed, the list must still be
    // {false} and not {false, false}.
    rig.Frames(1);
    EXPECT_EQ(request.got, c.delivered);
}

// Three events answer a request: a failed load, a failed display and a reward. Hidden gives no
// answer but loads the next ad; a reward does the reverse, because the close that follows it does
// the loading. The other events change neither.
INSTANTIATE_TEST_SUITE_P(
    Events, AdEventTable,
    ::testing::Values(
        AdEventCase{"loaded", [](HandSdk& s, const std::string& u) { s.EmitLoaded(u); }, {}, false},
        AdEventCase{"loadFailed",
                    [](HandSdk& s, const std::string& u) {
                        s.EmitLoadFailed(u, {204, ""});
                    },
                    {false},
                    true},
        AdEventCase{"displayFailed",
                    [](HandSdk& s, const std::string& u) {
                        s.EmitDisplayFailed(u, {-23, ""});
                    },
                    {false},
                    true},
        AdEventCase{"displayed", [](HandSdk& s, const std::string& u) { s.EmitDisplayed(u); }, {}, false},
        AdEventCase{"clicked", [](HandSdk& s, const std::string& u) { s.EmitClicked(u); }, {}, false},
        AdEventCase{"hidden", [](HandSdk& s, const std::string& u) { s.EmitHidden(u); }, {}, true},
        AdEventCase{"reward",
                    [](HandSdk& s, const std::string& u) {
                        // The values passed here do not show in the result, because the callback
                        // receives only true.
                        s.EmitReward(u, {"coin", 1});
                    },
                    {true},
                    false}),
    [](const auto& info) { return std::string(info.param.event); });

// ---- Rewarded ads: the contract with the scripted SDK ---------------------------------------

TEST(RewardContract, BeforeTheSdkIsInitialisedTheAnswerIsFalseAtOnceAndOnce) {
    AdsRig rig;
    // No frame follows Init before the request, so the initialised event is still waiting in the
    // queue when the ad is asked for.
    rig.ads.Init();
    Request request;
    rig.ads.ShowRewardAD(request.Callback());
    EXPECT_EQ(request.got, (std::vector<bool>{false})) << "inside the call";
    // Ten frames are enough for the SDK to initialise and load. The request already answered must
    // not be answered again or shown late.
    rig.Frames(10);
    EXPECT_EQ(request.got, (std::vector<bool>{false}));
    EXPECT_EQ(rig.sdk().showRequests(), 0);
    // The slot is empty again, so no later event can find this callback.
    EXPECT_FALSE(rig.ads.OnRewardResult);
}

TEST(RewardContract, AnEarnedRewardIsTrueOnceAndTheCloseAfterItLoadsAgainSilently) {
    AdsRig rig;
    rig.Ready();
    // Counted once the rig is ready, so the checks below measure only the loads this ad causes.
    const int loads = rig.sdk().loadRequests();
    Request request;
    rig.ads.ShowRewardAD(request.Callback());
    EXPECT_TRUE(request.got.empty()) << "the result comes from the SDK, later";
    rig.Frames(2); // displayed, reward
    EXPECT_EQ(request.got, (std::vector<bool>{true}));
    // The reward itself asks for no load; the ad is still on screen and its hidden event, one
    // frame later, does that.
    EXPECT_EQ(rig.sdk().loadRequests(), loads);
    rig.Frames(1); // hidden
    EXPECT_EQ(request.got, (std::vector<bool>{true}));
    EXPECT_EQ(rig.sdk().loadRequests(), loads + 1);
    // The load asked for on the close needs one more frame to complete.
    rig.Frames(1);
    EXPECT_TRUE(rig.sdk().IsRewardedAdReady(rig.ads.adRewardUnitId)) << "a fresh ad is on hand";
}

TEST(RewardContract, AnAdClosedEarlyDeliversNothingUntilALaterLoadFailureGivesFalse) {
    AdsRig rig;
    rig.Ready();
    // Must be set before the show, as it decides how the next ad ends: here it closes without a
    // reward.
    rig.sdk().SetNextOutcome(ScriptedAdOutcome::Close);
    Request request;
    rig.ads.ShowRewardAD(request.Callback());
    // Enough frames for the ad to be displayed and closed. A close gives no answer, so the list
    // stays empty.
    rig.Frames(5);
    EXPECT_TRUE(request.got.empty());
    EXPECT_TRUE(rig.ads.OnRewardResult) << "the request stays pending";
    // Taken after the close has already asked for its own load, so the one extra load below
    // belongs to the failure alone.
    const int loads = rig.sdk().loadRequests();
    rig.sdk().FailLoadNow();
    rig.Frames(1);
    // The load that fails is not the one for the ad the player saw, but the callback still in the
    // slot gets the false.
    EXPECT_EQ(request.got, (std::vector<bool>{false}));
    EXPECT_EQ(rig.sdk().loadRequests(), loads + 1) << "a failed load is retried at once";
}

TEST(RewardContract, AFailedDisplayIsFalseAndLoadsAgain) {
    AdsRig rig;
    rig.Ready();
    rig.sdk().SetNextOutcome(ScriptedAdOutcome::Fail);
    const int loads = rig.sdk().loadRequests();
    Request request;
    rig.ads.ShowRewardAD(request.Callback());
    // The SDK accepts the show and reports the failure through an event, so unlike a request with
    // no ad ready, this one is not answered inside the call.
    EXPECT_TRUE(request.got.empty());
    rig.Frames(3);
    EXPECT_EQ(request.got, (std::vector<bool>{false}));
    EXPECT_EQ(rig.sdk().loadRequests(), loads + 1);
}

TEST(RewardContract, NoAdReadyIsFalseAtOnceWithoutALoad) {
    AdsRig rig;
    rig.Ready();
    // With this outcome the SDK has no ad to offer, so the controller answers by itself. No SDK
    // event follows, which is why no load is started either.
    rig.sdk().SetNextOutcome(ScriptedAdOutcome::None);
    const int loads = rig.sdk().loadRequests();
    Request request;
    rig.ads.ShowRewardAD(request.Callback());
    EXPECT_EQ(request.got, (std::vector<bool>{false}));
    // Further frames must add neither a second false nor a load.
    rig.Frames(3);
    EXPECT_EQ(request.got, (std::vector<bool>{false}));
    EXPECT_EQ(rig.sdk().loadRequests(), loads);
}

TEST(RewardContract, OfTwoOverlappingRequestsOnlyTheSecondIsEverCalled) {
    {
        // The second asks while the first ad is up: no ad is ready, so it gets false at once,
        // and the first ad's reward finds nobody waiting.
        AdsRig rig;
        rig.Ready();
        Request first, second;
        rig.ads.ShowRewardAD(first.Callback());
        // One frame displays the first ad but does not yet bring its reward, which takes a second
        // frame. The next request therefore falls in between.
        rig.Frames(1);
        // Puts the second callback in the slot in place of the first, then empties the slot with
        // the false answer.
        rig.ads.ShowRewardAD(second.Callback());
        EXPECT_EQ(second.got, (std::vector<bool>{false}));
        // The first ad's reward and close arrive in these frames. Neither request may get a true
        // from them.
        rig.Frames(5);
        EXPECT_TRUE(first.got.empty());
        EXPECT_EQ(second.got, (std::vector<bool>{false}));
    }
    {
        // The first was closed early and stays pending; the second's ad earns the reward.
        AdsRig rig;
        rig.Ready();
        rig.sdk().SetNextOutcome(ScriptedAdOutcome::Close);
        Request first, second;
        rig.ads.ShowRewardAD(first.Callback());
        // Time for the ad to close and for the load that follows to finish; the assertion below
        // makes sure that it has.
        rig.Frames(4);
        ASSERT_TRUE(rig.sdk().IsRewardedAdReady(rig.ads.adRewardUnitId));
        // Overwrites the callback still waiting from the closed ad. The first request is dropped
        // without an answer, and the new ad's reward goes to the second alone.
        rig.ads.ShowRewardAD(second.Callback());
        rig.Frames(5);
        EXPECT_TRUE(first.got.empty());
        EXPECT_EQ(second.got, (std::vector<bool>{true}));
    }
}

// A screen that asks for another ad from inside its callback (the player watches again) used
// to lose that request: the slot was emptied after the callback returned.
TEST(RewardContract, ACallbackThatAsksForAnotherAdKeepsThatRequest) {
    struct Case {
        const char* label;
        std::function<void(HandSdk&, const std::string&)> first;  // ends the first request
        std::function<void(HandSdk&, const std::string&)> second; // ends the one asked for inside
        bool firstValue;
        bool secondValue;
    };
    // Between them the two cases pass through all three handlers that answer a request: reward,
    // failed display and failed load.
    const std::vector<Case> cases = {
        {"reward then reward",
         [](HandSdk& s, const std::string& u) {
             s.EmitReward(u, {"coin", 1});
         },
         [](HandSdk& s, const std::string& u) {
             s.EmitReward(u, {"coin", 1});
         },
         true, true},
        {"failed display then load failure",
         [](HandSdk& s, const std::string& u) {
             s.EmitDisplayFailed(u, {-23, ""});
         },
         [](HandSdk& s, const std::string& u) {
             s.EmitLoadFailed(u, {204, ""});
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AdsRig rig;
        auto owned = std::make_unique<HandSdk>(rig.hub.queue());
        HandSdk& sdk = *owned;
        rig.hub.ReplaceAdsForTests(std::move(owned));
        rig.ads.Init();
        rig.Frames(1);

        Request first, second;
        // Runs while the first event is being delivered, so the inner request is stored before the
        // handler has returned. The captures are references to locals of this loop pass, which
        // outlive the frames stepped in it.
        rig.ads.ShowRewardAD([&](bool v) {
            first.got.push_back(v);
            rig.ads.ShowRewardAD(second.Callback());
        });
        c.first(sdk, rig.ads.adRewardUnitId);
        rig.Frames(1);
        ASSERT_EQ(first.got, (std::vector<bool>{c.firstValue}));
        // One show for each request. HandSdk is always ready, so the inner request is not turned
        // away.
        EXPECT_EQ(sdk.shows, 2) << "the second ad was shown";
        EXPECT_TRUE(second.got.empty()) << "its result is still to come";
        // The handler must empty the slot before it calls back. Emptying it afterwards would erase
        // the second callback and leave the next event with nobody to answer.
        EXPECT_TRUE(rig.ads.OnRewardResult) << "and its request waits for it";

        // Answers the inner request with its own event, which shows that the right callback was
        // kept in the slot.
        c.second(sdk, rig.ads.adRewardUnitId);
        rig.Frames(1);
        EXPECT_EQ(second.got, (std::vector<bool>{c.secondValue}));
        EXPECT_EQ(first.got.size(), 1u) << "each callback at most once";
        EXPECT_FALSE(rig.ads.OnRewardResult);
    }
}

TEST(RewardContract, ALoadFailureWithNothingPendingDeliversNothingAndLoadsAgain) {
    AdsRig rig;
    rig.Ready();
    Request earlier;
    rig.ads.ShowRewardAD(earlier.Callback());
    rig.Frames(5); // rewarded and closed: nothing pending any more
    ASSERT_EQ(earlier.got, (std::vector<bool>{true}));
    const int loads = rig.sdk().loadRequests();
    // The retry does not depend on a waiting request: an empty slot only means that nobody is
    // told.
    rig.sdk().FailLoadNow();
    rig.Frames(1);
    EXPECT_EQ(earlier.got, (std::vector<bool>{true}));
    EXPECT_EQ(rig.sdk().loadRequests(), loads + 1);
}

// ---- Analytics ----------------------------------------------------------------------------

namespace {

struct Received {
    std::string backend;
    std::string name;
    // Compared as an address only, never followed. The contents are copied into params, which stay
    // valid after the shared list is gone.
    const void* list; // identity of the shared parameter list
    std::vector<EventParameter> params;
};

class RecordingBackend final : public IAnalytics {
public:
    RecordingBackend(std::string name, std::vector<Received>* out) : m_name(std::move(name)), m_out(out) {}
    // Strict about its input: with no argument, at throws, and with one of another type, any_cast
    // throws. Either way the test fails instead of recording an empty event.
    void Event(IngameEventType, const std::string& eventName, const EventArgs& args) override {
        const auto& list = std::any_cast<const EventParameterList&>(args.at(0));
        m_out->push_back({m_name, eventName, list.get(), *list});
    }

private:
    std::string m_name;
    // Not owned. The vector must outlive the backend, so the test declares it before the
    // AnalyticsProp that holds the backends.
    std::vector<Received>* m_out;
};

} // namespace

// Zero padding applies to the digits and not to the sign: 7 gives "007", -7 gives "-007", and a
// level of four digits such as 1000 passes through uncut.
TEST(Analytics, EventWithStageSendsOneStageParameterOfAtLeastThreeDigits) {
    struct Case {
        int level;
        const char* stage;
    };
    Services hub({ServiceBackends::Scripted, {}});
    AnalyticsProp prop;
    for (const Case& c : {Case{3, "003"}, Case{7, "007"}, Case{45, "045"}, Case{1000, "1000"},
                          Case{1234, "1234"}, Case{0, "000"}, Case{-7, "-007"}, Case{-1234, "-1234"}}) {
        prop.EventWithStage("m_hint", c.level);
        // Take also removes what it returns. Otherwise the second level would find two records and
        // the size check would fail.
        auto records = hub.recorded().Take("analytics");
        ASSERT_EQ(records.size(), 1u) << c.level;
        EXPECT_EQ(records[0].name, "m_hint");
        EXPECT_EQ(records[0].params, (std::vector<EventParameter>{{"stage", c.stage}})) << c.level;
    }
    prop.EventWithStage("m_undo", 12);
    auto sent = prop.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "m_undo");
    EXPECT_EQ(sent[0].stage, "012");
    EXPECT_TRUE(prop.TakeSent().empty()) << "only what was sent since the last call";
}

TEST(Analytics, EveryBackendGetsTheEventInListOrderWithTheOneParameterList) {
    std::vector<Received> got;
    AnalyticsProp prop;
    // Removes the backends the list starts with, so that only the two recorders receive the event
    // and no service hub is needed.
    prop.analyticsList.clear();
    prop.analyticsList.push_back(std::make_unique<RecordingBackend>("first", &got));
    prop.analyticsList.push_back(std::make_unique<RecordingBackend>("second", &got));
    prop.EventWithStage("m_shuffle", 9);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].backend, "first");
    EXPECT_EQ(got[1].backend, "second");
    // Equal addresses show that the list is built once and shared, so a backend that changed it
    // would change it for the others too.
    EXPECT_EQ(got[0].list, got[1].list) << "one list shared by both";
    for (auto& r : got) {
        EXPECT_EQ(r.name, "m_shuffle");
        EXPECT_EQ(r.params, (std::vector<EventParameter>{{"stage", "009"}}));
    }
}

TEST(Analytics, WithTheAttributionBackendAddedEachServiceGetsTheEventInOrder) {
    Services hub({ServiceBackends::Scripted, {}});
    AnalyticsProp prop;
    // Appended after the analytics backend that is already in the list, and the records below must
    // come in that same order.
    prop.analyticsList.push_back(std::make_unique<AppsflyerProp>());
    prop.EventWithStage("m_ad_hint", 4);
    const auto& records = hub.recorded().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].service, "analytics");
    EXPECT_EQ(records[0].params, (std::vector<EventParameter>{{"stage", "004"}}));
    EXPECT_EQ(records[1].service, "attribution");
    EXPECT_EQ(records[1].name, "m_ad_hint");
    EXPECT_TRUE(records[1].params.empty()) << "an attribution event carries no values";
}

// The target is a position in analyticsList, so the order in which backends are added decides who
// receives the event.
TEST(Analytics, TargetEventReachesOnlyTheBackendAtThatPositionAndAnEmptyPositionIsAnError) {
    Services hub({ServiceBackends::Scripted, {}});
    AnalyticsProp prop;
    LogCapture log;
    // The new list has no entry at this position yet. The call must log one error and send
    // nothing, and must not fall back to another backend.
    prop.TargetEvent(AnalyticsProp::Analytics::Appsflyer, IngameEventType::None, "m_hint", {});
    EXPECT_TRUE(hub.recorded().records().empty());
    EXPECT_EQ(log.errors.size(), 1u);

    // Lands exactly at the position that was empty, so the same call now gets through and leaves a
    // single record.
    prop.analyticsList.push_back(std::make_unique<AppsflyerProp>());
    prop.TargetEvent(AnalyticsProp::Analytics::Appsflyer, IngameEventType::None, "m_hint", {});
    ASSERT_EQ(hub.recorded().records().size(), 1u);
    EXPECT_EQ(hub.recorded().records()[0].service, "attribution");
}

TEST(Analytics, TheAnalyticsBackendLogsWithoutParametersWhenItHasNone) {
    Services hub({ServiceBackends::Scripted, {}});
    FirebaseProp firebase;
    LogCapture log;
    firebase.Event(IngameEventType::None, "plain", {});
    // The argument holds an int and not a parameter list. The event is still sent, without
    // parameters, and one error is logged; the call before it, with no argument at all, logs none.
    firebase.Event(IngameEventType::None, "odd", {std::any(42)});
    const auto records = hub.recorded().Take("analytics");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].params.empty());
    EXPECT_TRUE(records[1].params.empty());
    EXPECT_EQ(log.errors.size(), 1u) << "an unreadable argument is a caller's error";
}

TEST(Analytics, APlayedStageLeavesItsEventsInTheDataFolderFile) {
    // The first stage is so small that a single hint can clear it, which produces both expected
    // events without playing any moves.
    Game g({StageData{1, 1, false, Block(0, 2, 0, 0, 1)}, StageData{2, 1, false, Block(0, 2, 0, 0, 1)}},
           Scripted());
    ASSERT_TRUE(g.Start());
    g.board()->OnClickHint();
    g.Frames(60);
    ASSERT_FALSE(g.root()->isStartGame) << "the hint brought the triple and cleared the stage";

    // Read while the session is still running, so each event must have reached the file by now and
    // not only when the session ends.
    std::ifstream in(g.session().dataDir() / Services::kAnalyticsFile);
    std::vector<std::string> names;
    // The file holds one JSON object per line, so each line is parsed alone. Level 1 appears as
    // "001" in both events.
    for (std::string line; std::getline(in, line);) {
        const auto json = nlohmann::json::parse(line);
        EXPECT_EQ(json["service"], "analytics");
        EXPECT_EQ(json["params"], nlohmann::json({{"stage", "001"}}));
        names.push_back(json["name"]);
    }
    // The order matters as well: the hint is logged before the clear it brings about.
    EXPECT_EQ(names, (std::vector<std::string>{"m_hint", "m_stage_clear"}));
}

// ---- Review, push, banner -----------------------------------------------------------------

TEST(Review, StartReviewBeforeTheRequestHasFinishedOpensTheStorePage) {
    Game g({}, Scripted());
    // A single frame and not Start, because by the end of a full start the review information
    // would already have arrived.
    g.Frames(1); // start-up has begun: the review flow is requested
    ASSERT_EQ(g.session().services().review().requestCount(), 1);
    EXPECT_FALSE(g.root()->pluginMgr._playReviewInfo);
    g.root()->pluginMgr.StartReview();
    // StartReview does not wait for the pending request. It opens the store page at once, and no
    // launch is attempted.
    EXPECT_EQ(g.session().services().links().opened(),
              std::vector<std::string>{platform::Publisher::Get(platform::Publisher::kStoreLink)});
    EXPECT_EQ(g.session().services().review().launchCount(), 0);
}

TEST(Review, TheFetchedFlowServesOneLaunchAndTheStorePageStandsInOtherwise) {
    struct Case {
        const char* name;
        bool failRequest;
        bool failLaunch;
        bool hasInfo;
        // Counts attempts, so a launch that fails still counts as one, while a failed request
        // leaves nothing to launch.
        int launches;
    };
    const std::string store = platform::Publisher::Get(platform::Publisher::kStoreLink);
    for (const Case& c :
         {Case{"both succeed", false, false, true, 1}, Case{"request fails", true, false, false, 0},
          Case{"launch fails", false, true, true, 1}}) {
        Game g({}, Scripted());
        auto& review = g.session().services().review();
        // Both switches are set before Start, because the one review request of a run goes out
        // during start-up.
        review.failRequests = c.failRequest;
        review.failLaunches = c.failLaunch;
        ASSERT_TRUE(g.Start());
        PluginManager& plugins = g.root()->pluginMgr;
        EXPECT_EQ(plugins._playReviewInfo.has_value(), c.hasInfo) << c.name;
        plugins.StartReview();
        g.Frames(3);
        EXPECT_FALSE(plugins._playReviewInfo) << c.name << ": review information serves one launch";
        EXPECT_EQ(g.session().services().links().opened(), std::vector<std::string>{store}) << c.name;
        // The information was used up or never arrived, so this call opens the store page again,
        // with no further launch and no new request.
        plugins.StartReview();
        g.Frames(3);
        EXPECT_EQ(g.session().services().links().opened(), (std::vector<std::string>{store, store}))
            << c.name;
        EXPECT_EQ(review.launchCount(), c.launches) << c.name;
        EXPECT_EQ(review.requestCount(), 1) << c.name << ": requested once per run";
    }
}

// The text of the log lines is part of the check: the token line ends after its label without the
// token, and the message line names the sender but leaves out the body.
TEST(Push, ATokenOrAMessageWritesItsOneLogLineOnALaterFrameAndNothingElse) {
    struct Case {
        bool token;
        std::string expected;
    };
    for (const Case& c : {Case{true, "Received Registration Token: "},
                          Case{false, "Received a new message from: sender-42"}}) {
        Game g({}, Scripted());
        ASSERT_TRUE(g.Start());
        g.Frames(5);
        // Discards the analytics events sent so far, so that the check at the end sees only what
        // the push caused.
        g.root()->pluginMgr.Analytics().TakeSent();
        // Starts after the game has settled, which keeps start-up lines out of the comparison with
        // exactly one expected line.
        LogCapture log;
        auto& push = g.session().services().push();
        if (c.token) {
            push.InjectToken("tok-SECRET-123");
        } else {
            push.InjectMessage({"sender-42", "body-text"});
        }
        // The injection only queues the event; the line is written when the next frame delivers
        // it.
        EXPECT_TRUE(log.all.empty());
        g.Frames(1);
        EXPECT_EQ(log.all, std::vector<std::string>{c.expected});
        EXPECT_TRUE(g.root()->pluginMgr.Analytics().TakeSent().empty());
        EXPECT_TRUE(g.session().services().links().opened().empty());
    }
}

TEST(Banner, AClickPlaysTheButtonSoundAndOpensThePromotionLink) {
    Game g({}, Scripted());
    ASSERT_TRUE(g.Start());
    // Drops the sounds made during start-up, so that the last check sees the click's sound alone.
    g.TakeSounds();
    platform::Object* obj = g.engine().scene().CreateObject("Banner", g.root()->UITrans.get());
    obj->AddComponent<platform::Image>();
    auto* button = obj->AddComponent<platform::Button>();
    // Added last, when the image and the button whose click it must answer are already on the
    // object.
    obj->AddComponent<Banner>();
    button->Invoke();
    EXPECT_EQ(g.session().services().links().opened(),
              std::vector<std::string>{platform::Publisher::Get(platform::Publisher::kPromotionLink)});
    EXPECT_EQ(g.TakeSounds(), std::vector<std::string>{"btn"});
}

// ---- The SDK key and the desktop sponsor card -----------------------------------------------

TEST(AdsKey, TheSdkKeyReachesTheSdkAndNeverALogOrAFile) {
    const std::string key = platform::Publisher::Get(platform::Publisher::kAdsSdkKey);
    // Checked first, because the searches below mean something only if they look for the full key.
    ASSERT_EQ(key.size(), 86u);
    for (ServiceBackends backends : {ServiceBackends::Desktop, ServiceBackends::Scripted}) {
        // Opened before the session starts and read after it ends, so the lines of start-up and
        // shutdown are searched too.
        LogCapture log;
        fs::path data;
        {
            // The inner scope ends the session before the files are read, so whatever it writes
            // while closing is covered. The folder's path is copied out because the game is gone
            // by then.
            SessionOptions options;
            options.services = backends;
            Game g({}, options);
            ASSERT_TRUE(g.Start());
            g.Frames(10);
            g.board()->OnClickAddSlot();
            g.Frames(30);
            data = g.session().dataDir();
            // Gives null for the desktop backend, so these two checks run only in the scripted
            // pass. They show that the key really was handed over.
            if (auto* scripted = g.session().services().scriptedAds()) {
                EXPECT_TRUE(scripted->sdkKeyGiven());
                EXPECT_TRUE(scripted->initializeRequested());
            }
        }
        for (auto& line : log.all) {
            EXPECT_EQ(line.find(key), std::string::npos) << line;
        }
        EXPECT_TRUE(log.errors.empty()) << "the desktop SDK found the key well formed";
        for (const fs::path& file :
             {data / "pebbleford.log", data / Services::kAnalyticsFile, data / "settings.json"}) {
            // A file that this run did not write reads as empty and so holds no key.
            std::ifstream in(file);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content.find(key), std::string::npos) << file;
        }
    }
}

// Plays the same offer twice in a new game, once to the end and once closed early, and compares
// the saved slot count and the button on the board.
TEST(DesktopAds, TheExtraSlotIsGrantedOnlyWhenTheCountdownRunsOut) {
    for (bool closeEarly : {false, true}) {
        Game g;
        ASSERT_TRUE(g.Start());
        platform::DesktopAdsSdk* sdk = g.session().services().desktopAds();
        ASSERT_NE(sdk, nullptr);
        sdk->SetMode(platform::DesktopAdMode::Always);
        // A short countdown keeps the test quick, but it must stay longer than the 30 frames run
        // before the early close.
        sdk->SetCountdownSeconds(1);
        g.Frames(5);
        g.board()->OnClickAddSlot();
        g.Frames(10);
        ASSERT_NE(g.root()->popups.ShopAds(), nullptr) << "the slot is offered first";
        g.root()->popups.ShopAds()->showAdsBtn->Invoke();
        ASSERT_NE(sdk->card(), nullptr) << "the sponsor card is up";
        // The countdown must still be running after these frames, or pressing the close button
        // would not count as closing early.
        g.Frames(30);
        if (closeEarly) {
            sdk->card()->Find("closeAdBtn")->GetComponent<platform::Button>()->Invoke();
            g.Frames(2);
            EXPECT_EQ(Toast::Showing(), "No reward") << "the player learns that closing early gave nothing";
        }
        // Longer than the one-second countdown, so in the watched case the ad ends by itself and
        // the card goes away.
        g.Seconds(3);
        EXPECT_EQ(sdk->card(), nullptr);
        // The grant adds one slot to seven. Watching to the end saves 8, while closing early
        // leaves the value at 7.
        EXPECT_EQ(g.Setting(Config::MAX_SLOT_KEY, 7), closeEarly ? 7 : 8)
            << (closeEarly ? "closed early" : "watched");
        // The button stays on the board while the slot can still be won and goes away once it is
        // granted.
        EXPECT_EQ(g.board()->AddSlotBtn->object()->activeSelf(), closeEarly);
    }
}
