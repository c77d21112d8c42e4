// Templates: what an instance is built from, when Awake runs, how errors read, and loading
// templates asynchronously by address.

#include "platform/assets/Template.h"
#include "platform/assets/AssetLoader.h"
#include "platform/assets/Resources.h"
#include "platform/loop/Engine.h"
#include "platform/routine/Routine.h"
#include "platform/services/Log.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Button;
using platform::Color;
using platform::Component;
using platform::Engine;
using platform::Fields;
using platform::Image;
using platform::Object;
using platform::Prefab;
using platform::Ref;
using platform::Resources;
using platform::TemplateError;
using platform::Text;
using platform::Vec2;
using platform::Vec3;

namespace {

// Drives templates through a real engine: JSON is written to a temporary directory, loaded by
// address through the engine's asset loader, instantiated, and the live tree is checked. The
// fixture owns the engine, the directory and a log sink that collects error lines, while the
// Witness component records what was already set when its Awake ran. Faulty templates go through a
// shared checker fed by tables of cases. The asynchronous tests pass a callback that notes the
// object and the frame it came in, then step the engine and compare frame numbers.
constexpr float kFrame = 1.0f / 60;

// A component of the test's own, registered under "Witness": it references nodes by path
// and notes what it could see when Awake ran.
class Witness final : public Component {
public:
    const char* TypeName() const override { return "Witness"; }
    // Both references are written in the JSON as node paths, and the member's type decides what is
    // taken from the node: target becomes the Object at "Row/Label", button the Button component
    // on "Row/Ok".
    void Deserialize(const Fields& f) override {
        f.Get("target", target);
        f.Get("button", button);
        f.Get("count", count);
    }
    void Awake() override {
        ++awakes;
        awakeSawTarget = static_cast<bool>(target);
        // Both lookups are guarded because not all witnesses have these: the one on Glow has no
        // Row/Label below it and names no button, and must get through Awake with the defaults
        // kept.
        if (Object* label = object()->Find("Row/Label")) {
            if (auto* text = label->GetComponent<Text>()) {
                awakeSawText = text->text;
            }
        }
        if (button) {
            // Goes through the button to a reference of the button's own. It matches Glow's image
            // only if the Button's fields were set before this Awake, although the button's node
            // is built after the root.
            awakeSawButtonGraphic = button->targetGraphic.get();
        }
    }
    void OnEnable() override { ++enables; }
    void Start() override { ++starts; }

    Ref<Object> target;
    Ref<Button> button;
    int count = 0;
    // Counted rather than flagged, so that a second call shows up as 2.
    int awakes = 0, enables = 0, starts = 0;
    bool awakeSawTarget = false;
    std::string awakeSawText;
    // Kept for comparing identity; nothing reads through it.
    const platform::Graphic* awakeSawButtonGraphic = nullptr;
};

// Paths start at the template's root, not at the node holding the component: the button on Ok
// names its sibling as "Row/Glow". The references also point forward, to nodes that come later in
// the text, so they cannot be resolved while their own node is being built. Row spans the panel's
// width through its anchors, which makes its size x of -20 a difference: 400 - 20 = 380. Glow is
// inactive and carries a second Witness, for the activation test.
const char* const kPanel = R"({
  "name": "Panel", "size": [400, 300], "pos": [10, 20], "scale": 2,
  "components": [
    {"type": "Image", "color": "#ff000080"},
    {"type": "Witness", "target": "Row/Label", "button": "Row/Ok", "count": 3}
  ],
  "children": [
    {"name": "Row", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [-20, 60], "pos": [0, -10],
     "children": [
       {"name": "Label", "components": [{"type": "Text", "text": "Hello", "fontSize": 28}]},
       {"name": "Ok", "size": [80, 40],
        "components": [{"type": "Image", "color": [0, 1, 0]},
                       {"type": "Button", "targetGraphic": "Row/Glow"}]},
       {"name": "Glow", "active": false,
        "components": [{"type": "Image", "raycastTarget": false}, {"type": "Witness"}]}
     ]}
  ]
})";

struct ErrorCase {
    // Serves as the trace text and, after "Broken", as the address and file name, so it must be
    // unique within its table and fit a file name.
    const char* name;
    const char* json;
    std::vector<std::string> mentions; // besides the template's address
};

