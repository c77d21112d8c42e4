#include "game/automation/Replay.h"

#include "game/GameSession.h"
#include "game/automation/Driver.h"
#include "platform/loop/Engine.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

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

} // namespace

int PlayReplay(const std::string& path, const std::string& dataDir, std::ostream& out) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "pebbleford: cannot read the recording " << path << "\n";
        return 2;
    }
    try {
        std::string line;
        int lineNo = 0;
        auto next = [&](const char* expected) {
            if (!std::getline(in, line)) {
                Bad(path, lineNo + 1, std::string("the file ends where ") + expected + " was expected");
            }
            ++lineNo;
        };
        next("the header \"pebbleford-replay 1\"");
        if (line != "pebbleford-replay 1") {
            Bad(path, lineNo, "not a recording: expected \"pebbleford-replay 1\"");
        }
        ReplayHeader h;
        auto field = [&](const char* key) -> std::istringstream {
            next(key);
            std::istringstream fs(line);
            std::string k;
            fs >> k;
            if (k != key) {
                Bad(path, lineNo, std::string("expected \"") + key + " ...\"");
            }
            return fs;
        };
        if (!(field("seed") >> h.seed)) {
            Bad(path, lineNo, "seed takes a number");
        }
        if (!(field("screen") >> h.screenWidth >> h.screenHeight)) {
            Bad(path, lineNo, "screen takes a width and a height");
        }
        if (!(field("stage") >> h.stage)) {
            Bad(path, lineNo, "stage takes a number");
        }
        if (!(field("tutorial") >> h.tutorial)) {
            Bad(path, lineNo, "tutorial takes 0 or 1");
        }
        {
            auto fs = field("stages");
            std::string rest;
            std::getline(fs >> std::ws, rest);
            if (rest.empty()) {
                Bad(path, lineNo, "stages takes a path, or - for the shipped stage file");
            }
            h.stages = rest == "-" ? std::string() : rest;
        }
        {
            auto fs = field("settings");
            std::string rest;
            std::getline(fs, rest);
            try {
                h.settings = nlohmann::json::parse(rest).get<std::map<std::string, int>>();
            } catch (const std::exception& e) {
                Bad(path, lineNo, std::string("settings must be a JSON object of integers: ") + e.what());
            }
        }

        // A fresh data folder holding the settings the recorded run began with.
        std::filesystem::path dir = dataDir;
        const bool temporary = dir.empty();
        if (temporary) {
            dir =
                std::filesystem::temp_directory_path() / ("pebbleford-replay-" + std::to_string(::getpid()));
            std::filesystem::remove_all(dir);
        }
        std::optional<nlohmann::ordered_json> recordedEnd;
        nlohmann::ordered_json finalState;
        {
            SessionOptions so;
            so.seed = h.seed;
            so.screenWidth = h.screenWidth;
            so.screenHeight = h.screenHeight;
            so.dataDir = dir;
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
            while (std::getline(in, line)) {
                ++lineNo;
                std::istringstream ls(line);
                std::string kind;
                ls >> kind;
                if (kind == "d") {
                    float dt = 0;
                    if (!(ls >> dt) || !(dt >= 0)) {
                        Bad(path, lineNo, "d takes a frame time in seconds");
                    }
                    session.Step(dt);
                } else if (kind == "p") {
                    std::string type;
                    PointerEvent e;
                    ls >> type >> e.position.x >> e.position.y;
                    if (type == "down") {
                        e.type = PointerEvent::Type::Down;
                    } else if (type == "up") {
                        e.type = PointerEvent::Type::Up;
                    } else if (type == "move") {
                        e.type = PointerEvent::Type::Move;
                    } else if (type == "wheel") {
                        e.type = PointerEvent::Type::Wheel;
                        ls >> e.wheel;
                    } else {
                        Bad(path, lineNo, "p takes down, up, move or wheel");
                    }
                    if (ls.fail()) {
                        Bad(path, lineNo, "p takes a type and a position");
                    }
                    session.engine().input().Push(e);
                } else if (kind == "k") {
                    std::string name;
                    ls >> name;
                    if (!Driver::ApplyShortcut(session, name)) {
                        Bad(path, lineNo, "unknown shortcut \"" + name + "\"");
                    }
                } else if (kind == "end") {
                    std::string rest;
                    std::getline(ls, rest);
                    try {
                        recordedEnd = nlohmann::ordered_json::parse(rest);
                    } catch (const std::exception& e) {
                        Bad(path, lineNo, std::string("the end state is not JSON: ") + e.what());
                    }
                    break;
                } else if (!kind.empty()) {
                    Bad(path, lineNo, "unknown record \"" + kind + "\" (expected d, p, k or end)");
                }
                if (session.engine().quitRequested()) {
                    break;
                }
            }
            finalState = driver.State();
        }
        if (temporary) {
            std::filesystem::remove_all(dir);
        }
        out << finalState.dump() << "\n";
        out.flush();
        if (!recordedEnd) {
            std::cerr
                << "pebbleford: the recording has no end state (the run was cut short); nothing to compare\n";
            return 0;
        }
        if (*recordedEnd != finalState) {
            for (auto& [key, value] : recordedEnd->items()) {
                if (!finalState.contains(key) || finalState[key] != value) {
                    std::cerr << "pebbleford: replay differs in \"" << key << "\"\n";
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
