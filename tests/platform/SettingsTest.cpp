/*
 * Exercises a store of integers, and of tables of integers one level deep, that is read from a
 * JSON file when it is built and written back by Save. A restart is played by building a second
 * Settings on the same path, so what it sees can come from the file alone. The fixture gives each
 * test a fresh folder and swaps the log's sink for one that gathers error lines, which lets a test
 * demand silence or exactly one complaint. Many tests plant damaged text, links, folders or a FIFO
 * at or beside the file's place. They demand that whatever might hold a player's progress stays
 * intact, and that saving works again once the place is free.
 */
#include "platform/settings/Settings.h"

#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Log;
using platform::LogLevel;
using platform::Settings;

namespace {

// Read in binary, so the bytes compare exactly. A file that is missing or cannot be opened gives
// an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the content and closes the file on return, so a Settings built next sees all of it. The
// folder must exist.
void WriteAll(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Adds to the file name without a separator: settings.json and ".bad" give settings.json.bad,
// where operator/ would give a child path.
fs::path WithSuffix(fs::path path, const char* suffix) {
    path += suffix;
    return path;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id together keep tests that run in parallel out of each
        // other's folders.
        m_dir = fs::temp_directory_path() / (std::string("pf_settings_") + info->test_suite_name() + "_" +
                                             info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Keeps the sink that was in place, so that TearDown can put it back. Lines below the
        // error level are dropped here.
        m_oldSink = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) {
                m_errors.emplace_back(line);
            }
        });
    }
    void TearDown() override {
        // Comes first because the installed sink holds `this`, and the fixture is destroyed after
        // TearDown.
        Log::SetSink(std::move(m_oldSink));
        fs::remove_all(m_dir);
    }

    fs::path File() const { return m_dir / "settings.json"; }

    fs::path m_dir;
    // Grows over the whole test; tests that loop over cases clear it at the start of each round.
    std::vector<std::string> m_errors;
    Log::Sink m_oldSink;
};

TEST_F(SettingsTest, MissingFileStartsEmptyWithoutComplaint) {
    Settings settings(File());
    EXPECT_TRUE(settings.All().empty());
    EXPECT_EQ(settings.GetInt("max_stage", 1), 1);
    // GetInt just returned its second argument as a default and did not store it.
    EXPECT_FALSE(settings.HasKey("max_stage"));
    EXPECT_TRUE(m_errors.empty());
    EXPECT_FALSE(fs::exists(File())); // reading never creates the file
}

// Save is not called here, so the reads can be answered from memory alone.
TEST_F(SettingsTest, ValuesChangeInMemoryAtOnce) {
    Settings settings(File());
    settings.SetInt("undo_item", 10);
    EXPECT_TRUE(settings.HasKey("undo_item"));
    EXPECT_EQ(settings.GetInt("undo_item", 0), 10);
    settings.SetInt("undo_item", 9);
    EXPECT_EQ(settings.GetInt("undo_item", 0), 9);
    EXPECT_EQ(settings.GetInt("Undo_item", -1), -1); // keys compare exactly
    settings.DeleteKey("undo_item");
    EXPECT_FALSE(settings.HasKey("undo_item"));
    EXPECT_EQ(settings.GetInt("undo_item", 7), 7);
    settings.DeleteKey("never_set"); // harmless
    settings.SetInt("a", 1);
    settings.SetInt("b", 2);
    settings.DeleteAll();
    EXPECT_TRUE(settings.All().empty());
}

