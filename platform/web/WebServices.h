#pragma once
// Service backends of the browser page (web/library.js does the page's part): analytics to
// the console and a capped list in localStorage, the Web Share API or the clipboard, links
// in a new tab. Only in the wasm build.

#ifdef __EMSCRIPTEN__

#include "platform/services/Analytics.h"

#include <string>

namespace platform {

class WebAnalyticsSink final : public AnalyticsSink {
public:
    void Write(const AnalyticsRecord& record) override;
};

// Hands the text to the page; returns where it went: "share", "clipboard" or "" (nowhere).
std::string WebShare(const std::string& subject, const std::string& text);

} // namespace platform

#endif
