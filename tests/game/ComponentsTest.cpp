// The styled view components: when they act (the configuration or the tables may still be
// loading), and what they colour or label.

#include "framework/config/Config.h"
#include "framework/tables/Tables.h"
#include "game/components/ImageColorSetting.h"
#include "game/components/LocalizeString.h"
#include "game/components/TextColorSetting.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using Vornhale::Config;
using Vornhale::Tables;

namespace {

// Checks that the view components which take a colour or a text by key act at the right moment and
// touch only their own target. Each test builds a Rig, a bare engine in which the configuration
// and the tables are absent until asked for, and steps it by hand. Loading runs as a routine
// inside the engine, so it moves on only while frames are stepped. Objects begin with an authored
// colour or text, which makes an untouched component easy to tell from one that has acted.
constexpr float kFrame = 1.0f / 60.0f;
const Color kAuthored{0.1f, 0.2f, 0.3f, 1};

// An engine without assets; the configuration and the tables load only when asked.
class Rig {
public:
    // The configuration and the tables are shared static instances, so both are cleared first;
    // otherwise a test would find them already loaded by the one before. The locale is fixed to
    // English, so the expected texts don't depend on the machine.
    Rig() {
        Config::Reset();
        Tables::Reset();
        Vornhale::LocalizeExtention::SetLocaleSource([] { return std::string("en"); });
        // Starting a routine takes a component as its host, and this canvas serves only for that.
        m_host = engine.scene().CreateObject("Loader")->AddComponent<Canvas>();
    }
    // Clears the same static state again, so nothing loaded here reaches tests that don't use a
    // Rig.
    ~Rig() {
        Config::Reset();
        Tables::Reset();
        Vornhale::LocalizeExtention::SetLocaleSource({});
    }
    // Only starts the loading; the instance appears after some further frames.
    void LoadConfig() { engine.routines().Start(m_host, Config::Create()); }
    void LoadTables() { engine.routines().Start(m_host, Tables::Create()); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Step(kFrame);
        }
    }
    // Steps until the configuration is present; false after a second without it.
    bool UntilConfig() {
        for (int i = 0; i < 60 && !Config::Instance(); ++i) {
            engine.Step(kFrame);
        }
        return Config::Instance() != nullptr;
    }
    // Sets the authored look and the key before any frame is stepped. The component starts in the
    // next frame, so a key assigned after AddComponent still arrives in time.
    template <class T> T* Label(const std::string& key) {
        Object* o = engine.scene().CreateObject("Label");
        o->AddComponent<Text>()->color = kAuthored;
        auto* c = o->AddComponent<T>();
        // Decided at compile time, because the text component has keyLocalize and the colour ones
        // keyColor; an ordinary if would not compile for either.
        if constexpr (std::is_same_v<T, LocalizeString>) {
            o->GetComponent<Text>()->text = "authored";
            c->keyLocalize = key;
        } else {
            c->keyColor = key;
        }
        return c;
    }

    Engine engine;

private:
    Canvas* m_host;
};

} // namespace

TEST(TextColorSetting, WaitsForTheConfiguration) {
    Rig rig;
    Text* label = rig.Label<TextColorSetting>("title")->GetComponent<Text>();
    rig.Frames(10);
    EXPECT_EQ(label->color, kAuthored) << "no configuration yet: the label keeps its colour";
    rig.LoadConfig();
    // Every frame before the configuration is there leaves the colour alone.
    while (!Config::Instance()) {
        EXPECT_EQ(label->color, kAuthored);
        // Ends the wait if loading hangs. The count runs from the engine's start, so the ten
        // frames stepped above are part of it.
        ASSERT_LT(rig.engine.frameCount(), 200u);
        rig.Frames(1);
    }
    // One more frame lets the waiting component notice the configuration and colour its label.
    rig.Frames(1);
    EXPECT_EQ(label->color, Config::Instance()->GetTextColor("title"));
    // Without this, a configured colour equal to the authored one would let the test pass with
    // nothing done.
    EXPECT_NE(label->color, kAuthored);
}

