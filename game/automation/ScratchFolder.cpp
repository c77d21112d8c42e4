/*
 * Makes a folder for one run in the system's temporary directory and deletes it in the destructor.
 * Make first calls RemoveLeftovers, which goes through the same directory, reads a process id out
 * of each name with PidOf and asks ProcessGone about it. The lock on a folder's open descriptor
 * lets another run see that it is still in use.
 */
#include "game/automation/ScratchFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kPrefix = "pebbleford-";
constexpr std::string_view kKinds[] = {"drive", "replay"};

// The process id in "pebbleford-KIND-PID-XXXXXX", or 0 when the name is not of that form.
pid_t PidOf(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) {
        return 0;
    }
    name.remove_prefix(kPrefix.size());
    bool kind = false;
    for (std::string_view k : kKinds) {
        if (name.size() > k.size() && name.substr(0, k.size()) == k && name[k.size()] == '-') {
            name.remove_prefix(k.size() + 1);
            kind = true;
            break;
        }
    }
    const std::size_t dash = name.find('-');
    // For "pebbleford-drive-4711-aB3xYz" what remains is "4711-aB3xYz": the dash is at 4 and the
    // size 11 is 4 + 7, the dash and six characters. At most nine digits pass, so the number below
    // cannot overflow a 32-bit pid.
    if (!kind || dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() != dash + 7) {
        return 0;
    }
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool ProcessGone(pid_t pid) {
    // Signal 0 sends nothing and only tests. Another error, such as EPERM for another user's
    // process, means that the process may exist, so the folder stays.
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The lock is let go after the removal, so that no other run takes the half-deleted folder for
    // a leftover.
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, ec);
    }
    if (m_lock >= 0) {
        ::close(m_lock);
    }
}

bool ScratchFolder::Make(std::string_view kind, std::string* error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        *error = "no folder for temporary files (" + ec.message() + ")";
        return false;
    }
    RemoveLeftovers(base);
    std::string pattern =
        (base / (std::string(kPrefix) + std::string(kind) + "-" + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
    if (!::mkdtemp(pattern.data())) {
        *error =
            "cannot make a temporary data folder in " + base.string() + " (" + std::strerror(errno) + ")";
        return false;
    }
    m_path = pattern;
    // Held until the run ends, however it ends: the mark of a live run.
    m_lock = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lock >= 0) {
        ::flock(m_lock, LOCK_EX | LOCK_NB);
    }
    return true;
}

int ScratchFolder::RemoveLeftovers(const std::filesystem::path& base) {
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        const pid_t pid = PidOf(path.filename().string());
        struct stat st {};
        if (pid <= 0 || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
            !ProcessGone(pid)) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A lock that cannot be had at once means a live holder, even though its process id looked
        // dead from here.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removeError;
            std::filesystem::remove_all(path, removeError);
            removed += removeError ? 0 : 1;
        }
        ::close(fd);
    }
    return removed;
}
