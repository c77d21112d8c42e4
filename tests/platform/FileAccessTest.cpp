// Reading the data and resource folders' files: only regular files, never through a link at
// the end of the path and never waiting on a FIFO.

#include "platform/assets/FileAccess.h"
#include "platform/assets/JsonReader.h"
#include "platform/audio/Audio.h"
#include "platform/render/Png.h"
#include "platform/services/Log.h"
#include "platform/services/Publisher.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets up one folder holding a regular file, a link to it, a FIFO and a subfolder, then offers
// these to the readers and the append opener. Regular files must work; the rest must be refused
// with an error or log line that tells the caller what went wrong. SetUp builds the folder anew
// for each test and TearDown removes it, so tests share nothing on disk.
class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders; anything left under a reused id is removed next.
        dir = fs::temp_directory_path() / ("pf_fileaccess_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "folder");
        // The temporary stream closes at the end of this statement, so all 8 bytes are in the file
        // before a test reads it.
        std::ofstream(dir / "plain.json") << "{\"a\": 1}";
        fs::create_symlink(dir / "plain.json", dir / "link.json");
        // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang
        // the test rather than fail it.
        ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FileAccessTest, ReadsOnlyRegularFilesAndNamesWhatElseItFound) {
    std::string error;
    const auto text = platform::ReadFileLimited(dir / "plain.json", 100, &error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(*text, "{\"a\": 1}");

    const struct {
        const char* name;
        const char* why;
    } refused[] = {
        {"link.json", "symbolic link"},
        {"fifo.json", "not a regular file"},
        {"folder", "folder"},
        {"missing.json", "cannot open"},
    };
    for (const auto& c : refused) {
        // Cleared each round, so a message left from the previous name cannot satisfy the checks
        // below.
        error.clear();
        EXPECT_FALSE(platform::ReadFileLimited(dir / c.name, 100, &error)) << c.name;
        EXPECT_NE(error.find((dir / c.name).string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    // The file has 8 bytes and the limit is 3: it is refused outright, not cut to its first 3
    // bytes.
    EXPECT_FALSE(platform::ReadFileLimited(dir / "plain.json", 3, &error));
    EXPECT_NE(error.find("larger than 3 bytes"), std::string::npos) << error;
}

TEST_F(FileAccessTest, AppendsToRegularFilesOnlyAndLeavesALinksTargetAlone) {
    std::string error;
    {
        // The file does not exist yet, so this also covers creation. The handle lives only in this
        // block.
        platform::FileHandle log = platform::OpenRegularForAppend(dir / "new.log", 0600, &error);
        ASSERT_TRUE(log) << error;
        ASSERT_EQ(::write(log.fd(), "x", 1), 1);
    }
    EXPECT_EQ(fs::file_size(dir / "new.log"), 1u);
    EXPECT_FALSE(platform::OpenRegularForAppend(dir / "link.json", 0600, &error));
    // Still the original 8 bytes: the refused open neither emptied nor extended the file behind
    // the link.
    EXPECT_EQ(fs::file_size(dir / "plain.json"), 8u);
    EXPECT_FALSE(platform::OpenRegularForAppend(dir / "fifo.json", 0600, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(platform::OpenRegularForAppend(dir / "folder", 0600, &error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_TRUE(platform::IsRegularFileNoFollow(dir / "plain.json"));
    EXPECT_FALSE(platform::IsRegularFileNoFollow(dir / "link.json"));
    EXPECT_FALSE(platform::IsRegularFileNoFollow(dir / "fifo.json"));
}

// The readers that do not go through ReadFileLimited's callers: images, sounds and the
// publisher values. A FIFO held each of them until a writer came; a link was followed.
TEST_F(FileAccessTest, ImagesSoundsAndPublisherValuesAreReadOnlyFromRegularFiles) {
    std::vector<std::string> logged;
    // The sink refers to the local vector, so the old one must be put back before this test
    // returns.
    auto old =
        platform::Log::SetSink([&](platform::LogLevel, std::string_view line) { logged.emplace_back(line); });
    for (const char* name : {"fifo.json", "link.json", "folder"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        std::string error;
        SDL_Surface* image = platform::LoadPng(path, &error);
        EXPECT_EQ(image, nullptr);
        // SDL accepts null here, so this frees something only when the expectation above has
        // failed.
        SDL_FreeSurface(image);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(platform::ReadClipFile(path, &error));
        EXPECT_FALSE(error.empty());
        // Drops whatever the image and sound readers may have logged, so the single line counted
        // below comes from Publisher.
        logged.clear();
        platform::Publisher::SetFileForTests(path);
        EXPECT_EQ(platform::Publisher::Get("store_link"), "");
        // An assertion rather than an expectation, because the next line reads logged[0].
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];
    }
    platform::Publisher::SetFileForTests({});
    platform::Log::SetSink(std::move(old));
}

} // namespace
