/*
 * Turns the text of a settings file into a map of integers and one-level tables, or refuses the
 * whole text with a reason. The checks run from cheap to costly: the size first, then the JSON
 * parse, then the type of each value. The first fault ends the reading, so a caller gets the
 * complete map or nullopt, never part of the values.
 */
#include "platform/settings/SettingsText.h"

#include "platform/assets/JsonReader.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace platform {
namespace {

// The unsigned case comes first because nlohmann's is_number_integer is also true for unsigned
// numbers, and a huge one read as int64_t would turn negative. 2147483647 is taken and 2147483648
// is not; 3.0 is a float and fails both tests. `out` is written only on success.
bool AsInt(const nlohmann::json& value, int& out) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

} // namespace

std::optional<SettingsValues> ReadSettingsText(std::string_view text, std::size_t maxBytes,
                                               std::size_t maxKeyBytes, std::string* problem) {
    if (text.empty()) {
        *problem = "the file is empty";
        return std::nullopt;
    }
    if (text.size() > maxBytes) {
        *problem = "larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    JsonLimits limits;
    limits.maxBytes = maxBytes;
    limits.maxDepth = 8;
    limits.maxString = maxKeyBytes;
    std::string error;
    auto parsed = ParseJson(text, &error, limits);
    if (!parsed) {
        *problem = "not valid JSON: " + error;
        return std::nullopt;
    }
    const nlohmann::json& root = *parsed;
    if (!root.is_object()) {
        *problem = std::string("expected a JSON object, found ") + root.type_name();
        return std::nullopt;
    }
    // A value is named by its type only when it is not a number: it may be large.
    const auto found = [](const nlohmann::json& value) {
        // Only arrays and objects get past is_primitive here, so "an " fits both type names.
        return value.is_primitive() ? DumpJson(value).substr(0, 40) : std::string("an ") + value.type_name();
    };
    SettingsValues values;
    for (const auto& [key, value] : root.items()) {
        int v = 0;
        if (AsInt(value, v)) {
            values.emplace(key, v);
            continue;
        }
        if (!value.is_object()) {
            *problem = "the value of \"" + key + "\" is not a 32-bit integer (found " + found(value) + ")";
            return std::nullopt;
        }
        SettingsTable table;
        for (const auto& [name, entry] : value.items()) {
            if (name.empty() || !AsInt(entry, v)) {
                *problem = "in \"" + key + "\", " +
                           (name.empty() ? std::string("a name is empty")
                                         : "the value of \"" + name + "\" is not a 32-bit integer (found " +
                                               found(entry) + ")");
                return std::nullopt;
            }
            table.emplace(name, v);
        }
        // An empty object arrives here as an empty table and is kept as the value of its key.
        values.emplace(key, std::move(table));
    }
    return values;
}

} // namespace platform
