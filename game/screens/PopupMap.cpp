/*
 * Shows the stages as a scrolling path and turns a tap on one into a game. PopupMap gathers the
 * facts from the game and passes them to MapPath::Open, which scrolls to the current stage and
 * places pooled nodes and dots. Drag events only record movement; Update feeds it to the scroll,
 * steps it and calls Place, which does nothing while offset, view height and facts are unchanged.
 * A tapped node calls back into PopupMap::Choose, which checks the lock again before it starts or
 * resumes a stage.
 */
#include "game/screens/PopupMap.h"

#include "framework/config/Config.h"
#include "game/components/LocalizeString.h"
#include "game/screens/ScreenSound.h"
#include "platform/loop/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/services/Log.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

using namespace platform;
using Vornhale::Config;

namespace {

// Drawn after the nodes (the path's last child): ends the clip.
class MapClipEnd final : public Drawable {
public:
    const char* TypeName() const override { return "MapClipEnd"; }
    void Draw(Renderer& r, Engine&, float) override { r.ClearClip(); }
};

// Dots between two neighbouring nodes.
constexpr int kDotsBetween = 3;

const Color kOpenFace{1, 1, 1, 1};
const Color kClearedFace{0.84f, 0.95f, 0.78f, 1};
const Color kLockedFace{0.64f, 0.62f, 0.68f, 1};

} // namespace

// ---- MapNode ------------------------------------------------------------------------------

void MapNode::Deserialize(const Fields& f) {
    f.Get("numberTxt", numberTxt);
    f.Get("starsTxt", starsTxt);
    f.Get("lockObj", lockObj);
    f.Get("currentObj", currentObj);
    f.Get("face", face);
}

void MapNode::Awake() {
    if (auto* button = GetComponent<Button>()) {
        // The stage and the callback are read at the tap, not bound here: a pooled node stands for
        // different stages as the path scrolls.
        button->AddListener([this] {
            if (onChoose) {
                onChoose(stage);
            }
        });
    }
}

// Called again whenever a pooled node changes stage, so it sets every part both ways and leaves
// nothing of the previous stage. A locked node shows neither number nor stars.
void MapNode::Set(int s, int stars, bool isLocked, bool current) {
    stage = s;
    locked = isLocked;
    object()->SetName(fmt::format("map:{}", s));
    if (numberTxt) {
        numberTxt->text = fmt::format("{}", s);
        numberTxt->object()->SetActive(!isLocked);
    }
    if (starsTxt) {
        // Three places, the stars earned filled.
        std::string line;
        // With 2 stars, places 0 and 1 are filled and place 2 is hollow.
        for (int i = 0; i < 3; ++i) {
            line += i < stars ? "\u2605" : "\u2606";
        }
        starsTxt->text = line;
        starsTxt->object()->SetActive(!isLocked && stars > 0);
    }
    if (lockObj) {
        lockObj->SetActive(isLocked);
    }
    if (currentObj) {
        currentObj->SetActive(current);
    }
    if (face) {
        // The lock wins over the stars: a locked stage keeps the locked face even if stars are
        // recorded for it.
        face->color = isLocked ? kLockedFace : stars > 0 ? kClearedFace : kOpenFace;
    }
}

// ---- MapPath ------------------------------------------------------------------------------

void MapPath::Deserialize(const Fields& f) {
    f.Get("NodeObject", NodeObject);
    f.Get("DotObject", DotObject);
    f.Get("wheelStep", wheelStep);
}

void MapPath::Awake() {
    Scene* scene = object()->scene();
    // The layer is made before ClipEnd so that nodes and dots draw while the clip set in Draw
    // still holds. In the other order the clip would end before them and they would show outside
    // the path.
    Object* layer = scene->CreateObject("Nodes", object());
    layer->node().SetSize({0, 0});
    m_layer = layer;
    Object* end = scene->CreateObject("ClipEnd", object());
    end->AddComponent<MapClipEnd>();
}

float MapPath::ViewHeight() const {
    return node().size().y;
}

float MapPath::PixelsPerUnit() const {
    Engine* engine = Engine::Current();
    const float canvas = engine ? engine->screen().CanvasScale() : 1.0f;
    const float scale = std::abs(node().lossyScale().y);
    // A scale of zero counts as 1, since OnDrag divides by the result.
    return canvas * (scale > 0 ? scale : 1.0f);
}

void MapPath::Open(Facts facts, std::function<void(int)> onChoose) {
    m_facts = std::move(facts);
    m_onChoose = std::move(onChoose);
    // The range is set before the jump, so the jump is made against this opening's stage count and
    // not the last one's.
    m_scroll.SetMax(mapview::MaxOffset(m_facts.stageCount, ViewHeight()));
    m_scroll.JumpTo(mapview::OffsetShowing(m_facts.current, m_facts.stageCount, ViewHeight()));
    m_pendingDrag = 0;
    m_released = false;
    // Forces Place to refill the nodes even at the same offset: stars or locks may have changed
    // since the last opening.
    m_factsChanged = true;
    Place();
}

