/*
 * Writes a play session as a line-based text recording, and plays such a recording back to check
 * that it reaches the same end state. The recorder writes a format line, the header fields in a
 * fixed order, one record per input or frame, and the end state last. Playback reads the lines
 * through two tables whose rows pair a line's syntax with the function that applies it, so parsing
 * and error texts come from one place. It runs them on a fresh session over a scratch copy of the
 * data folder: header and settings go in before the session boots, the records after it in file
 * order. A malformed line is thrown as a ReplayError and turned into an exit status by PlayReplay.
 */
#include "game/automation/Replay.h"

#include "game/GameSession.h"
#include "game/automation/CommandLine.h"
#include "game/automation/Driver.h"
#include "game/automation/ScratchFolder.h"
#include "platform/assets/JsonReader.h"
#include "platform/loop/Engine.h"
#include "platform/services/Services.h"
#include "platform/services/Signals.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {
// The format this build writes. Version 1 was written before the end state came from the
// rules model: it lacks "phase", and its combo clock restarted when a match landed, not when
// it was tapped; such recordings replay and are compared on everything else. Version 2 lacks
// "stars", version 3 "daily", version 4 "focus". The settings of any may hold tables now; they
// hold none. Version 6 added the screen's changes of size ("s"), which older recordings never
// have.
constexpr int kFormatVersion = 6;
// End-state keys and the version that first recorded them: an older recording is not
// compared on them.
struct AddedKey {
    const char* key;
    // The first version whose end state holds the key. A version-3 recording is excused "daily"
    // (4) and "focus" (5), but is still compared on "phase" (2) and "stars" (3).
    int since;
};
// A key newly added to the end state needs a row here along with a new kFormatVersion; without it
// each older recording would differ from its replay by that key.
constexpr AddedKey kAddedKeys[] = {{"phase", 2}, {"stars", 3}, {"daily", 4}, {"focus", 5}};
constexpr int kOldestVersion = 1;
constexpr const char* kMagic = "pebbleford-replay";
} // namespace

// Truncates whatever stood at the path. On failure nothing is written and the reason goes to
// *error, which must point to a string. The lines must keep the order of HeaderRows(), since the
// replay accepts each field only at its own place.
bool ReplayRecorder::Open(const std::string& path, const ReplayHeader& header, std::string* error) {
    m_out.open(path, std::ios::trunc);
    if (!m_out) {
        *error = "cannot write the recording " + path;
        return false;
    }
    // Each entry holds an integer or a table, and visit stores either as its JSON counterpart.
    // dump() without an indent puts no line break in the text and escapes those inside strings, so
    // the object stays the single line the reader expects.
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& entry : header.settings) {
        const std::string& key = entry.first;
        std::visit([&settings, &key](const auto& v) { settings[key] = v; }, entry.second);
    }
    m_out << kMagic << " " << kFormatVersion << "\n"
          << "seed " << header.seed << "\n"
          << "screen " << header.screenWidth << " " << header.screenHeight << "\n"
          << "stage " << header.stage << "\n"
          << "tutorial " << (header.tutorial ? 1 : 0) << "\n"
          << "stages " << (header.stages.empty() ? "-" : header.stages) << "\n"
          << "settings " << settings.dump() << "\n";
    // Pushes the header out of the stream's buffer before play begins, so the file can be
    // identified even when the run ends early.
    m_out.flush();
    return true;
}

// The event's type is the index into kNames, so the names must stand in the order of
// PointerEvent::Type. The replay's "p" record holds the same list and casts the index back; a
// change to the enum has to reach both lists.
void ReplayRecorder::Pointer(const PointerEvent& e) {
    static const char* const kNames[] = {"down", "up", "move", "wheel"};
    m_out << "p " << kNames[static_cast<int>(e.type)]
          << fmt::format(" {:.9g} {:.9g}", e.position.x, e.position.y);
    // Only a wheel event has a fourth value. The replay refuses a wheel without its amount, and a
    // down, up or move with one.
    if (e.type == PointerEvent::Type::Wheel) {
        m_out << fmt::format(" {:.9g}", e.wheel);
    }
    m_out << "\n";
}

