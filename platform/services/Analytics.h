#pragma once
// The analytics service (events with string parameters) and the attribution service (named
// events). Both are fire and forget: each event becomes one record handed to every sink.
// Sinks: a JSON-lines file in the data folder (one object per line, flushed per line) and an
// in-memory list that tests and the automation driver read.
//
//   {"service":"analytics","name":"m_hint","params":{"stage":"003"},"time":"2024-05-01T12:00:00.000Z"}

#include <cstdio>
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

class JsonLinesSink final : public AnalyticsSink {
public:
    explicit JsonLinesSink(std::filesystem::path path);
    ~JsonLinesSink() override;
    JsonLinesSink(const JsonLinesSink&) = delete;
    JsonLinesSink& operator=(const JsonLinesSink&) = delete;
    void Write(const AnalyticsRecord& record) override;
    const std::filesystem::path& path() const { return m_path; }
    static std::string Line(const AnalyticsRecord& record);

private:
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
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
