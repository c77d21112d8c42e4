// gen_stages: writes resources/Table/Stage.json from the stage designs below and refuses to write a
// file the game could not play. Run from the repository root.
//
// Sections: designs, layout (art -> tiles, centring), rule checks, playout estimate, writer.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// An even floor's tile is drawn half a cell further right, and half a cell down when evenIntervalY
// is set, so a full board needs 9 * 120 + 60 = 1140 by 10 * 130 + 65 = 1365 units. Centre uses
// those two sums as literals, so a change to the grid or cell size must be carried over there by
// hand.
constexpr int kRows = 9;       // horizontal cells, "row" 0..8
constexpr int kCols = 10;      // vertical cells, "col" 0..9
constexpr int kIconCount = 40; // sprites in the icon atlas
constexpr int kMaxTiles = 150;
// Both cell sizes are even, so half a cell (60 and 65) is exact in integer arithmetic.
constexpr int kCellW = 120;
constexpr int kCellH = 130;
// Used only by the playout: seven unmatched tiles may lie in the bar, and one more ends the game.
constexpr int kBarSlots = 7;

// ---------------------------------------------------------------------------------------------
// Designs. Each floor is ASCII art: one text line per vertical cell ("col"), one character per
// horizontal cell ("row"), 'x' marks a tile. All floors of a stage share one origin; an even floor's
// cell (r, c) is drawn half a cell to the right (and half a cell down with evenIntervalY), so a
// pyramid's even floor is simply one cell narrower than the floor below it. The whole stage is moved
// afterwards so that it sits in the middle of the board.

struct Design {
    // Appears in messages and the printed table only; it does not go into the JSON.
    const char* name;
    // Number of different icons dealt. The stage's tile count must be a multiple of three times
    // this value, or Check rejects the stage.
    int blockTypeCnt;
    bool evenIntervalY;
    // Indexed as floors[floor - 1][col][row], so the text line gives the vertical cell and the
    // character the horizontal one.
    std::vector<std::vector<std::string>> floors; // floors[0] is floor 1
};