class TemplateTest : public ::testing::Test {
protected:
    // The engine is a member and already exists when this runs. The resource root and the log sink
    // are set through static calls and would outlast the test, so TearDown puts them back.
    void SetUp() override {
        // Ties the "type" text in the JSON to the class. Without it the panel's Witness entries
        // would name an unknown component type, which is itself one of the error cases.
        platform::ComponentRegistry::Register<Witness>("Witness");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep apart tests that run at the same time in
        // separate processes.
        m_dir = fs::temp_directory_path() /
                (std::string("pf_templates_") + info->name() + "_" + std::to_string(::getpid()));
        // Clears what a run that ended without TearDown may have left under the same name.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "templates");
        Resources::SetRoot(m_dir);
        // SetSink hands back the previous sink, which is kept for TearDown. The new one captures
        // this, so it must not stay installed longer than the fixture lives. Lines are copied
        // because a string_view does not own its text.
        m_oldSink = platform::Log::SetSink([this](platform::LogLevel level, std::string_view line) {
            if (level == platform::LogLevel::Error) {
                errors.emplace_back(line);
            }
        });
        Write("Panel", kPanel);
    }
    void TearDown() override {
        platform::Log::SetSink(std::move(m_oldSink));
        Resources::SetRoot({});
        fs::remove_all(m_dir);
    }

    // An address stands for templates/<address>.json under the root. The stream is a temporary,
    // closed at the end of the statement, so the file is complete before a loader reads it. An
    // existing file is overwritten.
    void Write(const std::string& address, const std::string& json) {
        std::ofstream(m_dir / "templates" / (address + ".json")) << json;
    }
    Prefab Load(const std::string& address) {
        std::string error;
        Prefab p = engine.assets().LoadPrefab(address, &error);
        // EXPECT rather than ASSERT, because ASSERT can be used only in functions returning void.
        // After a failed load the caller therefore still receives the empty prefab.
        EXPECT_TRUE(p) << error;
        return p;
    }
    // Loads on every call, but a repeated address comes from the loader's cache. A test that
    // rewrites a file under an address it has already loaded would still get the old template.
    Object* Make(const std::string& address, Object* parent = nullptr) {
        return platform::Instantiate(Load(address), parent, engine.assets());
    }
    // Instantiating must throw a TemplateError naming the template and what the case
    // mentions, and leave no objects behind once the frame ends.
    void ExpectErrorCase(const ErrorCase& c);

    // Declared before errors and so destroyed after it. Anything the engine logs while it goes
    // down must no longer reach the fixture's sink, which TearDown has replaced by then.
    Engine engine;
    std::vector<std::string> errors;
    fs::path m_dir;

private:
    platform::Log::Sink m_oldSink;
};

void ExpectVec2(Vec2 actual, Vec2 expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
}

TEST_F(TemplateTest, PlacementFieldsAreSetOnEveryNode) {
    Object* holder = engine.scene().CreateObject("Holder");
    Object* panel = Make("Panel", holder);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent(), holder);
    EXPECT_EQ(panel->name(), "Panel");
    ExpectVec2(panel->node().sizeDelta(), {400, 300});
    ExpectVec2(panel->node().anchoredPosition(), {10, 20});
    // The JSON gives scale as the single number 2, which must fill all three axes.
    EXPECT_EQ(panel->node().localScale(), Vec3::Uniform(2));

    Object* row = panel->Find("Row");
    ASSERT_NE(row, nullptr);
    ExpectVec2(row->node().anchorMin(), {0, 1});
    ExpectVec2(row->node().anchorMax(), {1, 1});
    ExpectVec2(row->node().pivot(), {0.5f, 1});
    ExpectVec2(row->node().size(), {380, 60});           // stretched across the panel, 20 narrower
    // The panel names no pivot and is centred on its origin, so its top edge lies at 300 / 2 =
    // 150. Row hangs from that edge by its anchors and its pivot, both at y = 1, and its pos of
    // -10 gives 140.
    EXPECT_FLOAT_EQ(row->node().localPosition().y, 140); // 10 below the panel's top edge

    ASSERT_NE(panel->Find("Row/Ok"), nullptr);
    ASSERT_NE(panel->Find("Row/Glow"), nullptr);
    EXPECT_TRUE(panel->Find("Row/Ok")->activeSelf());
    EXPECT_FALSE(panel->Find("Row/Glow")->activeSelf());
}

