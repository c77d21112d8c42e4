// Taps hit what the rules say, in the frame they say it: a tile the rules have free takes a
// tap at once, a covered one refuses it whatever its button shows, the drawn free state
// follows every move as it is settled, and the driver's tile tap never presses what lies over
// the tile. The board and the bar of `state` show the rules' board and bar at every frame.

#include "GameFixture.h"

#include "game/automation/Driver.h"
#include "platform/loop/Random.h"
#include "platform/ui/EventSystem.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

using namespace testgame;
using nlohmann::json;

namespace {

// A game on the shipped stages (or the given ones), driven as the driver's scripts are.
class Play {
public:
    explicit Play(std::vector<StageData> stages = {}) : g(std::move(stages), Scripted()) {
        started = g.Start();
        d = std::make_unique<Driver>(g.session());
    }
    json Do(const std::string& line) {
        const std::string answer = d->Execute(line, ++m_line);
        return answer.empty() ? json() : json::parse(answer);
    }
    bool Tap(const TileData& p) {
        return Do(fmt::format("tap {} {} {}", p.row, p.col, p.floor)).value("tapped", false);
    }
    json State() { return Do("state"); }
    const rules::BoardModel& model() { return g.root()->model; }

    Game g;
    std::unique_ptr<Driver> d;
    bool started = false;

private:
    int m_line = 0;
};

// Every board tile is drawn and tappable as the rules have it: dimmed and closed when covered,
// open when free (while the stage is in play and its tiles have landed).
void ExpectDrawnAsTheRules(Game& g, const std::string& where) {
    const rules::BoardModel& model = g.root()->model;
    const bool open = model.Playing() && !g.board()->IsDroppingIn();
    for (Tile* t : g.BoardTiles()) {
        ASSERT_GE(t->modelId, 0) << where;
        const bool free = model.IsFree(t->modelId);
        const std::string tile = fmt::format("{}: tile ({},{},{})", where, t->TileInfo.pos_x,
                                             t->TileInfo.pos_y, t->TileInfo.floor);
        EXPECT_EQ(t->isFree(), free) << tile;
        EXPECT_EQ(t->Dim->activeSelf(), !free) << tile;
        EXPECT_EQ(t->TileBtn->interactable, free && open) << tile;
    }
}

// The places of a `state` list, in its order.
std::vector<std::array<int, 3>> Places(const json& list) {
    std::vector<std::array<int, 3>> out;
    for (const json& t : list) {
        out.push_back({t["row"].get<int>(), t["col"].get<int>(), t["floor"].get<int>()});
    }
    return out;
}

std::vector<std::array<int, 3>> Places(const rules::BoardModel& model, const std::vector<int>& ids) {
    std::vector<std::array<int, 3>> out;
    for (int id : ids) {
        const TileData& p = model.Place(id);
        out.push_back({p.row, p.col, p.floor});
    }
    return out;
}

} // namespace

