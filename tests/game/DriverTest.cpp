// The automation driver: command answers, errors, taps through the event system, and
// reproducible runs.

#include "GameFixture.h"

#include "game/automation/Driver.h"

#include <sstream>

using namespace testgame;
using nlohmann::json;

namespace {

StageData TwoFloors() {
    // Floor 1: rows 0..2 of col 0; floor 2: one tile over (0,0) and (1,0), plus two more.
    return StageData{1, 2, false, Concat({Block(0, 2, 0, 0, 1), {{5, 5, 1}, {6, 5, 1}}, {{0, 0, 2}}})};
}

json Answer(Driver& d, const std::string& line, int n = 1) {
    return json::parse(d.Execute(line, n));
}

} // namespace

TEST(Driver, RunAnswersEveryLineAndBoundsItsLength) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    std::istringstream in("state \xff\n" + std::string(Driver::kMaxLineBytes + 10, 'a') +
                          "\nquit extra\nget k\nquit\nstate\n");
    std::ostringstream out;
    EXPECT_EQ(d.Run(in, out), 0);
    std::istringstream answers(out.str());
    std::vector<json> lines;
    for (std::string line; std::getline(answers, line);) {
        lines.push_back(json::parse(line));
    }
    ASSERT_EQ(lines.size(), 5u) << out.str(); // nothing after quit
    EXPECT_TRUE(lines[0].contains("error"));
    EXPECT_NE(lines[1]["error"].get<std::string>().find("longer than 65536 bytes"), std::string::npos);
    EXPECT_TRUE(lines[2].contains("error"));
    EXPECT_EQ(lines[3], json({{"value", nullptr}}));
    EXPECT_EQ(lines[4], json({{"ok", true}}));
    EXPECT_TRUE(g.session().settings().Save());
}

TEST(Driver, AnswersEachCommandWithOneJsonObject) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    const uint64_t frame0 = g.engine().frameCount();
    EXPECT_EQ(Answer(d, "frames 3"), json({{"ok", true}}));
    EXPECT_EQ(g.engine().frameCount(), frame0 + 3);
    Answer(d, "wait 0.5");
    EXPECT_EQ(g.engine().frameCount(), frame0 + 33) << "0.5 s is exactly 30 frames";
    Answer(d, "wait 0.01");
    EXPECT_EQ(g.engine().frameCount(), frame0 + 34) << "rounded up to a whole frame";
    EXPECT_EQ(Answer(d, "set hint_item 4"), json({{"ok", true}}));
    EXPECT_EQ(Answer(d, "get hint_item"), json({{"value", 4}}));
    EXPECT_EQ(Answer(d, "get never_written"), json({{"value", nullptr}}));
    EXPECT_EQ(d.Execute("", 9), "");
    EXPECT_EQ(d.Execute("# a comment", 9), "");
}

TEST(Driver, ReportsBadCommandsWithTheirLineAndGoesOn) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    const std::pair<const char*, const char*> cases[] = {
        {"jump", "unknown command"},
        {"frames", "usage: frames"},
        {"frames -2", "usage: frames"},
        {"wait soon", "usage: wait"},
        {"tap 1 2", "usage: tap"},
        {"stage 99", "no stage 99"},
        {"set k x", "usage: set"},
        {"click", "usage: click"},
        {"state now", "usage: state"},
        // Extra arguments used to be ignored: "quit extra" quit.
        {"quit extra", "usage: quit"},
        // Bytes that are not UTF-8 used to abort the driver: the answer could not be written.
        {"state \xff", "not UTF-8"},
        {"click \xc3", "not UTF-8"},
        {"jump\xed\xa0\x80", "not UTF-8"},
        // A key that JSON cannot hold made every later save fail.
        {"set \xf0\x9f\x98 1", "not UTF-8"},
        {"set "
         "k12345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678"
         "901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567"
         "89012345678901234567890123456789012345678901234567890123456 1",
         "1 to 256 bytes"},
    };
    int line = 1;
    for (auto [command, fragment] : cases) {
        const json a = Answer(d, command, line);
        ASSERT_TRUE(a.contains("error")) << command;
        EXPECT_NE(a["error"].get<std::string>().find(fragment), std::string::npos) << a.dump();
        EXPECT_EQ(a["line"], line);
        ++line;
    }
    EXPECT_EQ(Answer(d, "frames 1"), json({{"ok", true}}));
}

