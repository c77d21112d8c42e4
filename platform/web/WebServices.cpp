/*
 * Passes analytics lines, shared text and links to JavaScript functions of the page, and turns
 * their integer results into the values callers expect.
 */
#ifdef __EMSCRIPTEN__

#include "platform/web/WebServices.h"

#include "platform/services/LinkOpener.h"

extern "C" {
void pf_js_analytics(const char* line);
int pf_js_share(const char* subject, const char* text);
int pf_js_open_link(const char* url);
}

namespace platform {

void WebAnalyticsSink::Write(const AnalyticsRecord& record) {
    // The line is a temporary that dies with this statement, so the page must read the text during
    // the call.
    pf_js_analytics(JsonLinesSink::Line(record).c_str());
}

std::string WebShare(const std::string& subject, const std::string& text) {
    switch (pf_js_share(subject.c_str(), text.c_str())) {
    case 1:
        return "share";
    case 2:
        return "clipboard";
    default:
        return "";
    }
}

// The browser is the system's opener in the page; LinkOpener has checked the link.
SystemLinkOpener::~SystemLinkOpener() = default;
// Launch gets its result at once, leaving nothing to poll.
void SystemLinkOpener::Poll() {}
bool SystemLinkOpener::Launch(const std::string& url) {
    return pf_js_open_link(url.c_str()) != 0;
}

} // namespace platform

#endif