// Position in this list sets the stage number, starting at 1, so moving a design renumbers the
// ones after it. The list is a function static because every Stage keeps a pointer to its element;
// returning a copy instead would leave those pointers dangling. When editing art, keep the tile
// total divisible by 3 * blockTypeCnt: "little pyramid" has 12 + 6 = 18 tiles and 3 icons, and 18
// is a multiple of 9.
const std::vector<Design>& Designs() {
    static const std::vector<Design> designs = {
        // clang-format off
        {"first steps", 3, false, {{
            "xxx",
            "xxx",
            "xxx",
        }}},
        {"cushion", 4, false, {{
            ".xx.",
            "xxxx",
            "xxxx",
            ".xx.",
        }}},
        {"little pyramid", 3, true, {{
            "xxxx",
            "xxxx",
            "xxxx",
        }, {
            "xxx",
            "xxx",
        }}},
        {"twin blocks", 5, false, {{
            "xxx.xxx",
            "xxx.xxx",
            "xxx.xxx",
        }, {
            "xx..xx",
            "xx..xx",
            "xx..xx",
        }}},
        {"pillared pyramid", 4, true, {{
            "xxxxx",
            "xxxxx",
            "xxxxx",
            "xxxxx",
        }, {
            "xxxx",
            "xxxx",
            "xxxx",
        }, {
            ".....",
            ".x.x.",
            ".x.x.",
        }}},
        {"picture frame", 8, true, {{
            ".xxxx.",
            "xxxxxx",
            "xx..xx",
            "xx..xx",
            "xxxxxx",
            ".xxxx.",
        }, {
            "xxxxx",
            "x...x",
            "x...x",
            "x...x",
            "xxxxx",
        }, {
            "......",
            ".x..x.",
            "......",
            "......",
            ".x..x.",
        }}},
        {"great pyramid", 6, true, {{
            "xxxxx",
            "xxxxx",
            "xxxxx",
            "xxxxx",
            "xxxxx",
        }, {
            "xxxx",
            "xxxx",
            "xxxx",
            "xxxx",
        }, {
            ".....",
            ".xxx.",
            ".xxx.",
            ".xxx.",
        }, {
            "....",
            ".xx.",
            ".xx.",
        }}},
        {"heart", 11, true, {{
            ".xx.xx.",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            ".xxxxx.",
            "..xxx..",
            "...x...",
        }, {
            ".x..x.",
            "xxxxxx",
            "xxxxxx",
            ".xxxx.",
            "..xx..",
        }, {
            ".......",
            ".xx.xx.",
            ".xxxxx.",
            "..xxx..",
        }}},
        {"plus sign", 8, false, {{
            "..xxx..",
            "..xxx..",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            "..xxx..",
            "..xxx..",
        }, {
            "..xx..",
            "..xx..",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "..xx..",
            "..xx..",
        }, {
            ".......",
            "...x...",
            "..xxx..",
            ".xxxxx.",
            "..xxx..",
            "...x...",
            ".......",
        }}},
        {"gem", 7, false, {{
            "..xxx..",
            ".xxxxx.",
            "xxxxxxx",
            "xxxxxxx",
            ".xxxxx.",
            "..xxx..",
        }, {
            "..xx..",
            ".xxxx.",
            "xxxxxx",
            "xxxxxx",
            ".xxxx.",
            "..xx..",
        }, {
            "...x...",
            "..xxx..",
            ".xxxxx.",
            ".xxxxx.",
            "..xxx..",
            "...x...",
        }, {
            "......",
            "..xx..",
            ".xxxx.",
            ".xxxx.",
            "..xx..",
            "......",
        }}},
        {"ziggurat", 10, true, {{
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
        }, {
            "xxxxx",
            "xxxxx",
            "xxxxx",
            "xxxxx",
            "xxxxx",
        }, {
            "......",
            ".xxxx.",
            ".xxxx.",
            ".xxxx.",
            ".xxxx.",
        }, {
            ".....",
            ".xxx.",
            ".xxx.",
            ".xxx.",
        }, {
            "......",
            "......",
            "..xx..",
            "..xx..",
        }}},
        {"castle", 11, false, {{
            "xx.x.xx",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
        }, {
            "x....x",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
        }, {
            ".x...x.",
            ".xxxxx.",
            ".xxxxx.",
            ".xxxxx.",
            ".xxxxx.",
            ".xxxxx.",
            ".x...x.",
        }, {
            "......",
            "......",
            ".xxxx.",
            ".xxxx.",
            ".xxxx.",
            "......",
            "......",
        }, {
            ".......",
            ".......",
            "..x.x..",
            "..x.x..",
            "..x.x..",
        }}},
        {"summit", 9, true, {{
            ".xxxxx.",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            "xxxxxxx",
            ".xxxxx.",
        }, {
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
            "xxxxxx",
        }, {
            ".......",
            ".xxxxx.",
            ".xxxxx.",
            ".xxxxx.",
            ".xxxxx.",
            ".xxxxx.",
        }, {
            "......",
            ".xxxx.",
            ".xxxx.",
            ".xxxx.",
            ".xxxx.",
        }, {
            ".......",
            "..xxx..",
            "..xxx..",
            "..xxx..",
        }, {
            "......",
            "......",
            "..xx..",
            "..xx..",
        }}},
        {"grand tower", 10, false, {{
            ".xxxxxx.",
            "xxxxxxxx",
            "xxxxxxxx",
            "xxxxxxxx",
            "xxxxxxxx",
            ".xxxxxx.",
        }, {
            ".xxxxx.",
            "xxx.xxx",
            "xx...xx",
            "xx...xx",
            "xxx.xxx",
            ".xxxxx.",
        }, {
            ".xxxxxx.",
            ".xx..xx.",
            ".x....x.",
            ".x....x.",
            ".xx..xx.",
            ".xxxxxx.",
        }, {
            ".xxxxx.",
            ".xx.xx.",
            ".x...x.",
            ".x...x.",
            ".xx.xx.",
            ".xxxxx.",
        }, {
            "..xxxx..",
            "..x..x..",
            "..x..x..",
            "..x..x..",
            "..x..x..",
            "..xxxx..",
        }, {
            "..xxx..",
            "..x.x..",
            "..x.x..",
            "..x.x..",
            "..x.x..",
            "..xxx..",
        }}},
        // clang-format on
    };
    return designs;
}

