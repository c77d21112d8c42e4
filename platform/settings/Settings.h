#pragma once
// The persistent store of integers by key. Reads and writes happen in memory; Save() puts
// the whole store on disk as one JSON object, replacing the file atomically.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace platform {

class Settings {
public:
    static constexpr std::size_t kMaxBytes = 1u << 20;
    static constexpr std::size_t kMaxKeyBytes = 256;

    // Loads FILE. A missing file starts empty. A damaged one (not JSON, larger than kMaxBytes,
    // nested, not an object, a duplicate key, a value that is not a 32-bit integer) is moved
    // aside to FILE.bad, reported on the error log, and the store starts empty. Never throws.
    explicit Settings(std::filesystem::path file);

    int GetInt(std::string_view key, int defaultValue) const;
    // False (and nothing stored) for a key that is not IsValidKey.
    bool SetInt(std::string_view key, int value);
    // Non-empty UTF-8 of at most kMaxKeyBytes: what a save can always write.
    static bool IsValidKey(std::string_view key);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    const std::map<std::string, int, std::less<>>& All() const { return m_values; }

    // Writes the store if it changed since it was loaded or last saved. On failure logs the
    // reason, keeps the values in memory (a later Save tries again) and returns false.
    bool Save();

    const std::filesystem::path& File() const { return m_file; }
    // Runs after each successful save with the text written (the page journals and flushes
    // it to the browser's storage there).
    void SetOnSaved(std::function<void(const std::string& text)> hook) { m_onSaved = std::move(hook); }

private:
    void Load();
    void SetAside(const std::string& problem);

    std::filesystem::path m_file;
    std::map<std::string, int, std::less<>> m_values;
    bool m_dirty = false;
    std::function<void(const std::string&)> m_onSaved;
};

} // namespace platform
