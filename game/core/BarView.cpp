/*
 * Shows on screen what the rules model has already decided: tiles fly between board and bar as
 * pooled copies, and matches play once a move has landed. BeginMove notes each tile's place in the
 * row and files the result under the move's last tile; the flight started by FlyToBar ends in
 * CheckMatchTile, which plays the result filed there. FlyToBoard is the way back and stops a
 * flight still under way. Attach and Reset must come first, since the per-tile arrays are indexed
 * by tile id.
 */
#include "game/core/BarView.h"

#include "framework/sound/SoundPlayer.h"
#include "framework/utility/Utility.h"
#include "game/core/Accessibility.h"
#include "game/core/GameBoard.h"
#include "game/core/ObjectPool.h"
#include "game/core/Tile.h"
#include "game/core/Vibration.h"
#include "platform/loop/Engine.h"

#include <algorithm>

using namespace platform;
using Vornhale::Config;

namespace {
constexpr float kLandingPause = 0.1f;
constexpr float kParticleLife = 2.0f;

// The flight of a move's copy to its target: the world move with the in-quart ease (the copy
// stays in the UI plane), the scale at the same time, then the hand-over to the target.
Sequence FlightTo(const Ref<Object>& copy, const Ref<Tile>& target, Vec3 scale) {
    // Read once per flight, so a change of the motion switch does not alter one already under way.
    // The target's position is also read once, below, so the target must be in its new place
    // before this is called.
    const float kFlightTime = Accessibility::Seconds(Accessibility::Motion::TileFlight);
    Sequence seq;
    seq.Append(Tween::Move(copy.get(), target->node().position(), kFlightTime)
                   .SetEase(Ease::InQuart)
                   .OnUpdate([copy] {
                       if (copy) {
                           const Vec3 p = copy->node().localPosition();
                           copy->node().SetLocalPosition({p.x, p.y, 0});
                       }
                   }));
    seq.Join(Tween::ScaleTo(copy.get(), scale, kFlightTime));
    seq.AppendCallback([copy, target] {
        copy->SetActive(false);
        target->Show();
    });
    return seq;
}

} // namespace

void BarView::Attach(GameBoard& board, ObjectPool& pool, Prefab particle, WorkGroup& work,
                     Component& routineHost) {
    m_board = &board;
    m_pool = &pool;
    m_particle = std::move(particle);
    m_work = &work;
    m_routineHost = &routineHost;
}

void BarView::Reset(size_t tiles) {
    // One entry for each tile id from 0 to tiles - 1. Emptying them also forgets the results of
    // the last stage that were never shown.
    m_flights.assign(tiles, {});
    m_after.assign(tiles, -1);
    m_reveals.assign(tiles, std::nullopt);
}

std::vector<Tile*> BarView::InSlotTiles() const {
    std::vector<Tile*> out;
    GameBoard* board = m_board.get();
    if (!board) {
        return out;
    }
    Object* slot = board->slotTrans.get();
    for (size_t i = 0; i < slot->childCount(); ++i) {
        Object* o = slot->child(i);
        if (!o->activeSelf() || o->isDestroying()) {
            continue;
        }
        // Tiles of a settled match may still stand in the slot while the move flies or the match
        // shrinks; isLeaving keeps them out of the count.
        if (Tile* t = o->GetComponent<Tile>(); t && !t->isLeaving) {
            out.push_back(t);
        }
    }
    return out;
}

void BarView::BeginMove(const rules::MoveResult& result, const std::vector<int>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
        // Both lists run in step: after[i] belongs to ids[i]. The list of ids must not be empty,
        // as its last one is used below.
        m_after[static_cast<size_t>(ids[i])] = result.after[i];
    }
    for (const auto& triple : result.matches) {
        for (int id : triple) {
            if (Tile* t = m_host.TileById(id)) {
                // Marked now, though the match plays only at the landing, so that InSlotTiles
                // agrees with the model during the flight.
                t->isLeaving = true;
            }
        }
    }
    // Shown when the move's last tile lands.
    m_reveals[static_cast<size_t>(ids.back())] = result;
    if (result.failed || result.cleared) {
        // Taps stop as the move begins, not when it lands, so none can slip in during the last
        // flight.
        m_host.StopTaps();
    }
}

void BarView::FlyToBar(const TileSt& tileInfo, int takeOffFrames) {
    m_work->Start(m_routineHost.get(), AddTileToBottom(tileInfo, takeOffFrames));
}