TEST_F(SettingsTest, SurvivesARestart) {
    {
        Settings settings(File());
        settings.SetInt("max_stage", 12);
        settings.SetInt("max_slot", 8);
        // The smallest int, written as a difference because 2147483648 does not fit an int and the
        // minus sign is applied after the literal.
        settings.SetInt("negative", -2147483647 - 1);
        settings.SetInt("big", 2147483647);
        // The quotes and the newline have to be escaped in JSON, so this key tests writer and
        // reader together.
        settings.SetInt("odd \"key\"\n", 5);
        ASSERT_TRUE(settings.Save());
    }
    // The first store is gone by now, so each value below has been through the file.
    Settings again(File());
    EXPECT_EQ(again.GetInt("max_stage", 1), 12);
    EXPECT_EQ(again.GetInt("max_slot", 7), 8);
    EXPECT_EQ(again.GetInt("negative", 0), -2147483647 - 1);
    EXPECT_EQ(again.GetInt("big", 0), 2147483647);
    EXPECT_EQ(again.GetInt("odd \"key\"\n", 0), 5);
    EXPECT_EQ(again.All().size(), 5u);
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(SettingsTest, TablesSurviveARestartAndGiveWayToIntegers) {
    {
        Settings settings(File());
        ASSERT_TRUE(settings.SetIn("best_score", "12", 840));
        ASSERT_TRUE(settings.SetIn("best_score", "3", -2147483647 - 1));
        ASSERT_TRUE(settings.SetIn("stars", "odd \"name\"\n", 3));
        ASSERT_TRUE(settings.SetInt("max_stage", 13));
        ASSERT_TRUE(settings.Save());
    }
    Settings again(File());
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(again.GetIn("best_score", "12"), 840);
    EXPECT_EQ(again.GetIn("best_score", "3"), -2147483647 - 1);
    EXPECT_EQ(again.GetIn("stars", "odd \"name\"\n"), 3);
    // A name missing from a table gives nullopt, so a caller can tell it from a stored number such
    // as 0.
    EXPECT_EQ(again.GetIn("stars", "4"), std::nullopt);
    ASSERT_NE(again.GetTable("best_score"), nullptr);
    EXPECT_EQ(again.GetTable("best_score")->size(), 2u);
    EXPECT_EQ(again.GetInt("best_score", -1), -1) << "a table is no integer";
    EXPECT_EQ(again.GetTable("max_stage"), nullptr);

    // Each takes the other's place whole.
    ASSERT_TRUE(again.SetInt("best_score", 5));
    EXPECT_EQ(again.GetIn("best_score", "12"), std::nullopt);
    EXPECT_EQ(again.GetInt("best_score", 0), 5);
    ASSERT_TRUE(again.SetIn("max_stage", "1", 1));
    EXPECT_EQ(again.GetInt("max_stage", -1), -1);
    // This goes with the damaged files below, where a table with an empty name is rejected on
    // reading. Accepting one here would cost the whole file at the next start.
    EXPECT_FALSE(again.SetIn("stars", "", 1)) << "an empty name could not be read back";
    ASSERT_TRUE(again.Save());
    Settings third(File());
    // Both keys have changed kind, "best_score" to an integer and "max_stage" to a table, and the
    // file must carry the new kinds.
    EXPECT_EQ(third.All(), again.All());
}

TEST_F(SettingsTest, DeletionsSurviveARestart) {
    {
        Settings settings(File());
        settings.SetInt("keep", 1);
        settings.SetInt("drop", 2);
        // Saved once with "drop" in it, or the second save would have nothing to remove and the
        // test would pass for the wrong reason.
        ASSERT_TRUE(settings.Save());
        settings.DeleteKey("drop");
        ASSERT_TRUE(settings.Save());
    }
    Settings again(File());
    EXPECT_TRUE(again.HasKey("keep"));
    EXPECT_FALSE(again.HasKey("drop"));
}

TEST_F(SettingsTest, FileIsOneObjectWithSortedKeys) {
    Settings settings(File());
    // Set in the order mix, hint, undo, so a file that kept the order of insertion would fail.
    settings.SetInt("mix_item", 3);
    settings.SetInt("hint_item", 2);
    settings.SetInt("undo_item", 1);
    ASSERT_TRUE(settings.Save());
    const std::string text = ReadAll(File());
    const auto hint = text.find("\"hint_item\"");
    const auto mix = text.find("\"mix_item\"");
    const auto undo = text.find("\"undo_item\"");
    // Checked before the comparisons, since npos is the largest possible value and a missing key
    // could pass as the later one.
    ASSERT_NE(hint, std::string::npos);
    ASSERT_NE(mix, std::string::npos);
    ASSERT_NE(undo, std::string::npos);
    EXPECT_LT(hint, mix);
    EXPECT_LT(mix, undo);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST_F(SettingsTest, SaveReplacesAtomicallyAndLeavesNoTemporaryFile) {
    // A stale temporary file must neither stop the save nor survive it.
    WriteAll(WithSuffix(File(), ".tmp"), "left over from a crash");
    Settings settings(File());
    settings.SetInt("max_stage", 3);
    ASSERT_TRUE(settings.Save());
    EXPECT_FALSE(fs::exists(WithSuffix(File(), ".tmp")));
    // The first save created the file; this one has to replace an existing one.
    settings.SetInt("max_stage", 4);
    ASSERT_TRUE(settings.Save());
    EXPECT_FALSE(fs::exists(WithSuffix(File(), ".tmp")));
    EXPECT_EQ(Settings(File()).GetInt("max_stage", 0), 4);
}

TEST_F(SettingsTest, SaveCreatesMissingFolders) {
    const fs::path nested = m_dir / "a" / "b" / "settings.json";
    Settings settings(nested);
    settings.SetInt("k", 1);
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(Settings(nested).GetInt("k", 0), 1);
}

TEST_F(SettingsTest, FailedSaveKeepsValuesAndLogs) {
    // A plain file where the folder should be: the folder cannot be made.
    WriteAll(m_dir / "blocked", "");
    Settings settings(m_dir / "blocked" / "settings.json");
    settings.SetInt("max_stage", 5);
    EXPECT_FALSE(settings.Save());
    // A failed save leaves memory alone, so the game can go on with its values.
    EXPECT_EQ(settings.GetInt("max_stage", 1), 5);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("blocked"), std::string::npos) << m_errors[0];
}

TEST_F(SettingsTest, FailedRenameLeavesNoTemporaryFile) {
    // A non-empty folder in place of the file: the rename over it fails.
    fs::create_directories(File() / "inside");
    Settings settings(File());
    settings.SetInt("k", 1);
    EXPECT_FALSE(settings.Save());
    EXPECT_FALSE(fs::exists(WithSuffix(File(), ".tmp")));
    EXPECT_FALSE(fs::exists(WithSuffix(File(), ".bad"))); // a folder is not a damaged file
    EXPECT_FALSE(m_errors.empty());
    // The change is still pending, so a later Save tries again.
    fs::remove_all(File());
    EXPECT_TRUE(settings.Save());
    EXPECT_EQ(Settings(File()).GetInt("k", 0), 1);
}

TEST_F(SettingsTest, KeyThatJsonCannotHoldIsRefusedSoSavesKeepWorking) {
    Settings settings(File());
    EXPECT_TRUE(settings.SetInt("ok", 1));
    // None of the first three is valid UTF-8: FF occurs nowhere in it, C0 80 is an overlong form
    // of NUL, and ED A0 80 encodes a surrogate. The last two are refused for their length, zero
    // and 300 bytes; keys of up to 254 bytes are accepted further down.
    for (const std::string& key : {std::string("bad\xff"), std::string("\xc0\x80"),
                                   std::string("\xed\xa0\x80"), std::string(), std::string(300, 'k')}) {
        m_errors.clear();
        EXPECT_FALSE(settings.SetInt(key, 2));
        EXPECT_FALSE(settings.HasKey(key));
        EXPECT_EQ(m_errors.size(), 1u);
    }
    EXPECT_TRUE(settings.SetInt("\xed\x95\x9c", 3)); // a Korean syllable is fine
    EXPECT_TRUE(settings.Save());
    // Just "ok" and the Korean key were taken. A refused key that had slipped in would raise the
    // count or spoil the file.
    EXPECT_EQ(Settings(File()).All().size(), 2u);
}

TEST_F(SettingsTest, SaveNeverFollowsAPlantedTemporaryFile) {
    const fs::path outside = fs::path(File()).parent_path() / "outside.txt";
    WriteAll(outside, "keep me");
    // Opening the temporary path to write would go through this link and wipe the file outside.
    fs::create_symlink(outside, WithSuffix(File(), ".tmp"));
    Settings settings(File());
    settings.SetInt("max_stage", 4);
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadAll(outside), "keep me");
    // symlink_status looks at the link itself, so even a link that leads nowhere would count as
    // still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(WithSuffix(File(), ".tmp"))));
    EXPECT_EQ(Settings(File()).GetInt("max_stage", 1), 4);
}