// The name must be one of Driver::ShortcutNames(): the replay's "k" record takes no other and
// stops at the line.
void ReplayRecorder::Shortcut(const std::string& name) {
    m_out << "k " << name << "\n";
}

void ReplayRecorder::Screen(int width, int height) {
    m_out << "s " << width << " " << height << "\n";
}

// Closes the input of one frame. The replay applies the lines written since the previous "d" first
// and then steps by this dt, so inputs have to be written before the frame that used them.
void ReplayRecorder::Frame(float dt) {
    // Nine significant digits bring a float back exactly; a crash loses at most a frame.
    m_out << fmt::format("d {:.9g}\n", dt);
}

// Writes the record that the replay compares against and closes the file, so it must be the
// recorder's last call. A recording without this line still plays, but ends with status 2 because
// there is nothing to compare.
void ReplayRecorder::Finish(const nlohmann::ordered_json& endState) {
    m_out << "end " << endState.dump() << "\n";
    m_out.close();
}

namespace {

// Carries a finished message, with path and line already in it, from a table handler up to
// PlayReplay. It does not derive from std::exception, so only the handler that names it catches
// it.
struct ReplayError {
    std::string message;
};

[[noreturn]] void Bad(const std::string& path, int line, const std::string& what) {
    throw ReplayError{fmt::format("{}:{}: {}", path, line, what)};
}

// Limits on the input: 64 MiB for the whole file, which is held in memory while it plays, and 1
// MiB for one line, which has to hold a complete settings or end object.
constexpr std::size_t kMaxRecordingBytes = 64u << 20;
constexpr std::size_t kMaxLineBytes = 1u << 20;

// ---- The recording's records, read by the driver's parser --------------------------------

// Where a record is, for its error.
struct Place {
    // A reference, not a copy: a Place is made anew for each line and must not outlive the path
    // that was given to PlayReplay.
    const std::string& path;
    int line;
};

// Builds its text from the row's own note, as in "tutorial takes 0 or 1", so the note has to read
// well after "takes". It never returns, which the callers' switch and checks rely on.
[[noreturn]] void Refuse(const Place& at, const CommandSyntax& syntax) {
    Bad(at.path, at.line, std::string(syntax.name) + " takes " + syntax.note);
}

// One header field. PlayReplay calls read only after the line parsed without a fault and matched
// this very row, so a reader can use its arguments without checking their number or range.
struct HeaderRow {
    CommandSyntax syntax;
    void (*read)(ReplayHeader& h, const ParsedLine& a, const Place& at);
};

// The header's fields, in the order they stand in the file; their values are held to the
// command line's own limits.
const std::vector<HeaderRow>& HeaderRows() {
    // Built once, at the first call, because some notes are formatted at run time. The order is
    // part of the format: PlayReplay walks the rows by index and wants row k on the k-th line
    // after the format line.
    static const std::vector<HeaderRow> rows{
        {{"seed",
          "N",
          "a number from 0 to 4294967295",
          "the random seed",
          {{ArgRule::Kind::Int, 0, 4294967295.0}}},
         [](ReplayHeader& h, const ParsedLine& a, const Place&) {
             // The rule's upper limit, 4294967295, is the largest uint32_t, so the cast loses
             // nothing.
             h.seed = static_cast<uint32_t>(a.Int(0));
         }},
        {{"screen",
          "WIDTH HEIGHT",
          fmt::format("a width and a height in pixels, {} to {} each", kMinScreenSide, kMaxScreenSide),
          "the screen size",
          {{ArgRule::Kind::Int, kMinScreenSide, kMaxScreenSide},
           {ArgRule::Kind::Int, kMinScreenSide, kMaxScreenSide}}},
         [](ReplayHeader& h, const ParsedLine& a, const Place&) {
             h.screenWidth = static_cast<int>(a.Int(0));
             h.screenHeight = static_cast<int>(a.Int(1));
         }},
        {{"stage",
          "N",
          "a stage number from 1, or 0 for the stored stage",
          "the stage the run began with",
          {{ArgRule::Kind::Int, 0, 1000000}}},
         [](ReplayHeader& h, const ParsedLine& a, const Place&) { h.stage = static_cast<int>(a.Int(0)); }},
        {{"tutorial",
          "0|1",
          "0 or 1",
          "whether the first-run tutorial ran",
          {{ArgRule::Kind::Choice, 0, 0, "0|1"}}},
         [](ReplayHeader& h, const ParsedLine& a, const Place&) { h.tutorial = a.Arg(0) == "1"; }},
        {{"stages",
          "PATH|-",
          "a path, or - for the shipped stage file",
          "the stage file",
          {{ArgRule::Kind::Rest}}},
         [](ReplayHeader& h, const ParsedLine& a, const Place&) {
             // The recorder writes "-" for an empty path, since a line with nothing after its name
             // would leave the field without a value. Here it becomes the empty string again.
             h.stages = a.rest == "-" ? std::string() : a.rest;
         }},
        {{"settings",
          "{json}",
          "a JSON object of integers and tables of them",
          "the stored settings the run began with",
          {{ArgRule::Kind::Rest, 0, 0, "", true}}},
         [](ReplayHeader& h, const ParsedLine& a, const Place& at) {
             // Read as the settings file is, so a recording holds only what the store takes.
             std::string problem;
             auto values =
                 platform::ReadSettingsText(a.rest, Settings::kMaxBytes, Settings::kMaxKeyBytes, &problem);
             if (!values) {
                 Bad(at.path, at.line, "settings: " + problem);
             }
             // Reached only with a value: Bad throws, so the optional is never read when it is
             // empty.
             h.settings = std::move(*values);
         }},
    };
    return rows;
}

// What playing the records works on.
struct Playback {
    GameSession& session;
    // Stays empty until an "end" record is read; PlayReplay tells a cut-short recording by that.
    std::optional<nlohmann::ordered_json> recordedEnd;
    // Stops the reading loop after the "end" record, so lines behind it are not looked at.
    bool ended = false;
};

// One record of the play. The handler also gets its own syntax, so that it can refuse a line for a
// reason the argument rules cannot express, as "p" does with its count.
struct RecordRow {
    CommandSyntax syntax;
    void (*play)(Playback& p, const ParsedLine& a, const Place& at, const CommandSyntax& syntax);
};

const std::vector<RecordRow>& RecordRows() {
    // Pointer positions and wheel amounts are held to a million either way, far beyond a screen
    // but still well inside a float's range.
    constexpr double kFar = 1e6;
    static const std::vector<RecordRow> rows{
        {{"d",
          "DT",
          "a frame time in seconds (0 to 3600)",
          "a frame stepped with DT seconds",
          {{ArgRule::Kind::Real, 0, 3600}}},
         [](Playback& p, const ParsedLine& a, const Place&, const CommandSyntax&) {
             // The step that makes time pass: the inputs replayed since the last "d" are waiting
             // in the engine by now. The handlers of the other records never step the session.
             p.session.Step(static_cast<float>(a.Real(0)));
         }},
        {{"p",
          "down|up|move X Y, wheel X Y AMOUNT",
          "down, up, move or wheel and a position, and for wheel an amount",
          "pointer input for the next frame",
          {{ArgRule::Kind::Choice, 0, 0, "down|up|move|wheel"},
           {ArgRule::Kind::Real, -kFar, kFar},
           {ArgRule::Kind::Real, -kFar, kFar},
           {ArgRule::Kind::Real, -kFar, kFar, "", true}}},
         [](Playback& p, const ParsedLine& a, const Place& at, const CommandSyntax& syntax) {
             static const char* const kTypes[] = {"down", "up", "move", "wheel"};
             PointerEvent e;
             // The choice rule has already limited the word to these four, so one of them matches.
             // The index becomes the enum value, the reverse of what ReplayRecorder::Pointer does.
             for (int t = 0; t < 4; ++t) {
                 if (a.Arg(0) == kTypes[t]) {
                     e.type = static_cast<PointerEvent::Type>(t);
                 }
             }
             const bool wheel = e.type == PointerEvent::Type::Wheel;
             // The amount is optional to the parser because one row covers both forms, so the
             // exact count is checked here: "wheel 10 20 -1" has four arguments, "down 10 20"
             // three. It must come before a.Real(3) is read.
             if (a.ArgCount() != (wheel ? 4u : 3u)) {
                 Refuse(at, syntax);
             }
             e.position = {static_cast<float>(a.Real(1)), static_cast<float>(a.Real(2))};
             e.wheel = wheel ? static_cast<float>(a.Real(3)) : 0.0f;
             p.session.engine().input().Push(e);
         }},
        {{"s",
          "WIDTH HEIGHT",
          fmt::format("a width and a height in pixels, {} to {} each", kMinScreenSide, kMaxScreenSide),
          "the screen's new size from the next frame (a window resized)",
          {{ArgRule::Kind::Int, kMinScreenSide, kMaxScreenSide},
           {ArgRule::Kind::Int, kMinScreenSide, kMaxScreenSide}}},
         [](Playback& p, const ParsedLine& a, const Place&, const CommandSyntax&) {
             platform::Screen& screen = p.session.engine().screen();
             screen.width = static_cast<int>(a.Int(0));
             screen.height = static_cast<int>(a.Int(1));
         }},
        {{"k",
          "NAME",
          "one shortcut: " + Driver::ShortcutNames(),
          "a desktop shortcut",
          {{ArgRule::Kind::Choice, 0, 0, Driver::ShortcutNames()}}},
         [](Playback& p, const ParsedLine& a, const Place&, const CommandSyntax&) {
             // The window records every shortcut it maps, also one pressed while the board still
             // loads, where it does nothing: so does the replay.
             Driver::ApplyShortcut(p.session, a.Arg(0));
         }},
        {{"end",
          "{json}",
          "the end state as JSON",
          "the state when the recording stopped",
          {{ArgRule::Kind::Rest, 0, 0, "", true}}},
         [](Playback& p, const ParsedLine& a, const Place& at, const CommandSyntax&) {
             std::string error;
             // ParseOrderedJson gives an empty optional on bad text, and Bad then leaves by
             // throwing. A cut or damaged end line is thus reported as such, not taken for a
             // missing one.
             p.recordedEnd = platform::ParseOrderedJson(a.rest, &error);
             if (!p.recordedEnd) {
                 Bad(at.path, at.line, "the end state is not JSON: " + error);
             }
             p.ended = true;
         }},
    };
    return rows;
}

// "d, p, s, k or end"
std::string RecordNames() {
    const auto& rows = RecordRows();
    std::string names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == rows.size() ? " or " : ", ") + std::string(rows[i].syntax.name);
    }
    return names;
}

