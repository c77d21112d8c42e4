#pragma once
// Collects what is written to the debug and error logs while alive, for tests that check a
// message (and to keep expected errors off the test output's way).

#include "platform/services/Log.h"

#include <string>
#include <string_view>
#include <vector>

namespace testutil {

class LogCapture {
public:
    LogCapture() {
        m_old = platform::Log::SetSink([this](platform::LogLevel level, std::string_view line) {
            all.emplace_back(line);
            (level == platform::LogLevel::Error ? errors : debug).emplace_back(line);
        });
    }
    ~LogCapture() { platform::Log::SetSink(std::move(m_old)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The error lines joined, one per line, for failure messages.
    std::string AllErrors() const {
        std::string s;
        for (const auto& l : errors) {
            s += l + "\n";
        }
        return s;
    }

    std::vector<std::string> all;
    std::vector<std::string> errors;
    std::vector<std::string> debug;

private:
    platform::Log::Sink m_old;
};

} // namespace testutil
