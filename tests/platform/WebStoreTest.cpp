/*
 * Drives WebStore through closed tabs, failed or delayed writes and damaged copies, and checks
 * which copy of the settings or stage is played next. FakePage holds what outlives a visit and
 * hands the store its hooks; puts and moves queue there until a test ends them, so each test picks
 * the order of events. Visit starts one store with Settings on top, TwoStores starts the settings
 * and stage stores over one page. A save goes from Settings to OnSaved(), then to the journal and
 * to a queued put. Start-up runs the other way: Recover() must lay down the file before Settings
 * is built, because Settings reads it then.
 */
#include "LogCapture.h"
// The browser's stores of the settings and of the stage in progress, against a fake page: a
// synchronous journal (localStorage) and IndexedDB records that only a finished put or copy
// changes. Closing the tab is modelled by throwing the file system and what is in flight away;
// the next visit reads what localStorage and IndexedDB hold.

#include "platform/settings/AtomicFile.h"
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

// The keys earlier pages wrote: they must stay what they are.
constexpr const char* kJournal = "pebbleford.settings.journal";
// The age of the journal beside it, as milliseconds in decimal text. Start-up weighs it against
// the time in the record's description to tell which copy is newer.
constexpr const char* kSaved = "pebbleford.settings.journal.saved";
constexpr const char* kStageJournal = "pebbleford.stage.journal";
constexpr const char* kStageSaved = "pebbleford.stage.journal.saved";

// What outlives a visit: `local` and `records` stay through Reload(), while the folder and the
// queue do not. The hooks hold `this`, so a page must stay in place and outlive every store that
// may still call them.
struct FakePage {
    std::filesystem::path dir; // the emscripten file system's data folder
    std::map<std::string, std::string> local;
    std::map<std::string, WebStore::Record> records;
    // A write split into its effect on `records` and the answer to the store. Between the two
    // moments a test can save again, fail the write or close the tab.
    struct Op {
        std::function<void()> apply;
        std::function<void(bool)> done;
    };
    std::vector<Op> inFlight;
    // Makes setItem answer false and leave any earlier value in place, as a full or forbidden
    // localStorage would.
    bool localRefuses = false;
    bool unreadable = false; // IndexedDB cannot be read this visit
    // Puts begun, whether or not they have ended; moves are not counted. Zero therefore shows that
    // the store did not even try to write a record.
    int puts = 0;
    // Milliseconds. It starts above the 5000 that Desc() stamps on records, so a save made in a
    // test is newer than a record laid out beforehand.
    double clock = 10000;

