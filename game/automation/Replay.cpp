#include "game/automation/Replay.h"

#include "game/GameSession.h"
#include "game/automation/Driver.h"
#include "game/automation/ScratchFolder.h"
#include "platform/assets/JsonReader.h"
#include "platform/loop/Engine.h"
#include "platform/services/Services.h"
#include "platform/services/Signals.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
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

bool ReplayRecorder::Open(const std::string& path, const ReplayHeader& header, std::string* error) {
    m_out.open(path, std::ios::trunc);
    if (!m_out) {
        *error = "cannot write the recording " + path;
        return false;
    }
    nlohmann::json settings(header.settings);
    m_out << "pebbleford-replay 1\n"
          << "seed " << header.seed << "\n"
          << "screen " << header.screenWidth << " " << header.screenHeight << "\n"
          << "stage " << header.stage << "\n"
          << "tutorial " << (header.tutorial ? 1 : 0) << "\n"
          << "stages " << (header.stages.empty() ? "-" : header.stages) << "\n"
          << "settings " << settings.dump() << "\n";
    m_out.flush();
    return true;
}

void ReplayRecorder::Pointer(const PointerEvent& e) {
    static const char* const kNames[] = {"down", "up", "move", "wheel"};
    m_out << "p " << kNames[static_cast<int>(e.type)]
          << fmt::format(" {:.9g} {:.9g}", e.position.x, e.position.y);
    if (e.type == PointerEvent::Type::Wheel) {
        m_out << fmt::format(" {:.9g}", e.wheel);
    }
    m_out << "\n";
}

void ReplayRecorder::Shortcut(const std::string& name) {
    m_out << "k " << name << "\n";
}

void ReplayRecorder::Frame(float dt) {
    // Nine significant digits bring a float back exactly; a crash loses at most a frame.
    m_out << fmt::format("d {:.9g}\n", dt);
}

void ReplayRecorder::Finish(const nlohmann::ordered_json& endState) {
    m_out << "end " << endState.dump() << "\n";
    m_out.close();
}

namespace {

struct ReplayError {
    std::string message;
};

[[noreturn]] void Bad(const std::string& path, int line, const std::string& what) {
    throw ReplayError{fmt::format("{}:{}: {}", path, line, what)};
}

constexpr std::size_t kMaxRecordingBytes = 64u << 20;
constexpr std::size_t kMaxLineBytes = 1u << 20;

// The rest of a record's line, split in words; strict whole-word numbers only.
bool Whole(const std::string& word, long long min, long long max, long long& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return !word.empty() && ec == std::errc{} && ptr == end && out >= min && out <= max;
}

bool Real(const std::string& word, double min, double max, double& out) {
    if (word.empty() || word.size() > 64) {
        return false;
    }
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size() && std::isfinite(out) && out >= min && out <= max;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// The scratch copy of the player's data folder. Only folders and regular files are copied,
// never through a link (a link to a large folder filled the disk, a loop stopped the replay),
// and only so much: the playback sets its own settings and needs little else. The logs and
// the analytics file of the player's runs are left out.
constexpr std::uintmax_t kMaxCopyBytes = 64u << 20;
constexpr std::size_t kMaxCopyEntries = 10000;
constexpr int kMaxCopyDepth = 16;
constexpr int kMaxSkipLines = 10;

class DataCopy {
public:
    explicit DataCopy(std::ostream& err) : m_err(err) {}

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
            if (depth == 0 && (name == "pebbleford.log" || name == Services::kAnalyticsFile ||
                               name == std::string(Services::kAnalyticsFile) + ".1")) {
                continue;
            }
            if (++m_entries > kMaxCopyEntries) {
                Skip(from,
                     fmt::format("holds more than {} entries; the rest is not copied", kMaxCopyEntries));
                return;
            }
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
        FileHandle in = OpenRegularForReading(from, &why);
        struct stat st {};
        if (!in || ::fstat(in.fd(), &st) != 0) {
            Skip(from, in ? std::string("cannot be read") : why);
            return;
        }
        const auto size = static_cast<std::uintmax_t>(st.st_size);
        if (m_bytes + size > kMaxCopyBytes) {
            Skip(from, fmt::format("would take the copy past {} MiB", kMaxCopyBytes >> 20));
            return;
        }
        FileHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) {
            Skip(from, std::string("cannot be written to the copy (") + std::strerror(errno) + ")");
            return;
        }
        char buffer[65536];
        std::uintmax_t copied = 0;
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
    std::string text = DumpJson(value);
    if (text.size() > 80) {
        text = text.substr(0, 77) + "...";
    }
    return text;
}

} // namespace

