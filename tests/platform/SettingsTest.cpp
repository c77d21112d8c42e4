#include "platform/settings/Settings.h"

#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Log;
using platform::LogLevel;
using platform::Settings;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

fs::path WithSuffix(fs::path path, const char* suffix) {
    path += suffix;
    return path;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("pf_settings_") + info->test_suite_name() + "_" +
                                             info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_oldSink = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) {
                m_errors.emplace_back(line);
            }
        });
    }
    void TearDown() override {
        Log::SetSink(std::move(m_oldSink));
        fs::remove_all(m_dir);
    }

    fs::path File() const { return m_dir / "settings.json"; }

    fs::path m_dir;
    std::vector<std::string> m_errors;
    Log::Sink m_oldSink;
};

TEST_F(SettingsTest, MissingFileStartsEmptyWithoutComplaint) {
    Settings settings(File());
    EXPECT_TRUE(settings.All().empty());
    EXPECT_EQ(settings.GetInt("max_stage", 1), 1);
    EXPECT_FALSE(settings.HasKey("max_stage"));
    EXPECT_TRUE(m_errors.empty());
    EXPECT_FALSE(fs::exists(File())); // reading never creates the file
}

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
        settings.SetInt("negative", -2147483647 - 1);
        settings.SetInt("big", 2147483647);
        settings.SetInt("odd \"key\"\n", 5);
        ASSERT_TRUE(settings.Save());
    }
    Settings again(File());
    EXPECT_EQ(again.GetInt("max_stage", 1), 12);
    EXPECT_EQ(again.GetInt("max_slot", 7), 8);
    EXPECT_EQ(again.GetInt("negative", 0), -2147483647 - 1);
    EXPECT_EQ(again.GetInt("big", 0), 2147483647);
    EXPECT_EQ(again.GetInt("odd \"key\"\n", 0), 5);
    EXPECT_EQ(again.All().size(), 5u);
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(SettingsTest, DeletionsSurviveARestart) {
    {
        Settings settings(File());
        settings.SetInt("keep", 1);
        settings.SetInt("drop", 2);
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
    settings.SetInt("mix_item", 3);
    settings.SetInt("hint_item", 2);
    settings.SetInt("undo_item", 1);
    ASSERT_TRUE(settings.Save());
    const std::string text = ReadAll(File());
    const auto hint = text.find("\"hint_item\"");
    const auto mix = text.find("\"mix_item\"");
    const auto undo = text.find("\"undo_item\"");
    ASSERT_NE(hint, std::string::npos);
    ASSERT_NE(mix, std::string::npos);
    ASSERT_NE(undo, std::string::npos);
    EXPECT_LT(hint, mix);
    EXPECT_LT(mix, undo);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST_F(SettingsTest, SaveReplacesAtomicallyAndLeavesNoTemporaryFile) {
    WriteAll(WithSuffix(File(), ".tmp"), "left over from a crash");
    Settings settings(File());
    settings.SetInt("max_stage", 3);
    ASSERT_TRUE(settings.Save());
    EXPECT_FALSE(fs::exists(WithSuffix(File(), ".tmp")));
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
    for (const std::string& key : {std::string("bad\xff"), std::string("\xc0\x80"),
                                   std::string("\xed\xa0\x80"), std::string(), std::string(300, 'k')}) {
        m_errors.clear();
        EXPECT_FALSE(settings.SetInt(key, 2));
        EXPECT_FALSE(settings.HasKey(key));
        EXPECT_EQ(m_errors.size(), 1u);
    }
    EXPECT_TRUE(settings.SetInt("\xed\x95\x9c", 3)); // a Korean syllable is fine
    EXPECT_TRUE(settings.Save());
    EXPECT_EQ(Settings(File()).All().size(), 2u);
}

TEST_F(SettingsTest, SaveNeverFollowsAPlantedTemporaryFile) {
    const fs::path outside = fs::path(File()).parent_path() / "outside.txt";
    WriteAll(outside, "keep me");
    fs::create_symlink(outside, WithSuffix(File(), ".tmp"));
    Settings settings(File());
    settings.SetInt("max_stage", 4);
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadAll(outside), "keep me");
    EXPECT_FALSE(fs::exists(fs::symlink_status(WithSuffix(File(), ".tmp"))));
    EXPECT_EQ(Settings(File()).GetInt("max_stage", 1), 4);
}

struct DamagedCase {
    const char* label;
    std::string content;
    const char* problem; // a fragment of the logged reason
};

TEST_F(SettingsTest, DamagedFileIsKeptAsideAndDefaultsApply) {
    const std::vector<DamagedCase> cases = {
        {"garbage", "\x01\x02 not json at all", "not valid JSON"},
        {"truncated", "{\"max_stage\": 12, \"max_sl", "not valid JSON"},
        {"empty", "", "empty"},
        {"array", "[1, 2, 3]", "expected a JSON object"},
        {"number", "42", "expected a JSON object"},
        {"string value", "{\"max_stage\": \"12\"}", "\"max_stage\""},
        {"fraction", "{\"max_stage\": 1.5}", "\"max_stage\""},
        {"boolean", "{\"ok\": 1, \"max_slot\": true}", "\"max_slot\""},
        {"nested", "{\"max_stage\": {\"v\": 1}}", "\"max_stage\""},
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
        WriteAll(bad, "an older damaged copy");

        Settings settings(File());
        EXPECT_TRUE(settings.All().empty());
        EXPECT_EQ(settings.GetInt("max_stage", 1), 1);
        EXPECT_FALSE(fs::exists(File()));
        EXPECT_EQ(ReadAll(bad), c.content); // the old bytes, replacing the older copy
        ASSERT_EQ(m_errors.size(), 1u);
        EXPECT_NE(m_errors[0].find(File().string()), std::string::npos) << m_errors[0];
        EXPECT_NE(m_errors[0].find(c.problem), std::string::npos) << m_errors[0];

        // The game goes on: a save writes a fresh, readable file.
        settings.SetInt("max_stage", 2);
        ASSERT_TRUE(settings.Save());
        EXPECT_EQ(Settings(File()).GetInt("max_stage", 1), 2);
        fs::remove(bad);
    }
}

TEST_F(SettingsTest, IntegerEdgesAreAccepted) {
    WriteAll(File(), "{\"min\": -2147483648, \"max\": 2147483647, \"zero\": 0, \"neg\": -0}");
    Settings settings(File());
    EXPECT_EQ(settings.GetInt("min", 1), -2147483647 - 1);
    EXPECT_EQ(settings.GetInt("max", 1), 2147483647);
    EXPECT_EQ(settings.GetInt("zero", 1), 0);
    EXPECT_EQ(settings.GetInt("neg", 1), 0);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_FALSE(fs::exists(WithSuffix(File(), ".bad")));
}

} // namespace