// The scratch copy of the player's data folder. Only folders and regular files are copied,
// never through a link (a link to a large folder filled the disk, a loop stopped the replay),
// and only so much: the playback sets its own settings and needs little else. The logs and
// the analytics file of the player's runs are left out.
constexpr std::uintmax_t kMaxCopyBytes = 64u << 20;
// Counted over the whole copy, not per folder. Once it is passed, the current folder stops, and a
// parent stops too as soon as it meets a further entry.
constexpr std::size_t kMaxCopyEntries = 10000;
constexpr int kMaxCopyDepth = 16;
constexpr int kMaxSkipLines = 10;

// Copies the data folder tree within limits on bytes, entries and depth. What it cannot or will
// not copy is reported and passed over, never fatal: the replay goes on with what was copied. One
// object serves one copy, since its counters run across all folders; Finish comes after the
// outermost Folder call.
class DataCopy {
public:
    explicit DataCopy(std::ostream& err) : m_err(err) {}

    // Copies the entries of one folder and calls itself for those below. The folder `to` must
    // already exist. The depth is 0 for the data folder itself and at most 15 for a nested call,
    // which bounds the recursion.
    void Folder(const std::filesystem::path& from, const std::filesystem::path& to, int depth) {
        std::error_code ec;
        std::filesystem::directory_iterator it(from, ec);
        if (ec) {
            Skip(from, "cannot be listed (" + ec.message() + ")");
            return;
        }
        for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) {
                Skip(from, "cannot be listed to its end (" + ec.message() + ")");
                return;
            }
            const std::filesystem::path& source = it->path();
            const std::string name = source.filename().string();
            // Only the top level is filtered, so a file of the same name in a subfolder is copied.
            // The files left out here do not count as entries.
            if (depth == 0 && (name == "pebbleford.log" || name == Services::kAnalyticsFile ||
                               name == std::string(Services::kAnalyticsFile) + ".1")) {
                continue;
            }
            if (++m_entries > kMaxCopyEntries) {
                Skip(from,
                     fmt::format("holds more than {} entries; the rest is not copied", kMaxCopyEntries));
                return;
            }
            // Asks about the entry itself, not about what a link points to. With a plain status
            // call the link test below would never be true, and links would be followed.
            const auto status = std::filesystem::symlink_status(source, ec);
            if (std::filesystem::is_symlink(status)) {
                Skip(source, "is a symbolic link, which is not followed");
            } else if (std::filesystem::is_directory(status)) {
                if (depth + 1 >= kMaxCopyDepth) {
                    Skip(source, fmt::format("lies more than {} folders deep", kMaxCopyDepth));
                    continue;
                }
                if (!std::filesystem::create_directory(to / name, ec)) {
                    Skip(source, "cannot be made in the copy (" + ec.message() + ")");
                    continue;
                }
                Folder(source, to / name, depth + 1);
            } else if (std::filesystem::is_regular_file(status)) {
                File(source, to / name);
            } else {
                Skip(source, "is not a regular file or a folder");
            }
        }
    }

    // Sums up what Skip kept quiet about: after 13 skipped entries, ten have their own line and
    // this one says "3 more".
    void Finish() {
        if (m_skipped > kMaxSkipLines) {
            m_err << "pebbleford: replay: " << (m_skipped - kMaxSkipLines) << " more not copied\n";
        }
    }

