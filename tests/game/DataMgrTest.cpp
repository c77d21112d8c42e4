/*
 * Checks the stage store from file to memory and back: loading a JSON stage list, finding stages
 * by number, saving a changed list, and the parsing and content rules underneath. The loading
 * tests set a path on a DataMgr, call LoadTables and then read isLoaded and loadError, so the path
 * has to be in place before the load. A shared fixture gives the store tests a scratch folder and
 * captures logged errors. The later tests call ValidateStages and ParseStageFile directly; both
 * return an empty string for success and a message otherwise.
 */
#include "game/data/DataMgr.h"

#include "platform/assets/Resources.h"
#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The build has to define PEBBLEFORD_FIXTURES as the folder above "stages"; the file names used in
// the tests are relative to this path.
const fs::path kFixtures = fs::path(PEBBLEFORD_FIXTURES) / "stages";

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons of saved
// files need. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The argument order differs from StageData, which takes the tiles last: here they come second so
// that the icon count and the flag can be left out.
StageData Stage(int number, std::vector<TileData> tiles, int icons = 1, bool evenY = false) {
    return StageData{number, icons, evenY, std::move(tiles)};
}

// Three floor-1 tiles in a row: the smallest valid board.
std::vector<TileData> Row3(int col = 0) {
    // Row3(5) gives (0,5), (1,5) and (2,5), all on floor 1. Three is the smallest count that is a
    // multiple of three, and distinct cells on one floor cannot break the same-place or
    // drawing-order rules.
    return {{0, col, 1}, {1, col, 1}, {2, col, 1}};
}

// Collects error lines while a test runs; the store also writes its load error there.
class DataMgrTest : public ::testing::Test {
protected:
    // Builds the scratch folder first, then swaps the log sink, so that errors logged from here
    // until TearDown land in m_errors.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id together keep tests apart when several processes run at
        // the same time and share the temporary folder.
        m_dir = fs::temp_directory_path() /
                (std::string("pf_datamgr_") + info->name() + "_" + std::to_string(::getpid()));
        // A folder left by an earlier run that had the same process id would otherwise bring old
        // files into this test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // SetSink hands back the sink it replaces, and TearDown needs that one. The lambda holds a
        // pointer to this fixture, so it must not stay installed once the test object is gone.
        m_oldSink = platform::Log::SetSink([this](platform::LogLevel level, std::string_view line) {
            // Lines of other levels are dropped, so the tests can expect an exact number of
            // entries in m_errors.
            if (level == platform::LogLevel::Error) {
                m_errors.emplace_back(line);
            }
        });
    }
    // Puts the global state back: the sink and the resource root belong to the process and would
    // otherwise carry over into the next test.
    void TearDown() override {
        platform::Log::SetSink(std::move(m_oldSink));
        // Done for all tests, including those that left the root alone; a root still pointing at
        // m_dir would name a folder that is deleted on the next line.
        platform::Resources::SetRoot({});
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    // Grows through the whole test. A test that loads several files has to clear it between loads
    // before it counts entries.
    std::vector<std::string> m_errors;
    platform::Log::Sink m_oldSink;
};

// --- Loading ----------------------------------------------------------------------------------

TEST_F(DataMgrTest, FreshStoreCountsAsLoaded) {
    DataMgr mgr;
    EXPECT_TRUE(mgr.isLoaded()); // no loaders registered: 0 of 0 finished
    EXPECT_EQ(mgr.GetTotalStageCnt(), 0);
    EXPECT_TRUE(mgr.loadError().empty());
}

