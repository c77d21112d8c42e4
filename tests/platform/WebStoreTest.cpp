#include "LogCapture.h"
// The browser's settings store, against a fake page: a synchronous journal (localStorage)
// and IndexedDB records that only a finished put or copy changes. Closing the tab is
// modelled by throwing the file system and what is in flight away; the next visit reads what
// localStorage and IndexedDB hold.

#include "platform/settings/Settings.h"
#include "platform/settings/WebStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
using testutil::LogCapture;

namespace {

constexpr const char* kJournal = WebStore::kJournalKey;
constexpr const char* kSaved = WebStore::kJournalSavedKey;

struct FakePage {
    std::filesystem::path dir; // the emscripten file system's data folder
    std::map<std::string, std::string> local;
    std::map<std::string, WebStore::Record> records;
    struct Op {
        std::function<void()> apply;
        std::function<void(bool)> done;
    };
    std::vector<Op> inFlight;
    bool localRefuses = false;
    bool unreadable = false; // IndexedDB cannot be read this visit
    int puts = 0;
    double clock = 10000;

    FakePage() {
        dir = std::filesystem::temp_directory_path() / ("pf-webstore-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~FakePage() { std::filesystem::remove_all(dir); }
    std::filesystem::path file() const { return dir / "settings.json"; }
    std::string key() const { return file().string(); }

    WebStore::Hooks Hooks() {
        WebStore::Hooks h;
        h.getItem = [this](const std::string& k) -> std::optional<std::string> {
            const auto it = local.find(k);
            return it == local.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        h.setItem = [this](const std::string& k, const std::string& text) {
            if (localRefuses) {
                return false;
            }
            local[k] = text;
            return true;
        };
        h.removeItem = [this](const std::string& k) { local.erase(k); };
        h.putRecord = [this](const std::string& k, const std::string& contents, double ms,
                             std::function<void(bool)> done) {
            ++puts;
            inFlight.push_back(
                {[this, k, contents, ms] {
                     records[k] = {k, WebStore::FileRecordDescription(ms, contents.size()), contents};
                 },
                 std::move(done)});
        };
        h.moveRecord = [this](const std::string& from, const std::string& to,
                              std::function<void(bool)> done) {
            inFlight.push_back({[this, from, to] {
                                    WebStore::Record r = records.at(from);
                                    r.key = to;
                                    records[to] = r;
                                    records.erase(from);
                                },
                                std::move(done)});
        };
        h.now = [this] { return clock; };
        return h;
    }
    WebStore::Stored Stored() const {
        WebStore::Stored s;
        s.read = !unreadable;
        s.error = unreadable ? "UnknownError: the backing store could not be opened" : "";
        if (!unreadable) {
            for (const auto& [k, r] : records) {
                s.records.push_back(r);
            }
        }
        return s;
    }
    // The oldest put or move in flight ends.
    void Finish(bool ok) {
        ASSERT_FALSE(inFlight.empty());
        Op op = std::move(inFlight.front());
        inFlight.erase(inFlight.begin());
        if (ok) {
            op.apply();
        }
        op.done(ok);
    }
    void FinishAll() {
        while (!inFlight.empty()) {
            Finish(true);
        }
    }
    // The tab is closed and opened again.
    void Reload() {
        inFlight.clear();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        clock += 1000;
    }
    void PutSettings(const std::string& text, double ms) {
        records[key()] = {key(), WebStore::FileRecordDescription(ms, text.size()), text};
    }
    std::optional<std::string> RecordText() const {
        const auto it = records.find(key());
        return it == records.end() ? std::nullopt : std::optional<std::string>(it->second.contents);
    }
};

// A page's start-up as the web main does it: the store chooses and puts back, then settings load.
struct Visit {
    WebStore store;
    Settings settings;
    explicit Visit(FakePage& page)
        : store(page.Hooks()), settings((store.Recover(page.file(), page.Stored()), page.file())) {
        settings.SetOnSaved([this](const std::string& text) { store.OnSaved(text); });
    }
};

std::string Desc(std::initializer_list<std::pair<const char*, nlohmann::json>> changes, std::size_t size) {
    nlohmann::json d = nlohmann::json::parse(WebStore::FileRecordDescription(5000, size));
    for (const auto& [k, v] : changes) {
        if (v.is_null()) {
            d.erase(k);
        } else {
            d[k] = v;
        }
    }
    return d.dump();
}

bool Contains(const std::optional<std::string>& text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

TEST(WebStore, SaveIsJournalledBeforeItReturnsAndSurvivesATabClosedBeforeThePut) {
    FakePage page;
    {
        Visit v(page);
        v.settings.SetInt("max_stage", 2);
        ASSERT_TRUE(v.settings.Save());
        ASSERT_TRUE(page.local.count(kJournal));
        EXPECT_NE(page.local[kJournal].find("\"max_stage\": 2"), std::string::npos) << page.local[kJournal];
        EXPECT_EQ(page.local[kSaved], "10000");
        EXPECT_EQ(page.puts, 1);
        EXPECT_FALSE(page.RecordText().has_value()); // the put has not ended
    }
    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.store.source(), WebStore::Source::Journal);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 2);
    // The journal was put back into the file and into IndexedDB; once that ends it is dropped.
    ASSERT_EQ(page.inFlight.size(), 1u);
    page.Finish(true);
    EXPECT_FALSE(page.local.count(kJournal));
    EXPECT_FALSE(page.local.count(kSaved));
    EXPECT_TRUE(Contains(page.RecordText(), "\"max_stage\": 2"));
    // Stamped when it was put: the visit read everything, so nothing newer exists.
    EXPECT_NE(page.records[page.key()].description.find("\"time\":11000"), std::string::npos)
        << page.records[page.key()].description;
}

TEST(WebStore, JournalIsDroppedOnlyByAPutThatBeganAfterTheLastSave) {
    FakePage page;
    Visit v(page);
    v.settings.SetInt("max_stage", 2);
    v.settings.Save();
    v.settings.SetInt("max_stage", 3);
    v.settings.Save(); // while the first put is in flight: no second put at once
    EXPECT_EQ(page.puts, 1);
    page.Finish(true);
    EXPECT_TRUE(page.local.count(kJournal)) << "dropped by a put that began before the last save";
    EXPECT_EQ(page.puts, 2);
    page.Finish(true);
    EXPECT_FALSE(page.local.count(kJournal));
    EXPECT_FALSE(v.store.journalKept());

    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.store.source(), WebStore::Source::Record);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 3);
}

TEST(WebStore, FailedPutKeepsTheJournalUntilARetryWorks) {
    FakePage page;
    LogCapture log;
    Visit v(page);
    v.settings.SetInt("max_stage", 4);
    v.settings.Save();
    page.Finish(false);
    EXPECT_TRUE(page.local.count(kJournal));
    EXPECT_EQ(log.errors.size(), 1u) << log.AllErrors();
    v.store.Retry(); // the page is hidden
    ASSERT_EQ(page.inFlight.size(), 1u);
    page.Finish(true);
    EXPECT_FALSE(page.local.count(kJournal));
    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 4);
}

