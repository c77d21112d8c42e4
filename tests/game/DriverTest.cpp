// The automation driver: command answers, errors, taps through the event system, and
// reproducible runs.

#include "GameFixture.h"

#include "game/automation/Driver.h"

#include <fstream>
#include <set>
#include <sstream>

using namespace testgame;
using nlohmann::json;

namespace {

// Six tiles with two icons: three in col 0 and two at (5,5) and (6,5) on floor 1, and one at (0,0)
// on floor 2. That last tile covers (0,0) and (1,0) below it, while (2,0), (5,5) and (6,5) start
// uncovered.
StageData TwoFloors() {
    // Floor 1: rows 0..2 of col 0; floor 2: one tile over (0,0) and (1,0), plus two more.
    return StageData{1, 2, false, Concat({Block(0, 2, 0, 0, 1), {{5, 5, 1}, {6, 5, 1}}, {{0, 0, 2}}})};
}

// The number n is what an error answer gives back as "line". Blank lines and comments have an
// empty answer, which json::parse rejects with an exception, so tests for those call Execute
// themselves.
json Answer(Driver& d, const std::string& line, int n = 1) {
    return json::parse(d.Execute(line, n));
}

} // namespace

TEST(Driver, RunAnswersEveryLineAndBoundsItsLength) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    // Six lines go in: a bad byte, 65546 letters (10 over the limit), a quit with an extra word, a
    // get, a real quit, and a state that must stay unanswered.
    std::istringstream in("state \xff\n" + std::string(Driver::kMaxLineBytes + 10, 'a') +
                          "\nquit extra\nget k\nquit\nstate\n");
    std::ostringstream out;
    // Run returns 0 although three of the lines were answered with errors: a bad command does not
    // make the run fail.
    EXPECT_EQ(d.Run(in, out), 0);
    std::istringstream answers(out.str());
    std::vector<json> lines;
    // Parsing line by line also checks that no answer is spread over several lines.
    for (std::string line; std::getline(answers, line);) {
        lines.push_back(json::parse(line));
    }
    ASSERT_EQ(lines.size(), 5u) << out.str(); // nothing after quit
    EXPECT_TRUE(lines[0].contains("error"));
    EXPECT_NE(lines[1]["error"].get<std::string>().find("longer than 65536 bytes"), std::string::npos);
    EXPECT_TRUE(lines[2].contains("error"));
    // The get after the overlong line is answered normally, so the rest of that line was not taken
    // for further commands.
    EXPECT_EQ(lines[3], json({{"value", nullptr}}));
    EXPECT_EQ(lines[4], json({{"ok", true}}));
    EXPECT_TRUE(g.session().settings().Save());
}

TEST(Driver, AnswersEachCommandWithOneJsonObject) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    // Later counts are taken relative to this value, so the test does not depend on how many
    // frames Start has run.
    const uint64_t frame0 = g.engine().frameCount();
    EXPECT_EQ(Answer(d, "frames 3"), json({{"ok", true}}));
    EXPECT_EQ(g.engine().frameCount(), frame0 + 3);
    Answer(d, "wait 0.5");
    EXPECT_EQ(g.engine().frameCount(), frame0 + 33) << "0.5 s is exactly 30 frames";
    // At 30 frames for half a second, 0.01 s is 0.6 of a frame. One frame runs, which makes 3 + 30
    // + 1 = 34 since the start.
    Answer(d, "wait 0.01");
    EXPECT_EQ(g.engine().frameCount(), frame0 + 34) << "rounded up to a whole frame";
    EXPECT_EQ(Answer(d, "set hint_item 4"), json({{"ok", true}}));
    EXPECT_EQ(Answer(d, "get hint_item"), json({{"value", 4}}));
    // A key without a value answers null, which a script can tell apart from a stored 0.
    EXPECT_EQ(Answer(d, "get never_written"), json({{"value", nullptr}}));
    EXPECT_EQ(d.Execute("", 9), "");
    EXPECT_EQ(d.Execute("# a comment", 9), "");
}

