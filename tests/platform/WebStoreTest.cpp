#include "LogCapture.h"
// The browser's settings store, against a fake page: a synchronous journal and an
// IndexedDB copy of the data folder that only a finished flush brings up to date. Closing
// the tab is modelled by throwing the file system away and filling it from that copy.

#include "platform/settings/Settings.h"
#include "platform/settings/WebStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
using testutil::LogCapture;

namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

struct FakePage {
    std::filesystem::path dir; // the emscripten file system's data folder
    std::optional<std::string> journal;
    std::optional<std::string> indexedDb; // the settings file as IndexedDB holds it
    std::vector<std::function<void(bool)>> inFlight;
    bool journalRefuses = false;
    int flushes = 0;

    FakePage() {
        dir = std::filesystem::temp_directory_path() / ("pf-webstore-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~FakePage() { std::filesystem::remove_all(dir); }
    std::filesystem::path file() const { return dir / "settings.json"; }

    WebStore::Hooks Hooks() {
        WebStore::Hooks h;
        h.writeJournal = [this](const std::string& text) {
            if (journalRefuses) {
                return false;
            }
            journal = text;
            return true;
        };
        h.readJournal = [this] { return journal; };
        h.clearJournal = [this] { journal.reset(); };
        h.flush = [this](std::function<void(bool)> done) {
            ++flushes;
            inFlight.push_back(std::move(done));
        };
        return h;
    }
    // The oldest flush in flight ends; a successful one copies the folder as it is now.
    void FinishFlush(bool ok) {
        ASSERT_FALSE(inFlight.empty());
        auto done = std::move(inFlight.front());
        inFlight.erase(inFlight.begin());
        if (ok) {
            indexedDb =
                std::filesystem::exists(file()) ? std::optional<std::string>(Read(file())) : std::nullopt;
        }
        done(ok);
    }
    // The tab is closed and opened again: the file system is refilled from IndexedDB.
    void Reload() {
        inFlight.clear();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (indexedDb) {
            Write(file(), *indexedDb);
        }
    }
};

// A page's start-up as the web main does it: the store puts a journal back, then settings load.
struct Visit {
    WebStore store;
    Settings settings;
    explicit Visit(FakePage& page)
        : store(page.Hooks()), settings((store.Recover(page.file()), page.file())) {
        settings.SetOnSaved([this](const std::string& text) { store.OnSaved(text); });
    }
};

TEST(WebStore, SaveIsJournalledBeforeItReturnsAndSurvivesATabClosedBeforeTheFlush) {
    FakePage page;
    {
        Visit v(page);
        v.settings.SetInt("max_stage", 2);
        ASSERT_TRUE(v.settings.Save());
        ASSERT_TRUE(page.journal.has_value());
        EXPECT_NE(page.journal->find("\"max_stage\": 2"), std::string::npos) << *page.journal;
        EXPECT_EQ(page.flushes, 1);
        EXPECT_FALSE(page.indexedDb.has_value()); // the flush has not ended
    }
    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 2);
    // The journal was put back into the file and flushed; once that ends it is dropped.
    ASSERT_EQ(page.inFlight.size(), 1u);
    page.FinishFlush(true);
    EXPECT_FALSE(page.journal.has_value());
    ASSERT_TRUE(page.indexedDb.has_value());
    EXPECT_NE(page.indexedDb->find("\"max_stage\": 2"), std::string::npos);
}

TEST(WebStore, JournalIsDroppedOnlyByAFlushThatBeganAfterTheLastSave) {
    FakePage page;
    Visit v(page);
    v.settings.SetInt("max_stage", 2);
    v.settings.Save();
    v.settings.SetInt("max_stage", 3);
    v.settings.Save(); // while the first flush is in flight: no second flush at once
    EXPECT_EQ(page.flushes, 1);
    page.FinishFlush(true);
    EXPECT_TRUE(page.journal.has_value()) << "dropped by a flush that began before the last save";
    EXPECT_EQ(page.flushes, 2);
    page.FinishFlush(true);
    EXPECT_FALSE(page.journal.has_value());
    EXPECT_FALSE(v.store.journalKept());

    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 3);
}

TEST(WebStore, FailedFlushKeepsTheJournalUntilARetryWorks) {
    FakePage page;
    LogCapture log;
    Visit v(page);
    v.settings.SetInt("max_stage", 4);
    v.settings.Save();
    page.FinishFlush(false);
    EXPECT_TRUE(page.journal.has_value());
    EXPECT_EQ(log.errors.size(), 1u) << log.AllErrors();
    v.store.Retry(); // the page is hidden
    ASSERT_EQ(page.inFlight.size(), 1u);
    page.FinishFlush(true);
    EXPECT_FALSE(page.journal.has_value());
    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 4);
}

TEST(WebStore, RefusedJournalIsReportedAndTheFlushStillCarriesTheSave) {
    FakePage page;
    LogCapture log;
    page.journalRefuses = true;
    Visit v(page);
    v.settings.SetInt("max_stage", 5);
    EXPECT_TRUE(v.settings.Save());
    EXPECT_FALSE(page.journal.has_value());
    EXPECT_EQ(log.errors.size(), 1u) << log.AllErrors();
    page.FinishFlush(true);
    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 5);
}

TEST(WebStore, DamagedOrMissingStoreStartsFromDefaultsOrTheNewestGoodCopy) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // what IndexedDB held
        std::optional<std::string> journal;
        int expectStage;    // max_stage read back, 1 when absent
        bool expectBadCopy; // the damaged file kept aside as .bad
        bool expectJournalLeft;
        size_t expectErrors;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, 1, false, false, 0},
        {"damaged file, no journal", std::string("{\"max_stage\": 7"), std::nullopt, 1, true, false, 1},
        {"file not an object", std::string("[1, 2]"), std::nullopt, 1, true, false, 1},
        {"good file, damaged journal", std::string("{\"max_stage\": 6}"), std::string("{\"max_st"), 6, false,
         false, 1},
        {"good file, journal not an object", std::string("{\"max_stage\": 6}"), std::string("42"), 6, false,
         false, 1},
        {"damaged file, good journal", std::string("garbage"), std::string("{\"max_stage\": 8}"), 8, false,
         true, 0},
        {"journal only", std::nullopt, std::string("{\"max_stage\": 9}"), 9, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePage page;
        page.indexedDb = c.file;
        page.journal = c.journal;
        page.Reload();
        LogCapture log;
        Visit v(page);
        EXPECT_EQ(v.settings.GetInt("max_stage", 1), c.expectStage);
        EXPECT_EQ(std::filesystem::exists(page.dir / "settings.json.bad"), c.expectBadCopy);
        EXPECT_EQ(page.journal.has_value(), c.expectJournalLeft);
        EXPECT_EQ(log.errors.size(), c.expectErrors) << log.AllErrors();
        // The game goes on and saves as usual.
        v.settings.SetInt("max_stage", 10);
        EXPECT_TRUE(v.settings.Save());
        while (!page.inFlight.empty()) {
            page.FinishFlush(true);
        }
        EXPECT_FALSE(page.journal.has_value());
        page.Reload();
        Visit again(page);
        EXPECT_EQ(again.settings.GetInt("max_stage", 1), 10);
    }
}

} // namespace
