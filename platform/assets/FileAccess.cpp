/*
 * Opens files by path and hands back an owning descriptor only when it refers to a regular file.
 * Both open functions go through OpenChecked, which opens first and then inspects the descriptor,
 * so the file that was checked is the file that gets used. FileHandle closes what it holds, which
 * lets the failure paths simply return.
 */
#include "platform/assets/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Closes the descriptor held so far before taking the other's; the self check keeps a handle from
// closing its own file.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.Release();
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Passes ownership to the caller, who must close it. The -1 left behind keeps the destructor from
// closing it as well.
int FileHandle::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

namespace {

FileHandle OpenChecked(const std::filesystem::path& path, int flags, unsigned mode, std::string* error,
                       LinkPolicy links) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return FileHandle{};
    };
    // Non-blocking so that a FIFO opens and is then refused instead of waiting for a writer.
    FileHandle file(::open(
        path.c_str(), flags | (links == LinkPolicy::Refuse ? O_NOFOLLOW : 0) | O_NONBLOCK | O_CLOEXEC, mode));
    // errno still belongs to open here, so it has to be read before another system call can change
    // it.
    if (!file) {
        if (errno == ELOOP) {
            return fail("is a symbolic link, which is not followed");
        }
        // Opening a FIFO with no reader for writing, or a folder for writing, fails before fstat.
        if (errno == ENXIO) {
            return fail("is not a regular file");
        }
        if (errno == EISDIR) {
            return fail("is a folder, not a file");
        }
        return fail(std::string("cannot open (") + std::strerror(errno) + ")");
    }
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) {
        return fail(std::string("cannot read its status (") + std::strerror(errno) + ")");
    }
    if (S_ISDIR(st.st_mode)) {
        return fail("is a folder, not a file");
    }
    if (!S_ISREG(st.st_mode)) {
        return fail("is not a regular file");
    }
    // Non-blocking mode was wanted only for the open. If the flags cannot be read, the handle is
    // returned as it is.
    const int fl = ::fcntl(file.fd(), F_GETFL);
    if (fl >= 0) {
        ::fcntl(file.fd(), F_SETFL, fl & ~O_NONBLOCK);
    }
    return file;
}

} // namespace

FileHandle OpenRegularForReading(const std::filesystem::path& path, std::string* error, LinkPolicy links) {
    return OpenChecked(path, O_RDONLY, 0, error, links);
}

FileHandle OpenRegularForAppend(const std::filesystem::path& path, unsigned mode, std::string* error) {
    // O_APPEND puts each write at the current end of the file. `mode` matters only when the file
    // is created, and the process umask still applies to it.
    return OpenChecked(path, O_WRONLY | O_APPEND | O_CREAT, mode, error, LinkPolicy::Refuse);
}

// lstat describes the link itself, so a link to a regular file gives false, as does a missing
// path.
bool IsRegularFileNoFollow(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace platform
