// The slot bar: moves between board and bar, the landing check, matching and scoring.
//
// The rules model settles a move when it is made; the scene shows it: the tiles fly into
// their slots, and when the move's last tile lands its triples vanish and score and the stage
// ends if it must. Tiles that a settled move has matched are no longer the bar's tiles, but
// keep their slots until then.

#include "framework/sound/SoundPlayer.h"
#include "framework/utility/Utility.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "platform/loop/Engine.h"

#include <algorithm>

using namespace platform;
using Vornhale::Config;

namespace {
constexpr float kFlightTime = 0.3f;
constexpr float kLandingPause = 0.1f;
constexpr float kShrinkTime = 0.35f;
constexpr float kParticleLife = 2.0f;

// The flight of a move's copy to its target: the world move with the in-quart ease (the copy
// stays in the UI plane), the scale at the same time, then the hand-over to the target.
Sequence FlightTo(const Ref<Object>& copy, const Ref<Tile>& target, Vec3 scale) {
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

std::vector<Tile*> GameRoot::InSlotTiles() const {
    std::vector<Tile*> out;
    if (!board) {
        return out;
    }
    Object* slot = board->slotTrans.get();
    for (size_t i = 0; i < slot->childCount(); ++i) {
        Object* o = slot->child(i);
        if (!o->activeSelf() || o->isDestroying()) {
            continue;
        }
        if (Tile* t = o->GetComponent<Tile>(); t && !t->isLeaving) {
            out.push_back(t);
        }
    }
    return out;
}

bool GameRoot::CanTake(const Tile& tile) const {
    // The rules decide, whatever the button still shows.
    return model.Playing() && tile.modelId >= 0 && tile.modelId < model.TileCount() &&
           model.IsFree(tile.modelId);
}

void GameRoot::BeginMove(const rules::MoveResult& result, const std::vector<int>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
        m_after[static_cast<size_t>(ids[i])] = result.after[i];
    }
    for (const auto& triple : result.matches) {
        for (int id : triple) {
            if (Tile* t = TileById(id)) {
                t->isLeaving = true;
            }
        }
    }
    // Shown when the move's last tile lands.
    m_reveals[static_cast<size_t>(ids.back())] = result;
    if (result.failed || result.cleared) {
        // The stage is over: no more taps, also before it shows.
        SetBoardButtons(false);
    }
}

void GameRoot::StartAddTileToBottom(TileSt tileInfo) {
    const int id = model.FindOnBoard(tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor);
    // The stored capacity is read at each move.
    model.SetSlots(MaxSlot());
    const rules::MoveResult result = model.Tap(id);
    if (!result.taken) {
        return;
    }
    SaveStage();
    BeginMove(result, {id});
    m_boardWork.Start(this, AddTileToBottom(tileInfo));
    // The tiles it covered take taps from now on, in this frame.
    RefreshUnder({id});
}

void GameRoot::StartAddTileToBoard(TileSt tileInfo) {
    m_boardWork.Start(this, AddTileToBoard(tileInfo));
}

Routine GameRoot::AddTileToBottom(TileSt tileInfo, int takeOffFrames) {
    // Found by place: the move may have matched it already.
    Tile* target = TileById(model.FindTile(tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor));
    if (!target) {
        co_return;
    }
    Object* copyObj = throwTilePool.getPooledObject();
    Tile* copy = copyObj->GetComponent<Tile>();
    copyObj->node().SetLocalScale(Vec3::Uniform(m_boardScale));
    copy->DrawIcon(tileInfo.tileIdx);
    const Vec3 from = target->node().position();

    // Right behind the tile the model put it after, so that tiles a settled move has matched,
    // which vanish first, stand to its right and never make it jump as they go.
    Object* slot = board->slotTrans.get();
    target->object()->SetParent(slot, true);
    target->node().SetLocalScale(Vec3::Uniform(Config::SLOT_TILE_SIZE));
    if (Tile* prev = TileById(m_after[static_cast<size_t>(target->modelId)])) {
        if (prev->object()->parent() == slot) {
            target->object()->SetSiblingIndex(prev->object()->SiblingIndex() + 1);
        }
    } else {
        target->object()->SetSiblingIndex(0);
    }
    std::erase(InBoardTiles, Ref<Tile>(target));
    // A bar tile takes no taps; until the bar's layout moves it, it still lies over the board.
    target->SetBtnEnables(false);
    if (target->group) {
        target->group->blocksRaycasts = false;
    }

    copyObj->node().SetPosition(from);
    copyObj->SetAsLastSibling();
    copyObj->SetActive(true);
    const int tileId = target->modelId;
    const uint64_t move = ++m_lastMove;
    m_flights[static_cast<size_t>(tileId)] = {0, copyObj, move};

    const Ref<Tile> targetRef = target;
    const Ref<Object> copyRef = copyObj;
    for (int k = 0; k <= takeOffFrames; ++k) {
        co_await EndOfFrame{};
    }

    // Taken back (undo) before it took off, and perhaps tapped again: no longer this move's.
    if (!targetRef || !copyRef || m_flights[static_cast<size_t>(tileId)].move != move) {
        co_return;
    }
    Sequence seq = FlightTo(copyRef, targetRef, Vec3::Uniform(Config::SLOT_TILE_SIZE));
    seq.AppendInterval(kLandingPause);
    seq.OnComplete([this, targetRef, tileId] {
        m_flights[static_cast<size_t>(tileId)] = {};
        if (targetRef) {
            CheckMatchTile(targetRef.get());
        }
    });
    m_flights[static_cast<size_t>(tileId)].tween = m_boardWork.Play(std::move(seq));
}

void GameRoot::StopFlight(int id) {
    if (id < 0 || static_cast<size_t>(id) >= m_flights.size()) {
        return;
    }
    Flight& f = m_flights[static_cast<size_t>(id)];
    if (f.tween != 0) {
        Engine::Current()->tweens().Kill(f.tween);
    }
    if (Object* copy = f.copy.get()) {
        copy->SetActive(false);
    }
    f = {};
}

void GameRoot::CheckMatchTile(Tile* landed) {
    const int id = landed->modelId;
    if (id < 0 || static_cast<size_t>(id) >= m_reveals.size() || !m_reveals[static_cast<size_t>(id)]) {
        return; // not the last tile of its move
    }
    const rules::MoveResult result = std::move(*m_reveals[static_cast<size_t>(id)]);
    m_reveals[static_cast<size_t>(id)].reset();
    for (size_t k = 0; k < result.matches.size(); ++k) {
        PlayMatch(result.matches[k], result.points[k]);
    }
    if (result.cleared) {
        ClearGame();
    } else if (result.failed) {
        FailGame();
    }
}

void GameRoot::PlayMatch(const std::array<int, 3>& triple, int points) {
    std::vector<Tile*> taken;
    for (int id : triple) {
        if (Tile* t = TileById(id)) {
            taken.push_back(t);
        }
    }
    for (Tile* t : taken) {
        // The row closes up while they shrink where they stand.
        t->isLeaving = true;
        t->node().ignoreLayout = true;
    }
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("match");
    }
    Object* pool = board->poolTrans.get();
    for (Tile* t : taken) {
        PlayParticle(t->object());
        const Ref<Object> obj = t->object();
        const Ref<Object> poolRef = pool;
        m_boardWork.Play(
            Tween::ScaleTo(t->object(), Vec3::Uniform(0), kShrinkTime).OnComplete([obj, poolRef] {
                obj->SetActive(false);
                obj->SetParent(poolRef.get(), false);
            }));
    }
    board->ShowMatchPoints(taken.size() > 1 ? taken[1]->object() : nullptr, points);
    Score = Score.Value() + points;
}