void BarView::FlyToBoard(const TileSt& tileInfo) {
    m_work->Start(m_routineHost.get(), AddTileToBoard(tileInfo));
}

// Takes the tile's data by value: the routine lives on over several frames, when the caller's
// reference may be gone.
Routine BarView::AddTileToBottom(TileSt tileInfo, int takeOffFrames) {
    // Found by place: the move may have matched it already.
    Tile* target = m_host.TileById(m_model.FindTile(tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor));
    if (!target) {
        co_return;
    }
    Object* copyObj = m_pool->getPooledObject();
    Tile* copy = copyObj->GetComponent<Tile>();
    copyObj->node().SetLocalScale(Vec3::Uniform(m_host.BoardScale()));
    copy->DrawIcon(tileInfo.tileIdx);
    // Read before the tile changes parent, so that the copy starts where the tile lay on the
    // board.
    const Vec3 from = target->node().position();

    // Right behind the tile the model put it after, so that tiles a settled move has matched,
    // which vanish first, stand to its right and never make it jump as they go.
    Object* slot = m_board->slotTrans.get();
    target->object()->SetParent(slot, true);
    target->node().SetLocalScale(Vec3::Uniform(Config::SLOT_TILE_SIZE));
    if (Tile* prev = m_host.TileById(m_after[static_cast<size_t>(target->modelId)])) {
        if (prev->object()->parent() == slot) {
            target->object()->SetSiblingIndex(prev->object()->SiblingIndex() + 1);
        }
    } else {
        // With no tile to stand behind, it becomes the first of the row.
        target->object()->SetSiblingIndex(0);
    }
    // A bar tile takes no taps; until the bar's layout moves it, it still lies over the board.
    target->SetBtnEnables(false);
    if (target->group) {
        target->group->blocksRaycasts = false;
    }
    m_host.TileLeftBoard(*target);

    copyObj->node().SetPosition(from);
    copyObj->SetAsLastSibling();
    copyObj->SetActive(true);
    const int tileId = target->modelId;
    // Tells this flight from a later one of the same tile. If the tap was move 5, an undo clears
    // the entry and a new tap stores 6; the routine of move 5 then wakes, finds another number and
    // leaves the tile alone.
    const uint64_t move = ++m_lastMove;
    m_flights[static_cast<size_t>(tileId)] = {0, copyObj, move};

    const Ref<Tile> targetRef = target;
    const Ref<Object> copyRef = copyObj;
    // Waits takeOffFrames + 1 ends of frame: one for 0, three for 2. At least one passes, so the
    // changed row can be laid out before the flight reads its end point.
    for (int k = 0; k <= takeOffFrames; ++k) {
        co_await EndOfFrame{};
    }

    // Taken back (undo) before it took off, and perhaps tapped again: no longer this move's.
    if (!targetRef || !copyRef || m_flights[static_cast<size_t>(tileId)].move != move) {
        co_return;
    }
    Sequence seq = FlightTo(copyRef, targetRef, Vec3::Uniform(Config::SLOT_TILE_SIZE));
    // The pause follows the hand-over, so the match check comes 0.3 + 0.1 = 0.4 s after take-off,
    // or 0.12 + 0.1 = 0.22 s with reduced motion.
    seq.AppendInterval(kLandingPause);
    seq.OnComplete([this, targetRef, tileId] {
        // Cleared before the check, as the tween is done and its copy already hidden; StopFlight
        // then finds nothing to stop.
        m_flights[static_cast<size_t>(tileId)] = {};
        if (targetRef) {
            CheckMatchTile(targetRef.get());
        }
    });
    m_flights[static_cast<size_t>(tileId)].tween = m_work->Play(std::move(seq));
}

void BarView::StopFlight(int id) {
    if (id < 0 || static_cast<size_t>(id) >= m_flights.size()) {
        return;
    }
    Flight& f = m_flights[static_cast<size_t>(id)];
    // Still 0 while the routine waits to take off: then there is no tween to kill, just the copy
    // to hide, and the cleared entry keeps the waiting routine from flying.
    if (f.tween != 0) {
        Engine::Current()->tweens().Kill(f.tween);
    }
    if (Object* copy = f.copy.get()) {
        copy->SetActive(false);
    }
    f = {};
}