TEST_F(TemplateTest, ComponentFieldsAndPathReferencesAreSet) {
    Object* panel = Make("Panel");
    auto* image = panel->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->color.r, 1);
    EXPECT_FLOAT_EQ(image->color.g, 0);
    // The last two digits of "#ff000080" are the alpha: hex 80 is 128 out of 255.
    EXPECT_FLOAT_EQ(image->color.a, 128.0f / 255);
    // A list of three numbers leaves alpha at 1.
    EXPECT_EQ(panel->Find("Row/Ok")->GetComponent<Image>()->color, (Color{0, 1, 0, 1}));
    EXPECT_FALSE(panel->Find("Row/Glow")->GetComponent<Image>()->raycastTarget);

    auto* text = panel->Find("Row/Label")->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Hello");
    EXPECT_FLOAT_EQ(text->fontSize, 28);

    auto* button = panel->Find("Row/Ok")->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    // Named by path: the glow, not the image on the button's own node.
    EXPECT_EQ(button->targetGraphic.get(), panel->Find("Row/Glow")->GetComponent<Image>());

    auto* witness = panel->GetComponent<Witness>();
    ASSERT_NE(witness, nullptr);
    EXPECT_EQ(witness->target.get(), panel->Find("Row/Label"));
    EXPECT_EQ(witness->button.get(), button);
    EXPECT_EQ(witness->count, 3);
}

TEST_F(TemplateTest, AwakeRunsOnceEveryFieldOfTheTreeIsSet) {
    Object* panel = Make("Panel");
    // Read before any Step, so Awake and OnEnable must both have run inside Instantiate.
    auto* witness = panel->GetComponent<Witness>();
    EXPECT_EQ(witness->awakes, 1);
    EXPECT_TRUE(witness->awakeSawTarget);
    EXPECT_EQ(witness->awakeSawText, "Hello"); // a node built after the witness's own
    EXPECT_EQ(witness->awakeSawButtonGraphic, panel->Find("Row/Glow")->GetComponent<Image>());
    EXPECT_EQ(witness->enables, 1);
    EXPECT_EQ(witness->starts, 0); // Start waits for the next frame
    engine.Step(kFrame);
    EXPECT_EQ(witness->starts, 1);
}

TEST_F(TemplateTest, InactiveChildIsNeitherEnabledNorStartedUntilActivated) {
    Object* panel = Make("Panel");
    Object* glow = panel->Find("Row/Glow");
    auto* witness = glow->GetComponent<Witness>();
    ASSERT_NE(witness, nullptr);
    EXPECT_FALSE(glow->activeInHierarchy());
    engine.Step(kFrame);
    EXPECT_EQ(witness->enables, 0);
    EXPECT_EQ(witness->starts, 0);
    glow->SetActive(true);
    // The frame is needed for Start; enabling and starting are then checked together.
    engine.Step(kFrame);
    EXPECT_EQ(witness->enables, 1);
    EXPECT_EQ(witness->starts, 1);
    // One Awake over the node's whole life. The test does not pin down whether it came at creation
    // or at activation.
    EXPECT_EQ(witness->awakes, 1);
}

TEST_F(TemplateTest, EveryInstanceIsAFreshTreeWithItsOwnReferences) {
    Object* first = Make("Panel");
    Object* second = Make("Panel");
    ASSERT_NE(first, second);
    // Changes the first tree and reads the second: if instances shared components, the second
    // would show "Changed" too.
    first->Find("Row/Label")->GetComponent<Text>()->text = "Changed";
    EXPECT_EQ(second->Find("Row/Label")->GetComponent<Text>()->text, "Hello");
    // Paths must be resolved anew for each instance. A reference kept with the cached template
    // would lead into the first tree.
    EXPECT_EQ(second->GetComponent<Witness>()->target.get(), second->Find("Row/Label"));
    EXPECT_EQ(second->Find("Row/Ok")->GetComponent<Button>()->targetGraphic.get(),
              second->Find("Row/Glow")->GetComponent<Image>());
}

