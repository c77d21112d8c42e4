#pragma once
// Recorded window sessions: what the player did, frame by frame (each frame's time step,
// the pointer events and shortcuts before it), with the seed, screen, starting stage and
// stored settings the run began with. Played back headless, a recording reaches the same
// end state, so that a player's report can be reproduced exactly.
//
// The file is text, one record per line:
//   pebbleford-replay 4
//   seed N | screen W H | stage N | tutorial 0|1 | stages PATH|- | settings {json}
//   d DT            a frame stepped with DT seconds
//   p down|up|move X Y | p wheel X Y AMOUNT    pointer input for the next frame
//   k NAME          a desktop shortcut (undo, hint, shuffle, back)
//   s W H           the screen's new size from the next frame (the window was resized)
//   end {json}      the state when the recording stopped
// Each line is read by the driver's parser (CommandLine.h) against the rows in Replay.cpp. A
// format-1 recording (made before the end state came from the rules model) replays and is
// compared on what its end state could hold; one of another version is refused, named.

#include "platform/settings/SettingsText.h"
#include "platform/ui/Input.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>

struct ReplayHeader {
    uint32_t seed = 1;
    int screenWidth = 720;
    int screenHeight = 1280;
    int stage = 0; // 0: the stored stage
    bool tutorial = false;
    std::string stages; // a stage file of one's own; empty: the shipped one
    platform::SettingsValues settings;
};

class ReplayRecorder {
public:
    bool Open(const std::string& path, const ReplayHeader& header, std::string* error);
    bool isOpen() const { return m_out.is_open(); }
    void Pointer(const platform::PointerEvent& e);
    void Shortcut(const std::string& name);
    void Screen(int width, int height);
    void Frame(float dt);
    void Finish(const nlohmann::ordered_json& endState);

private:
    std::ofstream m_out;
};

// Plays a recording back headless, in a scratch copy of `dataDir` (or of nothing: its folders
// and regular files up to 64 MiB, never through a link, without the logs and analytics; what
// is left out is named on stderr), and writes the end state as one JSON line. Returns 0 when
// the end state matches the recorded one, 3 when it differs (each differing key with both
// values goes to stderr), 2 for a file that cannot be read, is
// malformed (file, line, what was expected) or has no end line, 1 when the recorded game
// cannot start (its message on stderr).
int PlayReplay(const std::string& path, const std::string& dataDir, std::ostream& out);
