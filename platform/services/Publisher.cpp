#include "platform/services/Publisher.h"

#include "platform/assets/JsonReader.h"
#include "platform/assets/Resources.h"
#include "platform/services/Log.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace platform {
namespace {

struct PublisherState {
    std::filesystem::path overridePath;
    std::filesystem::path readFrom; // the file the cache holds; empty: nothing read yet
    std::map<std::string, std::string, std::less<>> values;
};

constexpr std::size_t kMaxPublisherBytes = 64u << 10;

PublisherState& State() {
    static PublisherState state;
    return state;
}

void ReadFile(PublisherState& s, const std::filesystem::path& path) {
    s.values.clear();
    s.readFrom = path;
    std::string error;
    // Read only when it is a regular file: a FIFO there must not hold start-up.
    const auto text = ReadFileLimited(path, kMaxPublisherBytes, &error);
    if (!text) {
        Log::Error("publisher settings unavailable: " + error);
        return;
    }
    // Values are never echoed into a message: one of them is the SDK key.
    const auto json = ParseJson(*text, &error);
    if (!json || !json->is_object()) {
        Log::Error("publisher settings: " + path.string() + ": " + (json ? "not a JSON object" : error));
        return;
    }
    for (auto& [key, value] : json->items()) {
        if (value.is_string()) {
            s.values[key] = value.get<std::string>();
        } else {
            Log::Error("publisher settings: \"" + key + "\" in " + path.string() + " is not a string");
        }
    }
}

std::string EnvName(std::string_view key) {
    std::string name = "PEBBLEFORD_";
    for (char c : key) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

} // namespace

std::string Publisher::Get(std::string_view key) {
    if (const char* env = std::getenv(EnvName(key).c_str()); env && *env) {
        return env;
    }
    PublisherState& s = State();
    const std::filesystem::path path =
        s.overridePath.empty() ? Resources::Path("publisher.json") : s.overridePath;
    // The resource folder can be set after a first lookup (the --resources flag).
    if (s.readFrom != path) {
        ReadFile(s, path);
    }
    auto it = s.values.find(key);
    return it == s.values.end() ? std::string() : it->second;
}

void Publisher::SetFileForTests(const std::string& path) {
    PublisherState& s = State();
    s.overridePath = path;
    s.readFrom.clear();
    s.values.clear();
}

} // namespace platform