TEST_F(DataMgrTest, LoadsAValidFile) {
    DataMgr mgr;
    mgr.sourcePath = kFixtures / "valid.json";
    mgr.LoadTables();
    ASSERT_TRUE(mgr.isLoaded()) << mgr.loadError();
    // One loader registered and one finished makes the store loaded, the same comparison that
    // gives 0 of 0 for a fresh store.
    EXPECT_EQ(mgr.loadCnt, 1);
    EXPECT_EQ(mgr.loadTbls.size(), 1u);
    EXPECT_TRUE(mgr.loadError().empty());
    EXPECT_EQ(mgr.GetTotalStageCnt(), 2);
    EXPECT_TRUE(mgr.ExistStage(1));
    EXPECT_TRUE(mgr.ExistStage(2));
    EXPECT_FALSE(mgr.ExistStage(3));
    const StageData& two = mgr.GetStageData(2);
    EXPECT_EQ(two.stage, 2);
    EXPECT_EQ(two.blockTypeCnt, 2);
    EXPECT_TRUE(two.even_interval_y);
    // ASSERT rather than EXPECT, because the checks below index tiles 4 and 5 and would read past
    // the end of a shorter list.
    ASSERT_EQ(two.tiles.size(), 6u);
    // row is the horizontal index and col the vertical one: the file's keys, not their order.
    EXPECT_EQ(two.tiles[5], (TileData{8, 9, 3}));
    EXPECT_EQ(two.tiles[4], (TileData{3, 4, 2}));
    EXPECT_TRUE(m_errors.empty());
}

// A file without stages cannot be played: the store refuses it naming the file, so that the
// game's start-up stops with that one line.
TEST_F(DataMgrTest, EmptyStageListIsRefusedNamingTheFile) {
    // ValidateStages accepts an empty list, so this refusal belongs to loading a file and not to
    // the content rules.
    DataMgr mgr;
    mgr.sourcePath = kFixtures / "empty_list.json";
    mgr.LoadTables();
    EXPECT_FALSE(mgr.isLoaded());
    EXPECT_EQ(mgr.loadError(), (kFixtures / "empty_list.json").string() +
                                   ": \"Stages\" lists no stage; the game needs at least one");
    EXPECT_EQ(mgr.GetTotalStageCnt(), 0);
    ASSERT_EQ(m_errors.size(), 1u);
}

TEST_F(DataMgrTest, ReadsTheStageResourceByDefault) {
    fs::create_directories(m_dir / "Table");
    fs::copy_file(kFixtures / "valid.json", m_dir / "Table" / "Stage.json");
    // The root is set before the store is built, since savePath is expected to hold the path below
    // that root right after construction, before any load.
    platform::Resources::SetRoot(m_dir);
    DataMgr mgr;
    EXPECT_EQ(mgr.savePath, m_dir / "Table" / "Stage.json");
    mgr.LoadTables();
    EXPECT_TRUE(mgr.isLoaded()) << mgr.loadError();
    EXPECT_EQ(mgr.GetTotalStageCnt(), 2);
}

TEST_F(DataMgrTest, MissingResourceIsReportedWithItsPath) {
    // The root exists but holds no Table folder, so the default path leads to a file that is not
    // there.
    platform::Resources::SetRoot(m_dir);
    DataMgr mgr;
    mgr.LoadTables();
    EXPECT_FALSE(mgr.isLoaded());
    EXPECT_EQ(mgr.loadCnt, 0);
    const std::string expected = (m_dir / "Table" / "Stage.json").string() + ": cannot open";
    // rfind with position 0 matches just at the start of the text, so it works as a starts-with
    // test. Whatever follows "cannot open" is left free.
    EXPECT_EQ(mgr.loadError().rfind(expected, 0), 0u) << mgr.loadError();
    ASSERT_EQ(m_errors.size(), 1u);
    // The logged line and the stored message must be the same text, so a reader of the log sees
    // what loadError returns.
    EXPECT_EQ(m_errors[0], mgr.loadError());
}

TEST_F(DataMgrTest, FailedLoadKeepsNoStagesAndASuccessfulOneClearsTheError) {
    DataMgr mgr;
    // A stage put in by hand shows that a failed load empties the list instead of leaving the
    // earlier content in place.
    mgr.Stages.push_back(Stage(1, Row3()));
    mgr.sourcePath = kFixtures / "row_range.json";
    mgr.LoadTables();
    EXPECT_FALSE(mgr.isLoaded());
    EXPECT_EQ(mgr.GetTotalStageCnt(), 0);
    EXPECT_FALSE(mgr.loadError().empty());

    // The same store is loaded a second time on purpose: the failure before must not leave a count
    // or a message that keeps isLoaded false.
    mgr.sourcePath = kFixtures / "valid.json";
    mgr.LoadTables();
    EXPECT_TRUE(mgr.isLoaded());
    EXPECT_TRUE(mgr.loadError().empty());
    EXPECT_EQ(mgr.GetTotalStageCnt(), 2);
}

