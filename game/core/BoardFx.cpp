/*
 * Starts and animates the short feedback drawn over the board. Each effect is started by a static
 * function that builds or reuses a scene object and returns early when it is given no parent or
 * label. Apart from the confetti, which runs on a particle system, a component's Update then adds
 * the frame time to its age and computes the look from that age. Point labels and the stage banner
 * destroy their object at the end, while the star row and the number counter stay in place and go
 * idle until they are started again.
 */
#include "game/core/BoardFx.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/Accessibility.h"
#include "game/rules/Stars.h"
#include "platform/assets/AssetLoader.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Graphics.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {
// The feedback's lettering: light text with a brown outline, plain (no tags).
Text* AddLabel(Object* obj, const std::string& text, float size, Color color, float outline, float alpha) {
    // The alpha argument sets both text and outline, and the alpha inside the given color is
    // ignored, so a label can start out wholly invisible.
    auto* label = obj->AddComponent<Text>();
    label->text = text;
    label->fontSize = size;
    label->color = {color.r, color.g, color.b, alpha};
    label->outline = outline;
    label->outlineColor = {0.42f, 0.26f, 0.1f, alpha};
    label->richText = false;
    return label;
}
} // namespace

Object* FloatingText::Spawn(Object* layer, Vec3 worldPos, const std::string& text) {
    if (!layer) {
        return nullptr;
    }
    Object* obj = layer->scene()->CreateObject("FloatingText", layer);
    Node& n = obj->node();
    n.SetSize({kWidth, kHeight});
    n.SetPosition({worldPos.x, worldPos.y, 0});
    // Triples vanishing a few frames apart would put their points on one another: a label
    // that would cover one still on its way up starts just above it instead.
    std::vector<Vec2> young;
    for (std::size_t i = 0; i < layer->childCount(); ++i) {
        Object* other = layer->child(i);
        const auto* fx = other != obj ? other->GetComponent<FloatingText>() : nullptr;
        // Half a life is long enough: by then a label has risen 110 * 0.75 = 82.5 units, more than
        // its height of 70, and has cleared the spot it started from.
        if (fx && fx->m_age < kSeconds / 2) {
            young.push_back(other->node().anchoredPosition());
        }
    }
    const Vec2 at = StackedAbove(n.anchoredPosition(), young);
    n.SetAnchoredPosition(at);
    AddLabel(obj, text, 52, {1.0f, 0.93f, 0.45f, 1}, 4, 1);
    auto* fx = obj->AddComponent<FloatingText>();
    // Taken after the stacking, because Update places the label relative to this point each frame.
    // The unstacked position would drop it back onto the label below.
    fx->m_start = n.anchoredPosition();
    return obj;
}

Object* StageBanner::Show(Object* layer, Vec3 worldPos, const std::string& text) {
    if (!layer) {
        return nullptr;
    }
    // Walked from the last child down, so that removing one cannot make the loop skip another.
    for (std::size_t i = layer->childCount(); i-- > 0;) {
        if (layer->child(i)->GetComponent<StageBanner>()) {
            Destroy(layer->child(i));
        }
    }
    Object* obj = layer->scene()->CreateObject("StageBanner", layer);
    Node& n = obj->node();
    n.SetSize({kWidth, kHeight});
    n.SetPosition({worldPos.x, worldPos.y, 0});
    // The small scale here and the zero alpha below are what Update computes for age 0, so the
    // banner does not flash at full size before its first update.
    n.SetLocalScale(Vec3::Uniform(0.6f));
    AddLabel(obj, text, 84, {1.0f, 0.97f, 0.88f, 1}, 6, 0); // fades in
    obj->AddComponent<StageBanner>();
    return obj;
}

void StageBanner::Update(float dt) {
    platform::Engine::Current()->KeepAwake();
    m_age += dt;
    const float t = std::min(1.0f, m_age / Accessibility::Seconds(Accessibility::Motion::Banner));
    // In over the first sixth with a small overshoot, out over the last third; calm motion
    // only fades it in and out.
    const float in = std::min(1.0f, t * 6);
    // With pulses on, the scale grows from 0.6 to 1.1 by a sixth of the time, then eases back to
    // 1.0 by a third and stays there.
    const float scale = !Accessibility::Pulses() ? 1.0f
                        : in < 1                 ? 0.6f + 0.5f * in
                                                 : 1.1f - 0.1f * std::min(1.0f, (t - 1.0f / 6) * 6);
    node().SetLocalScale(Vec3::Uniform(scale));
    // The two halves meet at full alpha: at two thirds the fade-in is long finished and the second
    // formula starts from 1, reaching 0 at the end.
    const float alpha = t < 2.0f / 3 ? in : 1.0f - (t - 2.0f / 3) * 3;
    if (Text* label = GetComponent<Text>()) {
        label->color.a = alpha;
        label->outlineColor.a = alpha;
    }
    if (t >= 1) {
        Destroy(object());
    }
}

