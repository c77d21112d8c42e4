#include "game/rules/Solver.h"

#include "game/rules/Greedy.h"
#include "platform/loop/Random.h"

#include <algorithm>
#include <bit>

namespace rules {

// ---- Search -----------------------------------------------------------------------------------

SolveResult Solver::Solve(const BoardModel& model, int maxSlot, int64_t nodeBudget) {
    if (!m_loaded.Load(model, maxSlot)) {
        return {};
    }
    return Solve(m_loaded, nodeBudget);
}

SolveResult Solver::Solve(CompactBoard& board, int64_t nodeBudget) {
    m_board = &board;
    m_budget = nodeBudget;
    m_nodes = 0;
    m_marked = 0;
    m_aborted = false;
    m_line.clear();
    m_moves.clear();
    // Room for the lost positions of a whole budget, within reason.
    size_t want = 1024;
    while (want < static_cast<size_t>(std::min<int64_t>(nodeBudget, 1 << 18)) * 2) {
        want *= 2;
    }
    if (m_table.size() < want) {
        m_table.assign(want, Entry{});
        m_generation = 0;
    }
    if (++m_generation == 0) {
        std::fill(m_table.begin(), m_table.end(), Entry{});
        m_generation = 1;
    }
    SolveResult result;
    const bool won = Search(0);
    result.nodes = m_nodes;
    result.outcome = won ? Outcome::Win : m_aborted ? Outcome::Unknown : Outcome::Lose;
    if (won) {
        result.moves = m_line;
        for (size_t i = m_line.size(); i-- > 0;) {
            board.Undo(m_line[i]);
        }
    }
    m_board = nullptr;
    return result;
}

bool Solver::Lost(uint64_t hash, const CompactBoard::Bits& key) const {
    if (m_marked == 0) {
        return false; // a search that has not backtracked yet (most wins) never probes the table
    }
    const size_t mask = m_table.size() - 1;
    for (size_t probe = 0; probe < 4; ++probe) {
        const Entry& e = m_table[(hash + probe) & mask];
        if (e.generation != m_generation) {
            return false;
        }
        if (e.hash == hash && e.key == key) {
            return true;
        }
    }
    return false;
}

void Solver::MarkLost(uint64_t hash, const CompactBoard::Bits& key) {
    const size_t mask = m_table.size() - 1;
    size_t slot = hash & mask;
    for (size_t probe = 0; probe < 4; ++probe) {
        if (m_table[(hash + probe) & mask].generation != m_generation) {
            slot = (hash + probe) & mask;
            break;
        }
    }
    // A full run overwrites its first entry: the table forgets, it never lies.
    m_table[slot] = Entry{key, hash, m_generation};
    ++m_marked;
}

namespace {
// A move's place in the search order, with its tile in the low 16 bits.
uint32_t FullScore(const CompactBoard& board, int t) {
    const int icon = board.Icon(t);
    const int cls = GreedyClass(board.BarOf(icon), board.FreeOf(icon));
    const int score = cls * 64 + std::min(board.Uncovers(t), 15) * 4 + std::min(board.Floor(t), 3);
    return static_cast<uint32_t>(score) << 16 | static_cast<uint32_t>(t);
}
} // namespace

bool Solver::Search(int depth) {
    CompactBoard& board = *m_board;
    if (board.Won()) {
        return true;
    }
    if (board.BoardCount() == 0) {
        return false;
    }
    if (++m_nodes > m_budget) {
        m_aborted = true;
        return false;
    }
    if (Lost(board.Hash(), board.BoardBits())) {
        return false;
    }
    const size_t base = m_moves.size();
    const CompactBoard::Bits& free = board.FreeBits();
    // With two of an icon in the bar and its last tile free, any winning line can take that
    // tile first (nothing else changes, the bar only shrinks), so it is the only move to try.
    // Free tiles of one icon that cover nothing stay free and uncover nothing, so they are
    // interchangeable: one of them is tried.
    int forced = -1;
    std::array<uint64_t, 4> leafTried{};
    int topClass = 0;
    for (size_t w = 0; w < free.size() && forced < 0; ++w) {
        for (uint64_t bits = free[w]; bits != 0; bits &= bits - 1) {
            const int t = static_cast<int>(w * 64) + std::countr_zero(bits);
            const int icon = board.Icon(t);
            if (board.BarOf(icon) == 2 && board.LeftOf(icon) == 1) {
                forced = t;
                break;
            }
            if (!board.Fits(t)) {
                continue;
            }
            if (board.CoversNothing(t)) {
                uint64_t& word = leafTried[static_cast<size_t>(icon) >> 6];
                const uint64_t bit = uint64_t{1} << (icon & 63);
                if (word & bit) {
                    continue;
                }
                word |= bit;
            }
            // Order only: the greedy player's preference (completing a triple first), then the
            // tiles it frees, then its floor. What it frees is counted below, only where it
            // decides.
            const int cls = GreedyClass(board.BarOf(icon), board.FreeOf(icon));
            topClass = std::max(topClass, cls);
            m_moves.push_back(static_cast<uint32_t>(cls * 64 + std::min(board.Floor(t), 3)) << 16 |
                              static_cast<uint32_t>(t));
        }
    }
    if (forced >= 0) {
        m_moves.resize(base);
        m_moves.push_back(static_cast<uint32_t>(forced));
    } else {
        // The best move first; the rest are sorted only if it fails (most lines never come
        // back). A class outweighs any count of freed tiles, so only the top class needs its
        // counts.
        for (size_t i = base; i < m_moves.size(); ++i) {
            if (static_cast<int>(m_moves[i] >> 22) == topClass) {
                m_moves[i] = FullScore(board, static_cast<int>(m_moves[i] & 0xffff));
            }
        }
        const auto first = m_moves.begin() + static_cast<long>(base);
        if (first != m_moves.end()) {
            std::iter_swap(first, std::max_element(first, m_moves.end()));
        }
    }
    for (size_t i = base; i < m_moves.size(); ++i) {
        if (i == base + 1 && forced < 0) {
            for (size_t k = i; k < m_moves.size(); ++k) {
                m_moves[k] = FullScore(board, static_cast<int>(m_moves[k] & 0xffff));
            }
            std::sort(m_moves.begin() + static_cast<long>(i), m_moves.end(), std::greater<>());
        }
        const int t = static_cast<int>(m_moves[i] & 0xffff);
        board.Move(t);
        m_line.push_back(t);
        if (Search(depth + 1)) {
            return true;
        }
        m_line.pop_back();
        board.Undo(t);
        if (m_aborted) {
            m_moves.resize(base);
            return false;
        }
    }
    m_moves.resize(base);
    MarkLost(board.Hash(), board.BoardBits());
    return false;
}

bool ProvenWinnable(Solver& solver, const BoardModel& model, int maxSlot, int64_t nodeBudget) {
    return solver.Solve(model, maxSlot, nodeBudget).outcome == Outcome::Win;
}

namespace {
Solver& GuardSolver() {
    thread_local Solver solver;
    return solver;
}
} // namespace

std::vector<int> WinnableByConstruction(const StageData& stage, platform::Random& random) {
    // A removal order the cover relation allows: each step takes a tile nothing lies on.
    const CoverGraph cover(stage.tiles, stage.even_interval_y);
    const int n = cover.size();
    std::vector<int> covering(static_cast<size_t>(n));
    std::vector<int> open;
    for (int i = 0; i < n; ++i) {
        covering[static_cast<size_t>(i)] = static_cast<int>(cover.Above(i).size());
        if (covering[static_cast<size_t>(i)] == 0) {
            open.push_back(i);
        }
    }
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    while (!open.empty()) {
        const auto pick = static_cast<size_t>(random.Range(0, static_cast<int>(open.size())));
        const int t = open[pick];
        open[pick] = open.back();
        open.pop_back();
        order.push_back(t);
        for (int below : cover.Below(t)) {
            if (--covering[static_cast<size_t>(below)] == 0) {
                open.push_back(below);
            }
        }
    }
    // The deal's triples, in a random order, one to each three tiles taken in a row.
    std::vector<int> triples;
    const std::vector<int> dealt = BoardModel::DealtIcons(stage);
    for (size_t i = 0; i + 2 < dealt.size(); i += 3) {
        triples.push_back(dealt[i]);
    }
    for (size_t i = triples.size(); i > 1; --i) {
        std::swap(triples[i - 1], triples[static_cast<size_t>(random.Range(0, static_cast<int>(i)))]);
    }
    std::vector<int> icons(static_cast<size_t>(n), dealt.empty() ? 1 : dealt.front());
    for (size_t k = 0; k < order.size(); ++k) {
        icons[static_cast<size_t>(order[k])] = triples[k / 3];
    }
    return icons;
}

int DealWinnable(BoardModel& model, const StageData& stage, platform::Random& random, int maxSlot,
                 int64_t nodeBudget) {
    for (int deals = 1; deals <= kMaxDeals; ++deals) {
        model.Lay(stage, BoardModel::DealIcons(stage, random));
        if (ProvenWinnable(GuardSolver(), model, maxSlot, nodeBudget)) {
            return deals;
        }
    }
    // None proven: a deal won by taking its tiles in one allowed order, three of a kind in a
    // row, so the bar never holds more than two.
    model.Lay(stage, WinnableByConstruction(stage, random));
    return kMaxDeals + 1;
}

int ShuffleWinnable(BoardModel& model, platform::Random& random, int maxSlot, int64_t nodeBudget) {
    // Every try shuffles the board as it was, so each is one cyclic permutation of it.
    const std::vector<int> order = model.BoardOrder();
    std::vector<int> before, first;
    for (int id : order) {
        before.push_back(model.Icon(id));
    }
    const auto set = [&](const std::vector<int>& icons) {
        for (size_t i = 0; i < order.size(); ++i) {
            model.SetIcon(order[i], icons[i]);
        }
    };
    for (int shuffles = 1; shuffles <= kMaxDeals; ++shuffles) {
        set(before);
        model.Shuffle(random);
        if (ProvenWinnable(GuardSolver(), model, maxSlot, nodeBudget)) {
            return shuffles;
        }
        if (shuffles == 1) {
            for (int id : order) {
                first.push_back(model.Icon(id));
            }
        }
    }
    set(first);
    return kMaxDeals;
}

} // namespace rules