struct BadFileCase {
    // Name below kFixtures; it also labels the row in the output when a check fails.
    const char* file;
    std::vector<std::string> fragments; // all must appear in the message
};

// Loads one bad file per row and checks the outcome they share: not loaded, no stages, one line of
// text that begins with the file path, and one logged error.
TEST_F(DataMgrTest, MalformedFilesAreReportedWithOneClearMessage) {
    // "Stages[1] (stage 2)" gives the zero-based index first and the stage number second. The
    // integer rows sit on either side of the 32-bit limit: 2147483648 does not fit and fails as a
    // wrong type, while 2147483647 fits and is then refused by the range 1 to 16.
    const std::vector<BadFileCase> cases = {
        {"missing_file.json", {"cannot open"}},
        {"empty_file.json", {"line 1, column 1", "unexpected end of input"}},
        {"syntax_error.json", {"line 3, column 30", "unexpected string literal"}},
        {"truncated.json", {"line 1, column 82", "unexpected end of input"}},
        {"not_object.json", {"object with the key \"Stages\"", "found an array"}},
        {"missing_stages_key.json", {"missing key \"Stages\""}},
        {"missing_stage_number.json", {"Stages[0]: missing key \"stage\""}},
        {"missing_key.json", {"Stages[1] (stage 2): missing key \"blockTypeCnt\""}},
        {"missing_tile_key.json", {"Stages[1] (stage 2): tiles[1]: missing key \"floor\""}},
        {"wrong_type_flag.json", {"Stages[0] (stage 1): \"even_interval_y\" must be true or false, found 1"}},
        {"wrong_type_row.json",
         {"Stages[0] (stage 1): tiles[1]: \"row\" must be a 32-bit integer, found \"1\""}},
        {"fraction_count.json", {"\"blockTypeCnt\" must be a 32-bit integer, found 1.5"}},
        {"number_too_large.json", {"tiles[0]: \"floor\" must be a 32-bit integer, found 2147483648"}},
        {"tiles_not_array.json", {"\"tiles\" must be an array, found an object"}},
        {"stage_gap.json", {"Stages[1] is stage 3 where stage 2 was expected"}},
        {"stage_order.json", {"Stages[0] is stage 2 where stage 1 was expected"}},
        {"stage_twice.json", {"stage 1 is listed twice (Stages[0] and Stages[1])"}},
        {"tile_count.json", {"stage 1: has 4 tiles", "multiple of three"}},
        {"no_tiles.json", {"stage 1: has no tiles"}},
        {"icons_zero.json", {"stage 1: blockTypeCnt is 0, must be 1 to 40"}},
        {"icons_too_many.json", {"stage 1: blockTypeCnt is 41, must be 1 to 40"}},
        {"row_range.json", {"stage 3: tile 7 (row 9, col 2, floor 1): row must be 0 to 8"}},
        {"col_range.json", {"stage 1: tile 1 (row 1, col -1, floor 1): col must be 0 to 9"}},
        {"floor_zero.json", {"stage 1: tile 1 (row 1, col 0, floor 0): floor must be 1 to 16"}},
        // Huge floors used to pass and then hang the start-up.
        {"floor_too_high.json", {"stage 1: tile 1 (row 1, col 0, floor 17): floor must be 1 to 16"}},
        {"floor_int_max_less_one.json", {"tile 1 (row 1, col 0, floor 2147483646): floor must be 1 to 16"}},
        {"floor_int_max.json", {"tile 1 (row 1, col 0, floor 2147483647): floor must be 1 to 16"}},
        // A number no double holds used to escape as an uncaught exception.
        {"number_overflow.json", {"line 1, column 126", "number overflow", "1e400"}},
        {"unknown_tile_key.json", {"Stages[0] (stage 1): tiles[1]: unknown key \"flor\"", "\"floor\""}},
        {"unknown_stage_key.json", {"Stages[0] (stage 1): unknown key \"even_intervall_y\""}},
        {"unknown_root_key.json", {"unknown key \"Stage\"; the keys are \"Stages\""}},
        {"duplicate_key.json", {"the key \"stage\" appears twice in the object /Stages[0]"}},
        {"deep_nesting.json", {"line 1, column 26", "nested more than 16 levels deep"}},
        {"same_place.json", {"stage 1: tiles 0 and 2 are both at row 0, col 0, floor 1"}},
        {"drawing_order.json",
         {"stage 1: tile 1 (row 1, col 1, floor 2) is listed before tile 2 (row 1, col 1, floor 1), which it "
          "covers"}},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.file);
        // The fixture lives for the whole table, so without this the count at the end of the
        // second row would be 2.
        m_errors.clear();
        // A new store per row keeps a message or a stage list from one file out of the checks for
        // the next.
        DataMgr mgr;
        mgr.sourcePath = kFixtures / c.file;
        mgr.LoadTables();
        EXPECT_FALSE(mgr.isLoaded());
        EXPECT_EQ(mgr.GetTotalStageCnt(), 0);
        const std::string& message = mgr.loadError();
        EXPECT_EQ(message.rfind(mgr.sourcePath.string() + ": ", 0), 0u) << message; // names the file first
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;                // one line
        // Fragments are searched for separately, so their order in the message is not checked.
        for (const std::string& fragment : c.fragments) {
            EXPECT_NE(message.find(fragment), std::string::npos) << message << "\n  wanted: " << fragment;
        }
        EXPECT_EQ(m_errors.size(), 1u);
    }
}

