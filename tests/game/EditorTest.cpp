// The stage editor: tiles in tool mode, toggles picked through their box areas, undo and redo,
// and the round trip through the stage store: what it saves loads in the game with the same
// tiles and passes the stage check.

#include "GameFixture.h"
#include "game/editor/StageEditor.h"

#include <fmt/format.h>

using namespace testgame;

namespace {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = FreshDir("editor");
        m_file = m_dir / "stages.json";
        JsonData data{{StageData{1, 2, false, Block(0, 2, 0, 1, 1), {}}}};
        std::ofstream(m_file) << StageFileText(data);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Screen pixel (top-left origin) of a cell's tile centre on floor 1, as the editor lays out.
    static platform::Vec2 CellCentre(int row, int col) {
        return {StageEditor::kLeft + StageEditor::kScale * (120.0f * row + 60.0f),
                StageEditor::kTop + StageEditor::kScale * (130.0f * col + 65.0f)};
    }

    fs::path m_dir;
    fs::path m_file;
};

TEST_F(EditorTest, TogglesCellsAndSavesWhatTheGameLoads) {
    std::vector<TileData> expected;
    {
        platform::Engine engine(platform::Engine::Options{720, 1280, 1});
        std::string error;
        StageEditor* editor = StageEditor::Create(m_file, &error);
        ASSERT_NE(editor, nullptr) << error;
        engine.Step(1.0f / 60.0f);
        EXPECT_EQ(engine.scene().name(), "ToolScene");

        // Tool mode: every cell is a tile; the six of the stage shown, the rest green grid.
        std::vector<Tile*> tiles;
        engine.scene().root(0)->GetComponentsInChildren(tiles, false);
        ASSERT_EQ(tiles.size(), 90u);
        int shown = 0;
        for (Tile* t : tiles) {
            EXPECT_TRUE(t->isToolMode);
            shown += t->isShown() ? 1 : 0;
            EXPECT_EQ(t->greenGrid->activeSelf(), !t->isShown());
        }
        EXPECT_EQ(shown, 6);

        // Three clicks: two cells added, one removed; a click off the board changes nothing.
        ASSERT_TRUE(editor->ClickAt(CellCentre(3, 0)));
        ASSERT_TRUE(editor->ClickAt(CellCentre(3, 1)));
        ASSERT_TRUE(editor->ClickAt(CellCentre(0, 0)));
        EXPECT_FALSE(editor->ClickAt({700, 1250}));
        EXPECT_EQ(editor->Current().tiles.size(), 7u);
        EXPECT_NE(editor->HudText().find("7 tiles (2 more for a multiple of three)"), std::string::npos)
            << editor->HudText();
        EXPECT_FALSE(editor->faults().empty()) << "seven tiles break the multiple-of-three rule";
        std::string message;
        EXPECT_FALSE(editor->Save(&message));
        EXPECT_NE(message.find("not saved: stage 1: has 7 tiles"), std::string::npos) << message;

        // Undo the removal, redo it, undo again: eight tiles; one more click makes nine.
        editor->Undo();
        EXPECT_EQ(editor->Current().tiles.size(), 8u);
        editor->Redo();
        EXPECT_EQ(editor->Current().tiles.size(), 7u);
        editor->Undo();
        ASSERT_TRUE(editor->ClickAt(CellCentre(4, 0)));
        expected = editor->Current().tiles;
        ASSERT_EQ(expected.size(), 9u);
        EXPECT_TRUE(editor->faults().empty()) << editor->faults().front();
        editor->FinishMeasuring();
        EXPECT_EQ(editor->stats().deals, StageEditor::kStatsDeals);
        EXPECT_NE(editor->HudText().find("% solvable (200 deals)"), std::string::npos) << editor->HudText();
        ASSERT_TRUE(editor->Save(&message)) << message;
    }

    // The saved file passes the check, and the game loads the same tiles from it.
    std::ifstream in(m_file);
    std::stringstream text;
    text << in.rdbuf();
    JsonData checked;
    EXPECT_EQ(stagetools::CheckFile(text.str(), 40, 200, checked), std::vector<std::string>{});
    SessionOptions options;
    options.stages = m_file;
    Game g({}, options);
    ASSERT_TRUE(g.Start());
    const StageData& loaded = g.root()->dataMgr.GetStageData(1);
    EXPECT_EQ(loaded.tiles, expected);
    EXPECT_EQ(g.BoardTiles().size(), 9u);
}