TEST(Taps, TheRulesDecideAtOnceWhetherATileTakesATap) {
    // Shipped stage 8 (seed 1): (2,3,2) alone lies on (2,3,1).
    struct Case {
        const char* what;
        std::vector<std::string> script;
        std::vector<bool> tapped; // the answers of the script's taps, in order
        int bar;                  // tiles in the bar at the end
    };
    const Case cases[] = {
        {"freed by a tap between the same two frames", {"tap 2 3 2", "tap 2 3 1"}, {true, true}, 2},
        {"freed a frame before", {"tap 2 3 2", "frames 1", "tap 2 3 1"}, {true, true}, 2},
        {"covered again by an undo after the first tap landed",
         {"tap 2 3 2", "wait 1", "key undo", "tap 2 3 1"},
         {true, false},
         0},
        {"covered again by an undo between the same two frames",
         {"tap 2 3 2", "key undo", "tap 2 3 1"},
         {true, false},
         0},
        {"taken back and tapped again at once",
         {"tap 2 3 2", "wait 1", "key undo", "tap 2 3 2"},
         {true, true},
         1},
        {"taken back before it landed and tapped again",
         {"tap 2 3 2", "key undo", "tap 2 3 2"},
         {true, true},
         1},
        {"covered from the start", {"tap 2 3 1"}, {false}, 0},
    };
    for (const Case& c : cases) {
        Play p;
        ASSERT_TRUE(p.started);
        p.Do("stage 8");
        p.Do("wait 1");
        const int upper = p.model().FindOnBoard(2, 3, 2);
        const int lower = p.model().FindOnBoard(2, 3, 1);
        ASSERT_GE(upper, 0);
        ASSERT_GE(lower, 0);
        ASSERT_EQ(p.model().Covers().Above(lower), std::vector<int>{upper}) << "the stage changed";
        std::vector<bool> answers;
        for (const std::string& line : c.script) {
            const json a = p.Do(line);
            if (line.rfind("tap", 0) == 0) {
                answers.push_back(a.value("tapped", false));
            }
            ExpectDrawnAsTheRules(p.g, std::string(c.what) + ", after " + line);
        }
        EXPECT_EQ(answers, c.tapped) << c.what;
        EXPECT_EQ(p.model().Bar().size(), static_cast<size_t>(c.bar)) << c.what;
        p.Do("wait 1");
        const json s = p.State();
        EXPECT_EQ(s["bar"].size(), static_cast<size_t>(c.bar)) << c.what;
        for (const json& t : s["bar"]) {
            EXPECT_TRUE(t["landed"].get<bool>()) << c.what << ": " << t.dump();
        }
        for (const json& t : s["board"]) {
            EXPECT_TRUE(t["visible"].get<bool>()) << c.what << ": " << t.dump();
        }
        ExpectDrawnAsTheRules(p.g, std::string(c.what) + ", landed");
    }
}

TEST(Taps, ATapOnACoveredTileTakesNothingWhateverIsDrawnOverIt) {
    // Floor 3 lies exactly over floor 1 (the same parity): the covered tile's centre is the
    // centre of the tile over it.
    Play p({StageData{1, 1, false, {{0, 0, 1}, {4, 4, 1}, {0, 0, 3}}}});
    ASSERT_TRUE(p.started);
    EXPECT_EQ(p.Do("tap 0 0 1"), json({{"ok", true}, {"tapped", false}}));
    json s = p.State();
    EXPECT_TRUE(s["bar"].empty()) << "the tile over it was not taken either";
    EXPECT_EQ(s["board"].size(), 3u);
    EXPECT_EQ(p.Do("tap 0 0 3"), json({{"ok", true}, {"tapped", true}}));
    EXPECT_EQ(p.Do("tap 0 0 1"), json({{"ok", true}, {"tapped", true}})) << "uncovered: at once";
    s = p.State();
    EXPECT_EQ(Places(s["bar"]), (std::vector<std::array<int, 3>>{{0, 0, 3}, {0, 0, 1}}));
}