TEST(WebStore, RefusedJournalIsReportedAndThePutStillCarriesTheSave) {
    FakePage page;
    LogCapture log;
    page.localRefuses = true;
    Visit v(page);
    v.settings.SetInt("max_stage", 5);
    EXPECT_TRUE(v.settings.Save());
    EXPECT_FALSE(page.local.count(kJournal));
    EXPECT_EQ(log.errors.size(), 1u) << log.AllErrors();
    page.Finish(true);
    v.settings.SetInt("max_stage", 6);
    EXPECT_TRUE(v.settings.Save());
    page.Finish(true);
    EXPECT_EQ(log.errors.size(), 1u) << "reported at every save: " << log.AllErrors();
    page.Reload();
    Visit again(page);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 6);
}

// What the page finds at start-up, against what it plays with, what it reports and keeps
// aside; then a save (of another key) and a new visit, which must still find the progress.
TEST(WebStore, HostileStoreNeverLosesProgress) {
    const std::string good = "{\n  \"max_stage\": 30\n}\n";
    struct Record {
        std::string key; // appended to the settings record's key
        std::string description;
        std::string contents;
    };
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::optional<std::string> journal;
        std::optional<std::string> saved;
        std::map<std::string, std::string> otherLocal;
        bool unreadable;
        int stage;                            // max_stage played with, 1 when absent
        size_t errors;                        // lines on the error log
        std::vector<std::string> localAside;  // localStorage keys holding a copy kept aside
        std::vector<std::string> recordAside; // suffixes of the record keys holding a copy kept aside
        int stageNext;                        // the next visit, with IndexedDB readable
        size_t errorsNext;
        bool recordUntouched; // the settings record is as it was after this visit's save
    };
    const std::string file = Desc({}, good.size());
    const Record settings{"", file, good};
    const std::string jbad = std::string(kJournal) + ".bad";
    const std::string torn = "{\"max_stage\": 30";
    const Case cases[] = {
        {"empty journal of unknown age",
         {settings},
         "{}",
         std::nullopt,
         {},
         false,
         30,
         1,
         {jbad},
         {},
         30,
         0,
         false},
        {"journal with a fraction",
         {settings},
         "{\"max_stage\": 1.5}",
         "20000",
         {},
         false,
         30,
         1,
         {jbad},
         {},
         30,
         0,
         false},
        {"journal with a duplicate key",
         {settings},
         "{\"max_stage\": 30, \"max_stage\": 2}",
         "20000",
         {},
         false,
         30,
         1,
         {jbad},
         {},
         30,
         0,
         false},
        {"record with no contents beside the settings",
         {settings, {".log", Desc({{"contents", "null"}, {"size", nullptr}}, 0), ""}},
         std::nullopt,
         std::nullopt,
         {},
         false,
         30,
         0,
         {},
         {},
         30,
         0,
         false},
        {"settings record without its timestamp",
         {{"", Desc({{"timestamp", "absent"}, {"time", nullptr}}, good.size()), good}},
         std::nullopt,
         std::nullopt,
         {},
         false,
         1,
         1,
         {},
         {".bad"},
         1,
         0,
         false},
        {"settings record that is a bare number",
         {{"", "{\"value\":\"number\"}", ""}},
         std::nullopt,
         std::nullopt,
         {},
         false,
         1,
         1,
         {},
         {".bad"},
         1,
         0,
         false},
        {"settings record with null contents and a journal",
         {{"", Desc({{"contents", "null"}, {"size", nullptr}}, 0), ""}},
         "{\"max_stage\": 31}",
         std::nullopt,
         {},
         false,
         31,
         1,
         {},
         {".bad"},
         31,
         0,
         false},
        {"settings record with a damaged text",
         {{"", Desc({}, torn.size()), torn}},
         std::nullopt,
         std::nullopt,
         {},
         false,
         1,
         1,
         {},
         {".bad"},
         1,
         0,
         false},
        {"newer journal", {settings}, "{\"max_stage\": 31}", "6000", {}, false, 31, 0, {}, {}, 31, 0, false},
        {"older journal", {settings}, "{\"max_stage\": 29}", "4000", {}, false, 30, 0, {}, {}, 30, 0, false},
        {"journal with an unreadable time",
         {settings},
         "{\"max_stage\": 29}",
         "soon",
         {},
         false,
         30,
         1,
         {jbad},
         {},
         30,
         0,
         false},
        {"journal of unknown age and no record",
         {},
         "{\"max_stage\": 9}",
         std::nullopt,
         {},
         false,
         9,
         0,
         {},
         {},
         9,
         0,
         false},
        {"damaged journal and damaged record",
         {{"", "{\"value\":\"null\"}", ""}},
         "[30]",
         std::nullopt,
         {},
         false,
         1,
         2,
         {jbad},
         {".bad"},
         1,
         0,
         false},
        {"aside names already taken",
         {{"", "{\"value\":\"string\"}", ""}, {".bad", file, good}},
         "{\"max_stage\": \"30\"}",
         std::nullopt,
         {{jbad, "older"}},
         false,
         1,
         2,
         {jbad + ".2"},
         {".bad.2"},
         1,
         0,
         false},
        {"IndexedDB unreadable, a newer journal",
         {settings},
         "{\"max_stage\": 31}",
         "6000",
         {},
         true,
         31,
         1,
         {},
         {},
         31,
         0,
         true},
        {"IndexedDB unreadable, no journal",
         {settings},
         std::nullopt,
         std::nullopt,
         {},
         true,
         1,
         1,
         {},
         {},
         30,
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePage page;
        for (const Record& r : c.records) {
            page.records[page.key() + r.key] = {page.key() + r.key, r.description, r.contents};
        }
        if (c.journal) {
            page.local[kJournal] = *c.journal;
        }
        if (c.saved) {
            page.local[kSaved] = *c.saved;
        }
        for (const auto& [k, v] : c.otherLocal) {
            page.local[k] = v;
        }
        const auto before = page.records;
        page.unreadable = c.unreadable;
        {
            LogCapture log;
            Visit v(page);
            EXPECT_EQ(v.settings.GetInt("max_stage", 1), c.stage);
            EXPECT_EQ(log.errors.size(), c.errors) << log.AllErrors();
            for (const std::string& k : c.localAside) {
                ASSERT_TRUE(page.local.count(k)) << k;
                EXPECT_EQ(page.local[k], *c.journal) << k;
            }
            // The game plays on and saves.
            v.settings.SetInt("coins", 5);
            EXPECT_TRUE(v.settings.Save());
            page.FinishAll();
            for (const std::string& suffix : c.recordAside) {
                const std::string k = page.key() + suffix;
                ASSERT_TRUE(page.records.count(k)) << k;
                EXPECT_EQ(page.records[k].description, before.at(page.key()).description) << k;
                EXPECT_EQ(page.records[k].contents, before.at(page.key()).contents) << k;
            }
            for (const auto& [k, r] : before) {
                if (k != page.key()) {
                    ASSERT_TRUE(page.records.count(k)) << "removed " << k;
                    EXPECT_EQ(page.records[k].description, r.description) << "changed " << k;
                }
            }
            if (c.recordUntouched) {
                EXPECT_EQ(page.records.at(page.key()).contents, before.at(page.key()).contents);
                EXPECT_EQ(page.puts, 0);
            }
            for (const auto& [k, v] : c.otherLocal) {
                EXPECT_EQ(page.local[k], v) << "replaced " << k;
            }
        }
        page.Reload();
        page.unreadable = false;
        LogCapture log;
        Visit again(page);
        EXPECT_EQ(again.settings.GetInt("max_stage", 1), c.stageNext);
        EXPECT_EQ(again.settings.GetInt("coins", 0), c.stageNext == c.stage ? 5 : 0);
        EXPECT_EQ(log.errors.size(), c.errorsNext) << log.AllErrors();
    }
}