Vec2 FloatingText::StackedAbove(Vec2 at, const std::vector<Vec2>& others) {
    // Passes repeat until one moves nothing, since a step up can run into a label that was already
    // checked. With others at heights 100 and 40 in one column, a label at 0 passes the first,
    // moves to 110 above the second, and the next pass lifts it to 170. The height only grows, and
    // only to values one label height above another label, so the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Vec2& there : others) {
            // Only ever upwards, and only by a real step: in floats, a label just stacked can
            // still measure a hair under a height away from the one below it.
            const float above = there.y + kHeight;
            if (std::abs(there.x - at.x) < kWidth && std::abs(there.y - at.y) < kHeight && above > at.y) {
                at.y = above;
                moved = true;
            }
        }
    }
    return at;
}

void FloatingText::Update(float dt) {
    platform::Engine::Current()->KeepAwake();
    m_age += dt;
    const float t = std::min(1.0f, m_age / kSeconds);
    // Ease-out: quick at first, slower towards the top. The position is computed from the start
    // point and not added up, so the frame rate does not change the path.
    const float rise = 1 - (1 - t) * (1 - t);
    node().SetAnchoredPosition({m_start.x, m_start.y + kRise * rise});
    // A quick pop, then the fade over the last half.
    const float pop = t < 0.15f  ? 0.7f + 0.5f * (t / 0.15f)
                      : t < 0.3f ? 1.2f - 0.2f * ((t - 0.15f) / 0.15f)
                                 : 1.0f;
    node().SetLocalScale(Vec3::Uniform(pop));
    if (Text* label = GetComponent<Text>()) {
        label->color.a = t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 2;
    }
    if (t >= 1) {
        Destroy(object());
    }
}

// ---- Stars of a clear ------------------------------------------------------------------------

namespace {
// The star of the tile icons, which the player knows from the board.
constexpr const char* kStarSprite = "Icons/Symbol_09";
} // namespace

StarsFlight* StarsFlight::Play(Object* parent, Vec2 pos, int earned) {
    if (!parent) {
        return nullptr;
    }
    // The row is looked up by name, so a second call under the same parent restarts the existing
    // row instead of building another.
    Object* row = parent->Find("Stars");
    if (!row) {
        row = parent->scene()->CreateObject("Stars", parent);
        row->node().SetSize({kStep * rules::kMaxStars, kSize});
        const auto sprite = Engine::Current()->assets().GetSprite(kStarSprite);
        for (int i = 0; i < rules::kMaxStars; ++i) {
            // Centres the row on its own middle: with three places the offsets would be -136, 0
            // and 136. Place uses the same formula, and the two must stay equal for stars to land
            // on their places.
            const float x = (static_cast<float>(i) - (rules::kMaxStars - 1) * 0.5f) * kStep;
            // An empty place: the star's shape, dark and faint.
            Object* place = parent->scene()->CreateObject(fmt::format("Place{0}", i), row);
            place->node().SetSize({kSize, kSize});
            place->node().SetAnchoredPosition({x, 0});
            auto* dark = place->AddComponent<Image>();
            dark->color = {0.35f, 0.28f, 0.2f, 0.35f};
            dark->raycastTarget = false;
            Object* star = parent->scene()->CreateObject(fmt::format("Star{0}", i), row);
            star->node().SetSize({kSize, kSize});
            auto* image = star->AddComponent<Image>();
            image->raycastTarget = false;
            if (sprite) {
                dark->sprite = *sprite;
                image->sprite = *sprite;
            }
            star->SetActive(false);
        }
        row->AddComponent<StarsFlight>();
    }
    row->node().SetAnchoredPosition(pos);
    auto* flight = row->GetComponent<StarsFlight>();
    // Clamped because Update counts up to this number, and a star beyond the row has no object to
    // fly.
    flight->m_earned = std::clamp(earned, 0, rules::kMaxStars);
    flight->m_landed = 0;
    flight->m_age = 0;
    for (int i = 0; i < rules::kMaxStars; ++i) {
        if (Object* star = flight->Star(i)) {
            star->SetActive(false);
        }
    }
    return flight;
}

Object* StarsFlight::Star(int i) const {
    // Found by the name given in Play, so the two name formats must match. An index outside the
    // row gives null, which callers check.
    return i >= 0 && i < rules::kMaxStars ? object()->Find(fmt::format("Star{0}", i)) : nullptr;
}

