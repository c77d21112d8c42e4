/*
 * Stores the stage being played as one file and reads it back; with an empty path Load and Save do
 * nothing. Load moves a file it cannot read or parse out of the way, and Discard does the same for
 * one the caller rejects afterwards. Save updates its counters and runs its hook only once the
 * write has succeeded.
 */
#include "game/data/StageKeeper.h"

#include "platform/assets/JsonReader.h"
#include "platform/services/Log.h"
#include "platform/settings/AtomicFile.h"

using platform::Log;

std::optional<rules::SavedStage> StageKeeper::Load() {
    if (m_file.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link counts as present and goes
    // on to the read below instead of passing for no stage.
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_file, ec))) {
        return std::nullopt;
    }
    std::string error;
    const std::optional<std::string> text =
        platform::ReadFileLimited(m_file, rules::StageSave::kMaxBytes, &error);
    if (!text) {
        SetAside(error);
        return std::nullopt;
    }
    std::optional<rules::SavedStage> saved = rules::StageSave::Read(*text, &error);
    if (!saved) {
        SetAside(error);
    }
    return saved;
}

void StageKeeper::Discard(const std::string& problem) {
    SetAside(problem);
}

void StageKeeper::SetAside(const std::string& problem) {
    std::string why;
    const std::filesystem::path kept = platform::MoveAside(m_file, &why);
    const std::string line = "stage in progress " + m_file.string() + " cannot be played (" + problem + "); ";
    if (kept.empty()) {
        // The next save replaces it; what it held could not be kept.
        Log::Error(line + why + "; the stage starts afresh");
        return;
    }
    Log::Error(line + "kept it as " + kept.string() + "; the stage starts afresh");
}

bool StageKeeper::Save(int stage, const rules::BoardModel& model, const std::string& daily) {
    if (m_file.empty()) {
        return false;
    }
    const std::string text = rules::StageSave::Write(stage, model, daily);
    std::string error;
    if (!platform::WriteFileAtomically(m_file, text, &error, m_durability)) {
        if (!m_failReported) {
            Log::Error("the stage in progress could not be stored: " + error);
            m_failReported = true;
        }
        return false;
    }
    m_failReported = false;
    // The counters change before the hook runs, so a hook that asks for lastBytes() or saves()
    // sees this save.
    m_lastBytes = text.size();
    ++m_saves;
    if (m_onSaved) {
        m_onSaved(text);
    }
    return true;
}