// ---------------------------------------------------------------------------------------------
// Layout.

struct Tile {
    // Row is the horizontal cell and col the vertical one, the reverse of common usage; swapping
    // them mirrors the stage.
    int row;
    int col;
    // Counts from 1. Its parity decides the half-cell shift, and with it which cells on
    // neighbouring floors overlap this one.
    int floor;
};

struct Stage {
    int number;
    // Not owned; points into the static list in Designs().
    const Design* design;
    std::vector<Tile> tiles;
};

std::vector<Tile> TilesFromArt(const Design& design) {
    std::vector<Tile> tiles;
    for (size_t f = 0; f < design.floors.size(); ++f) {
        const auto& art = design.floors[f];
        for (size_t c = 0; c < art.size(); ++c) {
            // Each line is scanned to its own length, so lines may differ in length and a missing
            // tail simply holds no tiles.
            for (size_t r = 0; r < art[c].size(); ++r) {
                if (art[c][r] == 'x') {
                    tiles.push_back({static_cast<int>(r), static_cast<int>(c), static_cast<int>(f) + 1});
                }
            }
        }
    }
    return tiles;
}

// Centre of a tile in board units, as the tile view places it.
std::pair<int, int> TileCentre(const Tile& t, bool evenIntervalY) {
    // A tile at row 2, col 1, floor 2 with evenIntervalY set gets x = 240 + 60 + 60 = 360 and y =
    // 130 + 65 + 65 = 260; on floor 1 it would be 300 and 195.
    const bool even = t.floor % 2 == 0;
    const int x = t.row * kCellW + kCellW / 2 + (even ? kCellW / 2 : 0);
    const int y = t.col * kCellH + kCellH / 2 + (even && evenIntervalY ? kCellH / 2 : 0);
    return {x, y};
}

