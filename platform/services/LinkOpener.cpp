#include "platform/services/LinkOpener.h"

#include "platform/services/Log.h"
#include "platform/services/Publisher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace platform {

namespace {

bool IsHttpUrl(std::string_view url) {
    constexpr std::string_view kHttp = "http://";
    constexpr std::string_view kHttps = "https://";
    const bool scheme = url.starts_with(kHttps) || url.starts_with(kHttp);
    if (!scheme || url.size() <= kHttps.size()) {
        return false;
    }
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

#ifndef __EMSCRIPTEN__
// Nowhere to show a browser: tests and headless runs set a dummy video driver.
bool HasDisplay() {
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        const std::string_view d = driver;
        if (d == "dummy" || d == "offscreen") {
            return false;
        }
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}
#endif

} // namespace

bool LinkOpener::IsAllowed(std::string_view url) {
    if (!IsHttpUrl(url)) {
        return false;
    }
    for (std::string_view key : {Publisher::kStoreLink, Publisher::kPromotionLink}) {
        if (url == Publisher::Get(key)) {
            return true;
        }
    }
    return false;
}

bool LinkOpener::Open(const std::string& url) {
    if (!IsAllowed(url)) {
        ++m_refused;
        // The refused text is not echoed: it can be anything a caller put together.
        Log::Error("link refused: only the configured store and promotion links (http or https) are opened");
        return false;
    }
    m_opened.push_back(url);
    return Launch(url);
}

#ifndef __EMSCRIPTEN__
// In the page the opener is the browser's own (platform/web).
SystemLinkOpener::~SystemLinkOpener() {
    // No waiting here: a browser started by the opener may live on; whatever is left is
    // reaped by the system when the game ends.
    Poll();
}

void SystemLinkOpener::Poll() {
    std::erase_if(m_children, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
}

bool SystemLinkOpener::Launch(const std::string& url) {
    if (!HasDisplay()) {
        Log::Debug("no display to open a link on; the link was not opened");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener must not read the game's input or write into its output (the automation
    // driver speaks JSON on stdout).
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Error(std::string("the link could not be opened: xdg-open did not start (") + std::strerror(rc) +
                   ")");
        return false;
    }
    m_children.push_back(pid);
    return true;
}
#endif

} // namespace platform
