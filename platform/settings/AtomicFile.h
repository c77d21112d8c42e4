#pragma once
// Replacing a file so that a crash or a full disk never leaves it half written: the text goes
// to FILE.tmp, is flushed to the disk, and only then renamed over FILE.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Creates the parent folder when missing. On failure returns false, leaves FILE as it was,
// removes the temporary file and sets *error (if given) to a message naming the file.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content, std::string* error);

} // namespace platform