    FakePage() {
        // The process id and the object's address keep pages of parallel test runs in separate
        // folders. Both can recur, hence the removal of any remains before the folder is created.
        dir = std::filesystem::temp_directory_path() / ("pf-webstore-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~FakePage() { std::filesystem::remove_all(dir); }
    std::filesystem::path file() const { return dir / "settings.json"; }
    std::string key() const { return file().string(); }
    std::filesystem::path stageFile() const { return dir / "stage.json"; }
    std::string stageKey() const { return stageFile().string(); }

    // TOUCHED, when given, collects every localStorage key and record key the store asks for.
    WebStore::Hooks Hooks(std::vector<std::string>* touched = nullptr) {
        // Copied into each hook together with the raw pointer, so the vector must live as long as
        // the store that owns the hooks. A null pointer turns the recording off.
        const auto touch = [touched](const std::string& k) {
            if (touched) {
                touched->push_back(k);
            }
        };
        WebStore::Hooks h;
        h.getItem = [this, touch](const std::string& k) -> std::optional<std::string> {
            touch(k);
            const auto it = local.find(k);
            return it == local.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        h.setItem = [this, touch](const std::string& k, const std::string& text) {
            touch(k);
            if (localRefuses) {
                return false;
            }
            local[k] = text;
            return true;
        };
        h.removeItem = [this, touch](const std::string& k) {
            touch(k);
            local.erase(k);
        };
        // Copies the key, text and time now, since the caller's strings may be gone by the time
        // the put ends. The record thus carries the time the put was begun with, even if the clock
        // moves on before Finish().
        h.putRecord = [this, touch](const std::string& k, const std::string& contents, double ms,
                                    std::function<void(bool)> done) {
            touch(k);
            ++puts;
            inFlight.push_back(
                {[this, k, contents, ms] {
                     records[k] = {k, WebStore::FileRecordDescription(ms, contents.size()), contents};
                 },
                 std::move(done)});
        };
        // The source is looked up when the move ends, not when it is asked for, and `at` throws if
        // it has gone by then. Description and contents travel unchanged and only the key differs,
        // which lets tests compare a copy kept aside with the original.
        h.moveRecord = [this, touch](const std::string& from, const std::string& to,
                                     std::function<void(bool)> done) {
            touch(from);
            touch(to);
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
    // A snapshot by value: later puts do not show in it. An unreadable page gives an error and no
    // records although `records` still holds them, so a test can make them readable again on the
    // next visit.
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
        // A fatal assertion leaves only this function, not the test that called it.
        ASSERT_FALSE(inFlight.empty());
        Op op = std::move(inFlight.front());
        // Taken off the queue before `done` runs, because `done` may begin the next put or move
        // and append it to the same vector.
        inFlight.erase(inFlight.begin());
        if (ok) {
            op.apply();
        }
        op.done(ok);
    }
    // Also ends the writes that completions begin on the way, such as the put that waits for a
    // move, so the page is at rest afterwards.
    void FinishAll() {
        while (!inFlight.empty()) {
            Finish(true);
        }
    }
    // The tab is closed and opened again.
    void Reload() {
        // The queued writes vanish without their `done` being called: a closed tab gets no answer,
        // and the store behind the callback may already be destroyed.
        inFlight.clear();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Moves 10000 to 11000 on the first reload, so a stamp shows which visit wrote it.
        clock += 1000;
    }
    // Lays a finished record down directly, bypassing the queue and `puts`. It stands for the work
    // of an earlier visit or of another tab.
    void PutSettings(const std::string& text, double ms) {
        records[key()] = {key(), WebStore::FileRecordDescription(ms, text.size()), text};
    }
    // Shows finished writes only; a put still in flight leaves this empty or at the previous text.
    std::optional<std::string> RecordText() const {
        const auto it = records.find(key());
        return it == records.end() ? std::nullopt : std::optional<std::string>(it->second.contents);
    }
};

// A page's start-up as the web main does it: the store chooses and puts back, then settings load.
struct Visit {
    // Must be declared before `settings`. Members are built in declaration order, and the comma
    // expression that builds `settings` first calls Recover() on this store and then passes on the
    // path, so the file is in place when Settings loads it.
    WebStore store;
    Settings settings;
    explicit Visit(FakePage& page)
        : store(page.Hooks(), WebStore::SettingsFile(page.file())),
          settings((store.Recover(page.Stored()), page.file())) {
        // Set after loading, and captures `this`: a Visit must stay where it was built for as long
        // as its settings can save.
        settings.SetOnSaved([this](const std::string& text) { store.OnSaved(text); });
    }
};

// Starts from the description WebStore itself writes for a file saved at 5000 ms, then spoils
// chosen members. A null value removes the member, any other value replaces it: {"size", nullptr}
// drops the size, while {"contents", "null"} stores the four-letter string. SIZE should be the
// length of the record's text, so that only the intended damage is found.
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

// A missing text counts as not containing the part, so a check on an absent record fails instead
// of reading an empty optional.
bool Contains(const std::optional<std::string>& text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

TEST(WebStore, SaveIsJournalledBeforeItReturnsAndSurvivesATabClosedBeforeThePut) {
    FakePage page;
    {
        // The inner scope destroys the store while its put is still queued. Reload() then discards
        // that put, leaving the journal as the only copy of the save.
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

// Ending a put may drop the journal only if the put carried the latest save. Here put 1 carries
// stage 2 and the journal already holds 3 when it ends; dropping the journal then would lose 3 if
// the tab closed at that moment. Instead the end of put 1 begins put 2 with stage 3, and the end
// of put 2 drops the journal.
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
    // The store is told of the failure and the record stays unwritten, so the journal is the only
    // lasting copy of stage 4 until the retry ends.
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

// With localStorage refusing, a save still succeeds but lasts only once its put has ended, which
// is why both puts are finished before the reload. The refusal is logged at the first save and not
// again at the second.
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
    // Valid settings with more progress than the default of 1, so falling back to defaults shows
    // at once in the stage played.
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
        // Differs from `stage` when this visit could not see the better copy and the next one can.
        int stageNext;                        // the next visit, with IndexedDB readable
        size_t errorsNext;
        bool recordUntouched; // the settings record is as it was after this visit's save
    };
    // Stamped 5000 by Desc(), so in the cases a saved time of "6000" or "20000" makes the journal
    // newer and "4000" makes it older.
    const std::string file = Desc({}, good.size());
    const Record settings{"", file, good};
    const std::string jbad = std::string(kJournal) + ".bad";
    // The closing brace is missing. The case using it declares the torn length, so the size agrees
    // and only parsing the text can reject it.
    const std::string torn = "{\"max_stage\": 30";
    // The rules the table pins down: of two valid copies the newer is played, and an older journal
    // is passed over without an error. A journal with a bad text, or with an age that cannot be
    // compared with a valid record, is kept aside and costs one error. Without a usable record, a
    // valid journal of unknown age is played. A damaged record is moved to ".bad", or to ".bad.2"
    // when that name is taken. Damage to both copies gives two errors and the default stage 1.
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
        // Kept from before the visit, since recovery may move the settings record away; the copies
        // kept aside are compared with this.
        const auto before = page.records;
        page.unreadable = c.unreadable;
        {
            // Capturing starts before the Visit is built, because recovery reports its errors
            // inside that constructor.
            LogCapture log;
            Visit v(page);
            EXPECT_EQ(v.settings.GetInt("max_stage", 1), c.stage);
            EXPECT_EQ(log.errors.size(), c.errors) << log.AllErrors();
            for (const std::string& k : c.localAside) {
                ASSERT_TRUE(page.local.count(k)) << k;
                // Dereferences the journal, so a case that lists a localAside key must also give a
                // journal. In the same way, recordAside needs a settings record, or `before.at`
                // throws.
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
            // Records other than the settings' own, including an older ".bad", must still be there
            // with the same description: keeping a copy aside may not cost another one.
            for (const auto& [k, r] : before) {
                if (k != page.key()) {
                    ASSERT_TRUE(page.records.count(k)) << "removed " << k;
                    EXPECT_EQ(page.records[k].description, r.description) << "changed " << k;
                }
            }
            // A visit that could not read IndexedDB does not know what is stored there, so its
            // save goes to the journal and no put is begun.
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
        // The coins are found only if the next visit starts from this visit's save. In the case
        // with IndexedDB unreadable and no journal, stage 1 was played and 30 is found next: the
        // old record wins over a save that began from nothing, so the coins are 0 and the
        // passed-over journal is logged as one error.
        EXPECT_EQ(again.settings.GetInt("coins", 0), c.stageNext == c.stage ? 5 : 0);
        EXPECT_EQ(log.errors.size(), c.errorsNext) << log.AllErrors();
    }
}

// The damaged record lies under the key a put would overwrite, so the first put has to wait for
// the move. If the move ends well, the put follows and is stamped 10000. If it fails, the record
// stays as it was, recordWritable() turns false and no put is begun.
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
        // The one write in flight is the move queued by recovery; the save has so far reached only
        // the journal.
        ASSERT_EQ(page.inFlight.size(), 1u);
        page.Finish(copied);
        EXPECT_EQ(page.puts, copied ? 1 : 0);
        EXPECT_EQ(v.store.recordWritable(), copied);
        page.FinishAll();
        EXPECT_EQ(page.records.count(page.key() + ".bad"), copied ? 1u : 0u);
        EXPECT_EQ(page.records.at(page.key()).description,
                  copied ? WebStore::FileRecordDescription(10000, page.records.at(page.key()).contents.size())
                         : std::string("{\"value\":\"number\"}"));
        // One line for the damaged record, and a second when it could not be moved.
        EXPECT_EQ(log.errors.size(), copied ? 1u : 2u) << log.AllErrors();
        // The save is in the record, or else still in the journal.
        EXPECT_TRUE(Contains(copied ? page.RecordText() : page.local[kJournal], "\"max_stage\": 2"));
    }
}

// The stamps decide this one. The visit starts from a journal of 7000 and saves stage 13 while the
// clock says 10000. Stamped 10000, that save would beat the record of 8000 and replace stage 40
// with 13. Keeping 7000 makes the journal the older copy, so 40 is played.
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
        // Lets the move to ".bad" end. Otherwise the reload would discard it, and the next visit
        // would find and report the same damage again.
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

// The same limit of 1 << 20, or 1048576, goes into the File and into its check; change the two
// together.
WebStore::File StageFile(const std::filesystem::path& path) {
    // The page checks the shape only; the game reads the rest.
    return {path, "stage in progress", "the stage starts afresh", 1u << 20,
            [](const std::string& text, std::string* problem) {
                return WebStore::CheckFormatObject(text, 1u << 20, problem);
            }};
}

// Tells a missing file (nullopt) from an empty one (empty string), which the cases use to say that
// recovery restored nothing. Binary mode keeps the bytes as stored, so texts compare exactly.
std::optional<std::string> ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both stores of a page over one localStorage and one IndexedDB, started as the web main
// starts them: both read before either recovers, then the game loads.
struct TwoStores {
    // Both lists are declared before the stores because the stores' hooks hold pointers to them:
    // they must be built first and destroyed last.
    std::vector<std::string> settingsTouched;
    std::vector<std::string> stageTouched;
    WebStore settingsStore;
    WebStore stageStore;
    // Optional so that it can be built in the constructor's body, after Recover() has laid down
    // the file it loads.
    std::optional<Settings> settings;
    FakePage& page;

    // The initialisers use `p`, not `page`: the reference is declared last and is not yet bound
    // when the stores are built.
    explicit TwoStores(FakePage& p)
        : settingsStore(p.Hooks(&settingsTouched), WebStore::SettingsFile(p.file())),
          stageStore(p.Hooks(&stageTouched), StageFile(p.stageFile())), page(p) {
        // One snapshot with the records of both files goes to both stores, so each has to pick out
        // its own by key.
        const WebStore::Stored stored = page.Stored();
        settingsStore.Read(stored);
        stageStore.Read(stored);
        settingsStore.Recover();
        stageStore.Recover();
        settings.emplace(page.file());
        settings->SetOnSaved([this](const std::string& text) { settingsStore.OnSaved(text); });
    }
    // What the game does after a settled move: the file replaced, then the hook.
    void SaveStage(const std::string& text) {
        // The stage has no Settings object to call the hook, so the order is kept by hand: the
        // file first, then OnSaved() with the same text. A failed write leaves this function
        // before the store hears of a save.
        ASSERT_TRUE(WriteFileAtomically(page.stageFile(), text, nullptr));
        stageStore.OnSaved(text);
    }
    // Every key a store asked for is its journal's or its record's (or a name kept aside of
    // one of them).
    void ExpectOwnKeys() const {
        // The journal's key is a prefix of its ".saved" and ".bad" names, and the record's key of
        // its own ".bad" names, so one prefix test covers them all. The two files' keys are not
        // prefixes of each other.
        for (const std::string& k : settingsTouched) {
            EXPECT_TRUE(k.starts_with(kJournal) || k.starts_with(page.key()))
                << "the settings store touched " << k;
        }
        for (const std::string& k : stageTouched) {
            EXPECT_TRUE(k.starts_with(kStageJournal) || k.starts_with(page.stageKey()))
                << "the stage store touched " << k;
        }
    }
};

TEST(WebStore, EachStoredFileHasItsOwnKeys) {
    FakePage page;
    // Only the keys are looked at, so the paths need not exist. StageFile() gives no localStorage
    // key, so the store has to work it out; the other tests keep the file in a temporary folder
    // and still expect the same journal key, so the folder must not enter into it. The record's
    // key, by contrast, is the full path.
    const WebStore settings(page.Hooks(), WebStore::SettingsFile("/data/settings.json"));
    const WebStore stage(page.Hooks(), StageFile("/data/stage.json"));
    EXPECT_EQ(settings.journalKey(), kJournal);
    EXPECT_EQ(settings.journalSavedKey(), kSaved);
    EXPECT_EQ(settings.recordKey(), "/data/settings.json");
    EXPECT_EQ(stage.journalKey(), kStageJournal);
    EXPECT_EQ(stage.journalSavedKey(), kStageSaved);
    EXPECT_EQ(stage.recordKey(), "/data/stage.json");
}

// The settings and the stage in progress side by side: each store plays its own newer valid
// copy, keeps its own damaged one aside, reads each copy with its own check and asks for no
// key of the other; then both save, and the next visit finds both saves.
TEST(WebStore, SettingsAndStageStoresKeepToTheirOwnCopies) {
    // All the texts differ, so comparing a recovered file with one of them shows exactly which
    // copy was played. The first `s` texts are settings and the `t` texts are stages; `s31` has no
    // "format" member and so fails the stage's check.
    const std::string s30 = "{\n  \"max_stage\": 30\n}\n";
    const std::string s31 = "{\"max_stage\": 31}";
    const std::string t1 = R"({"format": 1, "stage": 3, "bar": [4, 5], "score": 120})";
    const std::string t2 = R"({"format": 1, "stage": 3, "bar": [4, 5, 4], "score": 150})";
    const std::string t3 = R"({"format": 1, "stage": 3, "bar": [], "score": 200})";
    const std::string torn = R"({"format": 1, "stage": 3, "bar": [4)";
    // One file's copies. The record is a file record of `record` saved at 5000 ms unless
    // `description` says otherwise.
    struct Copies {
        std::optional<std::string> journal;
        std::optional<std::string> saved;
        std::optional<std::string> record;
        // Empty means a sound description stamped 5000 with the record's true size. It is used
        // only when `record` is set, so a record that is no file at all gives an empty text
        // together with its own description.
        std::string description;
    };
    struct Case {
        const char* name;
        Copies settings;
        Copies stage;
        std::map<std::string, std::string> otherLocal;   // more localStorage keys
        std::map<std::string, std::string> otherRecords; // more records: file name -> text
        bool unreadable;
        // No value means that the file must be absent after recovery, so the game starts with
        // defaults or a fresh stage.
        std::optional<std::string> settingsPlayed;      // settings.json once recovered
        std::optional<std::string> stagePlayed;         // stage.json once recovered
        std::map<std::string, std::string> localAside;  // key -> the journal kept there
        std::map<std::string, std::string> recordAside; // file name kept aside -> its old name
        size_t errors;
    };
    const std::string sbad = std::string(kJournal) + ".bad";
    const std::string tbad = std::string(kStageJournal) + ".bad";
    // Journals at "6000" are newer than the records' 5000 and those at "4000" older, judged for
    // each file on its own. The errors add up over both stores: an unreadable IndexedDB is
    // reported by each, giving 2. Where the settings' ".bad" names are taken, the stage still gets
    // plain ".bad" names, because a free name is sought under each store's own key.
    const Case cases[] = {
        {"both journals newer than their records",
         {s31, "6000", s30, ""},
         {t2, "6000", t1, ""},
         {},
         {},
         false,
         s31,
         t2,
         {},
         {},
         0},
        {"the stage journal older than its record, the settings journal newer",
         {s31, "6000", s30, ""},
         {t1, "4000", t2, ""},
         {},
         {},
         false,
         s31,
         t2,
         {},
         {},
         0},
        {"a torn stage journal beside a valid stage record",
         {{}, {}, s30, ""},
         {torn, "6000", t1, ""},
         {},
         {},
         false,
         s30,
         t1,
         {{tbad, torn}},
         {},
         1},
        {"a settings text in the stage journal",
         {{}, {}, s30, ""},
         {s31, "6000", t1, ""},
         {},
         {},
         false,
         s30,
         t1,
         {{tbad, s31}},
         {},
         1},
        {"a stored stage in the settings journal",
         {t1, "6000", s30, ""},
         {{}, {}, t1, ""},
         {},
         {},
         false,
         s30,
         t1,
         {{sbad, t1}},
         {},
         1},
        {"a damaged stage record beside a stage journal of unknown age",
         {s31, "6000", s30, ""},
         {t2, {}, "[1]", ""},
         {},
         {},
         false,
         s31,
         t2,
         {},
         {{"stage.json.bad", "stage.json"}},
         1},
        {"a stage record with a fractional format and no journal",
         {{}, {}, s30, ""},
         {{}, {}, R"({"format": 1.5})", ""},
         {},
         {},
         false,
         s30,
         std::nullopt,
         {},
         {{"stage.json.bad", "stage.json"}},
         1},
        {"a stage record that is a bare number",
         {{}, {}, s30, ""},
         {{}, {}, "", "{\"value\":\"number\"}"},
         {},
         {},
         false,
         s30,
         std::nullopt,
         {},
         {{"stage.json.bad", "stage.json"}},
         1},
        {"both records torn",
         {{}, {}, "{\"max_stage\": 3", ""},
         {{}, {}, torn, ""},
         {},
         {},
         false,
         std::nullopt,
         std::nullopt,
         {},
         {{"settings.json.bad", "settings.json"}, {"stage.json.bad", "stage.json"}},
         2},
        {"the settings' names kept aside are taken, the stage's are free",
         {{}, {}, s30, ""},
         {torn, "6000", "{}", ""},
         {{sbad, "older"}},
         {{"settings.json.bad", s31}},
         false,
         s30,
         std::nullopt,
         {{tbad, torn}},
         {{"stage.json.bad", "stage.json"}},
         2},
        {"IndexedDB unreadable, both journals newer",
         {s31, "6000", s30, ""},
         {t2, "6000", t1, ""},
         {},
         {},
         true,
         s31,
         t2,
         {},
         {},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePage page;
        // Writes one file's copies under the keys given, leaving out those the case does not set,
        // so the same steps serve both the settings and the stage.
        const auto lay = [&](const Copies& copies, const std::string& journal, const std::string& saved,
                             const std::string& key) {
            if (copies.journal) {
                page.local[journal] = *copies.journal;
            }
            if (copies.saved) {
                page.local[saved] = *copies.saved;
            }
            if (copies.record) {
                page.records[key] = {
                    key, copies.description.empty() ? Desc({}, copies.record->size()) : copies.description,
                    *copies.record};
            }
        };
        lay(c.settings, kJournal, kSaved, page.key());
        lay(c.stage, kStageJournal, kStageSaved, page.stageKey());
        for (const auto& [k, v] : c.otherLocal) {
            page.local[k] = v;
        }
        for (const auto& [name, text] : c.otherRecords) {
            // The cases give bare file names because the folder differs from page to page; record
            // keys are full paths.
            const std::string k = (page.dir / name).string();
            page.records[k] = {k, Desc({}, text.size()), text};
        }
        const auto before = page.records;
        page.unreadable = c.unreadable;
        {
            LogCapture log;
            TwoStores v(page);
            // Compared before anything is saved, so these are the bytes that recovery wrote.
            EXPECT_EQ(ReadText(page.file()), c.settingsPlayed);
            EXPECT_EQ(ReadText(page.stageFile()), c.stagePlayed);
            EXPECT_EQ(log.errors.size(), c.errors) << log.AllErrors();
            for (const auto& [k, text] : c.localAside) {
                EXPECT_EQ(page.local[k], text) << k;
            }
            // The game plays on: a settings save and a settled move.
            v.settings->SetInt("coins", 5);
            EXPECT_TRUE(v.settings->Save());
            // Differs from the stages laid out in the cases, so finding it on the next visit
            // proves that this save, not an older copy, came through.
            v.SaveStage(t3);
            page.FinishAll();
            for (const auto& [name, from] : c.recordAside) {
                const std::string k = (page.dir / name).string();
                const std::string was = (page.dir / from).string();
                ASSERT_TRUE(page.records.count(k)) << k;
                EXPECT_EQ(page.records[k].description, before.at(was).description) << k;
                EXPECT_EQ(page.records[k].contents, before.at(was).contents) << k;
            }
            for (const auto& [name, text] : c.otherRecords) {
                EXPECT_EQ(page.records[(page.dir / name).string()].contents, text) << "changed " << name;
            }
            for (const auto& [k, text] : c.otherLocal) {
                EXPECT_EQ(page.local[k], text) << "replaced " << k;
            }
            // Nothing may be written to records the visit could not read. Both saves then live
            // only in the journals, which keep the 6000 they started from and so still beat the
            // records of 5000 on the next visit.
            if (c.unreadable) {
                EXPECT_EQ(page.puts, 0);
                EXPECT_EQ(page.records.size(), before.size());
                for (const auto& [k, r] : before) {
                    EXPECT_EQ(page.records[k].contents, r.contents) << "changed " << k;
                }
            }
            v.ExpectOwnKeys();
        }
        page.Reload();
        page.unreadable = false;
        LogCapture log;
        TwoStores again(page);
        EXPECT_EQ(again.settings->GetInt("coins", 0), 5);
        EXPECT_EQ(ReadText(page.stageFile()), t3);
        // Damaged copies were moved out of the way on the first visit and must not be reported a
        // second time.
        EXPECT_EQ(log.errors.size(), 0u) << log.AllErrors();
        // Ends the writes that this start-up may have queued, so that keys touched when they
        // complete, such as a dropped journal's, are checked as well.
        page.FinishAll();
        again.ExpectOwnKeys();
    }
}

} // namespace