private:
    void Skip(const std::filesystem::path& what, const std::string& why) {
        if (++m_skipped <= kMaxSkipLines) {
            m_err << "pebbleford: replay: not copied from the data folder: " << what.string() << " " << why
                  << "\n";
        }
    }

    void File(const std::filesystem::path& from, const std::filesystem::path& to) {
        std::string why;
        // The type is settled again on opening, as the entry may have changed since Folder looked
        // at it, and fstat asks about the opened file, not about the path.
        FileHandle in = OpenRegularForReading(from, &why);
        struct stat st {};
        if (!in || ::fstat(in.fd(), &st) != 0) {
            Skip(from, in ? std::string("cannot be read") : why);
            return;
        }
        const auto size = static_cast<std::uintmax_t>(st.st_size);
        // Checked before the copy is created, so a file that is too large leaves nothing behind.
        // With 60 MiB copied, one of 5 MiB is skipped, while a later one of 1 MiB still goes in.
        if (m_bytes + size > kMaxCopyBytes) {
            Skip(from, fmt::format("would take the copy past {} MiB", kMaxCopyBytes >> 20));
            return;
        }
        // O_EXCL makes this fail when the name already exists in the copy, so nothing there is
        // overwritten or written through a link. Mode 0600 keeps the player's data readable by its
        // owner only.
        FileHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) {
            Skip(from, std::string("cannot be written to the copy (") + std::strerror(errno) + ")");
            return;
        }
        char buffer[65536];
        std::uintmax_t copied = 0;
        // A file of 100000 bytes takes reads of 65536 and 34464, then a 0 that ends the loop as a
        // success. Any other way out of the loop removes the partial copy; a short write counts as
        // a failure and is not retried.
        for (;;) {
            const ssize_t got = ::read(in.fd(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || copied + static_cast<std::uintmax_t>(got) > size ||
                ::write(out.fd(), buffer, static_cast<std::size_t>(got)) != got) {
                // Grown while read, unreadable or the copy is full: what was written so far goes.
                if (got != 0) {
                    std::error_code ec;
                    std::filesystem::remove(to, ec);
                    Skip(from, "could not be copied whole");
                }
                break;
            }
            copied += static_cast<std::uintmax_t>(got);
        }
        m_bytes += copied;
    }

    std::ostream& m_err;
    std::uintmax_t m_bytes = 0;
    std::size_t m_entries = 0;
    int m_skipped = 0;
};

