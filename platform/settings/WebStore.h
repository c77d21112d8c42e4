#pragma once
// Stored settings in a browser. The settings file lives in the emscripten file system, whose
// copy in IndexedDB is only brought up to date by an asynchronous flush: a tab closed before
// that flush ends would lose the save. So each save is first written whole to a synchronous
// journal (localStorage in the page), which is authoritative until a flush that began after
// the save has finished; only then is the journal dropped. At start-up, a journal left behind
// replaces the file before the settings read it.
//
// The hooks are the page's; tests give fakes, so the same code runs natively.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class WebStore {
public:
    struct Hooks {
        // Replaces the journal with `text` at once; false when the browser refused (quota,
        // storage disabled).
        std::function<bool(const std::string& text)> writeJournal;
        std::function<std::optional<std::string>()> readJournal;
        std::function<void()> clearJournal;
        // Starts copying the file system to IndexedDB; `done` runs later, with its outcome.
        std::function<void(std::function<void(bool ok)> done)> flush;
    };

    explicit WebStore(Hooks hooks);

    // Before the settings load FILE: a journal that holds a JSON object is newer than FILE and
    // replaces it (atomically), then a flush starts. A journal that is not one is reported,
    // dropped, and FILE stays as it is.
    void Recover(const std::filesystem::path& file);
    // What Settings calls after each successful save, with the text it wrote.
    void OnSaved(const std::string& text);
    // Tries the flush again when the last one failed and nothing is in flight (the page calls
    // it when it is hidden).
    void Retry();

    bool flushing() const { return m_flushing; }
    // A journal is kept: some save is not known to be in IndexedDB yet.
    bool journalKept() const { return m_journalKept; }

private:
    void StartFlush();
    void Flushed(bool ok, std::uint64_t generation);

    Hooks m_hooks;
    std::uint64_t m_generation = 0; // saves so far
    bool m_flushing = false;
    bool m_flushAgain = false; // a save came while a flush was in flight
    bool m_journalKept = false;
    bool m_failed = false;
};

} // namespace platform
