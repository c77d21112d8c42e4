/*
 * Finds the resource folder and turns relative names into paths below it. Two static paths, set
 * through SetRoot and SetExecutable, decide which folders are candidates. Root and Find probe them
 * afresh on each call, so a change takes effect at the next lookup; Path and ReadText go through
 * Root.
 */
#include "platform/assets/Resources.h"

#include "platform/assets/JsonReader.h"
#include <vector>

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

std::vector<std::filesystem::path> Candidates() {
    // An explicit root is the sole candidate, so a wrong one is reported by Find rather than
    // quietly replaced by another folder.
    if (!ExplicitRoot().empty()) {
        return {ExplicitRoot()};
    }
    if (Executable().empty()) {
        return {"resources"};
    }
    std::error_code ec;
    // Links are resolved first, so a linked executable leads to its real folder. For
    // /opt/game/bin/app the candidates are /opt/game/bin/resources, then /opt/game/resources.
    auto dir = std::filesystem::weakly_canonical(Executable(), ec).parent_path();
    return {dir / "resources", dir.parent_path() / "resources"};
}

} // namespace

void Resources::SetRoot(const std::filesystem::path& root) {
    ExplicitRoot() = root;
}
void Resources::SetExecutable(const std::filesystem::path& exe) {
    Executable() = exe;
}

std::filesystem::path Resources::Root() {
    const auto candidates = Candidates();
    // Candidates returns at least one path in each branch, which the use of front() below depends
    // on.
    for (const auto& candidate : candidates) {
        if (LooksLikeResources(candidate)) {
            return candidate;
        }
    }
    // Named in the messages of whatever fails to load from it.
    return candidates.front();
}

bool Resources::Find(std::string* error) {
    const auto candidates = Candidates();
    for (const auto& candidate : candidates) {
        if (LooksLikeResources(candidate)) {
            return true;
        }
    }
    if (error) {
        if (!ExplicitRoot().empty()) {
            *error = "the resource folder " + ExplicitRoot().string() + " (--resources) holds no Config.json";
        } else {
            std::string places;
            for (const auto& c : candidates) {
                places += (places.empty() ? "" : " or ") + c.string();
            }
            *error = "no resource folder beside the executable (looked for " + places +
                     "); name it with --resources DIR";
        }
    }
    return false;
}

std::filesystem::path Resources::Path(std::string_view relative) {
    return Root() / std::string(relative);
}

std::string Resources::Locate(std::string_view named) {
    const std::filesystem::path path{std::string(named)};
    // An absolute name is returned without probing for a root.
    return path.is_absolute() ? path.string() : Path(named).string();
}

std::optional<std::string> Resources::ReadText(std::string_view relative, std::string* error) {
    return ReadFileLimited(Path(relative), kMaxTextBytes, error);
}

} // namespace platform
