// Recordings read back: the ones made before keep replaying, and every malformed line is named
// with its file, line and what was expected.

#include "GameFixture.h"

#include "game/automation/Driver.h"
#include "game/automation/Replay.h"

#include <iostream>
#include <sstream>

using namespace testgame;

namespace {

struct Played {
    int code;
    std::string out;
    std::string err;
};

Played Play(const fs::path& path) {
    std::ostringstream out, err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    const int code = PlayReplay(path.string(), "", out);
    std::cerr.rdbuf(old);
    return {code, out.str(), err.str()};
}

const std::vector<std::string> kHeader = {"pebbleford-replay 1",
                                          "seed 1",
                                          "screen 720 1280",
                                          "stage 1",
                                          "tutorial 0",
                                          "stages -",
                                          R"(settings {"tutorial_done":1})"};

// The header with line `line` (from 1) replaced, or cut there when `with` is empty.
std::vector<std::string> HeaderWith(std::size_t line, const std::string& with) {
    std::vector<std::string> lines(kHeader.begin(), kHeader.begin() + static_cast<long>(line - 1));
    if (!with.empty()) {
        lines.push_back(with);
        lines.insert(lines.end(), kHeader.begin() + static_cast<long>(line), kHeader.end());
    }
    return lines;
}

std::vector<std::string> Body(std::vector<std::string> records) {
    std::vector<std::string> lines = kHeader;
    lines.insert(lines.end(), records.begin(), records.end());
    return lines;
}

} // namespace

TEST(Replay, RecordingsMadeBeforeReachTheirRecordedEnd) {
    // A window session of stage 2 (taps, Ctrl+Z, H, S, Escape twice), recorded by the build
    // before the recordings shared the driver's parser; and shortcuts pressed while the board
    // still loaded, which the window recorded and ignored (the replay refused them as bad).
    // Both are format 1, from before the end state came from the rules model: every record
    // is read and played, and the end state compares on all a format-1 state can hold. The
    // first again as format 2 wrote it, before the end state reported stars.
    for (const char* name :
         {"window_stage2.rec", "shortcuts_while_loading.rec", "window_stage2_format2.rec"}) {
        SCOPED_TRACE(name);
        const fs::path path = fs::path(PEBBLEFORD_FIXTURES) / "replay" / name;
        const Played p = Play(path);
        EXPECT_EQ(p.code, 0) << p.err;
        EXPECT_EQ(p.err.find(path.string() + ":"), std::string::npos) << "a record was refused: " << p.err;
        std::ifstream in(path);
        std::string last;
        for (std::string line; std::getline(in, line);) {
            last = line;
        }
        ASSERT_EQ(last.rfind("end ", 0), 0u);
        const nlohmann::json recorded = nlohmann::json::parse(last.substr(4));
        const nlohmann::json reached = nlohmann::json::parse(p.out);
        for (const char* key : {"stage", "frame", "settings"}) {
            EXPECT_EQ(reached[key], recorded[key]) << key;
        }
    }
}