TEST(Driver, TapsGoThroughTheTilesButton) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    EXPECT_EQ(Answer(d, "tap 0 0 1"), json({{"ok", true}, {"tapped", false}})) << "covered";
    EXPECT_EQ(Answer(d, "tap 8 9 1"), json({{"ok", true}, {"tapped", false}})) << "nothing there";
    EXPECT_EQ(Answer(d, "tap 0 0 2"), json({{"ok", true}, {"tapped", true}}));
    EXPECT_EQ(g.root()->InSlotTiles().size(), 1u);
    EXPECT_EQ(Answer(d, "frames 1"), json({{"ok", true}}));
    EXPECT_EQ(Answer(d, "tap 0 0 1"), json({{"ok", true}, {"tapped", true}})) << "uncovered now";
    EXPECT_EQ(Answer(d, "click NoSuchButton"), json({{"ok", true}, {"clicked", false}}));
    EXPECT_EQ(Answer(d, "click HintBtn"), json({{"ok", true}, {"clicked", true}}));
}

TEST(Driver, StateHasEveryKeyAndDrainsSoundsAndEvents) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    Answer(d, "tap 0 0 2");
    Answer(d, "click HintBtn");
    Answer(d, "frames 30");
    json s = Answer(d, "state");
    for (const char* key : {"stage", "score", "combo", "combo_timer", "playing", "max_floor", "board", "bar",
                            "slots", "popups", "settings", "sounds", "events", "pool", "frame"}) {
        EXPECT_TRUE(s.contains(key)) << key;
    }
    EXPECT_EQ(s["slots"], 7);
    ASSERT_FALSE(s["board"].empty());
    const json& tile = s["board"][0];
    for (const char* key : {"row", "col", "floor", "icon", "free", "visible"}) {
        EXPECT_TRUE(tile.contains(key)) << key;
    }
    const auto sounds = s["sounds"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "tile"), sounds.end());
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "btn"), sounds.end());
    ASSERT_FALSE(s["events"].empty());
    EXPECT_EQ(s["events"].back(), json({{"name", "m_hint"}, {"stage", "001"}}));
    const json again = Answer(d, "state");
    EXPECT_TRUE(again["sounds"].empty());
    EXPECT_TRUE(again["events"].empty());
}

TEST(Driver, TheSameScriptGivesTheSameAnswers) {
    const std::string script = "tap 3 4 1\ntap 4 4 1\nframes 10\nclick MixBtn\ntap 5 5 1\nwait 1\nstate\n";
    std::vector<std::string> outputs;
    for (int run = 0; run < 2; ++run) {
        Game g;
        ASSERT_TRUE(g.Start());
        Driver d(g.session());
        std::istringstream in(script);
        std::ostringstream out;
        d.Run(in, out);
        outputs.push_back(out.str());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_NE(outputs[0].find("\"score\""), std::string::npos);
}

TEST(Driver, ClicksTheReachableButtonWhenPopupsShareAName) {
    Game g({TwoFloors(), StageData{2, 1, false, Block(0, 2, 0, 0, 1)}});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    Answer(d, "click PuaseBtn");
    Answer(d, "frames 30");
    Answer(d, "click stageBtn");
    Answer(d, "frames 30");
    ASSERT_EQ(Answer(d, "state")["popups"], json({"PopupStop", "PopupStage"}));
    // The clear popup is not open; the stage list's close button is the one on top.
    EXPECT_EQ(Answer(d, "click closeBtn"), json({{"ok", true}, {"clicked", true}}));
    Answer(d, "frames 30");
    EXPECT_EQ(Answer(d, "state")["popups"], json({"PopupStop"}));
    EXPECT_EQ(Answer(d, "click stage:1"), json({{"ok", true}, {"clicked", false}})) << "the list is closed";
}