TEST_F(DataMgrTest, IconLimitComesFromTheStore) {
    DataMgr mgr;
    // The limit has to be set before LoadTables, because the icon counts are checked during the
    // load. With 1 as the limit the message reads "must be 1 to 1".
    mgr.maxIcons = 1;
    mgr.sourcePath = kFixtures / "valid.json"; // stage 2 uses two icons
    mgr.LoadTables();
    EXPECT_FALSE(mgr.isLoaded());
    EXPECT_NE(mgr.loadError().find("stage 2: blockTypeCnt is 2, must be 1 to 1"), std::string::npos)
        << mgr.loadError();
}

// --- Lookups ----------------------------------------------------------------------------------

TEST_F(DataMgrTest, LookupsOnTheList) {
    DataMgr mgr;
    // Assigning Stages directly skips the content rules, which is how a list with stage 2 twice
    // can exist here; a file with this list would be refused.
    mgr.Stages = {Stage(1, Row3(0), 1), Stage(2, Row3(1), 2), Stage(2, Row3(2), 3)};
    // Two records with one number: the first in list order wins.
    EXPECT_EQ(mgr.GetStageData(2).blockTypeCnt, 2);
    EXPECT_TRUE(mgr.ExistStage(2));
    // The total counts records and not different numbers: 1, 2 and 2 make 3.
    EXPECT_EQ(mgr.GetTotalStageCnt(), 3);
    // A number nobody has: the empty record.
    for (int missing : {0, -1, 4}) {
        // A missing number still returns a reference, to a record equal to a default StageData.
        // Callers that must tell a missing stage from a real one have ExistStage for that.
        const StageData& none = mgr.GetStageData(missing);
        EXPECT_EQ(none, StageData{}) << missing;
        EXPECT_FALSE(mgr.ExistStage(missing)) << missing;
    }
}

// --- Writing back -----------------------------------------------------------------------------

TEST_F(DataMgrTest, SaveWritesCompactJsonInKeyOrder) {
    DataMgr mgr;
    mgr.savePath = m_dir / "Stage.json";
    ASSERT_TRUE(mgr.SaveData(1, Stage(1, {{0, 0, 1}, {8, 9, 2}, {1, 0, 1}}, 2, true)));
    // The whole text is compared, so key order, the lack of spaces and the final line break are
    // all fixed. Tiles stay in list order: (8,9) on floor 2 remains between the two tiles of floor
    // 1.
    EXPECT_EQ(ReadAll(mgr.savePath),
              "{\"Stages\":[{\"stage\":1,\"blockTypeCnt\":2,\"even_interval_y\":true,\"tiles\":["
              "{\"row\":0,\"col\":0,\"floor\":1},{\"row\":8,\"col\":9,\"floor\":2},{\"row\":1,\"col\":0,"
              "\"floor\":1}"
              "]}]}\n");
    // After a successful save no temporary file may remain beside the real one.
    EXPECT_FALSE(fs::exists(m_dir / "Stage.json.tmp"));
}

