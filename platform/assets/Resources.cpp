#include "platform/assets/Resources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::filesystem::path& ExplicitRoot() {
    static std::filesystem::path root;
    return root;
}

std::filesystem::path& Executable() {
    static std::filesystem::path exe;
    return exe;
}

bool LooksLikeResources(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / "Config.json", ec);
}

} // namespace

void Resources::SetRoot(const std::filesystem::path& root) {
    ExplicitRoot() = root;
}
void Resources::SetExecutable(const std::filesystem::path& exe) {
    Executable() = exe;
}

std::filesystem::path Resources::Root() {
    if (!ExplicitRoot().empty()) {
        return ExplicitRoot();
    }
    if (!Executable().empty()) {
        std::error_code ec;
        auto dir = std::filesystem::weakly_canonical(Executable(), ec).parent_path();
        for (auto candidate : {dir / "resources", dir.parent_path() / "resources"}) {
            if (LooksLikeResources(candidate)) {
                return candidate;
            }
        }
    }
#ifdef PEBBLEFORD_SOURCE_RESOURCES
    return PEBBLEFORD_SOURCE_RESOURCES;
#else
    return "resources";
#endif
}

std::filesystem::path Resources::Path(std::string_view relative) {
    return Root() / std::string(relative);
}

std::optional<std::string> Resources::ReadText(std::string_view relative, std::string* error) {
    const auto path = Path(relative);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = path.string() + ": cannot open (" + std::strerror(errno) + ")";
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace platform
