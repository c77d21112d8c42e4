#pragma once
// Stored settings in a browser. The settings live in one IndexedDB record (keyed by the
// settings file's path, in the shape emscripten's IDBFS used: {timestamp, mode, contents}).
// IndexedDB is written asynchronously, so a tab closed before a write ends would lose the save:
// each save is first written whole to a synchronous journal (localStorage), with the time of
// the save beside it, and the journal is dropped only once a record put that began after the
// last save has ended.
//
// At start-up the page reads the journal and every record and hands them here before anything
// is written. Each copy is read with the settings file's own reader; the newer valid one is
// put into the settings file, a damaged one never wins over a valid one and is kept aside
// under a free ".bad" name and reported once. Nothing is written over the record before it
// was read and checked: when IndexedDB could not be read, saves go to the journal only.
//
// The hooks are the page's; tests give fakes, so the same code runs natively.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WebStore {
public:
    // One IndexedDB record as the page found it. DESCRIPTION is a JSON object the page writes
    // about the value (see web/library.js): {"value": kind} and, for an object, the kinds of
    // its timestamp, mode and contents ("date", "number", "bytes", "null", "absent", ...),
    // "time" (ms since the epoch), "mode_value" and "size". CONTENTS holds the bytes when the
    // contents are bytes of at most Settings::kMaxBytes.
    struct Record {
        std::string key;
        std::string description;
        std::string contents;
    };
    // Every record, or why IndexedDB could not be read.
    struct Stored {
        bool read = false;
        std::string error;
        std::vector<Record> records;
    };

    struct Hooks {
        // localStorage. setItem is false when the browser refused (quota, storage disabled).
        std::function<std::optional<std::string>(const std::string& key)> getItem;
        std::function<bool(const std::string& key, const std::string& text)> setItem;
        std::function<void(const std::string& key)> removeItem;
        // Puts the settings record {timestamp: savedMs, mode, contents}; `done` runs later.
        std::function<void(const std::string& key, const std::string& contents, double savedMs,
                           std::function<void(bool ok)> done)>
            putRecord;
        // Moves a record, whatever it holds, to another key in one transaction; `done` runs
        // later.
        std::function<void(const std::string& from, const std::string& to, std::function<void(bool ok)> done)>
            moveRecord;
        // Milliseconds since the epoch.
        std::function<double()> now;
    };

    static constexpr const char* kJournalKey = "pebbleford.settings.journal";
    // The save time of the journal, as a JSON integer of milliseconds. Kept apart from the
    // journal so that the journal stays the settings text itself.
    static constexpr const char* kJournalSavedKey = "pebbleford.settings.journal.saved";
    // Names tried for what is kept aside: NAME.bad, NAME.bad.2 ... NAME.bad.9.
    static constexpr int kAsideNames = 9;

    enum class Source { Defaults, Journal, Record };

    explicit WebStore(Hooks hooks);

    // Before the settings load FILE, whose record is keyed by FILE's path: chooses between the
    // journal and the record and writes the chosen text into FILE (nothing for defaults).
    void Recover(const std::filesystem::path& file, const Stored& stored);
    // What Settings calls after each successful save, with the text it wrote.
    void OnSaved(const std::string& text);
    // Tries the put again when the last one failed and nothing is in flight (the page calls it
    // when it is hidden).
    void Retry();

    Source source() const { return m_source; }
    bool flushing() const { return m_flushing; }
    // A journal is kept: some save is not known to be in IndexedDB yet.
    bool journalKept() const { return m_journalKept; }
    // Saves may be put into IndexedDB in this visit (it was read, and nothing damaged there is
    // still waiting to be kept aside).
    bool recordWritable() const { return m_recordsRead && !m_recordRefused; }

    // The description the page gives of a settings record it wrote (for fakes and the fuzz
    // target).
    static std::string FileRecordDescription(double savedMs, std::size_t size);
    // The settings text of RECORD when it is a file record whose contents the settings reader
    // takes (and *savedMs its time); else nullopt and *problem says why.
    static std::optional<std::string> ReadRecord(const Record& record, double* savedMs, std::string* problem);
    // The journal's save time: a JSON integer of milliseconds, nothing else.
    static std::optional<double> ReadSavedTime(const std::optional<std::string>& text);

private:
    struct Journal;
    void AsideJournal(const Journal& journal, const std::string& why, const std::string& using_);
    void StartFlush();
    void Flushed(bool ok, std::uint64_t generation);

    Hooks m_hooks;
    std::string m_key;
    Source m_source = Source::Defaults;
    bool m_recordsRead = false;
    bool m_recordRefused = false; // a damaged record could not be kept aside: never written
    bool m_asidePending = false;  // the move of a damaged record is in flight
    bool m_journalWritable = true;
    bool m_journalRefused = false; // the browser refused a journal write (reported)
    double m_baseMs = 0; // the save time of what this visit started from, when IndexedDB was not read
    double m_latestMs = 0;
    std::string m_latest; // the text of the last save (or the journal put back)
    std::uint64_t m_generation = 0;
    bool m_flushing = false;
    bool m_flushAgain = false; // a save came while a put was in flight
    bool m_flushWanted = false;
    bool m_journalKept = false;
    bool m_failed = false;
};

} // namespace platform