struct DamagedCase {
    const char* label;
    std::string content;
    const char* problem; // a fragment of the logged reason
};

TEST_F(SettingsTest, DamagedFileIsKeptAsideAndDefaultsApply) {
    // 2147483648 and -2147483649 lie one beyond each end of a 32-bit int, and 1e400 is far above
    // the largest double, about 1.8e308. The last case is valid JSON padded with 2 MiB of blanks,
    // so its size alone condemns it. The deep cases would cost a recursive parser a stack frame
    // for each of up to 100,000 brackets.
    const std::vector<DamagedCase> cases = {
        {"garbage", "\x01\x02 not json at all", "not valid JSON"},
        {"truncated", "{\"max_stage\": 12, \"max_sl", "not valid JSON"},
        {"empty", "", "empty"},
        {"array", "[1, 2, 3]", "expected a JSON object"},
        {"number", "42", "expected a JSON object"},
        {"string value", "{\"max_stage\": \"12\"}", "\"max_stage\""},
        {"fraction", "{\"max_stage\": 1.5}", "\"max_stage\""},
        {"boolean", "{\"ok\": 1, \"max_slot\": true}", "\"max_slot\""},
        // A table holds integers, one level deep.
        {"nested table", "{\"stars\": {\"1\": {\"v\": 1}}}", "in \"stars\", the value of \"1\""},
        {"table of a fraction", "{\"stars\": {\"1\": 1.5}}", "in \"stars\", the value of \"1\""},
        {"table with an empty name", "{\"stars\": {\"\": 3}}", "in \"stars\", a name is empty"},
        {"too large", "{\"max_stage\": 2147483648}", "\"max_stage\""},
        {"too small", "{\"max_stage\": -2147483649}", "\"max_stage\""},
        {"null", "{\"max_stage\": null}", "\"max_stage\""},
        // A number no double holds used to escape the check and be overwritten by the next save.
        {"overflow", "{\"max_stage\": 12, \"undo_item\": 1e400}", "1e400"},
        {"negative overflow", "{\"max_stage\": -1e400}", "1e400"},
        {"duplicate key", "{\"max_stage\": 12, \"max_stage\": 2}", "\"max_stage\" appears twice"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "nested more than"},
        {"deep object", "{\"a\": " + std::string(50000, '[') + "1" + std::string(50000, ']') + "}",
         "nested more than"},
        {"too long", "{\"k\": 1" + std::string(2u << 20, ' ') + "}", "larger than"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.label);
        m_errors.clear();
        WriteAll(File(), c.content);
        const fs::path bad = WithSuffix(File(), ".bad");
        // An older copy is in the way in each round, so the damaged file has to take ".bad.1".
        WriteAll(bad, "an older damaged copy");

        Settings settings(File());
        EXPECT_TRUE(settings.All().empty());
        EXPECT_EQ(settings.GetInt("max_stage", 1), 1);
        // The damaged file was moved away and not copied, so the next save finds the place free.
        EXPECT_FALSE(fs::exists(File()));
        // The older copy stays; the new one takes the next free name.
        EXPECT_EQ(ReadAll(bad), "an older damaged copy");
        EXPECT_EQ(ReadAll(WithSuffix(File(), ".bad.1")), c.content);
        // One line has to tell the player all three things: which file, what is wrong with it and
        // where it went.
        ASSERT_EQ(m_errors.size(), 1u);
        EXPECT_NE(m_errors[0].find(File().string()), std::string::npos) << m_errors[0];
        EXPECT_NE(m_errors[0].find(c.problem), std::string::npos) << m_errors[0];
        EXPECT_NE(m_errors[0].find(".bad.1"), std::string::npos) << m_errors[0];

        // The game goes on: a save writes a fresh, readable file.
        settings.SetInt("max_stage", 2);
        ASSERT_TRUE(settings.Save());
        EXPECT_EQ(Settings(File()).GetInt("max_stage", 1), 2);
        // Both names are freed for the next round, which expects ".bad.1" again and would
        // otherwise be given ".bad.2".
        fs::remove(bad);
        fs::remove(WithSuffix(File(), ".bad.1"));
    }
}

