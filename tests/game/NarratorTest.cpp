// What a screen reader is told: each move with its count of three, a match with the score, an
// undo, a popup's title and buttons, a fail and a clear, in the player's language; the
// backend (the page's) gets the same lines and the popup's buttons.

#include "GameFixture.h"

#include "game/automation/Driver.h"
#include "game/core/Narrator.h"

#include <cstdlib>
#include <optional>

using namespace testgame;
using nlohmann::json;

namespace {

// The locale (LC_ALL) for one scope.
class Locale {
public:
    // Copies the old value before setenv, which may invalidate the pointer getenv returned. Tests
    // create this before the Game, so the language holds for the game's whole life.
    explicit Locale(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) {
            m_old = old;
        }
        setenv("LC_ALL", value, 1);
    }
    // A variable that was not set before is removed again, not left behind empty.
    ~Locale() { m_old ? setenv("LC_ALL", m_old->c_str(), 1) : unsetenv("LC_ALL"); }
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

private:
    std::optional<std::string> m_old;
};

// A backend as the page's: every line and every popup it is handed.
class Recorder final : public AnnouncerBackend {
public:
    // Receives the announcements for as long as it lives. Declared before the Game, it hears the
    // first line and is destroyed only after the game.
    Recorder() { Announcer::SetBackend(this); }
    ~Recorder() override { Announcer::SetBackend(nullptr); }
    void Say(const std::string& line) override { lines.push_back(line); }
    // A null popup means it was closed. It is stored as an empty entry, so the history shows
    // closings as well as openings.
    void ShowPopup(const AnnouncedPopup* popup) override {
        popups.push_back(popup ? std::optional<AnnouncedPopup>(*popup) : std::nullopt);
    }
    std::vector<std::string> lines;
    std::vector<std::optional<AnnouncedPopup>> popups;
};

// Each call hands over the lines told since the previous one, so the tests call it once and drop
// the result to clear what the start announced.
json Said(Driver& d) {
    return json::parse(d.Execute("said", 1));
}

// Rows 0..6 of col 0..2 with icons 1..7 three times; the drop-in over.
void Lay(Game& g) {
    ASSERT_TRUE(g.Start());
    g.SetIcons(Spread());
    g.Frames(1);
}

} // namespace

// Lines are collected after every tap and joined, so the comparison covers their wording, their
// order and that nothing else was said in between.
TEST(Narrator, MovesAndMatchesAreToldInThePlayersLanguage) {
    struct Case {
        const char* locale;
        std::vector<std::string> taps; // the three taps of one icon, then its match landing
        std::string back;
    };
    const std::vector<Case> cases = {
        {"en_US.UTF-8",
         {"Apple to the bar, 1 of 3", "Apple to the bar, 2 of 3", "Apple to the bar, 3 of 3",
          "Match! Score 15"},
         "Banana back to the board"},
        {"ko_KR.UTF-8",
         {"사과, 바에 3개 중 1개", "사과, 바에 3개 중 2개", "사과, 바에 3개 중 3개", "매치! 점수 15"},
         "바나나 보드로 되돌림"},
        {"ja_JP.UTF-8",
         {"りんごをバーへ、3つ中1つ", "りんごをバーへ、3つ中2つ", "りんごをバーへ、3つ中3つ",
          "そろった！スコア15"},
         "バナナをボードにもどした"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const Locale locale(c.locale);
        Recorder backend;
        Game g({Wide()}, Scripted());
        Lay(g);
        Driver d(g.session());
        Said(d);
        // Cleared right after the driver's lines were taken, so both records begin at the same
        // point.
        backend.lines.clear();
        std::vector<std::string> heard;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(g.TapIcon(1));
            g.Frames(1);
            const json said = Said(d);
            for (const auto& line : said["said"]) {
                heard.push_back(line);
            }
        }
        // The move is told within a frame of the tap, but the match only once the tiles have
        // landed.
        g.Frames(kLandFrames);
        const json landed = Said(d);
        for (const auto& line : landed["said"]) {
            heard.push_back(line);
        }
        EXPECT_EQ(heard, c.taps);
        ASSERT_TRUE(g.TapIcon(2));
        g.Frames(kLandFrames);
        // Discards the line for the tap on icon 2, leaving only the undo to be compared.
        Said(d);
        d.Execute("key undo", 1);
        g.Frames(kLandFrames);
        EXPECT_EQ(Said(d)["said"], json::array({c.back}));
        // The page's backend heard the same lines, in the same order.
        ASSERT_GE(backend.lines.size(), c.taps.size());
        // The backend has by now also heard the tap and undo of icon 2, so only its first four
        // lines are compared; the size check above keeps that range valid.
        EXPECT_EQ(std::vector<std::string>(backend.lines.begin(), backend.lines.begin() + 4), c.taps);
    }
}