TEST_F(TemplateTest, ButtonWithoutTargetGraphicTakesItsOwn) {
    Write("Plain", R"({"name": "Plain", "components": [{"type": "Image"}, {"type": "Button"}]})");
    Object* plain = Make("Plain");
    // With no field given, the button takes the graphic on its own node; the panel covers the
    // opposite case, where a named path wins over the node's own image.
    EXPECT_EQ(plain->GetComponent<Button>()->targetGraphic.get(), plain->GetComponent<Image>());
}

TEST_F(TemplateTest, RootPathNamesTheTemplateRoot) {
    Write("Self", R"({"name": "Self", "components": [{"type": "Witness", "target": "."}]})");
    Object* self = Make("Self");
    EXPECT_EQ(self->GetComponent<Witness>()->target.get(), self);
}

// ---- Errors -----------------------------------------------------------------------------

void TemplateTest::ExpectErrorCase(const ErrorCase& c) {
    // One loop runs a whole table, so failures need the case's name to be told apart.
    SCOPED_TRACE(c.name);
    const std::string address = std::string("Broken") + c.name; // loaded templates are cached
    Write(address, c.json);
    std::string error;
    Prefab prefab = engine.assets().LoadPrefab(address, &error);
    // These templates are well-formed JSON, so the load itself must succeed and the fault must
    // come from Instantiate. A failed ASSERT leaves this helper only; the calling loop goes on
    // with the next case.
    ASSERT_TRUE(prefab) << error;
    const size_t rootsBefore = engine.scene().rootCount();
    try {
        platform::Instantiate(prefab, nullptr, engine.assets());
        ADD_FAILURE() << "no TemplateError";
    } catch (const TemplateError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(address), std::string::npos) << what;
        // The JSON library starts its own exception texts with this tag. Finding it would mean
        // that its raw message was passed on instead of one written in the template's terms.
        EXPECT_EQ(what.find("[json.exception"), std::string::npos) << what;
        for (const std::string& m : c.mentions) {
            EXPECT_NE(what.find(m), std::string::npos) << "\"" << m << "\" missing from: " << what;
        }
    }
    // Destroyed objects go at the end of a frame, so the roots are counted after one Step, not
    // straight after the catch.
    engine.Step(kFrame);
    EXPECT_EQ(engine.scene().rootCount(), rootsBefore) << "a half-built tree was left in the scene";
}

// Faults found while setting fields, once the tree stands.
const ErrorCase kFieldErrors[] = {
    {"BadPath",
     R"({"name": "Root", "children": [{"name": "Kid", "components": [
          {"type": "Image"}, {"type": "Button", "targetGraphic": "Missing/Thing"}]}]})",
     {"Root/Kid", "targetGraphic", "Missing/Thing"}},
    {"PathToANodeWithoutTheComponent",
     R"({"name": "Root", "children": [{"name": "Bare"}, {"name": "Kid", "components": [
          {"type": "Button", "targetGraphic": "Bare"}]}]})",
     {"Root/Kid", "targetGraphic"}},
    {"WrongFieldType",
     R"({"name": "Root", "children": [{"name": "Kid", "components": [{"type": "Text", "text": 5}]}]})",
     {"Root/Kid", "text"}},
    {"BadColour",
     R"({"name": "Root", "children": [{"name": "Kid", "components": [{"type": "Image", "color": "red"}]}]})",
     {"Root/Kid", "color"}},
    // Integers read from floats without a range check were undefined (a garbage value in release).
    {"IntFromHugeFloat",
     R"({"name": "Root", "components": [{"type": "Witness", "count": 1e10}]})",
     {"Root (Witness)", "\"count\"", "whole number from -2147483648 to 2147483647", "found 10000000000.0"}},
    {"IntFromFraction",
     R"({"name": "Root", "components": [{"type": "Witness", "count": 2.5}]})",
     {"\"count\"", "whole number", "2.5"}},
    {"IntPast32Bits",
     R"({"name": "Root", "components": [{"type": "Canvas", "sortingOrder": 4294967296}]})",
     {"\"sortingOrder\"", "whole number"}},
    {"IntFromText",
     R"({"name": "Root", "components": [{"type": "Witness", "count": "3"}]})",
     {"\"count\"", "whole number", "found a string"}},
    {"FloatPastFloat",
     R"({"name": "Root", "components": [{"type": "CanvasGroup", "alpha": 1e300}]})",
     {"\"alpha\"", "a float holds"}},
    {"BoolFromNumber",
     R"({"name": "Root", "components": [{"type": "Button", "interactable": 1}]})",
     {"\"interactable\"", "true or false"}},
    // A burst allocated `count` particles: 2000000000 asked for 12.6 GB at the first match.
    {"ParticleCount",
     R"({"name": "Root", "components": [{"type": "ParticleSystem", "count": 2000000000}]})",
     {"Root (ParticleSystem)", "\"count\"", "from 0 to 1000"}},
    {"ParticleLifetime",
     R"({"name": "Root", "components": [{"type": "ParticleSystem", "lifetime": -1}]})",
     {"\"lifetime\"", "from 0 to 60"}},
    {"ParticleColour",
     R"({"name": "Root", "components": [{"type": "ParticleSystem", "colors": ["#fff", "#12"]}]})",
     {"\"colors\"", "element 0"}},
    {"GlyphSize",
     R"({"name": "Root", "components": [{"type": "Text", "fontSize": 1e9}]})",
     {"\"fontSize\"", "from 1 to 1000"}},
};

