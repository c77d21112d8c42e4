#pragma once
// A stored file in a browser (the settings, the stage in progress: one store for each). The
// file lives in one IndexedDB record (keyed by the file's path, in the shape emscripten's
// IDBFS used: {timestamp, mode, contents}). IndexedDB is written asynchronously, so a tab
// closed before a write ends would lose the save: each save is first written whole to a
// synchronous journal (localStorage, a key of the file's own), with the time of the save beside
// it, and the journal is dropped only once a record put that began after the last save has
// ended.
//
// At start-up the page reads the journals and every record and hands them here before anything
// is written. Each copy is read with the file's own check; the newer valid one is put into the
// file, a damaged one never wins over a valid one and is kept aside under a free ".bad" name
// and reported once. Nothing is written over the record before it was read and checked: when
// IndexedDB could not be read, saves go to the journal only.
//
// The hooks are the page's; tests give fakes, so the same code runs natively.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

class WebStore {
public:
    // One IndexedDB record as the page found it. DESCRIPTION is a JSON object the page writes
    // about the value (see web/library.js): {"value": kind} and, for an object, the kinds of
    // its timestamp, mode and contents ("date", "number", "bytes", "null", "absent", ...),
    // "time" (ms since the epoch), "mode_value" and "size". CONTENTS holds the bytes when the
    // contents are bytes of at most the largest File::maxBytes of the page's stores.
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
        // Puts a file record {timestamp: savedMs, mode, contents}; `done` runs later.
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

    // The file a store keeps and how a copy of it is read.
    struct File {
        // In the page's file system; also the key of its record.
        std::filesystem::path path;
        // Names it in log lines ("settings").
        std::string what;
        // Ends the log line when neither copy is played ("starting from defaults").
        std::string without;
        // A larger copy is damaged.
        std::size_t maxBytes = 0;
        // Whether TEXT is a copy the file may hold; else *problem says why.
        std::function<bool(const std::string& text, std::string* problem)> check;
    };
    // The settings file at PATH, read with the settings reader.
    static File SettingsFile(const std::filesystem::path& path);
    // A JSON object of at most maxBytes whose "format" is an integer: what a store that keeps a
    // file of the game's, without reading it, can check.
    static bool CheckFormatObject(const std::string& text, std::size_t maxBytes, std::string* problem);

    // Names tried for what is kept aside: NAME.bad, NAME.bad.2 ... NAME.bad.9.
    static constexpr int kAsideNames = 9;

    enum class Source { Defaults, Journal, Record };

    WebStore(Hooks hooks, File file);

    // Reads the journal and the file's record out of STORED, writing nothing. Every store of the
    // page reads before any of them recovers.
    void Read(const Stored& stored);
    // Before the file is loaded: chooses between the journal and the record and writes the
    // chosen text into the file (nothing for defaults); keeps a damaged copy aside.
    void Recover();
    void Recover(const Stored& stored) {
        Read(stored);
        Recover();
    }
    // What the file's writer calls after each successful save, with the text it wrote.
    void OnSaved(const std::string& text);
    // Tries the put again when the last one failed and nothing is in flight (the page calls it
    // when it is hidden).
    void Retry();

    // localStorage keys of the journal and of its save time (a JSON integer of milliseconds,
    // kept apart so that the journal stays the file's text itself): "pebbleford.STEM.journal"
    // and that with ".saved", STEM being the file's name without its extension.
    const std::string& journalKey() const { return m_journalKey; }
    const std::string& journalSavedKey() const { return m_journalSavedKey; }
    static std::string JournalKeyFor(const std::filesystem::path& file);
    // The record's key.
    const std::string& recordKey() const { return m_key; }
    Source source() const { return m_source; }
    bool flushing() const { return m_flushing; }
    // A journal is kept: some save is not known to be in IndexedDB yet.
    bool journalKept() const { return m_journalKept; }
    // Saves may be put into IndexedDB in this visit (it was read, and nothing damaged there is
    // still waiting to be kept aside).
    bool recordWritable() const { return m_recordsRead && !m_recordRefused; }

    // The description the page gives of a file record it wrote (for fakes and the fuzz target).
    static std::string FileRecordDescription(double savedMs, std::size_t size);
    // The text of RECORD when it is a file record whose contents FILE's check takes (and
    // *savedMs its time); else nullopt and *problem says why.
    static std::optional<std::string> ReadRecord(const File& file, const Record& record, double* savedMs,
                                                 std::string* problem);
    // The journal's save time: a JSON integer of milliseconds, nothing else.
    static std::optional<double> ReadSavedTime(const std::optional<std::string>& text);

private:
    struct Journal {
        std::optional<std::string> text;
        bool valid = false;
        std::string problem;
        std::optional<double> savedMs; // absent: written by an older page, or its time is unreadable
        bool strayTime = false;        // a save time without its journal
    };
    struct RecordCopy {
        bool found = false;
        bool valid = false;
        std::string text;
        double savedMs = 0;
        std::string problem;
    };
    static RecordCopy CheckRecord(const File& file, const Record& record);
    void AsideJournal(const std::string& text, const std::string& why, const std::string& using_);
    void StartFlush();
    void Flushed(bool ok, std::uint64_t generation);

    Hooks m_hooks;
    File m_file;
    std::string m_key;
    std::string m_journalKey;
    std::string m_journalSavedKey;
    // What Read found, for Recover.
    std::string m_readError;
    Journal m_journal;
    RecordCopy m_record;
    std::set<std::string> m_keys; // every record's key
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
