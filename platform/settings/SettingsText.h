#pragma once
// The settings file's format, apart from the file: what the desktop's settings file and the
// page's journal and IndexedDB record are all read with, so that every copy of the settings
// passes the same checks.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using SettingsValues = std::map<std::string, int, std::less<>>;

// The values of TEXT, or nullopt with *problem saying what is wrong: empty, larger than
// maxBytes, not JSON, nested, not an object, a duplicate key, a value that is not a 32-bit
// integer.
std::optional<SettingsValues> ReadSettingsText(std::string_view text, std::size_t maxBytes,
                                               std::size_t maxKeyBytes, std::string* problem);

} // namespace platform