// "stage", "score", ... of an object, for a message.
std::string KeyList(const nlohmann::ordered_json& object) {
    std::string keys;
    for (auto& [key, value] : object.items()) {
        keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
    }
    return keys;
}

// A short form of a value for a message.
std::string Shown(const nlohmann::ordered_json& value) {
    // 80 bytes are shown in full; from 81 on the text is cut to 77 plus three dots, which makes 80
    // again.
    std::string text = DumpJson(value);
    if (text.size() > 80) {
        text = text.substr(0, 77) + "...";
    }
    return text;
}

} // namespace

// Returns 0 when the end states agree and 3 when they differ; 2 when the recording cannot be read,
// is malformed or has no end line; 1 when the set-up fails or a signal stops it. A game that quit
// with a non-zero status passes that status on. The final state goes to `out`, messages go to
// stderr.
int PlayReplay(const std::string& path, const std::string& dataDir, std::ostream& out) {
    std::string readError;
    const auto content =
        platform::ReadFileLimited(path, kMaxRecordingBytes, &readError, platform::LinkPolicy::Follow);
    if (!content) {
        std::cerr << "pebbleford: cannot read the recording " << readError << "\n";
        return 2;
    }
    // Declared outside the try block so that it outlives the session, which works in this folder.
    ScratchFolder scratch;
    try {
        std::istringstream in(*content);
        std::string line;
        int lineNo = 0;
        // Counts a line before judging its length, so that lineNo names the offending line. False
        // means the end of the file, which ends the records normally but is an error within the
        // header.
        auto nextLine = [&]() {
            if (!std::getline(in, line)) {
                return false;
            }
            ++lineNo;
            if (line.size() > kMaxLineBytes) {
                Bad(path, lineNo, fmt::format("the line is longer than {} bytes", kMaxLineBytes));
            }
            return true;
        };
        auto next = [&](const char* expected) {
            if (!nextLine()) {
                Bad(path, lineNo + 1, std::string("the file ends where ") + expected + " was expected");
            }
        };
        const std::string magic = fmt::format("{} {}", kMagic, kFormatVersion);
        int version = kFormatVersion;
        next(("the header \"" + magic + "\"").c_str());
        {
            // The format line is read as the records are; a version of another build is named.
            static const std::vector<CommandSyntax> formatRow{
                {kMagic, "VERSION", "", "the format of the recording", {{ArgRule::Kind::Int, 0, 1e9}}}};
            const ParsedLine v = ParseCommandLine(
                line, formatRow, [](const CommandSyntax& c) -> const auto& { return c; });
            if (v.fault != ParsedLine::Fault::None) {
                Bad(path, lineNo, "not a recording: expected \"" + magic + "\"");
            }
            // The rule above accepts versions up to 1e9 so that a newer recording parses and gets
            // this message; version 7, for one, is named here instead of being called "not a
            // recording".
            if (v.Int(0) < kOldestVersion || v.Int(0) > kFormatVersion) {
                Bad(path, lineNo,
                    fmt::format("the recording is in format version {}; this build reads versions {} to {} "
                                "(replay it with the build that made it)",
                                v.Arg(0), kOldestVersion, kFormatVersion));
            }
            version = static_cast<int>(v.Int(0));
        }
        ReplayHeader h;
        const auto& headerRows = HeaderRows();
        for (std::size_t k = 0; k < headerRows.size(); ++k) {
            const CommandSyntax& want = headerRows[k].syntax;
            next(want.name);
            const ParsedLine a = ParseCommandLine(
                line, headerRows, [](const HeaderRow& r) -> const auto& { return r.syntax; });
            const Place at{path, lineNo};
            // The line is parsed against all header rows to tell two mistakes apart. The right
            // field with bad values is answered with what it takes; another field, even a
            // well-formed one such as "stage 3" where "screen" belongs, is answered with the line
            // expected here.
            if (a.fault == ParsedLine::Fault::Arguments && a.row == k) {
                Refuse(at, want);
            }
            if (a.fault != ParsedLine::Fault::None || a.row != k) {
                Bad(path, lineNo, "expected \"" + want.Usage() + "\"");
            }
            headerRows[k].read(h, a, at);
        }

        // A scratch copy of the data folder: the player's own is never touched.
        {
            std::string error;
            if (!scratch.Make("replay", &error)) {
                std::cerr << "pebbleford: " << error << "\n";
                return 1;
            }
            std::error_code ec;
            // The folder the player names may itself be a link; nothing in it is followed.
            const auto status = std::filesystem::status(dataDir, ec);
            // An empty or nonexistent folder is no error: the session then starts with an empty
            // scratch folder.
            if (!dataDir.empty() && std::filesystem::exists(status)) {
                if (!std::filesystem::is_directory(status)) {
                    std::cerr << "pebbleford: the data folder " << dataDir << " is not a folder\n";
                    return 1;
                }
                DataCopy copy(std::cerr);
                copy.Folder(dataDir, scratch.path(), 0);
                copy.Finish();
            }
        }
        // These outlive the inner block, since the session is gone at its end and the comparison
        // needs the values afterwards.
        std::optional<nlohmann::ordered_json> recordedEnd;
        nlohmann::ordered_json finalState;
        int shownScore = 0;
        {
            SessionOptions so;
            so.seed = h.seed;
            so.screenWidth = h.screenWidth;
            so.screenHeight = h.screenHeight;
            so.dataDir = scratch.path();
            so.sound = false;
            // With 0 the option is left unset, so the session goes by its stored stage, as the
            // recorded run did.
            if (h.stage > 0) {
                so.stage = h.stage;
            }
            so.tutorial = h.tutorial;
            so.stages = h.stages;
            GameSession session(so);
            // The copied folder can bring the player's present settings along. They are cleared
            // and replaced with the recorded ones before Boot, or the run would begin from a
            // different state than the recording did.
            session.settings().DeleteAll();
            for (const auto& [k, v] : h.settings) {
                if (const int* n = std::get_if<int>(&v)) {
                    session.settings().SetInt(k, *n);
                } else {
                    for (const auto& [name, entry] : std::get<platform::SettingsTable>(v)) {
                        session.settings().SetIn(k, name, entry);
                    }
                }
            }
            std::string error;
            if (!session.Boot(&error)) {
                std::cerr << "pebbleford: " << error << "\n";
                return 1;
            }
            // No command is run through it; it only supplies the state in the form of the `state`
            // command.
            Driver driver(session);
            Playback playback{session};
            const auto& recordRows = RecordRows();
            while (!StopSignal() && nextLine()) {
                const ParsedLine a = ParseCommandLine(
                    line, recordRows, [](const RecordRow& r) -> const auto& { return r.syntax; });
                const Place at{path, lineNo};
                // Neither Bad nor Refuse returns, so no case runs on into the next. The `continue`
                // belongs to the while loop: a blank line is passed over, whereas a comment, which
                // the shared parser recognises, is refused as an unknown record.
                switch (a.fault) {
                case ParsedLine::Fault::Blank:
                    continue;
                case ParsedLine::Fault::Comment:
                case ParsedLine::Fault::Unknown:
                    Bad(path, lineNo,
                        "unknown record \"" + a.Name().substr(0, 40) + "\" (expected " + RecordNames() + ")");
                case ParsedLine::Fault::Arguments:
                    Refuse(at, recordRows[a.row].syntax);
                case ParsedLine::Fault::None:
                    break;
                }
                recordRows[a.row].play(playback, a, at, recordRows[a.row].syntax);
                if (playback.ended || session.engine().quitRequested()) {
                    break;
                }
            }
            recordedEnd = std::move(playback.recordedEnd);
            // Asked again after the loop, because the loop also ends at the last line. A stopped
            // run has reached only part of the recording, so its state is neither printed nor
            // compared.
            if (StopSignal()) {
                std::cerr << "pebbleford: the replay was stopped\n";
                return 1;
            }
            if (session.engine().quitRequested() && session.engine().exitCode() != 0) {
                // Start-up stopped (a stage file missing or damaged): its message is on stderr.
                std::cerr << "pebbleford: the replay could not start the recorded game\n";
                return session.engine().exitCode();
            }
            finalState = driver.State();
            shownScore = session.root()->Score.Value();
        }
        // Printed before the adjustments for older versions below, so the output is the full
        // state, and it appears also when there is no end line to compare with.
        out << platform::DumpJson(finalState) << "\n";
        out.flush();
        if (!recordedEnd) {
            std::cerr << "pebbleford: " << path
                      << ": the recording has no end line (the run was cut short); nothing to compare\n";
            return 2;
        }
        // The object test comes first because erasing by key throws on any other kind of JSON
        // value, and that would not be caught here.
        if (version < 2 && recordedEnd->is_object()) {
            // What a version-1 end state could not hold is not compared.
            // Its score was the one shown (a match counted when it landed); its combo and clock
            // moved when a match landed, not when it was tapped.
            for (const char* key : {"combo", "combo_timer"}) {
                recordedEnd->erase(key);
                finalState.erase(key);
            }
            // The replay's value is replaced, not the recorded one, so a reported difference still
            // shows the score as it stands in the file.
            finalState["score"] = shownScore;
            std::cerr << "pebbleford: a format-1 recording: compared with the score shown, without its combo "
                         "and combo clock\n";
        }
        for (const AddedKey& added : kAddedKeys) {
            // A key that an old recording does hold is compared after all. When the end state is
            // no object nothing is dropped, so the message below can list every key.
            if (version < added.since && recordedEnd->is_object() && !recordedEnd->contains(added.key)) {
                finalState.erase(added.key);
            }
        }
        if (*recordedEnd != finalState) {
            // Every difference is named, both ways: an end state of {} used to say nothing.
            if (!recordedEnd->is_object() || recordedEnd->empty()) {
                std::cerr << "pebbleford: replay differs: the recorded end state is " << Shown(*recordedEnd)
                          << ", expected an object of the keys " << KeyList(finalState) << "\n";
                return 3;
            }
            // Goes through the recorded keys, for those that the replay lacks or reached with
            // another value. The second loop then has to look only for keys missing from the
            // recording.
            for (auto& [key, value] : recordedEnd->items()) {
                if (!finalState.contains(key)) {
                    std::cerr << "pebbleford: replay differs in \"" << key << "\": recorded " << Shown(value)
                              << ", the replay has no such key\n";
                } else if (finalState[key] != value) {
                    std::cerr << "pebbleford: replay differs in \"" << key << "\": recorded " << Shown(value)
                              << ", the replay reached " << Shown(finalState[key]) << "\n";
                }
            }
            for (auto& [key, value] : finalState.items()) {
                if (!recordedEnd->contains(key)) {
                    std::cerr << "pebbleford: replay differs in \"" << key
                              << "\": the recorded end state lacks it, the replay reached " << Shown(value)
                              << "\n";
                }
            }
            return 3;
        }
        std::cerr << "pebbleford: the replay reached the recorded end state\n";
        return 0;
    } catch (const ReplayError& e) {
        std::cerr << "pebbleford: " << e.message << "\n";
        return 2;
    }
}