int PlayReplay(const std::string& path, const std::string& dataDir, std::ostream& out) {
    std::string readError;
    const auto content =
        platform::ReadFileLimited(path, kMaxRecordingBytes, &readError, platform::LinkPolicy::Follow);
    if (!content) {
        std::cerr << "pebbleford: cannot read the recording " << readError << "\n";
        return 2;
    }
    ScratchFolder scratch;
    try {
        std::istringstream in(*content);
        std::string line;
        int lineNo = 0;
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
        next("the header \"pebbleford-replay 1\"");
        if (line != "pebbleford-replay 1") {
            Bad(path, lineNo, "not a recording: expected \"pebbleford-replay 1\"");
        }
        ReplayHeader h;
        // The header's values are held to the command line's own limits.
        auto field = [&](const char* key, std::size_t words, const char* form) {
            next(key);
            auto w = Split(line);
            if (w.empty() || w[0] != key) {
                Bad(path, lineNo, std::string("expected \"") + form + "\"");
            }
            if (w.size() != words + 1) {
                Bad(path, lineNo, std::string("expected \"") + form + "\"");
            }
            return w;
        };
        long long n = 0, m = 0;
        auto w = field("seed", 1, "seed N (0 to 4294967295)");
        if (!Whole(w[1], 0, 4294967295LL, n)) {
            Bad(path, lineNo, "seed takes a number from 0 to 4294967295");
        }
        h.seed = static_cast<uint32_t>(n);
        w = field("screen", 2, "screen WIDTH HEIGHT");
        if (!Whole(w[1], kMinScreenSide, kMaxScreenSide, n) ||
            !Whole(w[2], kMinScreenSide, kMaxScreenSide, m)) {
            Bad(path, lineNo,
                fmt::format("screen takes a width and a height in pixels, {} to {} each", kMinScreenSide,
                            kMaxScreenSide));
        }
        h.screenWidth = static_cast<int>(n);
        h.screenHeight = static_cast<int>(m);
        w = field("stage", 1, "stage N (0 for the stored stage)");
        if (!Whole(w[1], 0, 1000000, n)) {
            Bad(path, lineNo, "stage takes a stage number from 1, or 0 for the stored stage");
        }
        h.stage = static_cast<int>(n);
        w = field("tutorial", 1, "tutorial 0|1");
        if (w[1] != "0" && w[1] != "1") {
            Bad(path, lineNo, "tutorial takes 0 or 1");
        }
        h.tutorial = w[1] == "1";
        {
            next("stages");
            std::istringstream fs(line);
            std::string k, rest;
            fs >> k;
            std::getline(fs >> std::ws, rest);
            if (k != "stages" || rest.empty()) {
                Bad(path, lineNo, "stages takes a path, or - for the shipped stage file");
            }
            h.stages = rest == "-" ? std::string() : rest;
        }
        {
            next("settings");
            std::istringstream fs(line);
            std::string k, rest;
            fs >> k;
            std::getline(fs, rest);
            if (k != "settings") {
                Bad(path, lineNo, "expected \"settings {json}\"");
            }
            std::string error;
            const auto json = platform::ParseJson(rest, &error);
            if (!json || !json->is_object()) {
                Bad(path, lineNo, "settings must be a JSON object of integers" + (json ? "" : ": " + error));
            }
            for (const auto& [key, value] : json->items()) {
                if (!value.is_number_integer() || !Settings::IsValidKey(key) ||
                    value.get<long long>() < std::numeric_limits<int>::min() ||
                    value.get<long long>() > std::numeric_limits<int>::max()) {
                    Bad(path, lineNo, "settings: \"" + key + "\" must be a 32-bit integer");
                }
                h.settings[key] = value.get<int>();
            }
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
        std::optional<nlohmann::ordered_json> recordedEnd;
        nlohmann::ordered_json finalState;
        {
            SessionOptions so;
            so.seed = h.seed;
            so.screenWidth = h.screenWidth;
            so.screenHeight = h.screenHeight;
            so.dataDir = scratch.path();
            so.sound = false;
            if (h.stage > 0) {
                so.stage = h.stage;
            }
            so.tutorial = h.tutorial;
            so.stages = h.stages;
            GameSession session(so);
            session.settings().DeleteAll();
            for (auto& [k, v] : h.settings) {
                session.settings().SetInt(k, v);
            }
            std::string error;
            if (!session.Boot(&error)) {
                std::cerr << "pebbleford: " << error << "\n";
                return 1;
            }
            Driver driver(session);
            while (!StopSignal() && nextLine()) {
                auto words = Split(line);
                const std::string kind = words.empty() ? std::string() : words[0];
                if (kind == "d") {
                    double dt = 0;
                    if (words.size() != 2 || !Real(words[1], 0, 3600, dt)) {
                        Bad(path, lineNo, "d takes a frame time in seconds (0 to 3600)");
                    }
                    session.Step(static_cast<float>(dt));
                } else if (kind == "p") {
                    PointerEvent e;
                    const std::string type = words.size() > 1 ? words[1] : std::string();
                    const std::size_t want = type == "wheel" ? 5 : 4;
                    if (type == "down") {
                        e.type = PointerEvent::Type::Down;
                    } else if (type == "up") {
                        e.type = PointerEvent::Type::Up;
                    } else if (type == "move") {
                        e.type = PointerEvent::Type::Move;
                    } else if (type == "wheel") {
                        e.type = PointerEvent::Type::Wheel;
                    } else {
                        Bad(path, lineNo, "p takes down, up, move or wheel");
                    }
                    double x = 0, y = 0, amount = 0;
                    if (words.size() != want || !Real(words[2], -1e6, 1e6, x) ||
                        !Real(words[3], -1e6, 1e6, y) || (want == 5 && !Real(words[4], -1e6, 1e6, amount))) {
                        Bad(path, lineNo, "p takes a type and a position (and a wheel amount)");
                    }
                    e.position = {static_cast<float>(x), static_cast<float>(y)};
                    e.wheel = static_cast<float>(amount);
                    session.engine().input().Push(e);
                } else if (kind == "k") {
                    if (words.size() != 2 || !Driver::ApplyShortcut(session, words[1])) {
                        Bad(path, lineNo, "k takes one shortcut: undo, hint, shuffle or back");
                    }
                } else if (kind == "end") {
                    std::string rest = line.substr(line.find("end") + 3);
                    std::string error;
                    recordedEnd = platform::ParseOrderedJson(rest, &error);
                    if (!recordedEnd) {
                        Bad(path, lineNo, "the end state is not JSON: " + error);
                    }
                    break;
                } else if (!kind.empty()) {
                    Bad(path, lineNo,
                        "unknown record \"" + kind.substr(0, 40) + "\" (expected d, p, k or end)");
                }
                if (session.engine().quitRequested()) {
                    break;
                }
            }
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
        }
        out << platform::DumpJson(finalState) << "\n";
        out.flush();
        if (!recordedEnd) {
            std::cerr << "pebbleford: " << path
                      << ": the recording has no end line (the run was cut short); nothing to compare\n";
            return 2;
        }
        if (*recordedEnd != finalState) {
            // Every difference is named, both ways: an end state of {} used to say nothing.
            if (!recordedEnd->is_object() || recordedEnd->empty()) {
                std::cerr << "pebbleford: replay differs: the recorded end state is " << Shown(*recordedEnd)
                          << ", expected an object of the keys " << KeyList(finalState) << "\n";
                return 3;
            }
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
