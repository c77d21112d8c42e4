/*
 * Writes a file by way of a temporary one beside it, and moves damaged files out of the way.
 * WriteFileAtomically goes through write, flush, optional disk sync, close and rename in that
 * order, and the first problem stops the rename, so the old file stays. MoveAside looks for a free
 * name and renames the file to it.
 */
#include "platform/settings/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

bool Fail(std::string* error, const std::string& message) {
    if (error) {
        *error = message;
    }
    return false;
}

std::string Errno() {
    return std::strerror(errno);
}

// Makes the rename itself durable; failing here loses nothing already written, so it is
// not reported.
void SyncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content, std::string* error,
                         Durability durability) {
    const bool sync = durability == Durability::Disk;
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            return Fail(error, file.string() + ": cannot create the folder " + folder.string() + " (" +
                                   ec.message() + ")");
        }
    }
    // The suffix goes after the whole name: a/settings.json becomes a/settings.json.tmp. Staying
    // in the same folder keeps both on one file system, which rename needs. The name is fixed, so
    // two writers must not save the same file at once.
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    // A stale temporary file (a crash mid-save) or anything planted there is removed, never
    // followed: unlink takes away a symlink itself, and the new file is made exclusively.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
        return Fail(error, file.string() + ": cannot remove the old " + tmp.string() + " (" + Errno() + ")");
    }
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // On success the stream owns fd and fclose closes it; when fdopen fails, fd has to be closed
    // by hand.
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0) {
            ::close(fd);
        }
        return Fail(error,
                    file.string() + ": cannot open " + tmp.string() + " for writing (" + Errno() + ")");
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
    std::string problem;
    // fsync covers only what the system already has, so the stream's own buffer must be flushed
    // first. A full disk may show up only here, not in fwrite.
    if (!written || std::fflush(out) != 0) {
        problem = "cannot write " + tmp.string() + " (" + Errno() + ")";
    } else if (sync && ::fsync(::fileno(out)) != 0) {
        problem = "cannot flush " + tmp.string() + " to disk (" + Errno() + ")";
    }
    // Closes the stream after a failed write too, but keeps the earlier problem as the one
    // reported.
    if (std::fclose(out) != 0 && problem.empty()) {
        problem = "cannot close " + tmp.string() + " (" + Errno() + ")";
    }
    if (problem.empty()) {
        // Replaces the old file in one step: a reader opens either the old content or the new.
        std::filesystem::rename(tmp, file, ec);
        if (ec) {
            problem = "cannot rename " + tmp.string() + " over it (" + ec.message() + ")";
        }
    }
    if (!problem.empty()) {
        std::filesystem::remove(tmp, ec);
        return Fail(error, file.string() + ": " + problem);
    }
    if (sync) {
        SyncFolder(folder);
    }
    return true;
}

std::filesystem::path MoveAside(const std::filesystem::path& file, std::string* why) {
    static constexpr int kNames = 100;
    std::error_code ec;
    std::string reason = "every name up to .bad." + std::to_string(kNames - 1) + " is taken";
    for (int i = 0; i < kNames; ++i) {
        std::filesystem::path bad = file;
        // With .bad and .bad.1 taken, i reaches 2 and the file goes to .bad.2.
        bad += i == 0 ? std::string(".bad") : ".bad." + std::to_string(i);
        // Checked first because rename would silently replace a file there. symlink_status does
        // not follow links, so a dangling link also counts as taken.
        if (std::filesystem::exists(std::filesystem::symlink_status(bad, ec))) {
            continue;
        }
        std::filesystem::rename(file, bad, ec);
        if (!ec) {
            return bad;
        }
        // Only a taken name leads on to the next; a failed rename ends the search, and its error
        // replaces the message about taken names.
        reason = "could not move it to " + bad.string() + ": " + ec.message();
        break;
    }
    if (why) {
        *why = reason;
    }
    return {};
}

} // namespace platform