// Names already taken beside the file: the damaged file goes to the first free one and no
// older copy is replaced. With every name taken it stays in place and no save replaces it.
TEST_F(SettingsTest, DamagedFileTakesAFreeNameOrStaysWhereItIs) {
    struct Case {
        const char* label;
        std::vector<std::string> files;   // suffixes of older copies
        std::vector<std::string> folders; // suffixes taken by folders
        std::string keptAs;               // empty: nowhere free
    };
    std::vector<std::string> all;
    // A hundred names in all: ".bad", then ".bad.1" to ".bad.99".
    for (int i = 0; i < 100; ++i) {
        all.push_back(i == 0 ? std::string(".bad") : ".bad." + std::to_string(i));
    }
    const std::vector<Case> cases = {
        {"a folder named .bad", {}, {".bad"}, ".bad.1"},
        {"two older copies", {".bad", ".bad.1"}, {}, ".bad.2"},
        {"a gap is used", {".bad", ".bad.2"}, {}, ".bad.1"},
        {"every name taken", all, {}, ""},
    };
    const std::string damaged = "{\"max_stage\": 40, \"max_sl";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_errors.clear();
        WriteAll(File(), damaged);
        for (const std::string& f : c.files) {
            // Each copy holds its own suffix, so copies that were swapped or replaced are noticed.
            WriteAll(WithSuffix(File(), f.c_str()), "older " + f);
        }
        for (const std::string& f : c.folders) {
            // The inner folder keeps this one from being empty, and finding it again later shows
            // that nothing took its place.
            fs::create_directories(WithSuffix(File(), f.c_str()) / "inside");
        }

        Settings settings(File());
        EXPECT_TRUE(settings.All().empty());
        ASSERT_EQ(m_errors.size(), 1u);
        EXPECT_NE(m_errors[0].find("not valid JSON"), std::string::npos) << m_errors[0];
        for (const std::string& f : c.files) {
            EXPECT_EQ(ReadAll(WithSuffix(File(), f.c_str())), "older " + f);
        }
        for (const std::string& f : c.folders) {
            EXPECT_TRUE(fs::is_directory(WithSuffix(File(), f.c_str()) / "inside"));
        }
        settings.SetInt("max_stage", 2);
        // With a free name the damaged bytes are found there and saving works. With none the store
        // refuses to save, so that the one copy of the damaged file is not lost.
        if (!c.keptAs.empty()) {
            EXPECT_EQ(ReadAll(WithSuffix(File(), c.keptAs.c_str())), damaged);
            EXPECT_NE(m_errors[0].find(c.keptAs), std::string::npos) << m_errors[0];
            EXPECT_TRUE(settings.Save());
            EXPECT_EQ(Settings(File()).GetInt("max_stage", 1), 2);
        } else {
            EXPECT_NE(m_errors[0].find("nothing is saved over it"), std::string::npos) << m_errors[0];
            EXPECT_FALSE(settings.Save());
            EXPECT_EQ(ReadAll(File()), damaged) << "the damaged file is still there to be looked at";
            EXPECT_EQ(m_errors.size(), 1u) << "one line says it all";
        }
    }
}

