// The slot bar: moves between board and bar, the landing check, matching and scoring.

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
Sequence Flight(const Ref<Object>& copy, const Ref<Tile>& target, Vec3 scale) {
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

int CountIcon(const std::vector<Tile*>& bar, int icon) {
    return static_cast<int>(
        std::count_if(bar.begin(), bar.end(), [icon](Tile* t) { return t->TileInfo.tileIdx == icon; }));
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

void GameRoot::StartAddTileToBottom(TileSt tileInfo) {
    TrackRoutine(Engine::Current()->routines().Start(this, AddTileToBottom(tileInfo)));
}

void GameRoot::StartAddTileToBoard(TileSt tileInfo) {
    TrackRoutine(Engine::Current()->routines().Start(this, AddTileToBoard(tileInfo)));
}

Routine GameRoot::AddTileToBottom(TileSt tileInfo) {
    Object* copyObj = throwTilePool.getPooledObject();
    Tile* copy = copyObj->GetComponent<Tile>();
    copyObj->node().SetLocalScale(Vec3::Uniform(m_boardScale));
    copy->DrawIcon(tileInfo.tileIdx);

    Tile* target = nullptr;
    for (const Ref<Tile>& t : InBoardTiles) {
        if (t && t->TileInfo.SamePlace(tileInfo)) {
            target = t.get();
            break;
        }
    }
    if (!target) {
        co_return;
    }
    const Vec3 from = target->node().position();

    Object* slot = board->slotTrans.get();
    const std::vector<Tile*> bar = InSlotTiles();
    Tile* lastSame = nullptr;
    for (Tile* t : bar) {
        if (t->TileInfo.tileIdx == target->TileInfo.tileIdx) {
            lastSame = t;
        }
    }
    target->object()->SetParent(slot, true);
    target->node().SetLocalScale(Vec3::Uniform(Config::SLOT_TILE_SIZE));
    if (lastSame) {
        target->object()->SetSiblingIndex(lastSame->object()->SiblingIndex() + 1);
    }
    RemoveBoardTile(target);
    Undo.PushUndo(target->TileInfo);

    copyObj->node().SetPosition(from);
    copyObj->SetAsLastSibling();
    copyObj->SetActive(true);

    const Ref<Tile> targetRef = target;
    const Ref<Object> copyRef = copyObj;
    const int icon = target->TileInfo.tileIdx;
    co_await EndOfFrame{};

    if (!targetRef || !copyRef) {
        co_return;
    }
    Sequence seq = Flight(copyRef, targetRef, Vec3::Uniform(Config::SLOT_TILE_SIZE));
    seq.AppendInterval(kLandingPause);
    seq.OnComplete([this, targetRef, icon] { OnLanded(targetRef, icon); });
    TrackTween(Engine::Current()->tweens().Play(std::move(seq)));

    RefreshClickAble();
}

void GameRoot::OnLanded(Ref<Tile> target, int icon) {
    (void)target;
    const std::vector<Tile*> bar = InSlotTiles();
    if (CountIcon(bar, icon) >= 3) {
        CheckMatchTile();
    } else if (static_cast<int>(bar.size()) > GetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT)) {
        FailGame();
    }
}

void GameRoot::CheckMatchTile() {
    const std::vector<Tile*> bar = InSlotTiles();
    std::vector<Tile*> taken;
    for (Tile* t : bar) {
        if (CountIcon(bar, t->TileInfo.tileIdx) >= 3) {
            for (Tile* u : bar) {
                if (u->TileInfo.tileIdx == t->TileInfo.tileIdx && taken.size() < 3) {
                    taken.push_back(u);
                }
            }
            break;
        }
    }
    if (taken.size() == 3) {
        for (Tile* t : taken) {
            // Out of the bar at once; the row closes up while they shrink where they stand.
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
            TrackTween(Engine::Current()->tweens().Play(
                Tween::ScaleTo(t->object(), Vec3::Uniform(0), kShrinkTime).OnComplete([obj, poolRef] {
                    obj->SetActive(false);
                    obj->SetParent(poolRef.get(), false);
                })));
        }
        Score = Score.Value() + 15 + 15 * combo;
        if (checkBonusTimer > 0) {
            ++combo;
        }
        checkBonusTimer = Config::CHECK_BONUS_TIME;
    }
    if (InBoardTiles.empty()) {
        ClearGame();
    }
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
    Object* copyObj = throwTilePool.getPooledObject();
    Tile* copy = copyObj->GetComponent<Tile>();
    copyObj->node().SetLocalScale(Vec3::Uniform(Config::SLOT_TILE_SIZE));
    copy->DrawIcon(tileInfo.tileIdx);

    Tile* target = nullptr;
    for (Tile* t : InSlotTiles()) {
        if (t->TileInfo.SamePlace(tileInfo)) {
            target = t;
            break;
        }
    }
    if (!target) {
        co_return;
    }
    const Vec3 from = target->node().position();
    target->object()->SetParent(board->tileTrans.get(), true);
    target->node().SetLocalScale(Vec3::One());
    const StageData& data = dataMgr.GetStageData(CurStage);
    target->Set(tileInfo.tileIdx, tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor, data.even_interval_y);
    target->Hide();
    AddBoardTile(target);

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
    Sequence seq = Flight(copyRef, targetRef, Vec3::One());
    TrackTween(Engine::Current()->tweens().Play(std::move(seq)));
    RefreshClickAble();
}
