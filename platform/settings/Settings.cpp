#include "platform/settings/Settings.h"

#include "platform/assets/JsonReader.h"
#include "platform/services/Log.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/SettingsText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

namespace platform {
Settings::Settings(std::filesystem::path file) : m_file(std::move(file)) {
    try {
        Load();
    } catch (const std::exception& e) {
        // Only allocation or filesystem oddities get here; the game goes on with defaults, and
        // whatever is in place stays there.
        m_values.clear();
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(m_file, ec))) {
            Keep("settings " + m_file.string() + ": " + e.what() +
                 "; playing from defaults, and nothing is saved over the file");
        } else {
            Log::Error("settings " + m_file.string() + ": " + e.what() + "; starting from defaults");
        }
    }
    m_bytes = 5; // "{\n", "}\n" and the final newline
    m_count = 0;
    for (const auto& [key, value] : m_values) {
        m_bytes += ValueBytes(key, value);
        m_count += ValueCount(value);
    }
}

void Settings::Keep(const std::string& line) {
    m_keep = line;
    m_keepReported = true;
    Log::Error(line);
}

void Settings::Load() {
    std::error_code ec;
    // A link is not followed, so a dangling one is not taken for a missing file either.
    const auto status = std::filesystem::symlink_status(m_file, ec);
    if (!std::filesystem::exists(status)) {
        return;
    }
    std::string error;
    const auto content = ReadFileLimited(m_file, kMaxBytes, &error);
    if (!content) {
        // Cannot open or read: not the same as damaged. What is there may be the player's
        // progress, so it stays where it is and no save replaces it with defaults.
        if (error.find("larger than") == std::string::npos) {
            Keep("settings " + error +
                 "; playing from defaults, and nothing is saved over it until it is "
                 "readable or moved away");
            return;
        }
        SetAside(error.substr(m_file.string().size() + 2));
        return;
    }
    // The same reader as the page's journal and IndexedDB copy.
    auto values = ReadSettingsText(*content, kMaxBytes, kMaxKeyBytes, &error);
    if (!values) {
        SetAside(error);
        return;
    }
    m_values = std::move(*values);
}

void Settings::SetAside(const std::string& problem) {
    std::string why;
    const std::filesystem::path kept = MoveAside(m_file, &why);
    const std::string line = "settings " + m_file.string() + " is damaged (" + problem + "); ";
    if (kept.empty()) {
        // Left in place, so no save may replace it before it is kept somewhere.
        Keep(line + why + "; playing from defaults, and nothing is saved over it until it is moved away");
        return;
    }
    Log::Error(line + "kept it as " + kept.string() + "; starting from defaults");
}

std::size_t Settings::EntryBytes(std::string_view key) {
    // `  "key": -2147483648,\n` with the key as a save escapes it.
    return DumpJson(nlohmann::json(std::string(key))).size() + 17;
}

std::size_t Settings::TableBytes(std::string_view key) {
    // `  "key": {\n` and `  },\n`.
    return DumpJson(nlohmann::json(std::string(key))).size() + 12;
}

std::size_t Settings::TableEntryBytes(std::string_view name) {
    // `    "name": -2147483648,\n`.
    return DumpJson(nlohmann::json(std::string(name))).size() + 19;
}

std::size_t Settings::ValueBytes(std::string_view key, const SettingsValue& value) {
    const auto* table = std::get_if<SettingsTable>(&value);
    if (!table) {
        return EntryBytes(key);
    }
    std::size_t bytes = TableBytes(key);
    for (const auto& [name, v] : *table) {
        bytes += TableEntryBytes(name);
    }
    return bytes;
}

std::size_t Settings::ValueCount(const SettingsValue& value) {
    const auto* table = std::get_if<SettingsTable>(&value);
    return table ? table->size() : 1;
}

bool Settings::Refuse(const char* what, const std::string& why, std::string* refused) {
    Log::Error(std::string("settings: refused to set ") + what + ": " + why);
    if (refused) {
        *refused = why;
    }
    return false;
}

bool Settings::Room(std::size_t bytes, std::string* why) const {
    // A file past the reader's limit would be set aside at the next start, progress and all.
    if (m_count >= kMaxKeys) {
        *why = "the store holds " + std::to_string(m_count) + " keys and entries, the most it takes";
        return false;
    }
    if (m_bytes + bytes > kMaxBytes) {
        *why = "the settings file would grow past " + std::to_string(kMaxBytes) + " bytes";
        return false;
    }
    return true;
}

int Settings::GetInt(std::string_view key, int defaultValue) const {
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        return defaultValue;
    }
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

const SettingsTable* Settings::GetTable(std::string_view key) const {
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : std::get_if<SettingsTable>(&it->second);
}

std::optional<int> Settings::GetIn(std::string_view key, std::string_view name) const {
    const SettingsTable* table = GetTable(key);
    if (!table) {
        return std::nullopt;
    }
    const auto it = table->find(name);
    return it == table->end() ? std::nullopt : std::optional<int>(it->second);
}

