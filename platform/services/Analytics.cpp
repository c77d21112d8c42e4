/*
 * Stamps each event with the current UTC time and hands the record to the sinks before the logging
 * call returns. The file sink opens its file on the first write, keeps its own count of the size
 * and rotates before a line that would pass the limit. A failed open or rename switches it off for
 * good, while a failed write is only reported once. The memory sink keeps the newest records until
 * they are taken by service.
 */
#include "platform/services/Analytics.h"

#include "platform/services/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string UtcTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // Both parts come from the same instant, so they cannot disagree: 1500 ms after the epoch
    // gives second 1 and 500 here.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&secs, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 print as 2024-05.
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       static_cast<int>(ms));
}

// ---- File ---------------------------------------------------------------------------------

JsonLinesSink::JsonLinesSink(std::filesystem::path path, std::size_t maxBytes)
    : m_path(std::move(path)), m_maxBytes(maxBytes) {}

std::filesystem::path JsonLinesSink::rotatedPath() const {
    std::filesystem::path old = m_path;
    old += ".1";
    return old;
}

std::string JsonLinesSink::Line(const AnalyticsRecord& record) {
    // Parameters keep the order they were given in.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (auto& p : record.params) {
        // A name given twice keeps its first position but takes the last value.
        params[p.name] = p.value;
    }
    // Keys are written in the order they are set here. The dump is compact and escapes line breaks
    // inside strings, so a record stays on one line.
    nlohmann::ordered_json line;
    line["service"] = record.service;
    line["name"] = record.name;
    line["params"] = std::move(params);
    line["time"] = record.time;
    // Replace rather than throw on text that is not UTF-8: an event is never worth a crash.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void JsonLinesSink::Stop(const std::string& why) {
    // Reported once; the game goes on without the file.
    m_failed = true;
    // Nothing clears m_failed again, so each later Write returns before it touches the file.
    m_file = FileHandle{};
    Log::Error("analytics: " + why + "; events are no longer written to the file");
}

bool JsonLinesSink::Open() {
    std::string why;
    m_file = OpenRegularForAppend(m_path, 0644, &why);
    if (!m_file) {
        Stop(m_path.string() + " " + why);
        return false;
    }
    struct stat st {};
    // What earlier runs left in the file counts towards the limit; if the size cannot be read, the
    // count starts at 0.
    m_size = ::fstat(m_file.fd(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return true;
}

void JsonLinesSink::Write(const AnalyticsRecord& record) {
    if (m_failed || (!m_file && !Open())) {
        return;
    }
    const std::string line = Line(record) + "\n";
    // With a limit of 1048576 and 1048500 bytes written, a 76-byte line still fits and a 77-byte
    // one rotates. The m_size > 0 test lets a line longer than the whole limit go into an empty
    // file instead of rotating for nothing.
    if (m_size > 0 && m_size + line.size() > m_maxBytes) {
        // One older file is kept; what was in it before goes.
        m_file = FileHandle{};
        std::error_code ec;
        // The error_code overload reports failure without throwing into the game.
        std::filesystem::rename(m_path, rotatedPath(), ec);
        if (ec) {
            Stop("cannot move " + m_path.string() + " to " + rotatedPath().string() + " (" + ec.message() +
                 ")");
            return;
        }
        if (!Open()) {
            return;
        }
    }
    ssize_t n = 0;
    do {
        n = ::write(m_file.fd(), line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        // A partial write counts too, so m_size follows what reached the file.
        m_size += static_cast<std::size_t>(n);
    }
    if (n != static_cast<ssize_t>(line.size()) && !m_writeReported) {
        // A full disk or a file-size limit: reported once; later events are still tried.
        m_writeReported = true;
        // A short write does not set errno, so it is described as a full disk.
        Log::Error("analytics: cannot write to " + m_path.string() + " (" +
                   std::strerror(n < 0 ? errno : ENOSPC) + ")");
    }
}

// ---- Memory -------------------------------------------------------------------------------

void MemorySink::Write(const AnalyticsRecord& record) {
    m_records.push_back(record);
    while (m_records.size() > kCapacity) {
        m_records.pop_front();
    }
}

std::vector<AnalyticsRecord> MemorySink::Take(std::string_view service) {
    std::vector<AnalyticsRecord> out;
    std::deque<AnalyticsRecord> rest;
    // One pass splits the records in two, and both the taken and the remaining ones keep their
    // order.
    for (auto& r : m_records) {
        if (r.service == service) {
            out.push_back(std::move(r));
        } else {
            rest.push_back(std::move(r));
        }
    }
    m_records = std::move(rest);
    return out;
}

// ---- Services -----------------------------------------------------------------------------

namespace {
void WriteAll(const AnalyticsSinks& sinks, const AnalyticsRecord& record) {
    for (AnalyticsSink* s : sinks) {
        if (s) {
            s->Write(record);
        }
    }
}
} // namespace

void AnalyticsService::LogEvent(const std::string& name) {
    LogEvent(name, {});
}

void AnalyticsService::LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) {
    WriteAll(m_sinks, {"analytics", name, params, UtcTimestamp()});
}

void AttributionService::TrackEvent(const std::string& name) {
    WriteAll(m_sinks, {"attribution", name, {}, UtcTimestamp()});
}

} // namespace platform