// Something at the file's place that cannot be read is not damage: it stays, and the game
// plays from defaults without saving over it (the player's progress may be in there).
TEST_F(SettingsTest, FileThatCannotBeReadIsKeptAndNeverSavedOver) {
    const fs::path target = m_dir / "elsewhere.json";
    const std::string progress = "{\"max_stage\": 40}\n";
    struct Case {
        const char* label;
        // Runs after the folder was made anew, as each obstacle needs the file's name to be free.
        std::function<void()> make;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"a link to progress",
         [&] {
             WriteAll(target, progress);
             fs::create_symlink(target, File());
         },
         "symbolic link"},
        {"a dangling link", [&] { fs::create_symlink(m_dir / "gone.json", File()); }, "symbolic link"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { fs::create_directories(File() / "inside"); }, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_errors.clear();
        c.make();
        // The type of the entry itself is taken, without following a link, so replacing a link by
        // a plain file would show.
        const auto before = fs::symlink_status(File()).type();

        Settings settings(File());
        EXPECT_TRUE(settings.All().empty());
        ASSERT_EQ(m_errors.size(), 1u);
        EXPECT_NE(m_errors[0].find(File().string()), std::string::npos) << m_errors[0];
        EXPECT_NE(m_errors[0].find(c.problem), std::string::npos) << m_errors[0];
        EXPECT_NE(m_errors[0].find("nothing is saved over it"), std::string::npos) << m_errors[0];
        // The reason is also kept in the store, so a caller can ask for it without reading the
        // log.
        EXPECT_FALSE(settings.saveRefusal().empty());

        settings.SetInt("max_stage", 2);
        EXPECT_FALSE(settings.Save());
        // The second attempt shows that the refusal lasts and stays silent: the count of errors
        // below is still one.
        EXPECT_FALSE(settings.Save());
        EXPECT_EQ(m_errors.size(), 1u) << "one line, not one per save";
        EXPECT_EQ(fs::symlink_status(File()).type(), before) << "left as it was";
        EXPECT_FALSE(fs::exists(WithSuffix(File(), ".bad")));
        // Just the first case creates the target, and its content must come through both attempts.
        if (fs::exists(target)) {
            EXPECT_EQ(ReadAll(target), progress);
        }

        // Once nothing is left at the place, saving is safe again.
        fs::remove_all(File());
        EXPECT_TRUE(settings.Save());
        EXPECT_EQ(Settings(File()).GetInt("max_stage", 1), 2);
    }
}