TEST(Taps, ATileTapUnderAPopupPressesNothing) {
    // Shipped stage 2 (seed 1): the pause popup's buttons lie over tiles of the board.
    struct Case {
        const char* what;
        std::vector<std::string> open;
        std::vector<std::string> popups;
    };
    const Case cases[] = {
        {"the pause popup", {"key back"}, {"PopupStop"}},
        {"the reward offer", {"set hint_item 0", "key hint"}, {"PopupShopAds"}},
    };
    for (const Case& c : cases) {
        Play p;
        ASSERT_TRUE(p.started);
        p.Do("stage 2");
        p.Do("wait 1");
        for (const std::string& line : c.open) {
            p.Do(line);
        }
        p.Do("wait 1");
        const json before = p.State();
        ASSERT_EQ(before["popups"].get<std::vector<std::string>>(), c.popups) << c.what;
        int underAButton = 0;
        platform::Engine& engine = p.g.engine();
        for (Tile* t : p.g.BoardTiles()) {
            const platform::Vec2 centre = t->TileBtn->targetGraphic->ScreenRect(engine).Center();
            platform::Button* hit = engine.events().HitButton(centre);
            underAButton += hit && !hit->GetComponent<Tile>() ? 1 : 0;
        }
        if (std::string(c.what) == "the pause popup") {
            ASSERT_GT(underAButton, 0) << "the layout changed: no popup button lies over a tile";
        }
        for (const json& tile : before["board"]) {
            const TileData place{tile["row"].get<int>(), tile["col"].get<int>(), tile["floor"].get<int>()};
            EXPECT_FALSE(p.Tap(place)) << c.what << ": tile " << tile.dump();
        }
        p.Do("wait 1");
        const json after = p.State();
        EXPECT_EQ(after["popups"], before["popups"]) << c.what;
        EXPECT_EQ(after["board"], before["board"]) << c.what;
        EXPECT_TRUE(after["bar"].empty()) << c.what;
        EXPECT_TRUE(after["events"].empty()) << c.what << ": no popup button acted";
        EXPECT_EQ(after["stage"], 2) << c.what;
    }
}

TEST(Taps, BoardAndBarShowTheRulesAtEveryFrameAcrossHints) {
    // Hints of one, two and three tiles, some without a frame between, among taps and undos;
    // after every command and at every frame, `state` lists the rules' board and bar.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        Play p;
        ASSERT_TRUE(p.started);
        p.Do("set hint_item 1000");
        p.Do("set undo_item 1000");
        p.Do(fmt::format("stage {}", 6 + seed));
        p.Do("wait 1");
        platform::Random random(seed);
        auto check = [&](const std::string& after) {
            const json s = p.State();
            const rules::BoardModel& model = p.model();
            const auto board = Places(s["board"]);
            const auto bar = Places(s["bar"]);
            ASSERT_EQ(board, Places(model, model.BoardOrder())) << "seed " << seed << ", after " << after;
            ASSERT_EQ(bar, Places(model, model.Bar())) << "seed " << seed << ", after " << after;
            for (const auto& place : bar) {
                ASSERT_EQ(std::count(board.begin(), board.end(), place), 0)
                    << "seed " << seed << ", after " << after;
            }
        };
        for (int step = 0; step < 24 && p.model().Playing(); ++step) {
            const int burst = random.Range(1, 4);
            for (int k = 0; k < burst && p.model().Playing(); ++k) {
                const int what = random.Range(0, 6);
                std::string line = "key hint";
                if (what == 4) {
                    line = "key undo";
                } else if (what == 5) {
                    std::vector<int> free;
                    for (int id : p.model().BoardOrder()) {
                        if (p.model().IsFree(id)) {
                            free.push_back(id);
                        }
                    }
                    const TileData& t = p.model().Place(
                        free[static_cast<size_t>(random.Range(0, static_cast<int>(free.size())))]);
                    line = fmt::format("tap {} {} {}", t.row, t.col, t.floor);
                }
                p.Do(line);
                check(line);
            }
            const int frames = random.Range(1, 30);
            for (int f = 0; f < frames; ++f) {
                p.Do("frames 1");
                check(fmt::format("step {}, frame {}", step, f + 1));
            }
        }
    }
}