bool Settings::IsValidKey(std::string_view key) {
    return !key.empty() && key.size() <= kMaxKeyBytes && IsValidUtf8(key);
}

bool Settings::SetInt(std::string_view key, int value, std::string* refused) {
    const auto refuse = [refused](const std::string& why) { return Refuse("a key", why, refused); };
    // A key that JSON cannot hold would make every later save fail.
    if (!IsValidKey(key)) {
        return refuse("a key is 1 to " + std::to_string(kMaxKeyBytes) + " bytes of UTF-8");
    }
    auto it = m_values.find(key);
    if (it != m_values.end() && std::holds_alternative<SettingsTable>(it->second)) {
        // An integer takes the table's place.
        DeleteKey(key);
        it = m_values.end();
    }
    if (it == m_values.end()) {
        const std::size_t entry = EntryBytes(key);
        if (std::string why; !Room(entry, &why)) {
            return refuse(why);
        }
        m_values.emplace(std::string(key), value);
        m_bytes += entry;
        ++m_count;
        m_dirty = true;
    } else if (std::get<int>(it->second) != value) {
        it->second = value;
        m_dirty = true;
    }
    return true;
}

bool Settings::SetIn(std::string_view key, std::string_view name, int value, std::string* refused) {
    const auto refuse = [refused](const std::string& why) { return Refuse("an entry", why, refused); };
    if (!IsValidKey(key) || !IsValidKey(name)) {
        return refuse("a key and a name are 1 to " + std::to_string(kMaxKeyBytes) + " bytes of UTF-8");
    }
    auto it = m_values.find(key);
    if (it != m_values.end() && std::holds_alternative<int>(it->second)) {
        DeleteKey(key);
        it = m_values.end();
    }
    if (it == m_values.end()) {
        const std::size_t bytes = TableBytes(key) + TableEntryBytes(name);
        if (std::string why; !Room(bytes, &why)) {
            return refuse(why);
        }
        it = m_values.emplace(std::string(key), SettingsTable{}).first;
        m_bytes += TableBytes(key);
    }
    auto& table = std::get<SettingsTable>(it->second);
    const auto entry = table.find(name);
    if (entry == table.end()) {
        const std::size_t bytes = TableEntryBytes(name);
        if (std::string why; !Room(bytes, &why)) {
            if (table.empty()) {
                DeleteKey(key);
            }
            return refuse(why);
        }
        table.emplace(std::string(name), value);
        m_bytes += bytes;
        ++m_count;
        m_dirty = true;
    } else if (entry->second != value) {
        entry->second = value;
        m_dirty = true;
    }
    return true;
}

bool Settings::HasKey(std::string_view key) const {
    return m_values.find(key) != m_values.end();
}

void Settings::DeleteKey(std::string_view key) {
    const auto it = m_values.find(key);
    if (it != m_values.end()) {
        m_bytes -= ValueBytes(it->first, it->second);
        m_count -= ValueCount(it->second);
        m_values.erase(it);
        m_dirty = true;
    }
}

void Settings::DeleteAll() {
    if (!m_values.empty()) {
        m_values.clear();
        m_bytes = 5;
        m_count = 0;
        m_dirty = true;
    }
}

bool Settings::Save() {
    if (!m_dirty) {
        return true;
    }
    // Only ever replace a regular file (or nothing): a link or a folder there is not ours to
    // replace, and a file that could not be read or kept aside may hold the player's progress.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(m_file, ec);
    if (!std::filesystem::exists(status)) {
        m_keep.clear();
    } else if (m_keep.empty() && !std::filesystem::is_regular_file(status)) {
        m_keep = "settings " + m_file.string() + " is " +
                 (std::filesystem::is_symlink(status) ? "a symbolic link" : "not a regular file") +
                 " now; nothing is saved over it";
        m_keepReported = false;
    }
    if (!m_keep.empty()) {
        if (!m_keepReported) {
            m_keepReported = true;
            Log::Error(m_keep);
        }
        return false;
    }
    std::string text;
    try {
        // nlohmann's object is a sorted map, so keys come out sorted.
        nlohmann::json root = nlohmann::json::object();
        for (const auto& [key, value] : m_values) {
            if (const int* v = std::get_if<int>(&value)) {
                root[key] = *v;
            } else {
                root[key] = nlohmann::json(std::get<SettingsTable>(value));
            }
        }
        text = root.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        // Keys are checked when set, so this is only a safety net.
        Log::Error("settings " + m_file.string() + ": cannot save: " + JsonMessage(e));
        return false;
    }
    if (text.size() > kMaxBytes) {
        // Only a file loaded in a denser form than a save writes gets here.
        Log::Error("settings " + m_file.string() + ": cannot save: the file would be " +
                   std::to_string(text.size()) + " bytes, more than the " + std::to_string(kMaxBytes) +
                   " it may hold");
        return false;
    }
    std::string error;
    if (!WriteFileAtomically(m_file, text, &error)) {
        Log::Error("settings: cannot save: " + error);
        return false;
    }
    m_dirty = false;
    if (m_onSaved) {
        m_onSaved(text);
    }
    return true;
}

} // namespace platform
