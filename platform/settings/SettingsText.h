#pragma once
// The settings file's format, apart from the file: what the desktop's settings file and the
// page's journal and IndexedDB record are all read with, so that every copy of the settings
// passes the same checks.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// A stored value: a 32-bit integer, or a table of them by name, one level deep (the best score
// of each stage: "best_score": {"12": 840}).
using SettingsTable = std::map<std::string, int, std::less<>>;
using SettingsValue = std::variant<int, SettingsTable>;
using SettingsValues = std::map<std::string, SettingsValue, std::less<>>;

// The values of TEXT, or nullopt with *problem saying what is wrong: empty, larger than
// maxBytes, not JSON, not an object, a duplicate key, a value that is neither a 32-bit integer
// nor an object of them.
std::optional<SettingsValues> ReadSettingsText(std::string_view text, std::size_t maxBytes,
                                               std::size_t maxKeyBytes, std::string* problem);

} // namespace platform