TEST(TextColorSetting, ColoursAtOnceWhenTheConfigurationIsThere) {
    Rig rig;
    rig.LoadConfig();
    ASSERT_TRUE(rig.UntilConfig());
    Text* label = rig.Label<TextColorSetting>("title")->GetComponent<Text>();
    rig.Frames(1); // the component starts in this frame
    EXPECT_EQ(label->color, Config::Instance()->GetTextColor("title"));
}

TEST(TextColorSetting, EmptyKeyNeverChangesTheColour) {
    Rig rig;
    Text* label = rig.Label<TextColorSetting>("")->GetComponent<Text>();
    rig.LoadConfig();
    ASSERT_TRUE(rig.UntilConfig());
    rig.Frames(5);
    EXPECT_EQ(label->color, kAuthored);
}

TEST(TextColorSetting, UnknownKeyTurnsTheLabelWhite) {
    Rig rig;
    rig.LoadConfig();
    ASSERT_TRUE(rig.UntilConfig());
    // Keys are case-sensitive: "title" has a colour, while "Title" is unknown and falls back to
    // white.
    Text* label = rig.Label<TextColorSetting>("Title")->GetComponent<Text>();
    rig.Frames(1);
    EXPECT_EQ(label->color, Color::White());
}

TEST(ImageColorSetting, KindDecidesWhatIsColoured) {
    using Kind = ImageColorSetting::ImageType;
    struct Case {
        const char* label;
        Kind kind;
        const char* key;
        bool hasImage;
        bool coloured;
    };
    // The engine draws no world sprites and has no material renderers, so those kinds find
    // nothing; Unknown never colours.
    const std::vector<Case> cases = {
        {"image", Kind::Image, "panel", true, true},
        {"image, unknown key: white", Kind::Image, "nope", true, true},
        {"image kind without an image", Kind::Image, "panel", false, false},
        {"unknown kind", Kind::Unknown, "panel", true, false},
        {"unknown kind, no key", Kind::Unknown, "", true, false},
        {"sprite renderer", Kind::SpriteRenderer, "panel", true, false},
        {"renderer", Kind::Renderer, "panel", true, false},
        {"empty key", Kind::Image, "", true, false},
    };
    // One rig serves all the cases, with the configuration loaded beforehand so that waiting plays
    // no part.
    Rig rig;
    rig.LoadConfig();
    ASSERT_TRUE(rig.UntilConfig());
    for (const Case& c : cases) {
        Object* o = rig.engine.scene().CreateObject(c.label);
        Image* image = c.hasImage ? o->AddComponent<Image>() : nullptr;
        // Every object also carries a text, so a component that found no image and tried another
        // graphic instead would be caught.
        Text* text = o->AddComponent<Text>();
        if (image) {
            image->color = kAuthored;
        }
        text->color = kAuthored;
        auto* setting = o->AddComponent<ImageColorSetting>();
        setting->currentImageType = c.kind;
        setting->keyColor = c.key;
        rig.Frames(1);
        if (image) {
            // An unknown key still counts as coloured: the image takes whatever the lookup returns
            // for it.
            const Color expected = c.coloured ? Config::Instance()->GetImageColor(c.key) : kAuthored;
            EXPECT_EQ(image->color, expected) << c.label;
        }
        EXPECT_EQ(text->color, kAuthored) << c.label << ": no other kind is tried";
    }
}

TEST(LocalizeString, TakesTheTextOfItsKeyOnceTheTablesAreLoaded) {
    Rig rig;
    Text* label = rig.Label<LocalizeString>("hud_score")->GetComponent<Text>();
    // A second label with a key that is not in the tables. It ends up empty and does not keep its
    // authored text.
    Text* missing = rig.Label<LocalizeString>("no_such_key")->GetComponent<Text>();
    rig.Frames(5);
    EXPECT_EQ(label->text, "authored") << "the authored text stays until the tables are there";
    rig.LoadTables();
    for (int i = 0; i < 60 && !Tables::Instance(); ++i) {
        rig.Frames(1);
    }
    ASSERT_NE(Tables::Instance(), nullptr);
    rig.Frames(1);
    EXPECT_EQ(label->text, "SCORE");
    EXPECT_EQ(missing->text, "");
    auto* loc = label->GetComponent<LocalizeString>();
    // Sets the text directly, with no key involved, and it shows without another frame.
    loc->SetText("later");
    EXPECT_EQ(label->text, "later");
}