TEST(WebStore, PutsWaitForTheDamagedRecordToBeKeptAsideAndStopWhenThatFails) {
    for (const bool copied : {true, false}) {
        SCOPED_TRACE(copied ? "moved" : "move failed");
        FakePage page;
        page.records[page.key()] = {page.key(), "{\"value\":\"number\"}", ""};
        LogCapture log;
        Visit v(page);
        v.settings.SetInt("max_stage", 2);
        v.settings.Save();
        EXPECT_EQ(page.puts, 0) << "a put before the damaged record was kept aside";
        ASSERT_EQ(page.inFlight.size(), 1u);
        page.Finish(copied);
        EXPECT_EQ(page.puts, copied ? 1 : 0);
        EXPECT_EQ(v.store.recordWritable(), copied);
        page.FinishAll();
        EXPECT_EQ(page.records.count(page.key() + ".bad"), copied ? 1u : 0u);
        EXPECT_EQ(page.records.at(page.key()).description,
                  copied ? WebStore::FileRecordDescription(10000, page.records.at(page.key()).contents.size())
                         : std::string("{\"value\":\"number\"}"));
        EXPECT_EQ(log.errors.size(), copied ? 1u : 2u) << log.AllErrors();
        // The save is in the record, or else still in the journal.
        EXPECT_TRUE(Contains(copied ? page.RecordText() : page.local[kJournal], "\"max_stage\": 2"));
    }
}

