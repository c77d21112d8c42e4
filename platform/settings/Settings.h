#pragma once
// The persistent store of integers by key, and of tables of integers by name under a key (one
// level: "stars": {"12": 3}). Reads and writes happen in memory; Save() puts the whole store
// on disk as one JSON object, replacing the file atomically.

#include "platform/settings/SettingsText.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Settings {
public:
    static constexpr std::size_t kMaxBytes = 1u << 20;
    static constexpr std::size_t kMaxKeyBytes = 256;
    // A new key or table entry past this many (keys and entries together), or one that would
    // make the file larger than kMaxBytes, is refused: the store never writes a file its own
    // reader would set aside.
    static constexpr std::size_t kMaxKeys = 1000;

    // Loads FILE. A missing file starts empty. A damaged one (not JSON, larger than kMaxBytes,
    // not an object, a duplicate key, a value that is neither a 32-bit integer nor an object of
    // them) is moved
    // aside to the first free name of FILE.bad, FILE.bad.1, FILE.bad.2, ..., reported on the
    // error log, and the store starts empty. A file that is there but cannot be read (a link,
    // not a regular file, no permission), or a damaged one that cannot be moved aside, is left
    // as it is and the store starts empty without saving over it. Never throws.
    explicit Settings(std::filesystem::path file);

    // The integer stored under `key`; the default when there is none (or a table).
    int GetInt(std::string_view key, int defaultValue) const;
    // False (nothing stored, the reason logged and in *refused when given) for a key that is
    // not IsValidKey or a new key past the bounds above. A table under the key is replaced.
    bool SetInt(std::string_view key, int value, std::string* refused = nullptr);
    // The table under `key`; none when there is none (or an integer).
    const SettingsTable* GetTable(std::string_view key) const;
    // One entry of the table under `key`.
    std::optional<int> GetIn(std::string_view key, std::string_view name) const;
    // Sets one entry of the table under `key`, made when there is none (an integer under the
    // key is replaced). Refused as SetInt is, and for a name that is not IsValidKey.
    bool SetIn(std::string_view key, std::string_view name, int value, std::string* refused = nullptr);
    // Non-empty UTF-8 of at most kMaxKeyBytes: what a save can always write.
    static bool IsValidKey(std::string_view key);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    const SettingsValues& All() const { return m_values; }

    // Writes the store if it changed since it was loaded or last saved. On failure logs the
    // reason, keeps the values in memory (a later Save tries again) and returns false. Refuses
    // (false) while the file found at start could not be read or kept aside, until nothing is
    // left at its place, and whenever a link or anything but a regular file stands there.
    bool Save();
    // Why saves are refused; empty when they are not.
    const std::string& saveRefusal() const { return m_keep; }

    const std::filesystem::path& File() const { return m_file; }
    // Runs after each successful save with the text written (the page journals and flushes
    // it to the browser's storage there).
    void SetOnSaved(std::function<void(const std::string& text)> hook) { m_onSaved = std::move(hook); }

private:
    void Load();
    void SetAside(const std::string& problem);
    void Keep(const std::string& line);
    // What a save writes at most for an integer under `key`, a table under it (without its
    // entries), and an entry of a table.
    static std::size_t EntryBytes(std::string_view key);
    static std::size_t TableBytes(std::string_view key);
    static std::size_t TableEntryBytes(std::string_view name);
    static std::size_t ValueBytes(std::string_view key, const SettingsValue& value);
    static std::size_t ValueCount(const SettingsValue& value);
    // Room for one more key or entry of `bytes`; false with *why when there is none.
    bool Room(std::size_t bytes, std::string* why) const;
    // A refused set: logged, the reason in *refused when given; always false.
    static bool Refuse(const char* what, const std::string& why, std::string* refused);

    std::filesystem::path m_file;
    SettingsValues m_values;
    std::size_t m_count = 0; // keys holding integers, and entries of tables
    std::size_t m_bytes = 0; // what a save writes at most, given the keys held
    std::string m_keep;      // non-empty: the file in place is kept, not saved over
    bool m_keepReported = false;
    bool m_dirty = false;
    std::function<void(const std::string&)> m_onSaved;
};

} // namespace platform
