#pragma once
// The command line of the game executable.

#include "game/GameSession.h"

#include <optional>
#include <string>
#include <vector>

struct AppOptions {
    bool headless = false;
    std::optional<int> frames;
    std::string screenshot;
    std::optional<int> stage;
    std::string daily; // YYYY-MM-DD: start with that date's daily challenge
    unsigned seed = 1;
    bool seedGiven = false;
    std::string dataDir;
    std::string resources;
    std::string stages; // a stage file of one's own
    std::string editor; // a stage file to open in the stage editor
    int screenWidth = 720;
    int screenHeight = 1280;
    std::string drive;  // a command file for the automation driver; "-" for standard input
    std::string record; // write a recording of the window session here
    std::string replay; // play this recording back headless
    bool tutorial = false;
    std::string renderer;   // "software", "accelerated" or empty (chosen from the OpenGL found)
    bool frameCache = true; // draw only what changed; off: every frame whole
    bool help = false;
};

// Screen sizes a run accepts, on the command line and in a recording.
constexpr long kMinScreen = kMinScreenSide;
constexpr long kMaxScreen = kMaxScreenSide;
bool ParseScreen(const std::string& text, long& width, long& height);

// Parses argv; on a bad option returns false and sets *error to a one-line message.
bool ParseOptions(const std::vector<std::string>& args, AppOptions& out, std::string* error);
const char* UsageText();
