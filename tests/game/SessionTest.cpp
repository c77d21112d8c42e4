// A game session's boundaries: where its data folder is, what it checks before it starts, and
// that nothing it loaded outlives it.

#include "GameFixture.h"

#include "framework/config/Config.h"
#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "platform/assets/ResourceCheck.h"
#include "platform/assets/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace testgame;

namespace {

// Sets or unsets an environment variable for one scope.
class EnvVar {
public:
    // A null value means that the variable is unset for the scope. The old value is copied into a
    // string first, because the pointer from getenv may no longer be valid once the environment is
    // changed.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that did not exist before is removed again and not left as an empty string, since
    // the two can mean different things to the code that reads it.
    ~EnvVar() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Each block has its own pair of variables, restored at its closing brace, so no case sees the
// settings of the one before. The environment belongs to the whole process, and later tests need
// it unchanged.
TEST(SessionDataDir, FollowsTheXdgRuleAndNeverTheWorkingFolder) {
    {
        EnvVar xdg("XDG_DATA_HOME", "/data/xdg");
        EnvVar home("HOME", "/home/player");
        // With both variables set, the absolute XDG_DATA_HOME wins over HOME and the game's folder
        // name is added to it.
        EXPECT_EQ(GameSession::DefaultDataDir(), fs::path("/data/xdg/pebbleford"));
    }
    {
        // A relative XDG_DATA_HOME is ignored: the XDG base directory rule takes only absolute paths.
        EnvVar xdg("XDG_DATA_HOME", "relative");
        EnvVar home("HOME", "/home/player");
        EXPECT_EQ(GameSession::DefaultDataDir(), fs::path("/home/player/.local/share/pebbleford"));
    }
    {
        // Neither set: the home folder of the password database, never ./pebbleford-data.
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", nullptr);
        const fs::path dir = GameSession::DefaultDataDir();
        // An empty path is accepted here, for a system where no home folder can be found. If there
        // is a path, it must be absolute and not lie directly in the working folder.
        if (!dir.empty()) {
            EXPECT_TRUE(dir.is_absolute()) << dir;
            EXPECT_EQ(dir.filename(), "pebbleford");
            EXPECT_NE(dir.parent_path(), fs::current_path());
        }
    }
}

// Config used to keep raw atlas pointers into the loader of an engine that had ended.
TEST(SessionLifetime, NoAssetSingletonOutlivesItsSession) {
    {
        Game g;
        ASSERT_TRUE(g.Start());
        // The singletons must exist while the game runs; otherwise finding them null afterwards
        // would prove nothing.
        ASSERT_NE(Vornhale::Config::Instance(), nullptr);
        ASSERT_NE(Vornhale::Config::Instance()->IconAtlas, nullptr);
        ASSERT_NE(Vornhale::SoundPlayer::Instance(), nullptr);
    }
    // The closing brace above destroyed the game, and its end must have cleared these pointers. A
    // later session then starts from nothing and cannot reach assets of an engine that is gone.
    EXPECT_EQ(Vornhale::Config::Instance(), nullptr);
    EXPECT_EQ(Vornhale::SoundPlayer::Instance(), nullptr);
    EXPECT_EQ(Vornhale::Tables::Instance(), nullptr);
}

TEST(ResourceCheck, TheShippedFolderPasses) {
    // The checks return their problem as text, so an empty string is the passing result and a
    // failure prints the reason.
    EXPECT_EQ(platform::CheckResources(), "");
}

struct ShapeCase {
    const char* label;
    // A plain function pointer, which lets the checkers for fonts, atlases, templates and the
    // publisher file share one table.
    std::string (*check)(const nlohmann::json&);
    // Must be valid JSON, since it is parsed before the check runs; only its shape may be wrong.
    const char* json;
    const char* fragment; // empty: the shape is good
};

TEST(ResourceCheck, ShapesOfEachKindOfFile) {
    // The fragments include the place of the fault, such as /R/K for child K of root R, so a right
    // complaint about the wrong node fails. The number cases sit around the type limits:
    // 4294967296 is 2 to the power 32 and too big for a 32-bit integer, and 1e300 fits a double
    // but not a float, whose largest value is about 3.4028e38. The in-range case uses -2147483648,
    // 2147483647 and 3.4e38, which must still pass.
    const ShapeCase cases[] = {
        {"fonts good", platform::CheckFontsList, R"({"text": ["a.ttf"], "fallback": []})", ""},
        {"fonts text string", platform::CheckFontsList, R"({"text": "a.ttf"})",
         "\"text\" must be a non-empty"},
        {"fonts text empty", platform::CheckFontsList, R"({"text": []})", "\"text\" must be a non-empty"},
        {"fonts fallback number", platform::CheckFontsList, R"({"text": ["a"], "fallback": [1]})",
         "fallback[0] must be a string"},
        {"fonts not object", platform::CheckFontsList, R"(["a.ttf"])", "must be an object"},
        {"atlas good", platform::CheckAtlas,
         R"({"texture": "A.png", "sprites": {"s": {"x":0,"y":0,"w":1,"h":1}}})", ""},
        {"atlas path", platform::CheckAtlas, R"({"texture": "../A.png", "sprites": {}})", "same folder"},
        {"atlas huge", platform::CheckAtlas,
         R"({"texture": "A.png", "sprites": {"s": {"x":0,"y":0,"w":1,"h":1e10}}})", "sprites/s: \"h\""},
        {"atlas missing y", platform::CheckAtlas,
         R"({"texture": "A.png", "sprites": {"s": {"x":0,"w":1,"h":1}}})", "sprites/s: \"y\""},
        {"template child", platform::CheckTemplate,
         R"({"name": "R", "children": [{"name": "K", "active": 1}]})", "/R/K: \"active\""},
        {"template component", platform::CheckTemplate, R"({"name": "R", "components": [{"kind": "Image"}]})",
         "/R: components[0]"},
        {"template float past a float", platform::CheckTemplate,
         R"({"name": "R", "components": [{"type": "Image", "color": [1e300, 0, 0]}]})",
         "/components[0]/color[0]: the number 1e+300 is out of range for a float"},
        {"template integer past 32 bits", platform::CheckTemplate,
         R"({"name": "R", "children": [{"name": "K", "components": [{"type": "Tile", "depth": 4294967296}]}]})",
         "/children[0]/components[0]/depth: the whole number 4294967296 is out of range"},
        {"template numbers in range", platform::CheckTemplate,
         R"({"name": "R", "pos": [-2147483648, 3.4e38], "components": [{"type": "Canvas", "sortingOrder": 2147483647}]})",
         ""},
        {"publisher", platform::CheckPublisher, R"({"store_link": ["x"]})",
         "\"store_link\" must be a string"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string problem = c.check(nlohmann::json::parse(c.json));
        // Good shapes need their own branch: searching for an empty fragment succeeds in any text,
        // so a false complaint would go unnoticed.
        if (*c.fragment == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.fragment), std::string::npos) << problem;
        }
    }
}

} // namespace

