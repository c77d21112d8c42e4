// Checks a stage file as the game will read it and prints a line of figures per stage, so a
// level designer sees at once what a file holds before trying it in the game:
//   stage_check [--icons N] FILE
// Exit status 0 when the file is good, 1 with the game's own message when it is not.

#include "game/data/DataMgr.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    int icons = DEFAULT_MAX_ICONS;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--icons" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || end == argv[i] || n < 1 || n > 1000) {
                std::fprintf(stderr, "stage_check: --icons takes a number from 1 to 1000\n");
                return 2;
            }
            icons = static_cast<int>(n);
        } else if (file.empty() && a.rfind("--", 0) != 0) {
            file = a;
        } else {
            std::fprintf(stderr, "usage: stage_check [--icons N] FILE\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: stage_check [--icons N] FILE\n");
        return 2;
    }
    std::string error;
    const auto text = ReadStageFileText(file, &error);
    if (!text) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    JsonData data;
    error = ParseStageFile(*text, data);
    if (error.empty()) {
        error = ValidateStages(data.Stages, icons);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    std::printf("%-6s %6s %6s %7s %7s  %s\n", "stage", "tiles", "icons", "floors", "per", "even_interval_y");
    for (const StageData& s : data.Stages) {
        std::set<int> floors;
        for (const TileData& t : s.tiles) {
            floors.insert(t.floor);
        }
        std::printf("%-6d %6zu %6d %7zu %7.1f  %s\n", s.stage, s.tiles.size(), s.blockTypeCnt, floors.size(),
                    static_cast<double>(s.tiles.size()) / s.blockTypeCnt, s.even_interval_y ? "yes" : "no");
    }
    std::printf("%s: %zu stages, all good\n", file.c_str(), data.Stages.size());
    return 0;
}