// Moves the stage so that the drawn tiles sit in the middle of the board area. The board view shifts
// an even-width bottom floor half a cell right on its own, so that shift is counted here too.
void Centre(std::vector<Tile>& tiles, bool evenIntervalY) {
    // Tries every whole-cell offset and keeps the one whose bounding box lies nearest the middle.
    // Whole cells are the finest step available, since the tiles store integer cells. If no offset
    // fits the board, the offset stays 0, 0 and Check then reports the tiles that stick out.
    int bestRow = 0, bestCol = 0;
    // Negative means no fitting offset has been found yet; a real cost is a sum of squares and
    // cannot be negative.
    long bestCost = -1;
    for (int dr = -kRows; dr <= kRows; ++dr) {
        for (int dc = -kCols; dc <= kCols; ++dc) {
            int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
            int minR1 = 1 << 30, maxR1 = -(1 << 30);
            bool inside = true;
            for (const Tile& t : tiles) {
                // Works on a moved copy, because the real tiles must stay put until all offsets
                // have been compared.
                const Tile m{t.row + dr, t.col + dc, t.floor};
                // One tile off the grid rules out the whole offset, as floors cannot be moved
                // separately without breaking how they overlap.
                if (m.row < 0 || m.row >= kRows || m.col < 0 || m.col >= kCols) {
                    inside = false;
                    break;
                }
                auto [x, y] = TileCentre(m, evenIntervalY);
                // The box is built from the drawn edges over all floors, so an even floor that
                // juts out half a cell counts towards the middle.
                minX = std::min(minX, x - kCellW / 2);
                maxX = std::max(maxX, x + kCellW / 2);
                minY = std::min(minY, y - kCellH / 2);
                maxY = std::max(maxY, y + kCellH / 2);
                // Only the bottom floor's width decides the board view's extra shift, so its span
                // is tracked apart from the box.
                if (m.floor == 1) {
                    minR1 = std::min(minR1, m.row);
                    maxR1 = std::max(maxR1, m.row);
                }
            }
            if (!inside) {
                continue;
            }
            // A bottom floor of 4 cells gives 60, one of 3 cells gives 0. The shift moves both
            // edges of the box, hence the doubled term in cx.
            const int floorOneShift = (maxR1 - minR1 + 1) % 2 == 0 ? kCellW / 2 : 0;
            // Doubled centres keep the arithmetic in integers; the area is 1140 x 1365.
            const long cx = minX + maxX + 2 * floorOneShift - 1140;
            // For the 3 x 3 "first steps", col offset 3 gives 390 + 780 - 1365 = -195 and offset 4
            // gives 520 + 910 - 1365 = 65, so 4 wins. Across, row offset 3 gives 360 + 720 - 1140
            // = -60 and beats offset 4 with 180.
            const long cy = minY + maxY - 1365;
            const long cost = cx * cx + cy * cy;
            // The strict comparison leaves a tie with the offset tried first, so the same art
            // yields the same file on each run.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestRow = dr;
                bestCol = dc;
            }
        }
    }
    for (Tile& t : tiles) {
        t.row += bestRow;
        t.col += bestCol;
    }
}

// ---------------------------------------------------------------------------------------------
// Rule checks. Any broken rule stops the generator before it writes anything.

int failures = 0;

// Counts and carries on, so a single run lists all broken rules; main looks at the counter once
// Check has returned.
void Fail(const Stage& s, const std::string& what) {
    std::fprintf(stderr, "stage %d (%s): %s\n", s.number, s.design->name, what.c_str());
    ++failures;
}

// Whether the tile at index i is covered by a later floor, by the board's free test.
bool Covered(const Tile& t, int maxFloor, const std::set<std::tuple<int, int, int>>& occupied) {
    // Looks at all higher floors, not just the next one, since a tile two or more floors up still
    // covers this one when the floor between has a gap there.
    for (int f = maxFloor; f > t.floor; --f) {
        std::vector<std::pair<int, int>> cells;
        // An odd distance means the two floors are half a cell apart, so four cells can overlap
        // the tile; at an even distance the grids line up and only the same cell matters. These
        // four cells do not depend on evenIntervalY.
        if ((f - t.floor) % 2 != 0) {
            if (t.floor % 2 != 0) {
                // Seen from an odd floor the even floors lie shifted towards higher cells, so the
                // overlapping ones are at the same or the previous index. Tile row 2, col 3 on
                // floor 1 is covered from floor 2 by (1,2), (2,2), (1,3) or (2,3). From an even
                // floor the direction reverses.
                cells = {{t.row - 1, t.col - 1}, {t.row, t.col - 1}, {t.row - 1, t.col}, {t.row, t.col}};
            } else {
                cells = {{t.row, t.col}, {t.row + 1, t.col}, {t.row, t.col + 1}, {t.row + 1, t.col + 1}};
            }
        } else {
            cells = {{t.row, t.col}};
        }
        for (auto [r, c] : cells) {
            // The set must hold only tiles still on the board, which is why PlayOnce erases each
            // tile it takes.
            if (occupied.count({r, c, f}) != 0) {
                return true;
            }
        }
    }
    return false;
}

