// Temporary data folders of the driver and of replays: each run removes its own, and the next
// start removes those of runs that were killed, and nothing else.

#include "game/automation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The id of a process that has ended and been reaped.
pid_t DeadPid() {
    // The child calls _exit rather than exit, so it runs no exit handlers of the test program and
    // flushes no output buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // Waiting reaps the child. Until then it would stay a zombie, whose id still counts as that of
    // an existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Each test gets an empty folder of its own as TMPDIR, so the folders it makes and removes are
// kept apart from those in the real temporary folder.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Worked out before TMPDIR is changed, since temp_directory_path reads that variable. The
        // process id keeps test programs running side by side apart.
        m_base = fs::temp_directory_path() / ("pf_scratch_" + std::to_string(::getpid()));
        fs::remove_all(m_base);
        fs::create_directories(m_base);
        const char* old = std::getenv("TMPDIR");
        // Copied into a string because setenv may invalidate the pointer getenv returned. The flag
        // beside it tells an unset variable from an empty one, so TearDown can restore either.
        m_oldTmp = old ? old : "";
        m_hadTmp = old != nullptr;
        setenv("TMPDIR", m_base.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadTmp) {
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        fs::remove_all(m_base);
    }
    fs::path m_base;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

TEST_F(ScratchFolderTest, ARunMakesAndRemovesItsOwnFolderNamedByItsProcess) {
    // Declared outside the inner block so that the path can still be checked after the folder's
    // destructor has run.
    fs::path made;
    {
        ScratchFolder folder;
        std::string error;
        ASSERT_TRUE(folder.Make("drive", &error)) << error;
        made = folder.path();
        EXPECT_EQ(made.parent_path(), m_base);
        // rfind with position 0 tests for a prefix. The part after the last dash differs from run
        // to run and is left unchecked.
        EXPECT_EQ(made.filename().string().rfind("pebbleford-drive-" + std::to_string(::getpid()) + "-", 0),
                  0u)
            << made;
        EXPECT_TRUE(fs::is_directory(made));
        // With a file inside, removing the folder has to be recursive. The temporary stream is
        // closed at the end of this statement.
        std::ofstream(made / "settings.json") << "{}";
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(ScratchFolderTest, OnlyFoldersOfDeadRunsAreRemoved) {
    const std::string dead = std::to_string(DeadPid());
    struct Case {
        std::string name;
        enum Kind { Folder, File, Link, LockedFolder } kind;
        bool removed;
    };
    // Two of these entries are expected to go, which is the count RemoveLeftovers must return. The
    // others each differ from them in one respect: the process, the lock, the kind of entry or the
    // form of the name.
    const std::vector<Case> cases = {
        {"pebbleford-drive-" + dead + "-AbC123", Case::Folder, true},
        {"pebbleford-replay-" + dead + "-xYz789", Case::Folder, true},
        // Still held by a live run this system knows no process id of.
        {"pebbleford-drive-" + dead + "-Locked", Case::LockedFolder, false},
        {"pebbleford-drive-" + std::to_string(::getpid()) + "-OwnRun", Case::Folder, false},
        {"pebbleford-drive-1-Init00", Case::Folder, false}, // process 1 is alive
        {"pebbleford-drive-" + dead + "-File00", Case::File, false},
        {"pebbleford-drive-" + dead + "-Link00", Case::Link, false},
        {"pebbleford-drive-AbC123", Case::Folder, false}, // no process id: not ours to judge
        {"pebbleford-other-" + dead + "-AbC123", Case::Folder, false},
        {"pebbleford-drive-" + dead + "-TooLongSuffix", Case::Folder, false},
        {"someone-else-" + dead + "-AbC123", Case::Folder, false},
    };
    const fs::path target = m_base / "target";
    fs::create_directories(target);
    std::vector<int> locks;
    for (const Case& c : cases) {
        const fs::path p = m_base / c.name;
        switch (c.kind) {
        case Case::Folder:
        case Case::LockedFolder:
            fs::create_directories(p / "inside");
            if (c.kind == Case::LockedFolder) {
                // The lock belongs to this open descriptor, so it also conflicts with a lock tried
                // through another descriptor in the same process. The descriptor is kept open
                // until after the check.
                const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::flock(fd, LOCK_EX), 0);
                locks.push_back(fd);
            }
            break;
        case Case::File:
            std::ofstream(p) << "x";
            break;
        case Case::Link:
            fs::create_directory_symlink(target, p);
            break;
        }
    }
    EXPECT_EQ(ScratchFolder::RemoveLeftovers(m_base), 2);
    for (const Case& c : cases) {
        // symlink_status looks at the link itself, where a plain exists would follow it and report
        // on the target.
        EXPECT_EQ(!fs::exists(fs::symlink_status(m_base / c.name)), c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(target)) << "a link is removed never, its target even less";
    // Closing the last descriptor of the folder gives up its lock.
    for (int fd : locks) {
        ::close(fd);
    }
    // Making a folder cleans up first: the locked one is free now.
    ScratchFolder folder;
    std::string error;
    // Made for "replay", yet it clears a "drive" folder: the cleanup covers both kinds.
    ASSERT_TRUE(folder.Make("replay", &error)) << error;
    EXPECT_FALSE(fs::exists(m_base / ("pebbleford-drive-" + dead + "-Locked")));
}

} // namespace