namespace {

// Paths a resource names (sounds, bundled fonts) stay inside the resource folder: as an
// atlas's image already had to, and a sound path could name /etc/passwd.
TEST(ResourceCheck, PathsStayInsideTheResourceFolder) {
    // Builds a small resource folder with one real file, a link to that file and a link to its
    // folder, then points the resource root at it.
    const fs::path dir = FreshDir("resource_paths");
    fs::create_directories(dir / "sounds");
    std::ofstream(dir / "sounds" / "a.wav") << "x";
    // Both links lead to places inside the folder and are still refused, so the rule is against
    // links as such and not only against those that lead out.
    fs::create_symlink(dir / "sounds" / "a.wav", dir / "sounds" / "link.wav");
    fs::create_symlink(dir / "sounds", dir / "linked");
    // The root is shared by the whole process, so it has to be set back before this test ends.
    platform::Resources::SetRoot(dir);
    // The path is judged by how it is written as well as by where it leads. "./sounds/a.wav" and
    // "sounds//a.wav" would both reach the real file, yet they are refused, and a folder is
    // refused although it exists.
    const struct {
        const char* path;
        const char* problem; // empty: good
    } cases[] = {
        {"sounds/a.wav", ""},
        {"/etc/passwd", "not an absolute one"},
        {"../etc/passwd", "without \".\" or \"..\""},
        {"sounds/../../etc/passwd", "without \".\" or \"..\""},
        {"./sounds/a.wav", "without \".\" or \"..\""},
        {"sounds//a.wav", "must name a file"},
        {"", "the path is empty"},
        {"sounds/link.wav", "link.wav: is a symbolic link"},
        {"linked/a.wav", "linked: is a symbolic link"},
        {"sounds/none.wav", "none.wav: does not exist"},
        {"sounds", "is a folder, not a file"},
    };
    for (const auto& c : cases) {
        const std::string problem = platform::CheckResourcePath(c.path);
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << c.path;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
        }
    }
    // Reset before the folder is deleted, so that tests which run later do not look for their
    // resources in a folder that no longer exists.
    platform::Resources::SetRoot({});
    fs::remove_all(dir);
}

} // namespace