// Tests the finished layout, after centring and sorting, so board limits apply to the final cells.
// The later steps rely on it: PlayOnce divides by blockTypeCnt and assumes full triples.
void Check(const std::vector<Stage>& stages) {
    for (size_t i = 0; i < stages.size(); ++i) {
        const Stage& s = stages[i];
        const int n = static_cast<int>(s.tiles.size());
        if (s.number != static_cast<int>(i) + 1) {
            Fail(s, "stage numbers must run 1, 2, ... without gaps");
        }
        // Zero needs its own test because 0 % 3 is 0.
        if (n == 0 || n % 3 != 0) {
            Fail(s, "tile count " + std::to_string(n) + " is not a positive multiple of 3");
        }
        if (n > kMaxTiles) {
            Fail(s, "tile count " + std::to_string(n) + " exceeds " + std::to_string(kMaxTiles));
        }
        const int k = s.design->blockTypeCnt;
        // The range test must come before the division test, since a count of 0 would make 3 * k a
        // zero divisor.
        if (k < 1 || k > kIconCount) {
            Fail(s, "blockTypeCnt " + std::to_string(k) + " outside 1.." + std::to_string(kIconCount));
        } else if (n % (3 * k) != 0) {
            Fail(s, "tiles / blockTypeCnt is not a multiple of 3, so the deal is uneven");
        }
        // Serves twice: a failed insert reveals a duplicate, and the filled set then answers the
        // support lookups below. That is why the support test needs a second loop.
        std::set<std::tuple<int, int, int>> seen;
        int lastFloor = 1;
        for (const Tile& t : s.tiles) {
            if (t.row < 0 || t.row >= kRows || t.col < 0 || t.col >= kCols) {
                Fail(s, "tile outside the board");
            }
            if (t.floor < 1) {
                Fail(s, "floor below 1");
            }
            if (!seen.insert({t.row, t.col, t.floor}).second) {
                Fail(s, "duplicate tile place");
            }
            if (t.floor < lastFloor) {
                Fail(s, "tiles not listed floor by floor, lowest first");
            }
            lastFloor = t.floor;
        }
        // Every floor above the first should rest on the floor below: a floating tile looks wrong.
        for (const Tile& t : s.tiles) {
            if (t.floor == 1) {
                continue;
            }
            std::vector<std::pair<int, int>> below;
            // An even-floor tile straddles rows r and r + 1 of the floor below, an odd-floor tile
            // rows r - 1 and r. Without evenIntervalY the floors share their vertical lines, so
            // two cells are enough; with it the neighbouring col joins in. Tile row 1, col 2 on
            // floor 3 then looks at (0,2), (1,2), (0,1) and (1,1) on floor 2.
            if (t.floor % 2 == 0) {
                below = {{t.row, t.col}, {t.row + 1, t.col}};
                if (s.design->evenIntervalY) {
                    below.push_back({t.row, t.col + 1});
                    below.push_back({t.row + 1, t.col + 1});
                }
            } else {
                below = {{t.row - 1, t.col}, {t.row, t.col}};
                if (s.design->evenIntervalY) {
                    below.push_back({t.row - 1, t.col - 1});
                    below.push_back({t.row, t.col - 1});
                }
            }
            bool rests = false;
            for (auto [r, c] : below) {
                // One supporting tile is enough, but it must be on the floor directly below; a
                // tile bridging an empty floor is rejected.
                rests = rests || seen.count({r, c, t.floor - 1}) != 0;
            }
            if (!rests) {
                Fail(s, "tile at row " + std::to_string(t.row) + " col " + std::to_string(t.col) + " floor " +
                            std::to_string(t.floor) + " rests on nothing");
            }
        }
    }
    // This rule belongs to no single stage, so it raises the counter itself instead of going
    // through Fail.
    if (stages.size() < 12) {
        std::fprintf(stderr, "only %zu stages; at least 12 wanted\n", stages.size());
        ++failures;
    }
}

// ---------------------------------------------------------------------------------------------
// Playout estimate: a plain greedy player without boosters, over many deals. It only informs the
// ordering of the designs; nothing fails on it.

