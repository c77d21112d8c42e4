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
        // Only allocation or filesystem oddities get here; the game goes on with defaults.
        m_values.clear();
        Log::Error("settings " + m_file.string() + ": " + e.what() + "; starting from defaults");
    }
}

void Settings::Load() {
    std::error_code ec;
    const auto status = std::filesystem::status(m_file, ec);
    if (!std::filesystem::exists(status)) {
        return;
    }
    // Unreadable is not the same as damaged: leave such a file where it is.
    if (!std::filesystem::is_regular_file(status)) {
        Log::Error("settings " + m_file.string() + ": not a regular file; starting from defaults");
        return;
    }
    std::string error;
    const auto content = ReadFileLimited(m_file, kMaxBytes, &error);
    if (!content) {
        // Cannot open or read: not the same as damaged; leave it where it is.
        if (error.find("larger than") == std::string::npos) {
            Log::Error("settings " + error + "; starting from defaults");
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
    std::filesystem::path bad = m_file;
    bad += ".bad";
    std::error_code ec;
    // rename replaces an older .bad, so only the latest damaged copy is kept.
    std::filesystem::rename(m_file, bad, ec);
    std::string line = "settings " + m_file.string() + " is damaged (" + problem + "); ";
    if (ec) {
        line += "could not move it to " + bad.string() + " (" + ec.message() + "); ";
    } else {
        line += "kept it as " + bad.string() + "; ";
    }
    Log::Error(line + "starting from defaults");
}

int Settings::GetInt(std::string_view key, int defaultValue) const {
    const auto it = m_values.find(key);
    return it == m_values.end() ? defaultValue : it->second;
}

bool Settings::IsValidKey(std::string_view key) {
    return !key.empty() && key.size() <= kMaxKeyBytes && IsValidUtf8(key);
}

bool Settings::SetInt(std::string_view key, int value) {
    // A key that JSON cannot hold would make every later save fail.
    if (!IsValidKey(key)) {
        Log::Error("settings: refused a key that is empty, longer than " + std::to_string(kMaxKeyBytes) +
                   " bytes or not UTF-8");
        return false;
    }
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), value);
        m_dirty = true;
    } else if (it->second != value) {
        it->second = value;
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
        m_values.erase(it);
        m_dirty = true;
    }
}

void Settings::DeleteAll() {
    if (!m_values.empty()) {
        m_values.clear();
        m_dirty = true;
    }
}

bool Settings::Save() {
    if (!m_dirty) {
        return true;
    }
    std::string text;
    try {
        // nlohmann's object is a sorted map, so keys come out sorted.
        nlohmann::json root = nlohmann::json::object();
        for (const auto& [key, value] : m_values) {
            root[key] = value;
        }
        text = root.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        // Keys are checked when set, so this is only a safety net.
        Log::Error("settings " + m_file.string() + ": cannot save: " + JsonMessage(e));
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