void StarsFlight::Place(int i, float t) {
    Object* star = Star(i);
    if (!star) {
        return;
    }
    if (!star->activeSelf()) {
        star->SetActive(true);
    }
    const float x = (static_cast<float>(i) - (rules::kMaxStars - 1) * 0.5f) * kStep;
    // Falls in large and settles with a small bounce at its place.
    const float e = 1 - (1 - t) * (1 - t);
    // At t = 0 a star is 260 units up at scale 1.9; at t = 0.5 it is 65 units up at about 1.23. At
    // the end the scale is set to exactly 1.
    const float bounce = t >= 1 ? 1.0f : 1.0f + 0.9f * (1 - e);
    star->node().SetAnchoredPosition({x, kRise * (1 - e)});
    star->node().SetLocalScale(Vec3::Uniform(bounce));
    if (auto* image = star->GetComponent<Image>()) {
        // Starts at 0.3 and is fully opaque from the middle of the flight on.
        image->color.a = std::min(1.0f, 0.3f + t * 1.4f);
    }
}

void StarsFlight::Update(float dt) {
    // Once the last star has landed nothing moves, so the engine is no longer kept awake for this
    // row.
    if (m_landed >= m_earned) {
        return;
    }
    platform::Engine::Current()->KeepAwake();
    m_age += dt;
    const float flight = Accessibility::Seconds(Accessibility::Motion::StarFlight);
    for (int i = m_landed; i < m_earned; ++i) {
        // Stars start at 0.3, 0.6, 0.9 and so on. A flight longer than the gap puts several in the
        // air at once, which is why the loop goes on past the first unlanded star. Later stars
        // start later still, so the first one not yet due ends the loop.
        const float start = kFirstDelay + kGap * static_cast<float>(i);
        if (m_age < start) {
            break;
        }
        // A flight time of zero would divide by zero; it counts as landed as soon as the star's
        // start is reached.
        const float t = flight > 0 ? std::min(1.0f, (m_age - start) / flight) : 1.0f;
        Place(i, t);
        // Landings are counted strictly left to right. After a long frame several stars may land
        // in one pass, each with its own sound.
        if (t >= 1 && i == m_landed) {
            ++m_landed;
            if (auto* sound = Vornhale::SoundPlayer::Instance()) {
                sound->PlaySound("star");
            }
        }
    }
}

Object* PlayConfetti(Object* parent, Vec2 pos) {
    if (!parent) {
        return nullptr;
    }
    // An older burst is removed before the setting is read, so it goes even when confetti has been
    // turned off since.
    for (std::size_t i = parent->childCount(); i-- > 0;) {
        if (parent->child(i)->name() == "Confetti") {
            Destroy(parent->child(i));
        }
    }
    if (!Accessibility::Confetti()) {
        return nullptr;
    }
    Object* obj = parent->scene()->CreateObject("Confetti", parent);
    obj->node().SetSize({10, 10});
    obj->node().SetAnchoredPosition(pos);
    auto* burst = obj->AddComponent<ParticleSystem>();
    if (auto sprite = Engine::Current()->assets().GetSprite("UI/white")) {
        burst->sprite = *sprite;
    }
    burst->colors = {{1.0f, 0.36f, 0.36f, 1}, {1.0f, 0.84f, 0.26f, 1},  {0.38f, 0.8f, 0.45f, 1},
                     {0.35f, 0.65f, 1.0f, 1}, {0.85f, 0.45f, 0.95f, 1}, {1, 1, 1, 1}};
    burst->count = 70;
    burst->lifetime = 1.5f;
    burst->speedMin = 260;
    burst->speedMax = 720;
    burst->sizeMin = 12;
    burst->sizeMax = 24;
    burst->gravity = -520;
    burst->Play();
    // Later than the 1.5 lifetime of the particles, so the burst has faded before its object goes.
    Destroy(obj, 2.5f);
    return obj;
}

// ---- Counting up ----------------------------------------------------------------------------

void CountUp::Run(Text* label, int value) {
    if (!label) {
        return;
    }
    CountUp* c = label->GetComponent<CountUp>();
    if (!c) {
        // Added to the label's own object, because Update looks for the text there. A later run
        // finds this counter and only resets it.
        c = label->object()->AddComponent<CountUp>();
    }
    c->m_value = value;
    c->m_age = 0;
    label->text = "0";
}

void CountUp::Update(float dt) {
    Text* label = GetComponent<Text>();
    // Tested before the age advances, so the frame that crosses the end still writes the final
    // value, and the next one stops here.
    if (!label || m_age >= kSeconds) {
        return;
    }
    // The number shown may stay the same for several frames while it counts.
    platform::Engine::Current()->KeepAwake();
    m_age += dt;
    const float t = std::min(1.0f, m_age / kSeconds);
    const float eased = 1 - (1 - t) * (1 - t) * (1 - t);
    // Halfway through, a value of 200 shows 175, as the cubic ease has reached 0.875. The last
    // step uses the integer itself, since a float cannot hold every large value exactly.
    const int shown = t >= 1 ? m_value : static_cast<int>(std::lround(static_cast<float>(m_value) * eased));
    label->text = fmt::format("{0}", shown);
}