std::vector<int> MapPath::NodeStages() const {
    std::vector<int> stages;
    for (const Ref<MapNode>& n : m_nodes) {
        // Idle pooled nodes still carry the number of the stage they last showed, so they are left
        // out.
        if (n && n->object()->activeSelf()) {
            stages.push_back(n->stage);
        }
    }
    return stages;
}

// Grows the pool up to index i and never shrinks it. Null means no node can be made, and Place
// then goes on without one.
MapNode* MapPath::NodeFromPool(size_t i) {
    while (m_nodes.size() <= i) {
        if (!NodeObject || !m_layer) {
            return nullptr;
        }
        Object* obj = Instantiate(NodeObject, m_layer.get(), Engine::Current()->assets());
        MapNode* n = obj->GetComponent<MapNode>();
        if (!n) {
            Log::Error("the map's node template carries no MapNode");
            platform::Destroy(obj);
            // Dropping the template makes later calls stop at the check above, so the error is
            // logged once and not at every placing.
            NodeObject.reset();
            return nullptr;
        }
        m_nodes.push_back(n);
    }
    return m_nodes[i].get();
}

Object* MapPath::DotFromPool(size_t i) {
    while (m_dots.size() <= i) {
        if (!DotObject || !m_layer) {
            return nullptr;
        }
        Object* obj = Instantiate(DotObject, m_layer.get(), Engine::Current()->assets());
        // Behind every node.
        obj->SetAsFirstSibling();
        m_dots.push_back(obj);
    }
    return m_dots[i].get();
}

void MapPath::Place() {
    const float view = ViewHeight();
    if (!m_factsChanged && m_placedOffset == m_scroll.offset() && m_placedView == view) {
        return;
    }
    // The view height may have changed since Open, and the range depends on it; the offset is read
    // only afterwards.
    m_scroll.SetMax(mapview::MaxOffset(m_facts.stageCount, view));
    const float offset = m_scroll.offset();
    const auto [first, last] =
        mapview::VisibleStages(offset, view, m_facts.stageCount, mapview::kNodeSpacing * 0.5f);
    // The view's bottom edge lies half its height under its centre.
    const auto local = [&](mapview::Point p) { return Vec3{p.x, p.y - offset - view * 0.5f, 0}; };
    size_t used = 0, dots = 0;
    for (int s = first; s <= last; ++s) {
        if (MapNode* n = NodeFromPool(used)) {
            ++used;
            n->object()->SetActive(true);
            // In a view 1000 high scrolled to 300, a node at path height 300 lands at -500, the
            // bottom edge, and one at 800 lands at 0, the centre.
            n->node().SetLocalPosition(local(mapview::NodePosition(s)));
            // A small scroll only moves nodes. When the first visible stage goes from 4 to 5, the
            // first pooled node holds 4 but must show 5, so it is filled again.
            if (m_factsChanged || n->stage != s) {
                n->onChoose = m_onChoose;
                const int stars = m_facts.stars ? m_facts.stars(s) : 0;
                n->Set(s, stars, s > m_facts.maxStage, s == m_facts.current);
            }
        }
        // The last stage has no neighbour above it to lead dots to. Elsewhere the three dots stand
        // at 1/4, 2/4 and 3/4 of the way to the next node.
        if (s < m_facts.stageCount) {
            const mapview::Point a = mapview::NodePosition(s), b = mapview::NodePosition(s + 1);
            for (int k = 1; k <= kDotsBetween; ++k) {
                const float t = static_cast<float>(k) / (kDotsBetween + 1);
                if (Object* dot = DotFromPool(dots)) {
                    ++dots;
                    dot->SetActive(true);
                    dot->node().SetLocalPosition(local({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}));
                }
            }
        }
    }
    // What the view does not show is kept for later, inactive: neither drawn nor updated.
    for (size_t i = used; i < m_nodes.size(); ++i) {
        if (MapNode* n = m_nodes[i].get()) {
            n->object()->SetActive(false);
        }
    }
    for (size_t i = dots; i < m_dots.size(); ++i) {
        if (Object* d = m_dots[i].get()) {
            d->SetActive(false);
        }
    }
    m_placedOffset = offset;
    m_placedView = view;
    // Cleared only after the loop, which reads it for every node.
    m_factsChanged = false;
}

