#pragma once
// Opening the files of the data and resource folders: only regular files, never through a
// symbolic link at the last step of the path, never blocking on a FIFO or a device. A folder
// link on the way (the build links its resource folder) is followed as usual.

#include <filesystem>
#include <string>

namespace platform {

// Whether a link at the end of the path is followed: files the player names on the command line
// may be links; the game's own folders' files may not.
enum class LinkPolicy { Refuse, Follow };

// A file descriptor owned for the length of a scope.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : m_fd(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle();

    int fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release();

private:
    int m_fd = -1;
};

// The file opened for reading; on failure an empty handle and *error says why (a symbolic
// link, not a regular file, or the system's reason), without the path.
FileHandle OpenRegularForReading(const std::filesystem::path& path, std::string* error,
                                 LinkPolicy links = LinkPolicy::Refuse);
// The file opened for appending, made with `mode` when it does not exist; the same refusals.
FileHandle OpenRegularForAppend(const std::filesystem::path& path, unsigned mode, std::string* error);

// What lies at `path` without following a link there: true for a plain file.
bool IsRegularFileNoFollow(const std::filesystem::path& path);

} // namespace platform
