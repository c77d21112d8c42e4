#pragma once
// Where the resource folder is: the --resources flag, else "resources" beside the executable
// or one folder up (the build places a link there). A copied binary never falls back to the
// tree it was built from: a missing folder is named.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Resources {
public:
    // Sets the folder explicitly (the --resources flag). An empty path goes back to the search.
    static void SetRoot(const std::filesystem::path& root);
    // Remembers argv[0] so that a folder beside the executable can be found.
    static void SetExecutable(const std::filesystem::path& exe);
    static constexpr std::size_t kMaxTextBytes = 16u << 20;

    // The folder in use; when none is found, the first place looked at.
    static std::filesystem::path Root();
    // False with a message naming where it looked when no resource folder exists.
    static bool Find(std::string* error);
    static std::filesystem::path Path(std::string_view relative);
    // A file a resource names (a font in fonts.json): an absolute path as it is (a system
    // font), a relative one under the root (a bundled one).
    static std::string Locate(std::string_view named);
    // Reads a whole text file (at most kMaxTextBytes) under the root; on failure returns
    // nullopt and sets *error to a message naming the file.
    static std::optional<std::string> ReadText(std::string_view relative, std::string* error);
};

} // namespace platform
