#include "platform/settings/WebStore.h"

#include "platform/services/Log.h"
#include "platform/settings/AtomicFile.h"

#include <nlohmann/json.hpp>

namespace platform {

WebStore::WebStore(Hooks hooks) : m_hooks(std::move(hooks)) {}

void WebStore::Recover(const std::filesystem::path& file) {
    std::optional<std::string> journal = m_hooks.readJournal ? m_hooks.readJournal() : std::nullopt;
    if (!journal) {
        return;
    }
    const auto parsed = nlohmann::json::parse(*journal, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        Log::Error("settings journal is damaged (not a JSON object); dropped it and kept " + file.string());
        m_hooks.clearJournal();
        return;
    }
    std::string error;
    if (!WriteFileAtomically(file, *journal, &error)) {
        // The journal stays: it is still the newest copy, and the next start tries again.
        Log::Error("settings journal could not be put back: " + error);
        m_journalKept = true;
        return;
    }
    m_journalKept = true;
    ++m_generation;
    StartFlush();
}

void WebStore::OnSaved(const std::string& text) {
    ++m_generation;
    if (m_hooks.writeJournal(text)) {
        m_journalKept = true;
    } else {
        Log::Error("settings journal could not be written; the save is safe once IndexedDB has it");
    }
    StartFlush();
}

void WebStore::Retry() {
    if (m_failed && !m_flushing) {
        StartFlush();
    }
}

void WebStore::StartFlush() {
    if (m_flushing) {
        m_flushAgain = true;
        return;
    }
    m_flushing = true;
    m_flushAgain = false;
    const std::uint64_t generation = m_generation;
    m_hooks.flush([this, generation](bool ok) { Flushed(ok, generation); });
}

void WebStore::Flushed(bool ok, std::uint64_t generation) {
    m_flushing = false;
    if (!ok) {
        if (!m_failed) {
            Log::Error("settings could not be copied to IndexedDB; the journal keeps them until it works");
        }
        m_failed = true;
    } else {
        m_failed = false;
    }
    if (m_flushAgain) {
        StartFlush();
        return;
    }
    // Only a flush that began after the last save holds everything the journal does.
    if (ok && generation == m_generation && m_journalKept) {
        m_hooks.clearJournal();
        m_journalKept = false;
    }
}

} // namespace platform
