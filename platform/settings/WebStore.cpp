/*
 * Keeps one file backed by two browser copies: a journal in localStorage, written at once on each
 * save, and a record in IndexedDB, written by puts that report back through a callback. Read
 * gathers and checks both copies, Recover picks one, writes it to the file's path and moves
 * damaged ones aside, and OnSaved then takes each new text; they must be called in that order.
 * Flags set while reading and recovering decide which copy later saves may touch, so that stored
 * data nobody could read is not written over. A generation counter tells when the record has
 * caught up and the journal can go.
 */
#include "platform/settings/WebStore.h"

// Sections: reading the two copies, choosing, keeping aside, saves and puts.

#include "platform/assets/JsonReader.h"
#include "platform/services/Log.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsText.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace platform {

// ---- Reading the two copies ---------------------------------------------------------------

namespace {

// The latest time a JavaScript Date holds (ms since the epoch).
constexpr double kLatestMs = 8.64e15;

// A field that is there but not a string also counts as "absent", so callers compare one string
// and need no type test.
std::string Kind(const nlohmann::json& description, const char* field) {
    const auto it = description.find(field);
    return it != description.end() && it->is_string() ? it->get<std::string>() : std::string("absent");
}

// Fits a kind into the problem texts: "array" gives "an array", "number" gives "a number", while
// "null" and "absent" take no article.
std::string AKind(const std::string& kind) {
    if (kind == "absent" || kind == "null") {
        return kind == "null" ? "null" : "missing";
    }
    const bool vowel = !kind.empty() && std::string("aeiou").find(kind[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + kind;
}

// Whole milliseconds, because ReadSavedTime refuses a fraction: 1500.7 is stored as "1500".
// Rounding down also keeps the stored time from being later than the save.
std::string SavedTimeText(double ms) {
    return std::to_string(static_cast<std::uint64_t>(std::max(0.0, std::floor(ms))));
}

// NAME.bad, NAME.bad.2 ...
std::string AsideName(const std::string& name, int i) {
    return name + ".bad" + (i == 1 ? std::string() : "." + std::to_string(i));
}

} // namespace

// A file record in the shape the page writes, with contents the file's check takes.
WebStore::RecordCopy WebStore::CheckRecord(const File& file, const Record& record) {
    // `found` is set before any check, so that Recover can tell a damaged record, which it moves
    // aside, from no record at all. The first failed check fills `problem` and returns with
    // `valid` still false; `text` is filled only at the end.
    RecordCopy r;
    r.found = true;
    std::string error;
    JsonLimits limits;
    limits.maxBytes = 4096;
    limits.maxDepth = 2;
    limits.maxString = 64;
    const auto parsed = ParseJson(record.description, &error, limits);
    if (!parsed || !parsed->is_object()) {
        r.problem = "the page could not describe it" + (error.empty() ? std::string() : " (" + error + ")");
        return r;
    }
    const nlohmann::json& d = *parsed;
    const std::string value = Kind(d, "value");
    if (value != "object") {
        r.problem = "it is " + AKind(value) + ", not a file record";
        return r;
    }
    const std::string timestamp = Kind(d, "timestamp");
    if (timestamp != "date") {
        r.problem = "its timestamp is " + AKind(timestamp) + ", not a date";
        return r;
    }
    const auto time = d.find("time");
    if (time == d.end() || !time->is_number() ||
        !(time->get<double>() >= 0 && time->get<double>() <= kLatestMs)) {
        r.problem = "its timestamp is not a valid date";
        return r;
    }
    r.savedMs = time->get<double>();
    const auto mode = d.find("mode_value");
    if (Kind(d, "mode") != "number" || mode == d.end() || !mode->is_number_integer()) {
        r.problem = "its mode is " + AKind(Kind(d, "mode")) + ", not a number";
        return r;
    }
    // The mask 0170000 picks the file type out of a POSIX mode and 0100000 is a regular file.
    // 0100666 passes; a directory's 0040755 leaves 0040000 and is refused.
    if ((mode->get<std::int64_t>() & 0170000) != 0100000) {
        r.problem = "its mode (" + std::to_string(mode->get<std::int64_t>()) + ") is not a regular file's";
        return r;
    }
    const std::string contents = Kind(d, "contents");
    if (contents != "bytes") {
        r.problem = "its contents are " + AKind(contents) + ", not bytes";
        return r;
    }
    const auto size = d.find("size");
    if (size == d.end() || !size->is_number_unsigned()) {
        r.problem = "the page gave no size of its contents";
        return r;
    }
    // The stated size is held to the limit before it is compared with the bytes passed, so an
    // oversized record gets this reason whether or not its bytes came along.
    if (size->get<std::uint64_t>() > file.maxBytes) {
        r.problem = "larger than " + std::to_string(file.maxBytes) + " bytes";
        return r;
    }
    if (size->get<std::uint64_t>() != record.contents.size()) {
        r.problem = "the page passed " + std::to_string(record.contents.size()) + " of its " +
                    std::to_string(size->get<std::uint64_t>()) + " bytes";
        return r;
    }
    // The file's own check writes its reason straight into r.problem.
    if (!file.check(record.contents, &r.problem)) {
        return r;
    }
    r.valid = true;
    r.text = record.contents;
    return r;
}

// The counterpart of CheckRecord: with a time in range, a size equal to the contents' and within
// the file's limit, this description passes every test there. 0100666 is a regular file that all
// may read and write.
std::string WebStore::FileRecordDescription(double savedMs, std::size_t size) {
    return nlohmann::json{{"value", "object"}, {"timestamp", "date"},   {"time", std::llround(savedMs)},
                          {"mode", "number"},  {"mode_value", 0100666}, {"contents", "bytes"},
                          {"size", size}}
        .dump();
}

// A missing text and an unusable one both give nullopt, which Recover treats as an unknown age.
// "1500" is read; "-1", "1500.5" and "1e3" are not, the last because JSON exponents parse as
// floats. The sign is tested before the conversion to uint64_t, where a negative would become a
// huge time.
std::optional<double> WebStore::ReadSavedTime(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string error;
    JsonLimits limits;
    limits.maxBytes = 64;
    limits.maxDepth = 1;
    const auto parsed = ParseJson(*text, &error, limits);
    if (!parsed ||
        !(parsed->is_number_unsigned() ||
          (parsed->is_number_integer() && parsed->get<std::int64_t>() >= 0)) ||
        static_cast<double>(parsed->get<std::uint64_t>()) > kLatestMs) {
        return std::nullopt;
    }
    return static_cast<double>(parsed->get<std::uint64_t>());
}

// On success only *savedMs is written, on failure only *problem.
std::optional<std::string> WebStore::ReadRecord(const File& file, const Record& record, double* savedMs,
                                                std::string* problem) {
    RecordCopy r = CheckRecord(file, record);
    if (!r.valid) {
        *problem = r.problem;
        return std::nullopt;
    }
    *savedMs = r.savedMs;
    return r.text;
}

// The check runs the full settings reader with the limits of Settings and drops the values, so a
// copy that Settings would set aside for its contents is not chosen here.
WebStore::File WebStore::SettingsFile(const std::filesystem::path& path) {
    return {
        path, "settings", "starting from defaults", Settings::kMaxBytes,
        [](const std::string& text, std::string* problem) {
            return ReadSettingsText(text, Settings::kMaxBytes, Settings::kMaxKeyBytes, problem).has_value();
        }};
}

// Only the presence of an integer "format" is tested; which number it holds is left to whoever
// reads the text.
bool WebStore::CheckFormatObject(const std::string& text, std::size_t maxBytes, std::string* problem) {
    JsonLimits limits;
    limits.maxBytes = maxBytes;
    std::string error;
    const auto parsed = ParseJson(text, &error, limits);
    if (!parsed) {
        *problem = "not valid JSON: " + error;
        return false;
    }
    if (!parsed->is_object()) {
        *problem = std::string("expected a JSON object, found ") + parsed->type_name();
        return false;
    }
    const auto format = parsed->find("format");
    if (format == parsed->end() || !format->is_number_integer()) {
        *problem = "its \"format\" is not an integer";
        return false;
    }
    return true;
}

// The stem drops the directory and the last extension: "/data/settings.json" contributes
// "settings". Two files that differ only in those parts would share one journal, so stems must be
// unique among the files kept this way.
std::string WebStore::JournalKeyFor(const std::filesystem::path& file) {
    return "pebbleford." + file.stem().string() + ".journal";
}

// The keys are built from m_file because the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so m_file must stay declared before the keys, and
// m_journalKey before m_journalSavedKey.
WebStore::WebStore(Hooks hooks, File file)
    : m_hooks(std::move(hooks)), m_file(std::move(file)), m_key(m_file.path.string()),
      m_journalKey(JournalKeyFor(m_file.path)), m_journalSavedKey(m_journalKey + ".saved") {}

// Changes nothing in the browser: it only fills the members that Recover decides from, starting
// both copies afresh on each call.
void WebStore::Read(const Stored& stored) {
    m_recordsRead = stored.read;
    m_readError = stored.error;
    m_journal = {};
    m_journal.text = m_hooks.getItem(m_journalKey);
    if (m_journal.text) {
        // The size is tested here so that an oversized journal is refused before the file's check
        // has to parse it.
        if (m_journal.text->size() > m_file.maxBytes) {
            m_journal.problem = "larger than " + std::to_string(m_file.maxBytes) + " bytes";
        } else {
            m_journal.valid = m_file.check(*m_journal.text, &m_journal.problem);
        }
        m_journal.savedMs = ReadSavedTime(m_hooks.getItem(m_journalSavedKey));
    } else {
        m_journal.strayTime = m_hooks.getItem(m_journalSavedKey).has_value();
    }
    m_record = {};
    m_keys.clear();
    for (const Record& r : stored.records) {
        // Every key is noted, not just this file's, because Recover looks here for a free name to
        // move a damaged record to.
        m_keys.insert(r.key);
        if (r.key == m_key && !m_record.found) {
            m_record = CheckRecord(m_file, r);
        }
    }
}

// ---- Choosing -----------------------------------------------------------------------------

void WebStore::Recover() {
    // Held only while choosing.
    const Journal journal = std::exchange(m_journal, {});
    // Both copies are emptied as they are taken, so Recover acts once for each Read.
    const RecordCopy record = std::exchange(m_record, {});
    const std::string& what = m_file.what;
    if (journal.strayTime) {
        m_hooks.removeItem(m_journalSavedKey); // a time without its journal says nothing
    }

    // The newer valid copy; a journal of unknown age yields to a valid record.
    const bool journalWins =
        journal.valid && (!record.valid || (journal.savedMs && *journal.savedMs >= record.savedMs));
    // With a journal of 2000, a record of 1500 or 2000 loses to it and one of 2500 wins. When
    // neither copy is valid the file starts without one.
    m_source = journalWins ? Source::Journal : record.valid ? Source::Record : Source::Defaults;
    const std::string using_ = m_source == Source::Journal  ? "using the journal"
                               : m_source == Source::Record ? "using the copy in IndexedDB"
                                                            : m_file.without;

    if (!m_recordsRead) {
        Log::Error(what + " in IndexedDB could not be read (" + m_readError + "); " + using_ +
                   "; this visit saves into localStorage only and leaves IndexedDB as it is");
    }
    if (journal.text && !journal.valid) {
        AsideJournal(*journal.text, "is damaged (" + journal.problem + ")", using_);
    } else if (journal.valid && !journalWins) {
        // The journal is valid here and lost, so the record is valid too. A time of 0 is no real
        // clock reading: it is the m_baseMs of a visit that could not read IndexedDB and had no
        // dated journal to start from.
        if (journal.savedMs && *journal.savedMs > 0) {
            // Saved before the record was: the record holds it and more.
            Log::Debug(what + " journal is older than the copy in IndexedDB; dropped it");
            m_hooks.removeItem(m_journalKey);
            m_hooks.removeItem(m_journalSavedKey);
        } else if (journal.savedMs) {
            // Saves of a visit that started from nothing stored, not from this record: another
            // line of progress, not a newer one.
            AsideJournal(*journal.text, "was saved by a visit that could not read IndexedDB", using_);
        } else {
            AsideJournal(*journal.text, "has no save time to order it against the copy in IndexedDB", using_);
        }
    }

    // Picks the first aside name that no stored record uses. Refusing the record when all are
    // taken makes StartFlush return early, so no put writes over the damaged one.
    if (record.found && !record.valid) {
        std::string aside;
        for (int i = 1; i <= kAsideNames && aside.empty(); ++i) {
            if (!m_keys.count(AsideName(m_key, i))) {
                aside = AsideName(m_key, i);
            }
        }
        const std::string line =
            what + " record " + m_key + " in IndexedDB is damaged (" + record.problem + "); ";
        if (aside.empty()) {
            m_recordRefused = true;
            Log::Error(line +
                       "every name to keep it aside is taken, so it stays where it is and this visit "
                       "saves into localStorage only; " +
                       using_);
        } else if (m_recordsRead) {
            Log::Error(line + "moving it to " + aside + "; " + using_);
            // Set before the move is asked for, since a callback run at once would otherwise clear
            // it too early and leave it set for good. While it is set, StartFlush only notes the
            // wish to put, because a put under the same key could replace the damaged record
            // before it is moved. The callback holds `this`, so the store must outlive the move.
            m_asidePending = true;
            m_hooks.moveRecord(m_key, aside, [this, aside](bool ok) {
                m_asidePending = false;
                if (!ok) {
                    m_recordRefused = true;
                    Log::Error(m_file.what + " record " + m_key + " could not be moved to " + aside +
                               "; it stays where it is and this visit saves into localStorage only");
                    return;
                }
                if (m_flushWanted) {
                    StartFlush();
                }
            });
        }
    }

    const std::string chosen = m_source == Source::Journal  ? *journal.text
                               : m_source == Source::Record ? record.text
                                                            : std::string();
    // With nothing chosen, the file at the path is left untouched.
    if (!chosen.empty()) {
        std::string error;
        if (!WriteFileAtomically(m_file.path, chosen, &error)) {
            // Whatever the game reads now is not what is stored: write over nothing.
            Log::Error(what + " could not be put back (" + error + "); " + m_file.without +
                       ", and this visit saves nothing");
            m_recordRefused = true;
            m_journalWritable = false;
            m_source = Source::Defaults;
            return;
        }
    }
    // Saves are stamped with the time they are made, unless IndexedDB could not be read: then
    // they are only as new as what the visit started from, and a newer record wins over them.
    m_baseMs = m_source == Source::Journal && journal.savedMs ? *journal.savedMs : 0;
    // The winning journal goes to IndexedDB straight away instead of waiting for the next save.
    // Marking it as kept lets Flushed remove it once the put has succeeded.
    if (m_source == Source::Journal) {
        m_journalKept = true;
        m_latest = chosen;
        // A visit that read everything knows the journal is the newest there is.
        m_latestMs = m_recordsRead ? std::max(m_hooks.now(), journal.savedMs.value_or(0)) : m_baseMs;
        ++m_generation;
        StartFlush();
    }
}

// ---- Keeping aside ------------------------------------------------------------------------

void WebStore::AsideJournal(const std::string& text, const std::string& why, const std::string& using_) {
    const std::string line = m_file.what + " journal " + m_journalKey + " in localStorage " + why + "; ";
    for (int i = 1; i <= kAsideNames; ++i) {
        const std::string name = AsideName(m_journalKey, i);
        if (m_hooks.getItem(name)) {
            continue;
        }
        // The copy is stored before the original is removed, so a failed write loses nothing. A
        // failure ends the search, and the journal then stays and is closed to this visit's saves.
        if (!m_hooks.setItem(name, text)) {
            break;
        }
        m_hooks.removeItem(m_journalKey);
        m_hooks.removeItem(m_journalSavedKey);
        Log::Error(line + "kept it as " + name + "; " + using_);
        return;
    }
    // Never written over: saves of this visit skip the journal.
    m_journalWritable = false;
    Log::Error(line +
               "it could not be kept aside, so it stays where it is and this visit does not journal its "
               "saves; " +
               using_);
}

// ---- Saves and puts -----------------------------------------------------------------------

void WebStore::OnSaved(const std::string& text) {
    // Raised before StartFlush, so a put already running carries an older number and cannot pass
    // for one that holds this save.
    ++m_generation;
    // Never older than an earlier save of this visit, whatever the clock does.
    const double stamp = m_recordsRead ? std::max(m_hooks.now(), m_latestMs) : m_baseMs;
    // Kept even when the journal cannot be written, because the put below sends these two members.
    m_latest = text;
    m_latestMs = stamp;
    if (m_journalWritable) {
        // The text first: a time left from the save before only makes the journal look older
        // than it is, never newer.
        if (m_hooks.setItem(m_journalKey, text)) {
            m_journalKept = true;
            m_hooks.setItem(m_journalSavedKey, SavedTimeText(stamp));
        } else if (!m_journalRefused) {
            // Once a visit: a browser without storage would say it at every save.
            m_journalRefused = true;
            Log::Error(m_file.what + " journal could not be written; a save is safe once IndexedDB has it");
        }
    }
    StartFlush();
}

// Does nothing unless the last finished put failed and none is running. A failed put does not
// repeat by itself, so this or another save has to start the next.
void WebStore::Retry() {
    if (m_failed && !m_flushing) {
        StartFlush();
    }
}

// Lets at most one put run at a time. Requests made meanwhile fold into one flag, and the later
// put sends whatever m_latest holds then: three saves during one put cause one more put, with the
// third text.
void WebStore::StartFlush() {
    if (!m_recordsRead || m_recordRefused) {
        return;
    }
    if (m_asidePending) {
        m_flushWanted = true;
        return;
    }
    m_flushWanted = false;
    if (m_flushing) {
        m_flushAgain = true;
        return;
    }
    m_flushing = true;
    m_flushAgain = false;
    // Copied now, as m_generation may have moved on when the callback runs. m_flushing is already
    // set, so a callback run inside putRecord can clear it properly.
    const std::uint64_t generation = m_generation;
    m_hooks.putRecord(m_key, m_latest, m_latestMs, [this, generation](bool ok) { Flushed(ok, generation); });
}

// m_flushing is cleared first, or the StartFlush below would only raise m_flushAgain and no put
// would follow.
void WebStore::Flushed(bool ok, std::uint64_t generation) {
    m_flushing = false;
    if (!ok) {
        // Logged for the first failure in a row; a success resets m_failed, and a later failure is
        // logged again.
        if (!m_failed) {
            Log::Error(m_file.what +
                       " could not be copied to IndexedDB; the journal keeps it until that works");
        }
        m_failed = true;
    } else {
        m_failed = false;
    }
    // A save came during the put, so the journal stays until the next one ends. If generation 3
    // was being put and a save made it 4, this starts a put for 4, and the journal goes when that
    // one succeeds.
    if (m_flushAgain) {
        StartFlush();
        return;
    }
    // Only a put that began after the last save holds everything the journal does.
    if (ok && generation == m_generation && m_journalKept) {
        // m_journalKept is set only for a journal this visit wrote or started from, so one that
        // AsideJournal had to leave in place is not removed here.
        m_hooks.removeItem(m_journalKey);
        m_hooks.removeItem(m_journalSavedKey);
        m_journalKept = false;
    }
}

} // namespace platform
