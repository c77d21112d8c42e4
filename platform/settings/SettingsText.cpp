#include "platform/settings/SettingsText.h"

#include "platform/assets/JsonReader.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace platform {
namespace {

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
    SettingsValues values;
    for (const auto& [key, value] : root.items()) {
        int v = 0;
        if (!AsInt(value, v)) {
            // The value is named by its type only: it may be large.
            *problem = "the value of \"" + key + "\" is not a 32-bit integer (found " +
                       (value.is_primitive() ? DumpJson(value).substr(0, 40)
                                             : std::string("an ") + value.type_name()) +
                       ")";
            return std::nullopt;
        }
        values.emplace(key, v);
    }
    return values;
}

} // namespace platform