TEST(WebStore, SavesOfAVisitThatCouldNotReadIndexedDBNeverWinOverANewerRecord) {
    FakePage page;
    page.PutSettings("{\"max_stage\": 30}", 5000);
    page.local[kJournal] = "{\"max_stage\": 12}";
    page.local[kSaved] = "7000";
    page.unreadable = true;
    {
        LogCapture log;
        Visit v(page);
        EXPECT_EQ(v.settings.GetInt("max_stage", 1), 12);
        v.settings.SetInt("max_stage", 13);
        v.settings.Save();
        // Stamped with the time of what the visit started from, not the clock.
        EXPECT_EQ(page.local[kSaved], "7000");
    }
    // Meanwhile another visit put a newer record.
    page.PutSettings("{\"max_stage\": 40}", 8000);
    page.Reload();
    page.unreadable = false;
    Visit again(page);
    EXPECT_EQ(again.settings.GetInt("max_stage", 1), 40);
    EXPECT_FALSE(page.local.count(kJournal)); // older than the record: it holds it and more
}

TEST(WebStore, DamagedRecordIsReportedOnceEvenWhenTheVisitSavesNothing) {
    FakePage page;
    page.records[page.key()] = {page.key(), "{\"value\":\"number\"}", ""};
    {
        LogCapture log;
        Visit v(page);
        page.FinishAll();
        EXPECT_EQ(log.errors.size(), 1u) << log.AllErrors();
    }
    page.Reload();
    LogCapture log;
    Visit again(page);
    page.FinishAll();
    EXPECT_EQ(log.errors.size(), 0u) << log.AllErrors();
    EXPECT_EQ(page.records.count(page.key() + ".bad"), 1u);
    EXPECT_EQ(page.records.count(page.key() + ".bad.2"), 0u);
}

} // namespace