TEST(Taps, AfterAShuffleAndHintsEveryFreeTileTakesATapAtOnce) {
    // At every frame after a shuffle and two hints (with and without a frame between), every
    // tile `state` calls free is open, lies under the finger on its centre, and takes a tap.
    for (int stage : {8, 20, 24, 28, 38, 50, 53, 84, 100}) {
        for (int gap : {0, 1}) {
            Play p;
            ASSERT_TRUE(p.started);
            if (stage > p.g.root()->dataMgr.GetTotalStageCnt()) {
                continue;
            }
            p.Do("set hint_item 100");
            p.Do(fmt::format("stage {}", stage));
            p.Do("wait 1");
            p.Do("key shuffle");
            p.Do("key hint");
            p.Do(fmt::format("frames {}", gap));
            p.Do("key hint");
            platform::Random random(static_cast<uint32_t>(stage * 2 + gap));
            platform::Engine& engine = p.g.engine();
            for (int frame = 0; frame < 30 && p.model().Playing(); ++frame) {
                const std::string where = fmt::format("stage {}, gap {}, frame {}", stage, gap, frame);
                std::vector<TileData> free;
                const json state = p.State();
                for (const json& t : state["board"]) {
                    if (!t["free"].get<bool>()) {
                        continue;
                    }
                    const TileData place{t["row"].get<int>(), t["col"].get<int>(), t["floor"].get<int>()};
                    Tile* tile = p.g.At(place.row, place.col, place.floor);
                    ASSERT_NE(tile, nullptr) << where;
                    EXPECT_TRUE(tile->TileBtn->IsInteractable()) << where;
                    const platform::Vec2 centre = tile->TileBtn->targetGraphic->ScreenRect(engine).Center();
                    EXPECT_EQ(engine.events().HitButton(centre), tile->TileBtn.get())
                        << where << ": a finger on (" << place.row << "," << place.col << "," << place.floor
                        << ") lands elsewhere";
                    free.push_back(place);
                }
                ASSERT_FALSE(free.empty()) << where;
                EXPECT_TRUE(p.Tap(free[static_cast<size_t>(random.Range(0, static_cast<int>(free.size())))]))
                    << where;
                p.Do("frames 1");
            }
        }
    }
}

namespace {

// A sequence of moves chosen on a rules model of its own: taps on free tiles, undos, and hints
// while the bar holds tiles (the hint's choice is then the bar's first icon, with no draw).
struct Move {
    enum Kind { TapTile, Undo, Hint } kind;
    TileData place{};
};

struct Script {
    std::vector<Move> moves;
    rules::BoardModel end;
};

Script ChooseMoves(const StageData& stage, const std::vector<int>& icons, uint32_t seed) {
    Script s;
    rules::BoardModel& m = s.end;
    m.Lay(stage, icons);
    std::vector<int> undo;
    platform::Random random(seed);
    platform::Random unused(0);
    constexpr int kSlots = 7;
    for (int n = 0; n < 40 && m.Playing(); ++n) {
        const int what = random.Range(0, 8);
        if (what == 0) {
            s.moves.push_back({Move::Undo});
            while (!undo.empty()) {
                const int id = undo.back();
                undo.pop_back();
                if (m.InBar(id)) {
                    m.ReturnToBoard(id);
                    break;
                }
            }
        } else if (what == 1 && !m.Bar().empty()) {
            s.moves.push_back({Move::Hint});
            const rules::HintChoice choice = m.ChooseHint(unused);
            const std::vector<int> ids = m.HintTiles(choice.icon, choice.count);
            m.Take(ids, kSlots);
            undo.insert(undo.end(), ids.begin(), ids.end());
        } else {
            std::vector<int> free;
            for (int id : m.BoardOrder()) {
                if (m.IsFree(id)) {
                    free.push_back(id);
                }
            }
            const int id = free[static_cast<size_t>(random.Range(0, static_cast<int>(free.size())))];
            s.moves.push_back({Move::TapTile, m.Place(id)});
            m.Tap(id, kSlots);
            undo.push_back(id);
        }
    }
    return s;
}

} // namespace

