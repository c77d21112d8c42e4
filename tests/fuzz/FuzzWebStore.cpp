// The page's store of one file on an arbitrary journal, journal time and IndexedDB records:
// never crashes, plays with the newer valid copy (a damaged one never wins), loses no copy it
// did not play with unless a newer valid one holds it, and a save after it comes back on the
// next visit. The file is the settings, or the stage in progress beside a settings store that
// must not be touched.
//
// Input: parts split by the byte 0x1e: flags, journal, journal time, the file record's
// description, its contents, another record's description. Flags: 'u' IndexedDB cannot be
// read, 'j' a journal, 's' a journal time, 'r' the file's record, 'o' another record, 'g' the
// file is the stage in progress.
#include "platform/services/Log.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsText.h"
#include "platform/settings/WebStore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using platform::Settings;
using platform::WebStore;

namespace {

struct Page {
    std::filesystem::path dir;
    std::map<std::string, std::string> local;
    std::map<std::string, WebStore::Record> records;
    std::vector<std::pair<std::function<void()>, std::function<void(bool)>>> inFlight;
    double clock = 1e12;

    WebStore::Hooks Hooks() {
        WebStore::Hooks h;
        h.getItem = [this](const std::string& k) -> std::optional<std::string> {
            const auto it = local.find(k);
            return it == local.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        h.setItem = [this](const std::string& k, const std::string& v) {
            local[k] = v;
            return true;
        };
        h.removeItem = [this](const std::string& k) { local.erase(k); };
        h.putRecord = [this](const std::string& k, const std::string& text, double ms,
                             std::function<void(bool)> done) {
            inFlight.emplace_back(
                [this, k, text, ms] {
                    records[k] = {k, WebStore::FileRecordDescription(ms, text.size()), text};
                },
                std::move(done));
        };
        h.moveRecord = [this](const std::string& from, const std::string& to,
                              std::function<void(bool)> done) {
            inFlight.emplace_back(
                [this, from, to] {
                    auto r = records.at(from);
                    r.key = to;
                    records[to] = r;
                    records.erase(from);
                },
                std::move(done));
        };
        h.now = [this] { return clock; };
        return h;
    }
    WebStore::Stored Stored(bool unreadable) const {
        WebStore::Stored s;
        s.read = !unreadable;
        s.error = unreadable ? "fuzz" : "";
        if (!unreadable) {
            for (const auto& [k, r] : records) {
                s.records.push_back(r);
            }
        }
        return s;
    }
    void FinishAll() {
        while (!inFlight.empty()) {
            auto op = std::move(inFlight.front());
            inFlight.erase(inFlight.begin());
            op.first();
            op.second(true);
        }
    }
};

std::optional<std::string> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HeldAside(const std::map<std::string, std::string>& local, const std::string& journalKey,
               const std::string& text) {
    for (const auto& [k, v] : local) {
        if (k.rfind(journalKey + ".bad", 0) == 0 && v == text) {
            return true;
        }
    }
    return false;
}

bool RecordKept(const std::map<std::string, WebStore::Record>& records, const std::string& key,
                const WebStore::Record& original) {
    for (const auto& [k, r] : records) {
        if ((k == key || k.rfind(key + ".bad", 0) == 0) && r.description == original.description &&
            r.contents == original.contents) {
            return true;
        }
    }
    return false;
}

void Fail(int line) {
    std::fprintf(stderr, "FuzzWebStore.cpp:%d: check failed\n", line);
    std::abort();
}
#define Check(ok) ((ok) ? (void)0 : Fail(__LINE__))

constexpr std::size_t kStageMaxBytes = 1u << 20;

WebStore::File StageFile(const std::filesystem::path& path) {
    return {path, "stage in progress", "the stage starts afresh", kStageMaxBytes,
            [](const std::string& text, std::string* problem) {
                return WebStore::CheckFormatObject(text, kStageMaxBytes, problem);
            }};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
        // In memory where there is a tmpfs: every save syncs its file.
        char shm[] = "/dev/shm/pebbleford-fuzz-webstore-XXXXXX";
        char tmp[] = "/tmp/pebbleford-fuzz-webstore-XXXXXX";
        const char* made = mkdtemp(shm);
        static std::filesystem::path path = made ? made : mkdtemp(tmp);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        });
        return path;
    }();
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1e && parts.size() < 6) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    parts.resize(6);
    const std::string& flags = parts[0];
    const auto has = [&](char c) { return flags.find(c) != std::string::npos; };
    const bool unreadable = has('u');

    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const bool stage = has('g');
    const auto settingsFile = dir / "settings.json";
    const auto file = stage ? dir / "stage.json" : settingsFile;
    const WebStore::File kept = stage ? StageFile(file) : WebStore::SettingsFile(file);
    const std::string key = file.string();
    Page page;
    // Beside the stage in progress, settings that are fine and must stay as they are.
    const std::string settingsText = "{\"max_stage\": 12}";
    if (stage) {
        page.records[settingsFile.string()] = {
            settingsFile.string(), WebStore::FileRecordDescription(1e11, settingsText.size()), settingsText};
    }
    const std::string journalKey = WebStore::JournalKeyFor(file);
    if (has('j')) {
        page.local[journalKey] = parts[1];
    }
    if (has('s')) {
        page.local[journalKey + ".saved"] = parts[2];
    }
    if (has('r')) {
        page.records[key] = {key, parts[3], parts[4]};
    }
    if (has('o')) {
        page.records[key + ".log"] = {key + ".log", parts[5], parts[4]};
    }
    const auto before = page.records;

    // What the rule says, from the two copies read on their own.
    std::string problem;
    const bool journalValid = has('j') && parts[1].size() <= kept.maxBytes && kept.check(parts[1], &problem);
    const auto journalMs = has('j') && has('s') ? WebStore::ReadSavedTime(parts[2]) : std::nullopt;
    double recordMs = 0;
    const bool recordValid = has('r') && !unreadable &&
                             WebStore::ReadRecord(kept, before.at(key), &recordMs, &problem).has_value();
    const bool journalWins = journalValid && (!recordValid || (journalMs && *journalMs >= recordMs));
    const WebStore::Source expected = journalWins   ? WebStore::Source::Journal
                                      : recordValid ? WebStore::Source::Record
                                                    : WebStore::Source::Defaults;
    const std::string stageSave = "{\"format\": 1, \"fuzz\": 7}";
    {
        WebStore store(page.Hooks(), kept);
        WebStore settingsStore(page.Hooks(), WebStore::SettingsFile(settingsFile));
        const WebStore::Stored stored = page.Stored(unreadable);
        store.Read(stored);
        if (stage) {
            settingsStore.Read(stored);
        }
        store.Recover();
        if (stage) {
            settingsStore.Recover();
            Check(settingsStore.source() ==
                  (unreadable ? WebStore::Source::Defaults : WebStore::Source::Record));
        }
        Check(store.source() == expected);
        const auto written = ReadFile(file);
        if (expected == WebStore::Source::Journal) {
            Check(written == parts[1]);
        } else if (expected == WebStore::Source::Record) {
            Check(written == parts[4]);
        } else {
            Check(!written);
        }
        Settings settings(settingsFile);
        Check(!std::filesystem::exists(dir / "settings.json.bad")); // the store wrote only what reads
        settings.SetOnSaved([&](const std::string& text) { (stage ? settingsStore : store).OnSaved(text); });
        page.FinishAll();

        // Nothing is lost but what a newer valid copy holds.
        if (has('j')) {
            const auto journal = page.local.find(journalKey);
            const bool kept = (journal != page.local.end() && journal->second == parts[1]) ||
                              HeldAside(page.local, journalKey, parts[1]);
            // The one played with is in the record now that its put has ended.
            const auto record = page.records.find(key);
            const bool put = expected == WebStore::Source::Journal && record != page.records.end() &&
                             record->second.contents == parts[1];
            Check(kept || put || (expected == WebStore::Source::Record && journalMs && *journalMs > 0));
        }
        if (has('r')) {
            Check(RecordKept(page.records, key, before.at(key)) ||
                  (expected == WebStore::Source::Journal && recordValid));
        }
        if (has('o')) {
            Check(RecordKept(page.records, key + ".log", before.at(key + ".log")));
        }
        if (stage) {
            // The stage's store kept to its own keys.
            Check(RecordKept(page.records, settingsFile.string(), before.at(settingsFile.string())));
            for (const auto& [k, v] : page.local) {
                Check(k.rfind(journalKey, 0) == 0);
            }
            std::string error;
            Check(platform::WriteFileAtomically(file, stageSave, &error));
            store.OnSaved(stageSave);
        } else {
            settings.SetInt("fuzz", 7);
            Check(settings.Save());
        }
        page.FinishAll();
    }
    if (!unreadable) {
        // The next visit finds the save.
        std::filesystem::remove_all(dir);
        page.clock += 1000;
        WebStore store(page.Hooks(), kept);
        store.Recover(page.Stored(false));
        if (stage) {
            Check(ReadFile(file) == stageSave);
        } else {
            Settings settings(file);
            Check(settings.GetInt("fuzz", 0) == 7);
        }
    }
    return 0;
}