// Another owner's file of mode 0600: this process may not read it, and must not rename
// defaults over it either.
TEST_F(SettingsTest, FileOfAnotherOwnerIsKeptAndNeverSavedOver) {
    const std::string progress = "{\"max_stage\": 40}\n";
    WriteAll(File(), progress);
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    // The folder is open to all, so only the store's own refusal stops a rename over the file.
    fs::permissions(m_dir, fs::perms::all);
    // Permissions do not stop root from reading, so a root run needs a child that becomes another
    // user. Any other user just takes the rights away from its own file.
    const bool root = ::geteuid() == 0;
    if (!root) {
        fs::permissions(File(), fs::perms::none); // our own file made unreadable instead
    }
    // Giving up root cannot be undone, so a child does it and the parent keeps the rights it needs
    // to check and clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports by exit code, since its failed expectations would not reach the parent's
    // results. The group is changed before the user, because after setuid the process may no
    // longer change its group.
    if (child == 0) {
        // 1: could not become another user; 2: read it; 3: no refusal logged; 4: saved over it.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(1);
        }
        int code = 0;
        {
            // Lives in its own block so that its destructor runs; _exit would skip it.
            Settings settings(File());
            if (settings.HasKey("max_stage")) {
                code = 2;
            } else if (m_errors.size() != 1 ||
                       m_errors[0].find("nothing is saved over it") == std::string::npos) {
                code = 3;
            } else {
                settings.SetInt("max_stage", 2);
                if (settings.Save()) {
                    code = 4;
                }
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 1) {
        GTEST_SKIP() << "this process may not become another user";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Gives the owner its rights back, or the parent could not read the file in a run without
    // root.
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadAll(File()), progress);
}

TEST_F(SettingsTest, SaveNeverReplacesALinkThatAppearedAfterLoading) {
    const fs::path outside = m_dir / "outside.json";
    WriteAll(outside, "keep me");
    Settings settings(File());
    settings.SetInt("max_stage", 3);
    // Planted after the store found the place empty, so Save has to look again and cannot rely on
    // what it saw when loading.
    fs::create_symlink(outside, File());
    EXPECT_FALSE(settings.Save());
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("symbolic link"), std::string::npos) << m_errors[0];
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadAll(outside), "keep me");
}