// The order matters: the frame's drag goes in first, then the step, then the release, and the
// nodes are placed from the final offset.
void MapPath::Update(float dt) {
    if (m_pendingDrag != 0) {
        m_scroll.Drag(m_pendingDrag, dt);
        m_pendingDrag = 0;
    }
    // The frame a finger lifts in still counts towards holding still (a window that slept
    // while the finger stood has one long frame then), so it is stepped before the release.
    m_scroll.Step(dt);
    if (m_released) {
        m_scroll.Release();
        m_released = false;
    }
    if (m_scroll.Moving()) {
        // Momentum and spring-back run on frames of their own: a window or page that sleeps
        // while nothing moves must not sleep now.
        if (Engine* engine = Engine::Current()) {
            engine->KeepAwake();
        }
    }
    Place();
}

void MapPath::Draw(Renderer& r, Engine& engine, float) {
    const Rect w = node().WorldRect();
    const Vec3 a = engine.camera().WorldToScreenPoint({w.x, w.y, 0});
    const Vec3 b = engine.camera().WorldToScreenPoint({w.x + w.w, w.y + w.h, 0});
    r.SetClip({a.x, a.y, b.x - a.x, b.y - a.y});
}

void MapPath::OnBeginDrag(Vec2) {
    m_scroll.Press();
    // Movement or a release left from the previous drag must not be applied to this one.
    m_pendingDrag = 0;
    m_released = false;
}

void MapPath::OnDrag(Vec2 screenDelta) {
    // Moves of one frame count together, so their speed is the frame's. The content follows
    // the finger: up shows what lies lower on the path.
    m_pendingDrag -= screenDelta.y / PixelsPerUnit();
}

void MapPath::OnEndDrag() {
    // Only noted here; Update makes the release after the frame's last movement has been counted.
    m_released = true;
}

void MapPath::OnWheel(float amount) {
    // The wheel turned away from the player goes up the path.
    m_scroll.JumpTo(m_scroll.offset() + amount * wheelStep);
    Place();
}

// ---- PopupMap -----------------------------------------------------------------------------

void PopupMap::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("path", path);
    f.Get("playBtn", playBtn);
    f.Get("playTxt", playTxt);
    f.Get("dailyBtn", dailyBtn);
    f.Get("optionBtn", optionBtn);
}

void PopupMap::Awake() {
    UIBase::Awake();
    if (playBtn) {
        playBtn->AddListener([this] { Choose(game().Stage()); });
    }
    if (dailyBtn) {
        dailyBtn->AddListener([this] { OnClickDaily(); });
    }
    if (optionBtn) {
        optionBtn->AddListener([this] { OnClickOption(); });
    }
}

void PopupMap::Show() {
    GameActions& g = game();
    if (path) {
        MapPath::Facts facts;
        facts.stageCount = g.StageCount();
        // The inner max keeps the clamp's bounds in order when there are no stages: 0 stages gives
        // the range 1 to 1.
        facts.current = std::clamp(g.Stage(), 1, std::max(1, facts.stageCount));
        // The stage in play is open even past the highest reached (started by --stage).
        facts.maxStage = std::max(g.GetSetting(Config::MAX_STAGE_KEY, 1), facts.current);
        const GameActions* actions = &g;
        facts.stars = [actions](int stage) { return actions->BestStars(stage); };
        // The path keeps this callback, so it holds a Ref and does nothing once the popup is gone.
        const Ref<PopupMap> self = this;
        path->Open(std::move(facts), [self](int stage) {
            if (self) {
                self->Choose(stage);
            }
        });
    }
    if (playTxt) {
        playTxt->text = fmt::format("{} {}", LocalizedText("map_play", "Play"), game().Stage());
    }
    UIBase::Show();
}

void PopupMap::Choose(int stage) {
    PlayScreenSound("btn");
    GameActions& g = game();
    // The same limit as maxStage in Show: with 12 reached and stage 15 in play, taps up to 15
    // pass. It stands before TakeAction so that a tap on a locked stage does not spend the
    // opening's one choice.
    if (stage < 1 || stage > g.StageCount() ||
        std::max(g.GetSetting(Config::MAX_STAGE_KEY, 1), g.Stage()) < stage) {
        return; // locked
    }
    // One choice per opening: a second quick tap would deal again.
    if (!TakeAction()) {
        return;
    }
    // A new deal is needed for another stage, after a daily, or when play has ended. Tapping 7
    // while 7 is being played only closes the map and keeps its board.
    if (stage != g.Stage() || !g.DailyDate().empty() || !g.Rules().Playing()) {
        // A new deal starts with the standard slot count; resuming the stage in play skips this
        // and keeps any added slot.
        g.SetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT);
        Hide();
        g.StartGame(stage);
        return;
    }
    // The stage in play: the map steps aside and play goes on.
    Hide();
}

void PopupMap::OnClickDaily() {
    PlayScreenSound("btn");
    if (!TakeAction()) {
        return;
    }
    Hide();
    game().PlayDaily();
}

// Takes no action, so a stage can still be chosen on the map after the options have been opened.
void PopupMap::OnClickOption() {
    PlayScreenSound("btn");
    game().ShowOptionPopup();
}