TEST_F(TemplateTest, FieldErrorsNameTemplateNodeAndFieldAndLeaveNothingBehind) {
    // The cases share one engine and one scene, which is why the helper takes its root count
    // afresh for each of them.
    for (const ErrorCase& c : kFieldErrors) {
        ExpectErrorCase(c);
    }
}

// Faults found while the tree is built. Fails today: the message names the node but not the
// template, and the objects built before the fault stay in the scene as a live root.
const ErrorCase kBuildErrors[] = {
    {"UnknownComponentType",
     R"({"name": "Root", "children": [{"name": "Kid", "components": [{"type": "NoSuchThing"}]}]})",
     {"Root/Kid", "NoSuchThing"}},
    {"BadPlacement", R"({"name": "Root", "children": [{"name": "Kid", "size": "big"}]})", {"Root/Kid"}},
    // Found by the template fuzzer: an empty colour list divided by zero at the first burst.
    {"NoParticleColours",
     R"({"name": "Root", "components": [{"type": "ParticleSystem", "colors": []}]})",
     {"Root (ParticleSystem)", "\"colors\"", "at least one colour"}},
};

TEST_F(TemplateTest, BuildErrorsNameTemplateAndNodeAndLeaveNothingBehind) {
    for (const ErrorCase& c : kBuildErrors) {
        ExpectErrorCase(c);
    }
}

