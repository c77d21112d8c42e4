#pragma once
// A whole headless game for tests: a session on a fresh data folder, the real resources,
// and optionally a stage file of the test's own.

#include "LogCapture.h"
#include "framework/sound/SoundPlayer.h"
#include "game/GameSession.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/data/DataMgr.h"
#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace testgame {

namespace fs = std::filesystem;

inline fs::path FreshDir(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() / ("pf_" + tag + "_" + info->test_suite_name() + "_" +
                                                info->name() + "_" + std::to_string(::getpid()));
    for (char& c : const_cast<std::string&>(dir.native())) {
        if (c == '<' || c == '>' || c == ',' || c == ' ') {
            c = '_';
        }
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A floor's cells as a block: rows r0..r1, cols c0..c1 (inclusive).
inline std::vector<TileData> Block(int r0, int r1, int c0, int c1, int floor) {
    std::vector<TileData> out;
    for (int c = c0; c <= c1; ++c) {
        for (int r = r0; r <= r1; ++r) {
            out.push_back({r, c, floor});
        }
    }
    return out;
}

inline std::vector<TileData> Concat(std::vector<std::vector<TileData>> parts) {
    std::vector<TileData> out;
    for (auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// One floor of 21 tiles: rows 0..6 of cols 0..2, so each test can pick its icons.
inline StageData Wide(int icons = 7) {
    return StageData{1, icons, false, Block(0, 6, 0, 2, 1)};
}

// Icons 1..7 three times each, in list order 1,2,...,7,1,2,... (for Wide()).
inline std::vector<int> Spread() {
    std::vector<int> icons;
    for (int k = 0; k < 3; ++k) {
        for (int i = 1; i <= 7; ++i) {
            icons.push_back(i);
        }
    }
    return icons;
}

// Services whose rewarded ads the test scripts, as the driver's are.
inline SessionOptions Scripted() {
    SessionOptions o;
    o.services = platform::ServiceBackends::Scripted;
    return o;
}

// Frames until a tap made now has landed: 0.3 s flight plus 0.1 s, and the frame that starts it.
constexpr int kLandFrames = 26;

class Game {
public:
    // `stages` empty: the shipped stage file.
    explicit Game(std::vector<StageData> stages = {}, SessionOptions options = {}, fs::path dataDir = {}) {
        m_dir = dataDir.empty() ? FreshDir("game") : dataDir;
        options.dataDir = m_dir / "data";
        m_session = std::make_unique<GameSession>(options);
        std::string error;
        if (!m_session->Boot(&error)) {
            ADD_FAILURE() << error;
            return;
        }
        if (!stages.empty()) {
            const fs::path file = m_dir / "Stage.json";
            std::ofstream(file) << StageFileText(JsonData{stages});
            root()->dataMgr.sourcePath = file;
        }
    }
    ~Game() { m_session.reset(); }

    // The stage in play, its tiles landed: the drop-in is look only, so the tests of the rules
    // start with a board that takes taps.
    bool Start() {
        const bool playing = m_session->RunUntilPlaying();
        if (playing && board()) {
            board()->EndDropIn();
        }
        return playing;
    }
    void Frames(int n) { m_session->RunFrames(n); }
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

    GameSession& session() { return *m_session; }
    platform::Engine& engine() { return m_session->engine(); }
    GameRoot* root() { return m_session->root(); }
    GameBoard* board() { return root()->board.get(); }
    const fs::path& dir() const { return m_dir; }

    std::vector<Tile*> BoardTiles() {
        std::vector<Tile*> out;
        for (auto& t : root()->InBoardTiles) {
            out.push_back(t.get());
        }
        return out;
    }
    std::vector<int> BarIcons() {
        std::vector<int> out;
        for (Tile* t : root()->InSlotTiles()) {
            out.push_back(t->TileInfo.tileIdx);
        }
        return out;
    }
    Tile* At(int x, int y, int floor) { return root()->GetTile(x, y, floor); }
    // Sets the icons of the board tiles in list order.
    void SetIcons(const std::vector<int>& icons) {
        auto tiles = BoardTiles();
        for (size_t i = 0; i < icons.size() && i < tiles.size(); ++i) {
            tiles[i]->ChangeIdx(icons[i]);
        }
        root()->RefreshClickAble();
    }
    // Taps the first free board tile with this icon; false when none.
    bool TapIcon(int icon) {
        for (Tile* t : BoardTiles()) {
            if (t->TileInfo.tileIdx == icon && t->isFree()) {
                t->OnClick();
                return true;
            }
        }
        return false;
    }
    int Setting(const char* key, int def) { return m_session->settings().GetInt(key, def); }
    std::vector<std::string> TakeSounds() { return Vornhale::SoundPlayer::Instance()->TakePlayedKeys(); }

private:
    fs::path m_dir;
    std::unique_ptr<GameSession> m_session;
};

using ErrorCapture = testutil::LogCapture;

} // namespace testgame
