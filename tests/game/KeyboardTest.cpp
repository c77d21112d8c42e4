// Play by keyboard: the focus ring shows on the first key and goes with a tap, Enter takes the
// focused tile, and the focus follows the game (a tile leaving or covered again, a new deal, a
// popup opening and closing); Tab's round of the board and the HUD.

#include "GameFixture.h"

#include "game/automation/Driver.h"

using namespace testgame;
using nlohmann::json;

namespace {

// Floor 1: a row of three at cols 0..2 of row 0, and three more at row 2; floor 2: one tile
// over the first two of the top row.
StageData Covered() {
    return StageData{
        1, 3, false,
        Concat({Block(0, 2, 0, 0, 1), Block(0, 2, 2, 2, 1), {{0, 0, 2}}, {{5, 5, 1}, {6, 5, 1}}})};
}

json Ask(Driver& d, const std::string& line) {
    return json::parse(d.Execute(line, 1));
}

json Focus(Driver& d) {
    return Ask(d, "state")["focus"];
}

json Place(int row, int col, int floor) {
    return {{"row", row}, {"col", col}, {"floor", floor}};
}

json ButtonFocus(const char* name) {
    return {{"button", name}};
}

} // namespace

TEST(Keyboard, TheRingShowsOnTheFirstKeyAndGoesWithATap) {
    Game g({Covered()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    EXPECT_TRUE(Focus(d).is_null()) << "no ring before a key";
    Ask(d, "key right");
    // The first key shows the focus where it starts (the top row's left end), without moving.
    EXPECT_EQ(Focus(d), Place(0, 0, 2));
    Ask(d, "key right");
    EXPECT_EQ(Focus(d), Place(2, 0, 1)) << "right of the floor-2 tile over (0,0) and (1,0)";
    // A tap by pointer hides it; the next key shows it where it was.
    Ask(d, "tap 5 5 1");
    EXPECT_TRUE(Focus(d).is_null());
    Ask(d, "key down");
    EXPECT_EQ(Focus(d), Place(2, 0, 1));
    // Pressed in a frame too: a pointer press the engine sees hides it as well.
    g.engine().input().Push({platform::PointerEvent::Type::Down, {1, 1}});
    g.engine().input().Push({platform::PointerEvent::Type::Up, {1, 1}});
    g.Frames(1);
    EXPECT_TRUE(Focus(d).is_null());
}

TEST(Keyboard, EnterTakesTheTileAndTheFocusFollowsTheBoard) {
    Game g({Covered()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    Ask(d, "key enter"); // shows the ring only
    EXPECT_EQ(Ask(d, "state")["bar"].size(), 0u) << "the key that shows the ring presses nothing";
    Ask(d, "key enter");
    json s = Ask(d, "state");
    ASSERT_EQ(s["bar"].size(), 1u);
    EXPECT_EQ(s["bar"][0]["row"], 0);
    EXPECT_EQ(s["bar"][0]["floor"], 2);
    // The tile gone, the focus is on the free tile nearest to where it was: (0,0) of floor 1,
    // freed by that tap.
    EXPECT_EQ(s["focus"], Place(0, 0, 1));
    // An undo brings the floor-2 tile back over it: the focus goes to the tile that covers it.
    g.Frames(kLandFrames);
    Ask(d, "key undo");
    g.Frames(kLandFrames);
    EXPECT_EQ(Focus(d), Place(0, 0, 2));
    // A shuffle keeps the places: the focus stays.
    Ask(d, "key right");
    const json before = Focus(d);
    Ask(d, "key shuffle");
    g.Frames(30);
    EXPECT_EQ(Focus(d), before);
    // A new deal starts it afresh at the top row's left end.
    Ask(d, "key down");
    EXPECT_NE(Focus(d), Place(0, 0, 2));
    Ask(d, "stage 1");
    g.board()->EndDropIn();
    EXPECT_EQ(Focus(d), Place(0, 0, 2));
}

TEST(Keyboard, TabGoesRoundTheBoardAndTheHudBothWays) {
    Game g({Covered()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    Ask(d, "key tab");
    const json board = Focus(d);
    ASSERT_TRUE(board.contains("row")) << board;
    const std::vector<json> round = {ButtonFocus("UndoBtn"),  ButtonFocus("HintBtn"),
                                     ButtonFocus("MixBtn"),   ButtonFocus("AddSlotBtn"),
                                     ButtonFocus("PuaseBtn"), board};
    for (const json& expected : round) {
        Ask(d, "key tab");
        EXPECT_EQ(Focus(d), expected);
    }
    for (auto it = round.rbegin() + 1; it != round.rend(); ++it) {
        Ask(d, "key shift-tab");
        EXPECT_EQ(Focus(d), *it);
    }
    // Arrows move along the booster row; Enter presses the button (a hint takes a triple off
    // the board, which matches at once).
    Ask(d, "key right");
    EXPECT_EQ(Focus(d), ButtonFocus("HintBtn"));
    const std::size_t before = Ask(d, "state")["board"].size();
    Ask(d, "key enter");
    g.Frames(2);
    EXPECT_EQ(Ask(d, "state")["board"].size(), before - 3);
    EXPECT_EQ(g.Setting("hint_item", 10), 9);
}

TEST(Keyboard, APopupTakesTheFocusAndGivesItBack) {
    Game g({Covered()});
    ASSERT_TRUE(g.Start());
    Driver d(g.session());
    Ask(d, "key right");
    Ask(d, "key right");
    const json onBoard = Focus(d);
    Ask(d, "key escape"); // pauses
    g.Frames(30);
    json s = Ask(d, "state");
    ASSERT_EQ(s["popups"], json::array({"PopupStop"}));
    EXPECT_EQ(s["focus"], ButtonFocus("continueBtn")) << "its first full-size button, not the corner gear";
    Ask(d, "key up");
    EXPECT_EQ(Focus(d), ButtonFocus("optionBtn")) << "the gear above it";
    Ask(d, "key down");
    EXPECT_EQ(Focus(d), ButtonFocus("continueBtn"));
    Ask(d, "key down");
    EXPECT_EQ(Focus(d), ButtonFocus("replayBtn"));
    for (const char* next : {"stageBtn", "mapBtn", "optionBtn", "continueBtn"}) {
        Ask(d, "key tab");
        EXPECT_EQ(Focus(d), ButtonFocus(next)) << "tab goes round in reading order";
    }
    Ask(d, "key enter"); // continue
    g.Frames(30);
    s = Ask(d, "state");
    EXPECT_TRUE(s["popups"].empty());
    EXPECT_EQ(s["focus"], onBoard) << "back where it was on the board";
}

TEST(Keyboard, TheTutorialIsSkippedByKeysAndToldWithItsStep) {
    SessionOptions options;
    options.tutorial = true;
    Game g({}, options);
    ASSERT_TRUE(g.Start());
    g.Frames(5);
    Driver d(g.session());
    const json said = json::parse(d.Execute("said", 1));
    ASSERT_TRUE(said["popup"].is_object()) << said;
    EXPECT_EQ(said["popup"]["buttons"], json::parse(R"([{"name":"Skip","label":"Skip"}])")) << said;
    EXPECT_EQ(said["popup"]["title"].get<std::string>().find("\u2196"), std::string::npos)
        << "the pointing hand is no word: " << said;
    Ask(d, "key tab");
    EXPECT_EQ(Focus(d), ButtonFocus("Skip"));
    Ask(d, "key enter");
    g.Frames(5);
    EXPECT_EQ(g.Setting("tutorial_done", 0), 1);
    EXPECT_TRUE(Focus(d).contains("row")) << "back on the board";
}