TEST(Taps, MovesWithoutAFrameBetweenEndAsTheSameMovesPlayedSlowly) {
    // Seeded sequences on the shipped stages, played at 0, 1 and 30 frames apart on the same
    // deal: each ends as the rules model played move by move says (board with icons and free
    // tiles, bar, result), every tap the model takes is taken, and the quick plays score alike.
    constexpr uint32_t kSeeds = 100;
    std::map<uint32_t, std::vector<int>> scores;
    int differing = 0;
    std::map<Move::Kind, int> kinds;
    int ended = 0;
    for (int gap : {0, 1, 30}) {
        Play p;
        ASSERT_TRUE(p.started);
        p.Do("set hint_item 100000");
        p.Do("set undo_item 100000");
        const int stages = p.g.root()->dataMgr.GetTotalStageCnt();
        for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
            const int stage = static_cast<int>(seed * 7 % static_cast<uint32_t>(stages)) + 1;
            p.g.engine().random().Seed(seed);
            p.Do(fmt::format("stage {}", stage));
            p.Do("wait 1");
            std::vector<int> icons;
            for (int id = 0; id < p.model().TileCount(); ++id) {
                icons.push_back(p.model().Icon(id));
            }
            const Script script = ChooseMoves(p.g.root()->dataMgr.GetStageData(stage), icons, seed);
            if (gap == 0) {
                for (const Move& move : script.moves) {
                    ++kinds[move.kind];
                }
                ended += script.end.Playing() ? 0 : 1;
            }
            for (const Move& move : script.moves) {
                if (move.kind == Move::Undo) {
                    p.Do("key undo");
                } else if (move.kind == Move::Hint) {
                    p.Do("key hint");
                } else {
                    EXPECT_TRUE(p.Tap(move.place))
                        << "seed " << seed << ", gap " << gap << ": the rules' free tile (" << move.place.row
                        << "," << move.place.col << "," << move.place.floor << ") refused the tap";
                }
                p.Do(fmt::format("frames {}", gap));
            }
            p.Do("wait 2");
            const json s = p.State();
            const rules::BoardModel& m = script.end;
            json board = json::array();
            for (int id : m.BoardOrder()) {
                const TileData& t = m.Place(id);
                board.push_back({t.row, t.col, t.floor, m.Icon(id), m.IsFree(id)});
            }
            json shown = json::array();
            for (const json& t : s["board"]) {
                shown.push_back({t["row"], t["col"], t["floor"], t["icon"], t["free"]});
            }
            json bar = json::array();
            for (int id : m.Bar()) {
                const TileData& t = m.Place(id);
                bar.push_back({t.row, t.col, t.floor, m.Icon(id)});
            }
            json shownBar = json::array();
            for (const json& t : s["bar"]) {
                shownBar.push_back({t["row"], t["col"], t["floor"], t["icon"]});
            }
            const std::vector<std::string> popups =
                m.phase() == rules::Phase::Cleared  ? std::vector<std::string>{"PopupClear"}
                : m.phase() == rules::Phase::Failed ? std::vector<std::string>{"PopupFail"}
                                                    : std::vector<std::string>{};
            const bool same =
                shown == board && shownBar == bar && s["popups"].get<std::vector<std::string>>() == popups;
            EXPECT_TRUE(same) << "seed " << seed << ", stage " << stage << ", gap " << gap << "\n  board "
                              << shown.dump() << "\n  rules " << board.dump() << "\n  bar " << shownBar.dump()
                              << "\n  rules " << bar.dump() << "\n  popups " << s["popups"].dump();
            differing += same ? 0 : 1;
            scores[seed].push_back(s["score"].get<int>());
        }
    }
    for (const auto& [seed, score] : scores) {
        ASSERT_EQ(score.size(), 3u);
        EXPECT_EQ(score[0], score[1]) << "seed " << seed << ": the score of the quick plays";
    }
    EXPECT_EQ(differing, 0) << "of " << kSeeds * 3 << " plays";
    // The table holds what it is meant to: every kind of move, and stages that end.
    EXPECT_GT(kinds[Move::Undo], 100);
    EXPECT_GT(kinds[Move::Hint], 100);
    EXPECT_GT(ended, 50);
}