TEST_F(DataMgrTest, SaveAppendsAndKeepsStagesSorted) {
    DataMgr mgr;
    mgr.savePath = m_dir / "Stage.json";
    // The order 3, 1, 2 needs an insert at the front and one in the middle. SaveData accepts the
    // gaps on the way: after the first call the list holds stage 3 alone, which a load would
    // refuse.
    for (int number : {3, 1, 2}) {
        ASSERT_TRUE(mgr.SaveData(number, Stage(number, Row3())));
    }
    ASSERT_EQ(mgr.Stages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mgr.Stages[static_cast<std::size_t>(i)].stage, i + 1);
    }
    const std::string text = ReadAll(mgr.savePath);
    const auto first = text.find("\"stage\":1");
    const auto second = text.find("\"stage\":2");
    const auto third = text.find("\"stage\":3");
    // npos is the largest position, so a missing third stage would pass the less-than check below.
    // A missing first or second stage makes one of those checks fail by itself.
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n'); // exactly one line break at the end
}

TEST_F(DataMgrTest, SaveReplacesAnExistingStage) {
    DataMgr mgr;
    mgr.savePath = m_dir / "Stage.json";
    mgr.Stages = {Stage(1, Row3()), Stage(2, Row3()), Stage(3, Row3())};
    // The new record differs in both parts, col 5 instead of 0 and 7 icons instead of 1, so a
    // replacement of just one of them is noticed.
    ASSERT_TRUE(mgr.SaveData(2, Stage(2, Row3(5), 7)));
    ASSERT_EQ(mgr.Stages.size(), 3u);
    EXPECT_EQ(mgr.Stages[1].blockTypeCnt, 7);
    EXPECT_EQ(mgr.Stages[1].tiles, Row3(5));
    EXPECT_EQ(mgr.GetStageData(2).blockTypeCnt, 7);
}

TEST_F(DataMgrTest, SavedFileLoadsBackUnchanged) {
    DataMgr writer;
    writer.savePath = m_dir / "deeper" / "Table" / "Stage.json"; // folders are made as needed
    const StageData one = Stage(1, Row3(), 1);
    // This stage has to pass the content rules when it is read back: three tiles, and the floor 2
    // tile listed after the floor 1 tiles it covers.
    const StageData two = Stage(2, {{3, 4, 1}, {4, 4, 1}, {3, 4, 2}}, 2, true);
    // Stage 2 is saved first, and the reader still expects stage 1 in front. The file is complete
    // only after the second save, because a list that starts with stage 2 does not load.
    ASSERT_TRUE(writer.SaveData(2, two));
    ASSERT_TRUE(writer.SaveData(1, one));

    DataMgr reader;
    reader.sourcePath = writer.savePath;
    reader.LoadTables();
    ASSERT_TRUE(reader.isLoaded()) << reader.loadError();
    EXPECT_EQ(reader.Stages, (std::vector<StageData>{one, two}));
}

TEST_F(DataMgrTest, SaveReportsAFileThatCannotBeWritten) {
    // A plain file stands where the save needs a folder, so the path below it cannot be created.
    // Unlike a permission bit, this also stops a user with full rights.
    std::ofstream(m_dir / "blocked") << "";
    DataMgr mgr;
    mgr.savePath = m_dir / "blocked" / "Stage.json";
    EXPECT_FALSE(mgr.SaveData(1, Stage(1, Row3())));
    EXPECT_EQ(mgr.GetTotalStageCnt(), 1); // the list in memory changed anyway
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("blocked"), std::string::npos) << m_errors[0];
}

// --- Content rules ----------------------------------------------------------------------------