TEST(Driver, ReportsBadCommandsWithTheirLineAndGoesOn) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    // Pairs of a command and a part of its error. The byte sequences break UTF-8 in different
    // ways: a byte that cannot occur at all, a lead byte with nothing after it, an encoded
    // surrogate, and a four-byte character cut after three.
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
    // Counts along with the rows, so an answer that gave a fixed or outdated line number would
    // fail from the second row on.
    int line = 1;
    for (auto [command, fragment] : cases) {
        const json a = Answer(d, command, line);
        // Stops the test here because a is const: operator[] on a const json has undefined
        // behaviour when the key is missing.
        ASSERT_TRUE(a.contains("error")) << command;
        EXPECT_NE(a["error"].get<std::string>().find(fragment), std::string::npos) << a.dump();
        EXPECT_EQ(a["line"], line);
        ++line;
    }
    // The same driver still takes a valid command after all the errors above.
    EXPECT_EQ(Answer(d, "frames 1"), json({{"ok", true}}));
}

TEST(Driver, TapsGoThroughTheTilesButton) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    // "ok" tells that the command was understood and "tapped" whether a tile took the tap. A
    // covered tile and an empty cell are thus normal answers and not errors.
    EXPECT_EQ(Answer(d, "tap 0 0 1"), json({{"ok", true}, {"tapped", false}})) << "covered";
    EXPECT_EQ(Answer(d, "tap 8 9 1"), json({{"ok", true}, {"tapped", false}})) << "nothing there";
    EXPECT_EQ(Answer(d, "tap 0 0 2"), json({{"ok", true}, {"tapped", true}}));
    EXPECT_EQ(g.root()->InSlotTiles().size(), 1u);
    // One frame runs between taking the floor 2 tile and tapping the tile that lay below it.
    EXPECT_EQ(Answer(d, "frames 1"), json({{"ok", true}}));
    EXPECT_EQ(Answer(d, "tap 0 0 1"), json({{"ok", true}, {"tapped", true}})) << "uncovered now";
    // An unknown button is no error for click, just "clicked" false; locate answers the same
    // situation with an error.
    EXPECT_EQ(Answer(d, "click NoSuchButton"), json({{"ok", true}, {"clicked", false}}));
    EXPECT_EQ(Answer(d, "click HintBtn"), json({{"ok", true}, {"clicked", true}}));
}

TEST(Driver, StateHasEveryKeyAndDrainsSoundsAndEvents) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    // The tap and the hint click come first so that the state below has sounds and an event to
    // report.
    Answer(d, "tap 0 0 2");
    Answer(d, "click HintBtn");
    Answer(d, "frames 30");
    json s = Answer(d, "state");
    for (const char* key : {"stage", "score", "combo", "combo_timer", "playing", "max_floor", "board", "bar",
                            "slots", "popups", "settings", "sounds", "events", "pool", "frame"}) {
        EXPECT_TRUE(s.contains(key)) << key;
    }
    EXPECT_EQ(s["slots"], 7);
    // Needed before the first board entry is taken, as an empty board has none.
    ASSERT_FALSE(s["board"].empty());
    const json& tile = s["board"][0];
    for (const char* key : {"row", "col", "floor", "icon", "free", "visible"}) {
        EXPECT_TRUE(tile.contains(key)) << key;
    }
    const auto sounds = s["sounds"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "tile"), sounds.end());
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "btn"), sounds.end());
    ASSERT_FALSE(s["events"].empty());
    // The stage number is logged as text with three digits, so stage 1 appears as "001".
    EXPECT_EQ(s["events"].back(), json({{"name", "m_hint"}, {"stage", "001"}}));
    // Asking for the state empties the sound and event lists. A script that needs them has to keep
    // the first answer, because a second one directly after it shows none.
    const json again = Answer(d, "state");
    EXPECT_TRUE(again["sounds"].empty());
    EXPECT_TRUE(again["events"].empty());
}

