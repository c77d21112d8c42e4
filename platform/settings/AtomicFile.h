#pragma once
// Replacing a file so that a crash or a full disk never leaves it half written: the text goes
// to FILE.tmp, is flushed to the disk, and only then renamed over FILE.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

enum class Durability {
    // Flushed to the disk before the rename, and the rename too: survives a power cut.
    Disk,
    // Renamed over FILE once written: survives the process being killed at any moment (the
    // system keeps what was written), not necessarily a power cut, and costs no disk wait.
    Process,
};

// Creates the parent folder when missing. On failure returns false, leaves FILE as it was,
// removes the temporary file and sets *error (if given) to a message naming the file.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content, std::string* error,
                         Durability durability = Durability::Disk);

// Moves a damaged FILE to the first free name of FILE.bad, FILE.bad.1 ... FILE.bad.99, never
// replacing an older kept copy (anything at a name, a folder or a link, makes it taken). The
// name it went to, or empty with *why saying what stopped it.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string* why);

} // namespace platform
