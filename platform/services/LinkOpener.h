#pragma once
// Opening an external link. Only the publisher's configured links (the store page and the
// cross-promotion link) are ever opened, and only when they are http or https URLs: nothing
// the game or a setting can put together reaches the system's opener otherwise.
//
// SystemLinkOpener hands the URL to xdg-open as a single argument (no shell) and does not
// wait for it. RecordingLinkOpener opens nothing and keeps what it was asked to open
// (tests, the automation driver).

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;

    // Opens `url` outside the game; false (with an error line) when it is refused or the
    // system opener could not be started.
    bool Open(const std::string& url);
    // A configured publisher link and an http(s) URL without spaces or control characters.
    static bool IsAllowed(std::string_view url);

    // Links that passed the check and were handed on, in order.
    const std::vector<std::string>& opened() const { return m_opened; }
    int refusedCount() const { return m_refused; }

    // Called once a frame by the hub (child processes are reaped here).
    virtual void Poll() {}

protected:
    virtual bool Launch(const std::string& url) = 0;

private:
    std::vector<std::string> m_opened;
    int m_refused = 0;
};

class SystemLinkOpener final : public LinkOpener {
public:
    ~SystemLinkOpener() override;
    void Poll() override;

private:
    bool Launch(const std::string& url) override;
    std::vector<pid_t> m_children;
};

class RecordingLinkOpener final : public LinkOpener {
private:
    bool Launch(const std::string&) override { return true; }
};

} // namespace platform