void BarView::CheckMatchTile(Tile* landed) {
    const int id = landed->modelId;
    if (id < 0 || static_cast<size_t>(id) >= m_reveals.size() || !m_reveals[static_cast<size_t>(id)]) {
        return; // not the last tile of its move
    }
    // Taken out and reset before anything is played, so a result is shown once. Moving from the
    // optional's value does not empty it, hence the reset.
    const rules::MoveResult result = std::move(*m_reveals[static_cast<size_t>(id)]);
    m_reveals[static_cast<size_t>(id)].reset();
    for (size_t k = 0; k < result.matches.size(); ++k) {
        PlayMatch(result.matches[k], result.points[k]);
    }
    if (result.cleared || result.failed) {
        m_host.StageEndLanded(result);
    }
}

void BarView::PlayMatch(const std::array<int, 3>& triple, int points) {
    std::vector<Tile*> taken;
    for (int id : triple) {
        if (Tile* t = m_host.TileById(id)) {
            taken.push_back(t);
        }
    }
    // All three leave the layout before the first starts to shrink, so the row closes up once and
    // not tile by tile.
    for (Tile* t : taken) {
        // The row closes up while they shrink where they stand.
        t->isLeaving = true;
        t->node().ignoreLayout = true;
    }
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("match");
    }
    Vibration::Buzz(Vibration::kMatchMs);
    Object* pool = m_board->poolTrans.get();
    for (Tile* t : taken) {
        PlayParticle(t->object());
        const Ref<Object> obj = t->object();
        const Ref<Object> poolRef = pool;
        m_work->Play(Tween::ScaleTo(t->object(), Vec3::Uniform(0),
                                    Accessibility::Seconds(Accessibility::Motion::Shrink))
                         .OnComplete([obj, poolRef] {
                             obj->SetActive(false);
                             obj->SetParent(poolRef.get(), false);
                         }));
    }
    // The points appear at the second tile found, the middle of the triple; with fewer than two
    // found there is no place to give.
    m_board->ShowMatchPoints(taken.size() > 1 ? taken[1]->object() : nullptr, points);
    m_host.MatchShown(points);
}

void BarView::PlayParticle(Object* trans) {
    GameBoard* board = m_board.get();
    if (!m_particle || !board) {
        return;
    }
    Object* layer = board->particleTrans.get();
    Object* fx = Instantiate(m_particle, nullptr, Engine::Current()->assets());
    fx->SetParent(layer, false);
    // The effect hangs in its own layer, so the tile's world position is turned into that layer's
    // coordinates, with z at 0.
    const Vec2 local = Vornhale::Utility::worldToLocalUISpace(&layer->node(), trans->node().position());
    fx->node().SetLocalPosition({local.x, local.y, 0});
    platform::Destroy(fx, kParticleLife);
}

Routine BarView::AddTileToBoard(TileSt tileInfo) {
    // The model has taken it back already; this shows it.
    const int id = m_model.FindOnBoard(tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor);
    Tile* target = m_host.TileById(id);
    // Only a tile that still hangs in the slot can go back; one that is already on the board or in
    // the pool is left as it is.
    if (!target || target->object()->parent() != m_board->slotTrans.get()) {
        co_return;
    }
    // A tile taken back before it landed never lands.
    StopFlight(id);

    Object* copyObj = m_pool->getPooledObject();
    Tile* copy = copyObj->GetComponent<Tile>();
    copyObj->node().SetLocalScale(Vec3::Uniform(Config::SLOT_TILE_SIZE));
    copy->DrawIcon(tileInfo.tileIdx);

    // Taken after the flight was stopped and before the change of parent: the way back starts at
    // the tile's place in the bar, even if its copy had not arrived there.
    const Vec3 from = target->node().position();
    target->object()->SetParent(m_board->tileTrans.get(), true);
    target->node().SetLocalScale(Vec3::One());
    m_host.TileBackOnBoard(*target, tileInfo);

    copyObj->node().SetPosition(from);
    copyObj->SetAsLastSibling();
    copyObj->SetActive(true);

    const Ref<Tile> targetRef = target;
    const Ref<Object> copyRef = copyObj;
    co_await EndOfFrame{};
    if (!targetRef || !copyRef) {
        co_return;
    }
    // Back to the board's scale 1, not the board scale.
    m_work->Play(FlightTo(copyRef, targetRef, Vec3::One()));
}
