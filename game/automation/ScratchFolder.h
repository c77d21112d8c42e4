#pragma once
// Temporary data folders of the driver and of replays: TMPDIR/pebbleford-KIND-PID-XXXXXX,
// removed when the run ends. A run that is killed cannot remove its own, so making one first
// removes those of earlier runs that are gone: only folders of this name, of this user, whose
// process no longer exists and which no live run holds (each run keeps its folder locked, so a
// run whose process id this system does not know is not taken for a dead one).

#include <filesystem>
#include <string>
#include <string_view>

class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // KIND is "drive" or "replay". On failure false and *error says why.
    bool Make(std::string_view kind, std::string* error);
    const std::filesystem::path& path() const { return m_path; }

    // Removes the leftover folders of dead runs in `base`; returns how many.
    static int RemoveLeftovers(const std::filesystem::path& base);

private:
    std::filesystem::path m_path;
    int m_lock = -1;
};