// Whatever `set` takes, the file written stays one the next start reads: 4,200 keys of 256
// bytes used to make a file of over a megabyte, which the next start set aside with all the
// progress in it.
TEST_F(SettingsTest, SetIsBoundedSoTheFileWrittenIsAlwaysReadBack) {
    struct Case {
        const char* label;
        // The number in front keeps the keys distinct. It adds one to four digits, so the long
        // keys are 251 to 254 bytes.
        std::function<std::string(int)> key;
        std::size_t count;
        // A word from the logged reason that tells which of the two bounds, number of keys or size
        // of the file, stopped the set.
        const char* refusal;
        bool inTable; // set as entries of one table, each entry counting as a key
    };
    const std::vector<Case> cases = {
        {"many long keys", [](int i) { return std::to_string(i) + std::string(250, 'k'); }, 4200, "keys",
         false},
        // Control characters are written six bytes each: the size bound comes first.
        {"keys that escape", [](int i) { return std::to_string(i) + std::string(250, '\x01'); }, 4200,
         "bytes", false},
        {"many table entries", [](int i) { return std::to_string(i); }, 4200, "keys", true},
        {"table entries that escape", [](int i) { return std::to_string(i) + std::string(250, '\x01'); },
         4200, "bytes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_errors.clear();
        Settings settings(File());
        ASSERT_TRUE(settings.SetInt("max_stage", 40));
        // Counts what was accepted. The loop goes on after the first refusal, and each later one
        // must be logged as well.
        std::size_t taken = 0;
        std::string refused;
        for (std::size_t i = 0; i < c.count; ++i) {
            const std::string key = c.key(static_cast<int>(i));
            const bool set =
                c.inTable ? settings.SetIn("stars", key, 7, &refused) : settings.SetInt(key, 7, &refused);
            taken += set ? 1 : 0;
        }
        // Both sides are needed: the bound must be reached within the 4,200 attempts, yet not
        // before a single key was taken.
        EXPECT_LT(taken, c.count);
        EXPECT_GT(taken, 0u);
        EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
        EXPECT_EQ(m_errors.size(), c.count - taken) << "each refusal is logged";
        EXPECT_LE(settings.All().size(), Settings::kMaxKeys);
        // 41 is as long as 40 when written, so neither the number of keys nor the size grows.
        EXPECT_TRUE(settings.SetInt("max_stage", 41)) << "a key already held can still change";
        ASSERT_TRUE(settings.Save());
        EXPECT_LE(fs::file_size(File()), Settings::kMaxBytes);

        m_errors.clear();
        Settings again(File());
        // GoogleTest evaluates the streamed part just when the check fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(m_errors.empty()) << m_errors.front();
        EXPECT_EQ(again.GetInt("max_stage", 1), 41);
        // Equality with the full store shows that nothing accepted was lost on the way through the
        // file.
        EXPECT_EQ(again.All(), settings.All());
        // Room again once keys go.
        again.DeleteAll();
        EXPECT_TRUE(again.SetInt(c.key(0), 1));
    }
}

TEST_F(SettingsTest, IntegerEdgesAreAccepted) {
    // The two ends of a 32-bit int, the neighbours of the values rejected as damage above. "-0" is
    // a valid JSON number and has to read as plain 0.
    WriteAll(File(), "{\"min\": -2147483648, \"max\": 2147483647, \"zero\": 0, \"neg\": -0}");
    Settings settings(File());
    EXPECT_EQ(settings.GetInt("min", 1), -2147483647 - 1);
    EXPECT_EQ(settings.GetInt("max", 1), 2147483647);
    EXPECT_EQ(settings.GetInt("zero", 1), 0);
    EXPECT_EQ(settings.GetInt("neg", 1), 0);
    EXPECT_TRUE(m_errors.empty());
    // No copy set aside means that the file was accepted as it stands.
    EXPECT_FALSE(fs::exists(WithSuffix(File(), ".bad")));
}

} // namespace