TEST(Driver, TheSameScriptGivesTheSameAnswers) {
    // Mixes taps, a shuffle by button and waiting, so that the state at the end depends on the
    // icon layout and on timing.
    const std::string script = "tap 3 4 1\ntap 4 4 1\nframes 10\nclick MixBtn\ntap 5 5 1\nwait 1\nstate\n";
    std::vector<std::string> outputs;
    for (int run = 0; run < 2; ++run) {
        // A new game per run, built the same way, so nothing can carry over from the first run to
        // the second.
        Game g;
        ASSERT_TRUE(g.Start());
        Driver d(g.session());
        std::istringstream in(script);
        std::ostringstream out;
        d.Run(in, out);
        outputs.push_back(out.str());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // Two runs without a state answer would also be equal; this makes sure there was a real state
    // to compare.
    EXPECT_NE(outputs[0].find("\"score\""), std::string::npos);
}

TEST(Driver, ClicksTheReachableButtonWhenPopupsShareAName) {
    Game g({TwoFloors(), StageData{2, 1, false, Block(0, 2, 0, 0, 1)}});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    Answer(d, "click PuaseBtn");
    // Half a second of frames after a click gives the popup time to open or close before the next
    // command.
    Answer(d, "frames 30");
    Answer(d, "click stageBtn");
    Answer(d, "frames 30");
    // The list runs from the bottom popup to the top one: PopupStop was opened first and
    // PopupStage lies over it.
    ASSERT_EQ(Answer(d, "state")["popups"], json({"PopupStop", "PopupStage"}));
    // The clear popup is not open; the stage list's close button is the one on top.
    EXPECT_EQ(Answer(d, "click closeBtn"), json({{"ok", true}, {"clicked", true}}));
    Answer(d, "frames 30");
    // The click closed the stage list and left the popup below it open.
    EXPECT_EQ(Answer(d, "state")["popups"], json({"PopupStop"}));
    EXPECT_EQ(Answer(d, "click stage:1"), json({{"ok", true}, {"clicked", false}})) << "the list is closed";
}

// ---- The command table ----------------------------------------------------------------------

namespace {

// The command names of the README's driver table: the first word of each `...` in the first
// column of the table under "## Automation driver".
std::set<std::string> ReadmeCommands(std::string* error) {
    std::ifstream in(fs::path(PEBBLEFORD_SOURCE_DIR) / "README.md");
    if (!in) {
        *error = "cannot read README.md";
        return {};
    }
    std::set<std::string> names;
    bool section = false;
    for (std::string line; std::getline(in, line);) {
        // Any line that starts with '#' is taken as a heading and decides anew whether the section
        // is active. A subheading below the driver heading therefore ends it as well.
        if (line.rfind('#', 0) == 0) {
            section = line == "## Automation driver";
            continue;
        }
        // Table rows count only if their first cell opens with a code span, which leaves out the
        // header row and the line of dashes.
        if (!section || line.rfind("| `", 0) != 0) {
            continue;
        }
        // The first cell ends at the first '|' that is not written "\|".
        std::size_t end = 1;
        // Starts behind the leading '|'. In a row that opens with `key back\|undo` the bar after
        // the backslash is passed over, so the cell is not cut in the middle of the span.
        while (end < line.size() && !(line[end] == '|' && line[end - 1] != '\\')) {
            ++end;
        }
        const std::string cell = line.substr(1, end - 1);
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) {
                *error = "an unclosed ` in: " + line;
                return {};
            }
            const std::string span = cell.substr(open + 1, close - open - 1);
            // `tap ROW COL FLOOR` gives "tap". A span without a space is taken whole, since find
            // returns npos and substr then runs to the end.
            names.insert(span.substr(0, span.find(' ')));
            // Continues behind the closing backtick; otherwise the next search would take it for
            // the start of another span.
            open = close;
        }
    }
    return names;
}

} // namespace

// Compares the two lists in both directions, so a command missing from the README fails as well as
// a README entry that is no longer a command.
TEST(DriverTable, ReadmeListsEveryCommand) {
    std::string error;
    const std::set<std::string> readme = ReadmeCommands(&error);
    ASSERT_TRUE(error.empty()) << error;
    // Without this stop a renamed heading would show up as one failure per command instead of one
    // clear message.
    ASSERT_FALSE(readme.empty()) << "no driver table found in README.md";
    std::set<std::string> table;
    for (const DriverCommand& c : Driver::Commands()) {
        table.insert(c.syntax.name);
        EXPECT_TRUE(readme.count(c.syntax.name))
            << "the README's driver table misses `" << c.syntax.name << "`";
    }
    for (const std::string& name : readme) {
        EXPECT_TRUE(table.count(name))
            << "the README's driver table lists `" << name << "`, which is not a command";
    }
}