// Asks less than ExpectErrorCase: a TemplateError must be thrown and contain the case's words, but
// neither the address nor the number of roots is checked.
TEST_F(TemplateTest, BuildErrorsNameTheNodeAndTheFault) {
    for (const ErrorCase& c : kBuildErrors) {
        SCOPED_TRACE(c.name);
        // The same addresses as in the test above, yet nothing comes from a cache, since each test
        // has its own engine and directory.
        const std::string address = std::string("Broken") + c.name;
        Write(address, c.json);
        try {
            platform::Instantiate(Load(address), nullptr, engine.assets());
            ADD_FAILURE() << "no TemplateError";
        } catch (const TemplateError& e) {
            for (const std::string& m : c.mentions) {
                EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(TemplateTest, MissingOrMalformedFilesGiveNoPrefabAndSayWhich) {
    std::string error;
    EXPECT_FALSE(engine.assets().LoadPrefab("Nowhere", &error));
    EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;
    // Unlike "Nowhere" this file exists, but it breaks off after a comma, so the fault lies in
    // parsing rather than in finding it.
    Write("Torn", R"({"name": "Torn", )");
    // Emptied so that the previous failure's text cannot satisfy the next check.
    error.clear();
    EXPECT_FALSE(engine.assets().LoadPrefab("Torn", &error));
    EXPECT_NE(error.find("Torn"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(engine.assets().LoadPrefab("../Panel", &error)); // addresses stay inside
}

// ---- Asynchronous instantiation ---------------------------------------------------------

struct AsyncResult {
    int calls = 0;
    Object* obj = nullptr;
    // The frame in which the callback last ran. The first Step is frame 1, so 0 means no answer
    // yet.
    uint64_t frame = 0;
};

// The callback holds references to both arguments, so they must outlive the pending request. A
// second answer would overwrite obj and frame but raise calls to 2, which is how the tests notice
// it.
std::function<void(Object*)> Into(AsyncResult& r, Engine& engine) {
    return [&r, &engine](Object* o) {
        ++r.calls;
        r.obj = o;
        r.frame = engine.frameCount();
    };
}

TEST_F(TemplateTest, InstantiateAsyncCompletesOnALaterFrameNeverWithinTheCall) {
    AsyncResult r;
    engine.assets().InstantiateAsync("Panel", Into(r, engine));
    EXPECT_EQ(r.calls, 0);
    // Stops at the first answer; five frames is just the limit after which the test gives up.
    for (int i = 0; i < 5 && r.calls == 0; ++i) {
        engine.Step(kFrame);
    }
    ASSERT_EQ(r.calls, 1);
    EXPECT_GE(r.frame, 1u);
    EXPECT_LE(r.frame, 2u);
    ASSERT_NE(r.obj, nullptr);
    EXPECT_EQ(r.obj->parent(), nullptr);
    EXPECT_EQ(r.obj->Find("Row/Label")->GetComponent<Text>()->text, "Hello");
    // One more frame, to catch a request that is answered twice.
    engine.Step(kFrame);
    EXPECT_EQ(r.calls, 1);
}

platform::Routine AskAfterAFrame(Engine& e, AsyncResult& r) {
    // The parameters are references kept across this wait, so the engine and the result must
    // outlive the routine. Started between frames 1 and 2, it resumes and asks in frame 2.
    co_await platform::NextFrame{};
    e.assets().InstantiateAsync("Panel", Into(r, e));
}

// A request made inside a frame is not served in that same frame, whichever phase asked.
TEST_F(TemplateTest, InstantiateAsyncAskedInsideAFrameIsNotReadyInThatFrame) {
    // Added to its object directly in code, so it needs no registered name as Witness does.
    struct Asker final : Component {
        std::function<void()> onUpdate;
        void Update(float) override { onUpdate(); }
    };
    AsyncResult fromUpdate, fromRoutine;
    auto* asker = engine.scene().CreateObject("Asker")->AddComponent<Asker>();
    asker->onUpdate = [&] {
        // Update runs on each frame; this condition leaves a single request, made in the same
        // frame as the routine's.
        if (engine.frameCount() == 2) {
            engine.assets().InstantiateAsync("Panel", Into(fromUpdate, engine));
        }
    };
    // Frame 1 passes first, so that the routine's one-frame wait ends in frame 2.
    engine.Step(kFrame);
    engine.routines().Start(asker, AskAfterAFrame(engine, fromRoutine));
    for (int i = 0; i < 5; ++i) {
        engine.Step(kFrame);
    }
    ASSERT_EQ(fromUpdate.calls, 1);
    ASSERT_EQ(fromRoutine.calls, 1);
    // Both were asked in frame 2, so an answer stamped 2 would have been given within the asking
    // frame. How much later it may come is not limited here.
    EXPECT_GT(fromUpdate.frame, 2u);
    EXPECT_GT(fromRoutine.frame, 2u);
}

// The load's contract is "completes the loads started before this frame": whatever phase
// asked in frame N, or between frames N and N + 1, the answer comes in frame N + 1. Fails
// today for requests made after the loader's poll in a frame (routines, tweens, end of
// frame) or between frames: they take two frames.
TEST_F(TemplateTest, InstantiateAsyncIsReadyInTheNextFrameWhateverPhaseAsked) {
    AsyncResult betweenFrames, fromRoutine;
    Component* host = engine.scene().CreateObject("Host")->AddComponent<Component>();
    engine.Step(kFrame);
    engine.assets().InstantiateAsync("Panel", Into(betweenFrames, engine));
    engine.routines().Start(host, AskAfterAFrame(engine, fromRoutine)); // asks in frame 2
    for (int i = 0; i < 4; ++i) {
        engine.Step(kFrame);
    }
    ASSERT_EQ(betweenFrames.calls, 1);
    ASSERT_EQ(fromRoutine.calls, 1);
    EXPECT_EQ(betweenFrames.frame, 2u);
    EXPECT_EQ(fromRoutine.frame, 3u);
}

TEST_F(TemplateTest, InstantiateAsyncServesALoadedTemplateFromTheCache) {
    AsyncResult first, second;
    engine.assets().InstantiateAsync("Panel", Into(first, engine));
    for (int i = 0; i < 5 && first.calls == 0; ++i) {
        engine.Step(kFrame);
    }
    ASSERT_NE(first.obj, nullptr);
    // The asynchronous request has already loaded the template, so this hands out the cached
    // prefab, kept to compare with once the file is gone.
    const Prefab cached = Load("Panel");

    // From here on the template can come from nowhere but the cache.
    fs::remove(m_dir / "templates" / "Panel.json");
    engine.assets().InstantiateAsync("Panel", Into(second, engine));
    EXPECT_EQ(second.calls, 0); // cached, yet still not within the call
    for (int i = 0; i < 5 && second.calls == 0; ++i) {
        engine.Step(kFrame);
    }
    ASSERT_EQ(second.calls, 1);
    ASSERT_NE(second.obj, nullptr);
    EXPECT_NE(second.obj, first.obj);
    EXPECT_EQ(Load("Panel"), cached);
    // Reading the deleted file again would be a failed load, and those are logged as errors, as
    // the next test shows.
    EXPECT_TRUE(errors.empty());
}

TEST_F(TemplateTest, InstantiateAsyncOfAMissingTemplateAnswersAbsentOnALaterFrame) {
    AsyncResult r;
    engine.assets().InstantiateAsync("Nowhere", Into(r, engine));
    EXPECT_EQ(r.calls, 0);
    for (int i = 0; i < 5 && r.calls == 0; ++i) {
        engine.Step(kFrame);
    }
    // A failed load is still answered, exactly once and with null, so a caller waiting for the
    // callback is not left hanging.
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.obj, nullptr);
    EXPECT_GE(r.frame, 1u);
    // The callback carries no message, so the reason is looked for in the log. The first error
    // line collected since SetUp must name the address.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("Nowhere"), std::string::npos) << errors.front();
}

TEST_F(TemplateTest, InstantiateAsyncOfABrokenTemplateAnswersAbsentAndLogsTheError) {
    // This file loads; the fault appears only when the colour is read while the tree is built.
    // Direct instantiation throws for such a template, whereas here the error must end up in the
    // log and not escape from Step.
    Write("Broken", R"({"name": "Root", "components": [{"type": "Image", "color": "red"}]})");
    AsyncResult r;
    engine.assets().InstantiateAsync("Broken", Into(r, engine));
    for (int i = 0; i < 5 && r.calls == 0; ++i) {
        engine.Step(kFrame);
    }
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.obj, nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("Broken"), std::string::npos) << errors.front();
}

} // namespace

namespace {

// The start-up check builds a template's engine components only, sets their fields and frees
// the tree: the faults of a template built only in play (a match's particles) show at start.
TEST_F(TemplateTest, FieldCheckBuildsOnlyTheNamedTypesAndLeavesNothingBehind) {
    // The panel also contains Witness and Button entries. They are missing from this set and must
    // be passed over without complaint.
    const std::set<std::string> types = {"ParticleSystem", "Image", "Text"};
    const size_t rootsBefore = engine.scene().rootCount();
    const auto good = nlohmann::json::parse(kPanel);
    EXPECT_EQ(platform::CheckTemplateFields(good, types, engine.assets()), "");
    // Witness is not built: its bad field is not looked at, the particle system's is.
    const auto bad = nlohmann::json::parse(R"({"name": "Fx", "components": [
        {"type": "Witness", "count": "many"}, {"type": "ParticleSystem", "count": 2000000000}]})");
    const std::string problem = platform::CheckTemplateFields(bad, types, engine.assets());
    EXPECT_NE(problem.find("Fx (ParticleSystem): field \"count\": must be a whole number from 0 to 1000"),
              std::string::npos)
        << problem;
    // Checked before the Step, so the tree must not be findable even in the frame that built it.
    // The root count is compared after the Step, when pending destruction is done.
    EXPECT_EQ(engine.scene().FindActiveByName("Fx"), nullptr);
    engine.Step(kFrame);
    EXPECT_EQ(engine.scene().rootCount(), rootsBefore);
}

} // namespace