TEST(ValidateStages, AcceptsValidListsIncludingEmpty) {
    EXPECT_EQ(ValidateStages({}, 40), "");
    // 40 is the limit passed in and is itself allowed. Three tiles with 40 icons pass too, so the
    // icon count is not tied to the number of tiles.
    EXPECT_EQ(ValidateStages({Stage(1, Row3()), Stage(2, Row3(), 40)}, 40), "");
    // Listing floor by floor, lowest first, always satisfies the drawing order.
    EXPECT_EQ(
        ValidateStages({Stage(1, {{0, 0, 1}, {1, 0, 1}, {0, 0, 2}, {1, 1, 3}, {0, 0, 3}, {0, 0, 4}})}, 40),
        "");
}

TEST(ValidateStages, DuplicateStageNumbersAreRejected) {
    // The third entry also breaks the expected numbering, but a repeated number gets its own
    // message, which names both zero-based places.
    const std::string message = ValidateStages({Stage(1, Row3()), Stage(2, Row3()), Stage(2, Row3())}, 40);
    EXPECT_NE(message.find("stage 2 is listed twice (Stages[1] and Stages[2])"), std::string::npos)
        << message;
}

TEST(ValidateStages, ReportsTheFirstFaultOnly) {
    // Stage 1 is fine; stage 2 has both a bad icon count and a bad tile: the count comes first.
    const std::string message =
        ValidateStages({Stage(1, Row3()), Stage(2, {{0, 0, 1}, {1, 0, 1}, {9, 0, 1}}, 0)}, 40);
    // Comparing the whole text shows that nothing is added for row 9, which lies beyond the
    // highest row, 8.
    EXPECT_EQ(message, "stage 2: blockTypeCnt is 0, must be 1 to 40 (the number of icon sprites)");
}

// One lower tile U and one upper tile T, with T listed first: a fault exactly when T covers U.
struct CoverCase {
    // Offsets in the labels are those of the upper tile from the lower one, with x for row and y
    // for col: (x-1,y) from (3,3) is row 2, col 3.
    const char* label;
    TileData lower;
    TileData upper;
    bool covers;             // with even_interval_y
    // Read just for the runs without the flag, and it matters only where covers is true.
    bool coversFlatY = true; // without (false only where the two lie a row apart)
};

TEST(ValidateStages, DrawingOrderFollowsTheCoverGeometry) {
    // With the flag, a floor 1 tile at (3,3) is covered from floor 2 by rows 2 to 3 and cols 2 to
    // 3; a floor 2 tile there is covered from floor 3 at rows 3 to 4, cols 3 to 4. Without the
    // flag, the rows of the table that differ in col stop covering.
    const std::vector<CoverCase> cases = {
        // Odd lower floor, upper floor of the other parity: cells up and to the left.
        {"odd under even, (x-1,y-1)", {3, 3, 1}, {2, 2, 2}, true, false},
        {"odd under even, (x,y-1)", {3, 3, 1}, {3, 2, 2}, true, false},
        {"odd under even, (x-1,y)", {3, 3, 1}, {2, 3, 2}, true},
        {"odd under even, (x,y)", {3, 3, 1}, {3, 3, 2}, true},
        {"odd under even, (x+1,y)", {3, 3, 1}, {4, 3, 2}, false},
        {"odd under even, (x,y+1)", {3, 3, 1}, {3, 4, 2}, false},
        {"odd under even, (x-2,y)", {3, 3, 1}, {1, 3, 2}, false},
        // Even lower floor: cells down and to the right.
        {"even under odd, (x+1,y+1)", {3, 3, 2}, {4, 4, 3}, true, false},
        {"even under odd, (x+1,y)", {3, 3, 2}, {4, 3, 3}, true},
        {"even under odd, (x,y+1)", {3, 3, 2}, {3, 4, 3}, true, false},
        {"even under odd, (x-1,y-1)", {3, 3, 2}, {2, 2, 3}, false},
        {"even under odd, (x-1,y)", {3, 3, 2}, {2, 3, 3}, false},
        // Same parity: only the same cell.
        {"floor 2 under 4, same cell", {3, 3, 2}, {3, 3, 4}, true},
        {"floor 2 under 4, (x+1,y)", {3, 3, 2}, {4, 3, 4}, false},
        {"floor 1 under 3, same cell", {3, 3, 1}, {3, 3, 3}, true},
        {"floor 1 under 3, (x-1,y-1)", {3, 3, 1}, {2, 2, 3}, false},
        // Three floors apart is the other parity again.
        {"floor 1 under 4, (x-1,y-1)", {3, 3, 1}, {2, 2, 4}, true, false},
        {"floor 1 under 4, (x+1,y+1)", {3, 3, 1}, {4, 4, 4}, false},
    };
    // Brings the list to three tiles, as the tile count rule asks. It lies far from the cells
    // around (3,3), so it takes no part in the covering.
    const TileData filler{8, 9, 1};
    for (const CoverCase& c : cases) {
        for (bool evenY : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (evenY ? ", even_interval_y" : ", flat"));
            const std::string upperFirst =
                ValidateStages({Stage(1, {c.upper, c.lower, filler}, 1, evenY)}, 40);
            // Reads as evenY ? covers : (covers && coversFlatY). The first row, (2,2) over (3,3),
            // is therefore a fault with the flag and passes without it.
            if (evenY ? c.covers : c.covers && c.coversFlatY) {
                // The upper tile is listed first, so its zero-based index in the message is 0.
                EXPECT_NE(upperFirst.find("tile 0"), std::string::npos) << upperFirst;
                EXPECT_NE(upperFirst.find("which it covers"), std::string::npos) << upperFirst;
            } else {
                EXPECT_EQ(upperFirst, "");
            }
            // Listed after the tile it covers, any upper tile is fine.
            EXPECT_EQ(ValidateStages({Stage(1, {c.lower, c.upper, filler}, 1, evenY)}, 40), "");
        }
    }
}