TEST(DriverTable, HelpAnswersWithTheTableAndItsUsagesAreTheErrors) {
    Game g({TwoFloors()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    // Calls Execute directly because the raw text is needed to see that the answer has no line
    // break; parsing would hide one.
    const std::string answer = d.Execute("help", 1);
    EXPECT_EQ(answer.find('\n'), std::string::npos) << "one line";
    const json help = json::parse(answer);
    const auto& table = Driver::Commands();
    // The loop uses one index for both lists, so their lengths must agree first. The order has to
    // agree too.
    ASSERT_EQ(help["commands"].size(), table.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const json& c = help["commands"][i];
        EXPECT_EQ(c["name"], table[i].syntax.name);
        EXPECT_FALSE(c["help"].get<std::string>().empty()) << c.dump();
        // insert reports false in second when the name was already in the set, which means that
        // the table lists it twice.
        EXPECT_TRUE(names.insert(c["name"].get<std::string>()).second) << "twice: " << c.dump();
        // Too many arguments: the answer is the usage `help` shows.
        const std::string usage = c["usage"];
        // The usage text itself is sent with four more words, so "quit" becomes "quit 1 2 3 4".
        // This ties the usage shown by help to the one in the error for every command in the
        // table.
        EXPECT_EQ(d.Execute(usage + " 1 2 3 4", 7), json({{"error", "usage: " + usage}, {"line", 7}}).dump());
    }
    EXPECT_EQ(Answer(d, "help now"), json({{"error", "usage: help"}, {"line", 1}}));
}

TEST(DriverTable, ErrorAnswersStayAsTheScriptsKnowThem) {
    // Byte for byte: scripts compare these.
    Game g({TwoFloors()}, Scripted());
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    // Rows on the edges of the accepted input: 86401 is one second over the limit, 1e-400 is too
    // small for a double and is refused rather than read as 0, and "+2" is a valid count. "where 1
    // x 1" is badly written and gets the usage, while "where 7 7 1" is well formed but finds no
    // tile.
    const std::pair<const char*, const char*> cases[] = {
        {"frames -1", R"x({"error":"usage: frames N (a whole number of frames, 0 or more)","line":3})x"},
        {"frames 99999999999",
         R"x({"error":"usage: frames N (a whole number of frames, 0 or more)","line":3})x"},
        {"wait 86401", R"x({"error":"usage: wait SECONDS (0 to 86400)","line":3})x"},
        {"wait 1e-400", R"x({"error":"usage: wait SECONDS (0 to 86400)","line":3})x"},
        {"stage x", R"x({"error":"usage: stage N","line":3})x"},
        {"stage 9", R"x({"error":"there is no stage 9; the stages are 1 to 1","line":3})x"},
        {"tap 1 2", R"x({"error":"usage: tap ROW COL FLOOR","line":3})x"},
        {"where 1 x 1", R"x({"error":"usage: where ROW COL FLOOR","line":3})x"},
        {"where 7 7 1", R"x({"error":"no board tile at row 7, col 7, floor 1","line":3})x"},
        {"click", R"x({"error":"usage: click NAME","line":3})x"},
        {"locate a b", R"x({"error":"usage: locate NAME","line":3})x"},
        {"locate Nothing", R"x({"error":"no active button \"Nothing\"","line":3})x"},
        {"key",
         R"x({"error":"usage: key back|undo|hint|shuffle|left|right|up|down|enter|space|tab|shift-tab|escape","line":3})x"},
        {"key jump",
         R"x({"error":"usage: key back|undo|hint|shuffle|left|right|up|down|enter|space|tab|shift-tab|escape","line":3})x"},
        {"ad soon", R"x({"error":"usage: ad reward|fail|close|none|load-fail","line":3})x"},
        {"set k 1.5", R"x({"error":"usage: set KEY VALUE (a 32-bit integer)","line":3})x"},
        {"get", R"x({"error":"usage: get KEY","line":3})x"},
        {"state x", R"x({"error":"usage: state","line":3})x"},
        {"screenshot", R"x({"error":"usage: screenshot PATH","line":3})x"},
        {"quit now", R"x({"error":"usage: quit","line":3})x"},
        {"jump", R"x({"error":"unknown command \"jump\"","line":3})x"},
        {"frames +2", R"x({"ok":true})x"},
        {"wait 0.5", R"x({"ok":true})x"},
        {"  # a comment", ""},
    };
    for (auto [command, expected] : cases) {
        // The line number 3 is passed for all rows and has to come back in the error texts. The
        // raw strings are compared, so a change in key order or spacing fails too.
        EXPECT_EQ(d.Execute(command, 3), expected) << command;
    }
}
