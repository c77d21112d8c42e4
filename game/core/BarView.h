#pragma once
// The slot bar as the player sees it: the flights of a settled move's tiles into their slots
// and back to the board, the landing of a move, and its triples vanishing with their score.
//
// The rules model settles a move when it is made; this shows it. Tiles that a settled move has
// matched are no longer the bar's tiles, but keep their slots until the move lands.

#include "framework/config/Config.h"
#include "game/rules/BoardModel.h"
#include "platform/assets/Template.h"
#include "platform/loop/WorkGroup.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"
#include "platform/tween/Tween.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class GameBoard;
class ObjectPool;
class Tile;

// What the bar view asks of the stage it shows.
class BarHost {
public:
    virtual ~BarHost() = default;
    virtual Tile* TileById(int id) const = 0;
    // A tile has left the board for the bar (its button is off already).
    virtual void TileLeftBoard(Tile& tile) = 0;
    // A tile taken back is on the board again, hidden until its copy lands: drawn as `tile`
    // says, and the free test of the tiles under it redone.
    virtual void TileBackOnBoard(Tile& tile, const TileSt& info) = 0;
    // The move ends the stage: no more taps, also before it shows.
    virtual void StopTaps() = 0;
    // A match has vanished; its points are shown from now on.
    virtual void MatchShown(int points) = 0;
    // The last tile of a move that cleared or failed the stage has landed.
    virtual void StageEndLanded(const rules::MoveResult& result) = 0;
    // The scale board tiles are drawn at.
    virtual float BoardScale() const = 0;
};

class BarView {
public:
    BarView(const rules::BoardModel& model, BarHost& host) : m_model(model), m_host(host) {}

    // The scene it draws in: the board view's nodes, the pool the flying copies come from,
    // the particle of a match, and the work of the board (ended when a new one is laid out),
    // whose routines `routineHost` hosts.
    void Attach(GameBoard& board, ObjectPool& pool, platform::Prefab particle, platform::WorkGroup& work,
                platform::Component& routineHost);
    // A new board of `tiles` tiles: nothing in flight, nothing to reveal.
    void Reset(size_t tiles);

    // A settled move into the bar: where its tiles go, what vanishes when it lands.
    void BeginMove(const rules::MoveResult& result, const std::vector<int>& ids);
    // The tile's flight into the bar, whose copy takes off `takeOffFrames` frames later (the
    // hint's tiles leave one after another). Started at once.
    void FlyToBar(const TileSt& tileInfo, int takeOffFrames = 0);
    // The flight of a tile taken back, from its slot to its place. Started at once.
    void FlyToBoard(const TileSt& tileInfo);
    // The landing of a bar tile: when it is the last tile of its move, the move's triples
    // vanish and score, and the stage ends if the move ended it.
    void CheckMatchTile(Tile* landed);
    // The bar's tiles, left to right, without those vanishing.
    std::vector<Tile*> InSlotTiles() const;

private:
    platform::Routine AddTileToBottom(TileSt tileInfo, int takeOffFrames);
    platform::Routine AddTileToBoard(TileSt tileInfo);
    // The copy flying a tile into the bar, if any.
    void StopFlight(int id);
    // The scene's side of a match: sound, particles, shrink, score.
    void PlayMatch(const std::array<int, 3>& triple, int points);
    void PlayParticle(platform::Object* trans);

    const rules::BoardModel& m_model;
    BarHost& m_host;
    platform::Ref<GameBoard> m_board;
    ObjectPool* m_pool = nullptr;
    platform::Prefab m_particle;
    platform::WorkGroup* m_work = nullptr;
    platform::Ref<platform::Component> m_routineHost;

    // By tile: the flight of each into the bar, the bar tile it goes behind, and the settled
    // move its landing shows.
    struct Flight {
        platform::TweenId tween = 0;
        platform::Ref<platform::Object> copy;
        uint64_t move = 0; // which move into the bar it shows
    };
    std::vector<Flight> m_flights;
    uint64_t m_lastMove = 0;
    std::vector<int> m_after;
    std::vector<std::optional<rules::MoveResult>> m_reveals;
};