TEST(Replay, NamesTheFileTheLineAndWhatWasExpected) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int line; // 0: the file is named without a line
        const char* expected;
    };
    const Case cases[] = {
        {"a later format version", HeaderWith(1, "pebbleford-replay 7"), 1,
         "the recording is in format version 7; this build reads versions 1 to 6"},
        {"an earlier format version", HeaderWith(1, "pebbleford-replay 0"), 1,
         "the recording is in format version 0; this build reads versions 1 to 6"},
        {"no version", HeaderWith(1, "pebbleford-replay"), 1,
         R"(not a recording: expected "pebbleford-replay 6")"},
        {"not a recording", {"seed 1"}, 1, R"(not a recording: expected "pebbleford-replay 6")"},
        {"a seed out of range", HeaderWith(2, "seed -1"), 2, "seed takes a number from 0 to 4294967295"},
        {"a field missing", HeaderWith(3, "stage 1"), 3,
         R"(expected "screen WIDTH HEIGHT (a width and a height)"},
        {"a screen too small", HeaderWith(3, "screen 0 0"), 3,
         "screen takes a width and a height in pixels, 120 to"},
        {"a screen without its height", HeaderWith(3, "screen 720"), 3, "screen takes a width and a height"},
        {"a stage that is no number", HeaderWith(4, "stage one"), 4, "stage takes a stage number from 1"},
        {"a tutorial flag of 2", HeaderWith(5, "tutorial 2"), 5, "tutorial takes 0 or 1"},
        {"no stage file", HeaderWith(6, "stages"), 6, "stages takes a path, or - for the shipped stage file"},
        {"settings not an object", HeaderWith(7, "settings [1]"), 7,
         "settings: expected a JSON object, found array"},
        {"a setting not an integer", HeaderWith(7, R"(settings {"a":1.5})"), 7,
         R"(settings: the value of "a" is not a 32-bit integer)"},
        {"the file ends in the header", HeaderWith(3, ""), 3, "the file ends where screen was expected"},
        {"a frame time of nan", Body({"d nan"}), 8, "d takes a frame time in seconds (0 to 3600)"},
        {"a frame time too long", Body({"d 0.016", "d 3601"}), 9, "d takes a frame time in seconds"},
        {"a pointer of no type", Body({"p jump 1 2"}), 8, "p takes down, up, move or wheel"},
        {"a wheel without its amount", Body({"p wheel 1 2"}), 8, "p takes down, up, move or wheel"},
        {"a press with an amount", Body({"p down 1 2 3"}), 8, "p takes down, up, move or wheel"},
        {"a position that is no number", Body({"p up x 2"}), 8, "p takes down, up, move or wheel"},
        {"an unknown shortcut", Body({"k sideways"}), 8, "k takes one shortcut: back|undo|hint|shuffle"},
        {"a screen change too small", Body({"d 0.016", "s 100 900"}), 9,
         "s takes a width and a height in pixels, 120 to"},
        {"a screen change without its height", Body({"s 1600"}), 8, "s takes a width and a height"},
        {"an unknown record", Body({"x 1"}), 8, R"(unknown record "x" (expected d, p, s, k or end))"},
        {"a comment", Body({"# note"}), 8, R"(unknown record "#" (expected d, p, s, k or end))"},
        {"an end state that is not JSON", Body({"end {"}), 8, "the end state is not JSON"},
        {"no end line", Body({"d 0.016"}), 0, "the recording has no end line"},
    };
    const fs::path dir = FreshDir("replay");
    int n = 0;
    for (const Case& c : cases) {
        const fs::path path = dir / (std::to_string(++n) + ".rec");
        {
            std::ofstream out(path);
            for (const std::string& l : c.lines) {
                out << l << "\n";
            }
        }
        const Played p = Play(path);
        EXPECT_EQ(p.code, 2) << c.what << ": " << p.err;
        const std::string where =
            path.string() + (c.line ? ":" + std::to_string(c.line) : std::string()) + ": ";
        EXPECT_NE(p.err.find(where + c.expected), std::string::npos) << c.what << ": " << p.err;
    }
    fs::remove_all(dir);
}

// A window resized in play is recorded as the screen's new size; played back, the taps after it
// land where they landed in the window, on the board laid out for that size.
TEST(Replay, AWindowResizedInPlayReplaysOnItsNewScreen) {
    const fs::path dir = FreshDir("replay-resized");
    const fs::path recording = dir / "resized.rec";
    constexpr float kStep = 1.0f / 60.0f;
    {
        SessionOptions so;
        so.seed = 3;
        so.stage = 1;
        so.sound = false;
        so.dataDir = dir / "data";
        GameSession session(so);
        session.settings().SetInt("tutorial_done", 1);
        ReplayHeader h;
        h.seed = so.seed;
        h.stage = 1;
        h.settings = session.settings().All();
        ReplayRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Open(recording.string(), h, &error)) << error;
        ASSERT_TRUE(session.Boot(&error)) << error;
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                recorder.Frame(kStep);
                session.Step(kStep);
            }
        };
        frames(240);
        ASSERT_TRUE(session.root() && session.root()->Shown());
        platform::Screen& screen = session.engine().screen();
        screen.width = 1600;
        screen.height = 900;
        recorder.Screen(1600, 900);
        frames(2);
        // Two taps on free tiles of the wide layout, where the upright one has none.
        int tapped = 0;
        for (auto& t : session.root()->InBoardTiles) {
            if (tapped == 2 || !t->isFree()) {
                continue;
            }
            const platform::Vec2 c = t->node().WorldRect().Center();
            const platform::Vec2 at = session.engine().camera().WorldToScreenPoint({c.x, c.y, 0}).xy();
            for (auto type : {platform::PointerEvent::Type::Down, platform::PointerEvent::Type::Up}) {
                const platform::PointerEvent e{type, at};
                recorder.Pointer(e);
                session.engine().input().Push(e);
            }
            frames(40);
            ++tapped;
        }
        ASSERT_EQ(session.root()->InSlotTiles().size(), 2u);
        Driver driver(session);
        recorder.Finish(driver.State());
    }
    const Played p = Play(recording);
    EXPECT_EQ(p.code, 0) << p.err;
    const nlohmann::json reached = nlohmann::json::parse(p.out);
    EXPECT_EQ(reached["bar"].size(), 2u) << p.out;
    fs::remove_all(dir);
}