void GameRoot::PlayParticle(Object* trans) {
    if (!ParticlePref || !board) {
        return;
    }
    Object* layer = board->particleTrans.get();
    Object* fx = Instantiate(ParticlePref, nullptr, Engine::Current()->assets());
    fx->SetParent(layer, false);
    const Vec2 local = Vornhale::Utility::worldToLocalUISpace(&layer->node(), trans->node().position());
    fx->node().SetLocalPosition({local.x, local.y, 0});
    platform::Destroy(fx, kParticleLife);
}

Routine GameRoot::AddTileToBoard(TileSt tileInfo) {
    // The model has taken it back already; this shows it.
    const int id = model.FindOnBoard(tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor);
    Tile* target = TileById(id);
    if (!target || target->object()->parent() != board->slotTrans.get()) {
        co_return;
    }
    // A tile taken back before it landed never lands.
    StopFlight(id);

    Object* copyObj = throwTilePool.getPooledObject();
    Tile* copy = copyObj->GetComponent<Tile>();
    copyObj->node().SetLocalScale(Vec3::Uniform(Config::SLOT_TILE_SIZE));
    copy->DrawIcon(tileInfo.tileIdx);

    const Vec3 from = target->node().position();
    target->object()->SetParent(board->tileTrans.get(), true);
    target->node().SetLocalScale(Vec3::One());
    const StageData& data = dataMgr.GetStageData(CurStage);
    target->Set(tileInfo.tileIdx, tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor, data.even_interval_y);
    target->Hide();
    InBoardTiles.push_back(target);
    // The tiles it lies on stop taking taps at once, and it takes them.
    RefreshUnder({id});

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
    m_boardWork.Play(FlightTo(copyRef, targetRef, Vec3::One()));
}