struct Rng {
    // A linear congruential generator whose state wraps modulo 2^64, which is well defined for
    // unsigned integers. Written out here, it gives the same deals with any standard library.
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits, because the low bits of such a generator repeat after short
        // cycles.
        return static_cast<uint32_t>(state >> 33);
    }
    // n must be above 0, as it is the divisor.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// Deals the icons, then takes one free tile per round until the board is empty (true) or the bar
// overflows (false). The stage is left untouched, while rng advances, so the next call gets a
// different deal.
bool PlayOnce(const Stage& s, Rng& rng) {
    const auto& tiles = s.tiles;
    const int n = static_cast<int>(tiles.size());
    const int k = s.design->blockTypeCnt;
    std::vector<int> icon(n);
    for (int i = 0; i < n; ++i) {
        // Hands out icons in runs of three: with k = 3 tiles 0-2 get icon 0, 3-5 icon 1, 6-8 icon
        // 2, then 0 again. The swaps below only move icons around, so each icon's count stays a
        // multiple of 3.
        icon[i] = (i / 3) % k;
    }
    for (int i = n - 1; i > 0; --i) {
        std::swap(icon[i], icon[rng.Below(i)]);
    }
    int maxFloor = 1;
    for (const Tile& t : tiles) {
        maxFloor = std::max(maxFloor, t.floor);
    }
    // Holds the same facts as occupied, by index instead of by place; the two must change
    // together.
    std::vector<bool> present(n, true);
    std::set<std::tuple<int, int, int>> occupied;
    for (const Tile& t : tiles) {
        occupied.insert({t.row, t.col, t.floor});
    }
    // Tiles of each icon waiting in the bar, 0 to 2 between rounds because a third clears them.
    // barCount is their sum.
    std::vector<int> bar(k, 0);
    int barCount = 0;
    for (int left = n; left > 0; --left) {
        std::vector<int> freeIdx;
        std::vector<int> freeOf(k, 0);
        for (int i = 0; i < n; ++i) {
            // At least one tile passes in each round, since nothing remains above a tile on the
            // highest floor still in use. So best is set before it is used as an index.
            if (present[i] && !Covered(tiles[i], maxFloor, occupied)) {
                freeIdx.push_back(i);
                ++freeOf[icon[i]];
            }
        }
        int best = -1;
        long bestScore = -1;
        for (int i : freeIdx) {
            const int ic = icon[i];
            // The large bonus goes to icons whose triple can be finished from the bar and the
            // tiles free now. With two in the bar and one free on floor 1 the score is 1000 + 200
            // + 10 + 1 = 1211; none in the bar and three free on floor 2 give 1032; one and one on
            // floor 4 give only 114. The floor mainly breaks ties in favour of higher tiles, which
            // may uncover others.
            const long score = (bar[ic] + std::min(freeOf[ic], 3 - bar[ic]) >= 3 ? 1000 : 0) + bar[ic] * 100 +
                               freeOf[ic] * 10 + tiles[i].floor;
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        present[best] = false;
        occupied.erase({tiles[best].row, tiles[best].col, tiles[best].floor});
        // The completing tile was never added to barCount, so only the two waiting ones are
        // subtracted. This case comes before the overflow test: with seven in the bar, a tile that
        // completes a triple brings it down to five instead of losing.
        if (++bar[icon[best]] == 3) {
            bar[icon[best]] = 0;
            barCount -= 2;
        } else if (++barCount > kBarSlots) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writer: compact JSON, keys in record order, one line break at the end (as the stage store
// writes it).

nlohmann::ordered_json ToJson(const std::vector<Stage>& stages) {
    // ordered_json keeps keys in insertion order, so the order of the assignments here is the
    // order in the file; plain json would sort them.
    nlohmann::ordered_json root;
    // Set to an array explicitly, because an untouched value would be written as null if nothing
    // were pushed.
    root["Stages"] = nlohmann::ordered_json::array();
    for (const Stage& s : stages) {
        nlohmann::ordered_json st;
        st["stage"] = s.number;
        st["blockTypeCnt"] = s.design->blockTypeCnt;
        st["even_interval_y"] = s.design->evenIntervalY;
        st["tiles"] = nlohmann::ordered_json::array();
        for (const Tile& t : s.tiles) {
            nlohmann::ordered_json tj;
            tj["row"] = t.row;
            tj["col"] = t.col;
            tj["floor"] = t.floor;
            st["tiles"].push_back(tj);
        }
        root["Stages"].push_back(st);
    }
    return root;
}

} // namespace

// Lays out all stages, checks them, prints the playout table and only then opens the output, so a
// broken rule leaves an existing file as it was. The first argument, if given, replaces the
// default output path.
int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "resources/Table/Stage.json";
    std::vector<Stage> stages;
    for (const Design& d : Designs()) {
        // d refers to an element of the static list, so its address stays valid after the loop.
        Stage s{static_cast<int>(stages.size()) + 1, &d, TilesFromArt(d)};
        Centre(s.tiles, d.evenIntervalY);
        // Secures the floor order that Check tests, whatever order the layout produced; being
        // stable, it keeps the line order within a floor.
        std::stable_sort(s.tiles.begin(), s.tiles.end(),
                         [](const Tile& a, const Tile& b) { return a.floor < b.floor; });
        stages.push_back(std::move(s));
    }
    Check(stages);
    if (failures != 0) {
        for (const Stage& s : stages) {
            // The counts per floor show where to add or remove tiles when a total misses its
            // multiple. The map iterates in key order, so they print from the lowest floor up.
            std::map<int, int> perFloor;
            for (const Tile& t : s.tiles) {
                ++perFloor[t.floor];
            }
            std::fprintf(stderr, "stage %d: %zu tiles =", s.number, s.tiles.size());
            for (auto [f, c] : perFloor) {
                std::fprintf(stderr, " %d", c);
            }
            std::fprintf(stderr, "\n");
        }
        std::fprintf(stderr, "%d rule(s) broken; %s not written\n", failures, out.c_str());
        return 1;
    }

    std::printf("stage  tiles  icons  floors  even_y  greedy wins (of 200 deals)  name\n");
    for (const Stage& s : stages) {
        int floors = 0;
        for (const Tile& t : s.tiles) {
            floors = std::max(floors, t.floor);
        }
        // Seeded from the stage number, so the win counts repeat from run to run, but moving a
        // design to another number changes its deals.
        Rng rng{0x5eed0000ULL + static_cast<uint64_t>(s.number)};
        int wins = 0;
        // All 200 deals draw from the same generator; creating it inside the loop would replay one
        // deal 200 times.
        for (int i = 0; i < 200; ++i) {
            wins += PlayOnce(s, rng) ? 1 : 0;
        }
        std::printf("%5d  %5zu  %5d  %6d  %6s  %26d  %s\n", s.number, s.tiles.size(), s.design->blockTypeCnt,
                    floors, s.design->evenIntervalY ? "yes" : "no", wins, s.design->name);
    }

    const nlohmann::ordered_json root = ToJson(stages);
    const std::string text = root.dump() + "\n";
    // Parses the exact text about to be written and compares it with the source, while the old
    // file is still intact.
    if (nlohmann::ordered_json::parse(text) != root) {
        std::fprintf(stderr, "the written text does not read back as the same stages\n");
        return 1;
    }
    std::error_code ec;
    // Errors land in ec instead of being thrown and are not examined; if the directory is really
    // unusable, the open below fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
    // Binary mode stops Windows from turning the final line break into two characters. Opening
    // with trunc empties an existing file at once, so all refusals on content have to come
    // earlier.
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", out.c_str());
        return 1;
    }
    f << text;
    // Closing flushes the buffered text, so an error such as a full disk may only show up here;
    // the stream has to be tested after this call.
    f.close();
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu stages)\n", out.c_str(), stages.size());
    return 0;
}