// A save replaces the file with a new one: it used to turn a link into a plain file (the
// file it named left unsaved) and to replace a read-only file.
TEST_F(EditorTest, RefusesToSaveOverALinkOrAReadOnlyFile) {
    std::ifstream in(m_file);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path target = m_dir / "real.json";
    struct Case {
        const char* label;
        std::function<fs::path()> make; // the file the editor opens
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"a link",
         [&] {
             fs::copy_file(m_file, target, fs::copy_options::overwrite_existing);
             const fs::path link = m_dir / "link.json";
             fs::remove(link);
             fs::create_symlink(target, link);
             return link;
         },
         "is a symbolic link to "},
        {"a read-only file",
         [&] {
             fs::permissions(m_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return m_file;
         },
         "is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = c.make();
        const auto type = fs::symlink_status(file).type();
        platform::Engine engine(platform::Engine::Options{720, 1280, 1});
        std::string error;
        StageEditor* editor = StageEditor::Create(file, &error);
        ASSERT_NE(editor, nullptr) << error;
        ASSERT_TRUE(editor->ClickAt(CellCentre(3, 0)));
        ASSERT_TRUE(editor->ClickAt(CellCentre(3, 1)));
        ASSERT_TRUE(editor->ClickAt(CellCentre(4, 0)));
        ASSERT_TRUE(editor->faults().empty()) << editor->faults().front();
        std::string message;
        EXPECT_FALSE(editor->Save(&message));
        EXPECT_EQ(message.rfind("not saved: " + file.string() + " " + c.problem, 0), 0u) << message;
        EXPECT_NE(editor->HudText().find("not saved"), std::string::npos) << "the window says so too";
        EXPECT_EQ(fs::symlink_status(file).type(), type) << "left as it was";
        std::ifstream after(fs::canonical(file));
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
                  original);
    }
}

TEST_F(EditorTest, ShowsAStageTheCheckWouldRefuseInRedAndSaysSoOnce) {
    // A column of fifteen tiles and five icons: under half of its deals can be won.
    std::string tiles;
    for (int f = 1; f <= 15; ++f) {
        tiles += fmt::format(R"({}{{"row": 0, "col": 0, "floor": {}}})", f == 1 ? "" : ", ", f);
    }
    std::ofstream(m_file)
        << R"({"Stages": [{"stage": 1, "blockTypeCnt": 5, "even_interval_y": false, "tiles": [)" << tiles
        << "]}]}";
    platform::Engine engine(platform::Engine::Options{720, 1280, 1});
    std::string error;
    StageEditor* editor = StageEditor::Create(m_file, &error);
    ASSERT_NE(editor, nullptr) << error;
    editor->FinishMeasuring();
    ASSERT_EQ(editor->faults().size(), 1u);
    const std::string fault = editor->faults().front();
    EXPECT_NE(fault.find("deals proven winnable"), std::string::npos) << fault;
    EXPECT_NE(fault.find("under 99.5 %"), std::string::npos) << fault;
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(editor->HudText(), "<color=#c0392b>" + fault + "</color>"), 1) << editor->HudText();

    std::string message;
    EXPECT_FALSE(editor->Save(&message));
    EXPECT_NE(message.find("under 99.5 %"), std::string::npos) << message;
    const std::string hud = editor->HudText();
    EXPECT_NE(hud.find("not saved"), std::string::npos) << hud;
    EXPECT_EQ(count(hud, "under 99.5 %"), 1) << "the reason once, in red: " << hud;
}

TEST_F(EditorTest, RefusesAFileTheGameWouldNotRead) {
    std::ofstream(m_file)
        << R"({"Stages": [{"stage": 2, "blockTypeCnt": 1, "even_interval_y": false, "tiles": []}]})";
    platform::Engine engine(platform::Engine::Options{720, 1280, 1});
    std::string error;
    EXPECT_EQ(StageEditor::Create(m_file, &error), nullptr);
    EXPECT_NE(error.find("Stages[0] is stage 2 where stage 1 was expected"), std::string::npos) << error;
}

} // namespace
