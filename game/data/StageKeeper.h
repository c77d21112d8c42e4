#pragma once
// The stage in progress on disk: stage.json in the data folder, replaced atomically after
// every settled move, so that a crash, a closed window or a killed process goes on from the
// last move the player saw settle.

#include "game/rules/StageSave.h"
#include "platform/settings/AtomicFile.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class StageKeeper {
public:
    // `file` empty: nothing is stored (a run without a data folder). A stage in progress is
    // stored after every move, so it waits for no disk: a killed run loses nothing, a power
    // cut may lose it (then it reads as damaged and the stage starts afresh).
    explicit StageKeeper(std::filesystem::path file,
                         platform::Durability durability = platform::Durability::Process)
        : m_file(std::move(file)), m_durability(durability) {}

    // The stored stage, if there is one that reads. A damaged one is moved aside to
    // stage.json.bad (then .bad.1 ...) with one line on the error log, and nothing is returned.
    std::optional<rules::SavedStage> Load();
    // Sets aside what Load returned when it cannot be played (its stage is gone, or its tiles
    // are no longer that stage's), with the reason on the error log.
    void Discard(const std::string& problem);
    // Stores the model playing `stage` (or the daily of `daily`); false (logged once until a
    // save succeeds) on failure.
    bool Save(int stage, const rules::BoardModel& model, const std::string& daily = {});

    // Runs after each successful save with the text written (the page journals it).
    void SetOnSaved(std::function<void(const std::string& text)> hook) { m_onSaved = std::move(hook); }
    const std::filesystem::path& file() const { return m_file; }
    std::size_t lastBytes() const { return m_lastBytes; }
    int saves() const { return m_saves; }

private:
    void SetAside(const std::string& problem);

    std::filesystem::path m_file;
    platform::Durability m_durability;
    std::function<void(const std::string&)> m_onSaved;
    std::size_t m_lastBytes = 0;
    int m_saves = 0;
    bool m_failReported = false;
};