// The same five buttons are read in the same order each time, but the separator changes: a comma
// in English, and the language's own mark in Japanese and Arabic.
TEST(Narrator, APopupsButtonsAreListedAsTheLanguageWritesAList) {
    struct Case {
        const char* locale;
        const char* said;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "Paused. Buttons: Options, Continue, Replay, Stages, Map"},
        {"ja_JP.UTF-8", "一時停止。ボタン：設定、つづける、もう一度、ステージ、マップ"},
        {"ar_EG.UTF-8", "متوقف مؤقتا. الأزرار: الإعدادات، متابعة، إعادة، المراحل، الخريطة"},
    };
    for (const Case& c : cases) {
        const Locale locale(c.locale);
        Recorder backend;
        Game g({Wide()}, Scripted());
        Lay(g);
        Driver d(g.session());
        Said(d);
        d.Execute("key back", 1);
        // Lets the pause popup open fully; since the whole list is compared, nothing but that one
        // line may be told meanwhile.
        g.Frames(40);
        EXPECT_EQ(Said(d)["said"], json::array({c.said})) << c.locale;
    }
}

TEST(Narrator, APopupIsToldWithItsButtonsAndMirroredUntilItCloses) {
    const Locale locale("en_US.UTF-8");
    Recorder backend;
    Game g({Wide()}, Scripted());
    Lay(g);
    Driver d(g.session());
    Said(d);
    d.Execute("key back", 1);
    g.Frames(40);
    const json said = Said(d);
    EXPECT_EQ(said["said"], json::array({"Paused. Buttons: Options, Continue, Replay, Stages, Map"}));
    // The name is what the driver's click and locate commands take, while the label is what the
    // player hears.
    EXPECT_EQ(said["popup"], json::parse(R"({"title":"Paused","buttons":[
        {"name":"optionBtn","label":"Options"},{"name":"continueBtn","label":"Continue"},
        {"name":"replayBtn","label":"Replay"},{"name":"stageBtn","label":"Stages"},
        {"name":"mapBtn","label":"Map"}]})"));
    ASSERT_FALSE(backend.popups.empty());
    ASSERT_TRUE(backend.popups.back().has_value());
    // Settled where the popup draws them: each button's place on the screen, one under another.
    const auto& buttons = backend.popups.back()->buttons;
    // Checked before the entries are indexed below.
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_GT(buttons[0].w, 30) << "the options gear in the corner";
    // Starts at 1 because the options gear sits apart in the corner and not in the column.
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        EXPECT_GT(buttons[i].w, 100) << buttons[i].name;
        EXPECT_GT(buttons[i].h, 30) << buttons[i].name;
        // Screen y grows downwards and one unit of overlap is tolerated: after a button at 100
        // with height 50, the next must start beyond 149.
        EXPECT_GT(buttons[i].y, buttons[i - 1].y + buttons[i - 1].h - 1) << buttons[i].name;
    }
    // The driver reports a button's centre, rounded: a top of 300 and a height of 60 would give
    // 330. Entry 2 is the replay button.
    EXPECT_EQ(json::parse(d.Execute("locate replayBtn", 1))["y"].get<int>(),
              static_cast<int>(std::lround(buttons[2].y + buttons[2].h / 2)));
    d.Execute("click continueBtn", 1);
    // Stepped as the page steps it: only while something is to be done, then it sleeps.
    platform::Engine& e = g.engine();
    // A negative due time means nothing is scheduled. The popup must be reported closed before the
    // engine goes idle, or a sleeping page would keep showing its mirror.
    for (int i = 0; i < 600 && !(e.IsIdle() && e.NextDueIn() < 0); ++i) {
        g.Frames(1);
    }
    EXPECT_TRUE(Said(d)["popup"].is_null());
    ASSERT_FALSE(backend.popups.empty());
    EXPECT_FALSE(backend.popups.back().has_value()) << "the page's mirror is taken down";
}

TEST(Narrator, AFailAndAClearAreTold) {
    const Locale locale("en_US.UTF-8");
    {
        Game g({Wide()}, Scripted());
        Lay(g);
        Driver d(g.session());
        // Seven different icons and a second 1 never make three alike, so no match frees a slot.
        for (int icon : {1, 2, 3, 4, 5, 6, 7, 1}) {
            ASSERT_TRUE(g.TapIcon(icon));
        }
        g.Frames(kLandFrames + 40);
        const json said = Said(d)["said"];
        // Searched for and not compared as a whole, because the moves before it were told as well.
        EXPECT_NE(std::find(said.begin(), said.end(), "Out of slots!"), said.end()) << said;
    }
    {
        Game g({StageData{1, 1, false, Block(0, 2, 0, 0, 1)}}, Scripted());
        ASSERT_TRUE(g.Start());
        Driver d(g.session());
        for (int i = 0; i < 3; ++i) {
            // Takes the icon from whichever tile is first on the board now, as each tap removes
            // one.
            ASSERT_TRUE(g.TapIcon(g.BoardTiles().front()->TileInfo.tileIdx));
        }
        g.Seconds(2);
        const json said = Said(d)["said"];
        EXPECT_NE(std::find(said.begin(), said.end(), "Stage Clear! Score 15"), said.end()) << said;
        // A clear is told twice: once with its score, and once as the popup with its title and
        // button.
        EXPECT_NE(std::find(said.begin(), said.end(), "Stage Clear. Buttons: Next"), said.end())
            << said.dump();
    }
}
