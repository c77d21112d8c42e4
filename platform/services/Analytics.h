#pragma once
// The analytics service (events with string parameters) and the attribution service (named
// events). Both are fire and forget: each event becomes one record handed to every sink.
// Sinks: a JSON-lines file in the data folder (one object per line, written per line, kept
// to about a megabyte with one older file beside it) and an in-memory list that tests and the
// automation driver read.
//
//   {"service":"analytics","name":"m_hint","params":{"stage":"003"},"time":"2024-05-01T12:00:00.000Z"}

#include "platform/assets/FileAccess.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AnalyticsParam {
    std::string name;
    std::string value;
    friend bool operator==(const AnalyticsParam&, const AnalyticsParam&) = default;
};

struct AnalyticsRecord {
    std::string service; // "analytics" or "attribution"
    std::string name;
    std::vector<AnalyticsParam> params;
    std::string time; // UTC, ISO 8601 with milliseconds
};

class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void Write(const AnalyticsRecord& record) = 0;
};

// The file never passes maxBytes by more than a line: a line that would take it past moves
// it to PATH.1 (replacing the one kept before) and starts a new one. A link or anything but a
// regular file at PATH is not written through; that is reported once and events go on to the
// other sinks.
class JsonLinesSink final : public AnalyticsSink {
public:
    static constexpr std::size_t kMaxBytes = 1u << 20;
    explicit JsonLinesSink(std::filesystem::path path, std::size_t maxBytes = kMaxBytes);
    JsonLinesSink(const JsonLinesSink&) = delete;
    JsonLinesSink& operator=(const JsonLinesSink&) = delete;
    void Write(const AnalyticsRecord& record) override;
    const std::filesystem::path& path() const { return m_path; }
    // Where the older events go: PATH.1.
    std::filesystem::path rotatedPath() const;
    static std::string Line(const AnalyticsRecord& record);

private:
    bool Open();
    void Stop(const std::string& why);

    std::filesystem::path m_path;
    std::size_t m_maxBytes;
    FileHandle m_file;
    std::size_t m_size = 0;
    bool m_failed = false;
    bool m_writeReported = false;
};

class MemorySink final : public AnalyticsSink {
public:
    // Oldest records are dropped beyond this many, so a long session without readers stays small.
    static constexpr size_t kCapacity = 10000;
    void Write(const AnalyticsRecord& record) override;
    // Removes and returns the records of one service, in the order they were written.
    std::vector<AnalyticsRecord> Take(std::string_view service);
    const std::deque<AnalyticsRecord>& records() const { return m_records; }

private:
    std::deque<AnalyticsRecord> m_records;
};

// The sinks both services write to; not owned.
using AnalyticsSinks = std::vector<AnalyticsSink*>;

class AnalyticsService {
public:
    explicit AnalyticsService(const AnalyticsSinks& sinks) : m_sinks(sinks) {}
    void LogEvent(const std::string& name);
    void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params);

private:
    const AnalyticsSinks& m_sinks;
};

class AttributionService {
public:
    explicit AttributionService(const AnalyticsSinks& sinks) : m_sinks(sinks) {}
    // An in-app event with no values.
    void TrackEvent(const std::string& name);

private:
    const AnalyticsSinks& m_sinks;
};

// Now as UTC ISO 8601 with milliseconds.
std::string UtcTimestamp();

} // namespace platform
