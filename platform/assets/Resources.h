#pragma once
// Where the resource folder is: the --resources flag, then beside the executable, then the
// source tree the game was built from.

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
    static std::filesystem::path Root();
    static std::filesystem::path Path(std::string_view relative);
    // Reads a whole text file under the root; on failure returns nullopt and sets *error
    // to a message naming the file.
    static std::optional<std::string> ReadText(std::string_view relative, std::string* error);
};

} // namespace platform
