#pragma once
// Reading JSON that comes from a file or a pipe, with limits: size, nesting depth, string
// length, duplicate keys, numbers a double can hold. Every failure is one message with the
// line and column (where known) and the rule, never an exception and never a deep recursion:
// the nesting depth is checked by a scan before anything is built.

#include "platform/assets/FileAccess.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct JsonLimits {
    std::size_t maxBytes = 4u << 20;
    int maxDepth = 64;
    std::size_t maxString = 64u << 10;
};

// The text parsed; on failure nullopt and *error is "line L, column C: what" (or "what").
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error,
                                        const JsonLimits& limits = {});
std::optional<nlohmann::ordered_json> ParseOrderedJson(std::string_view text, std::string* error,
                                                       const JsonLimits& limits = {});

// A whole regular file of at most maxBytes (a larger one, a symbolic link, a FIFO, a device
// or a folder is refused); on
// failure nullopt and *error names the file and the reason.
std::optional<std::string> ReadFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string* error, LinkPolicy links = LinkPolicy::Refuse);

bool IsValidUtf8(std::string_view text);
// nlohmann's message without its "[json.exception.x.y] " tag.
std::string JsonMessage(const std::exception& e);
// The JSON text of a value; bytes that are not UTF-8 become U+FFFD instead of throwing.
std::string DumpJson(const nlohmann::json& value);
std::string DumpJson(const nlohmann::ordered_json& value);

} // namespace platform