// --- The file text ----------------------------------------------------------------------------

TEST(StageFile, ParseAndWriteRoundTrip) {
    // The tiles of stage 2 have three different numbers each, so mixing up row, col or floor on
    // one side of the round trip would show.
    const JsonData data{{Stage(1, Row3(), 3, true), Stage(2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 4)}};
    const std::string text = StageFileText(data);
    JsonData parsed;
    EXPECT_EQ(ParseStageFile(text, parsed), "");
    EXPECT_EQ(parsed, data);
}

TEST(StageFile, SyntaxErrorsNameLineAndColumn) {
    struct Case {
        const char* text;
        const char* position;
    };
    // Lines and columns count from 1. In the third text the bracket that closes too early is the
    // 13th character, after the 12 characters up to and including the opening square bracket.
    const std::vector<Case> cases = {
        {"", "line 1, column 1"},
        {"x", "line 1, column 1"},
        {"{\"Stages\": [}", "line 1, column 13"},
        {"{\n  \"Stages\": [\n    x\n]}", "line 3, column 5"},
        {"{\n\"Stages\":\n", "line 3, column 1"}, // ends early, right after a line break
        {"{\"Stages\": []}\n,", "line 2, column 1"},
    };
    for (const Case& c : cases) {
        JsonData out;
        const std::string message = ParseStageFile(c.text, out);
        // The position comes first here because ParseStageFile knows no file name; in the messages
        // of a failed load the path stands in front of it.
        EXPECT_EQ(message.rfind(c.position, 0), 0u) << c.text << " -> " << message;
    }
}

TEST(StageFile, NlohmannMappingUsesTheFileKeys) {
    // ordered_json keeps keys in the order they were added, so the dump shows the order in which
    // the mapping writes them.
    const nlohmann::ordered_json j = Stage(4, {{1, 2, 3}}, 5, true);
    EXPECT_EQ(j.dump(), "{\"stage\":4,\"blockTypeCnt\":5,\"even_interval_y\":true,\"tiles\":[{\"row\":1,"
                        "\"col\":2,\"floor\":3}]}");
    // A plain nlohmann::json sorts its keys by name. Reading the stage back from it shows that the
    // mapping finds values by key and not by position.
    const nlohmann::json plain = j;
    EXPECT_EQ(plain.get<StageData>(), Stage(4, {{1, 2, 3}}, 5, true));
}

} // namespace
