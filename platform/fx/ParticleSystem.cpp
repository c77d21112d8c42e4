/*
 * Runs one burst of particles at a node. Play replaces the particle list, AdvanceAnimation moves
 * and ages it, and Draw derives size and fade from each particle's age without changing it. The
 * list is the playing state: once the last particle is erased, isPlaying and IsAnimating turn
 * false. Positions are offsets from the node, so a burst moves along with it.
 */
#include "platform/fx/ParticleSystem.h"

#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"

#include <cmath>

namespace platform {

void ParticleSystem::Deserialize(const Fields& f) {
    f.Get("sprite", sprite);
    // Every burst allocates `count` particles: a damaged count must not ask for gigabytes.
    f.Get("count", count, 0, kMaxCount);
    f.Get("lifetime", lifetime, 0.0f, kMaxLifetime);
    f.Get("speedMin", speedMin, -kMaxMagnitude, kMaxMagnitude);
    f.Get("speedMax", speedMax, -kMaxMagnitude, kMaxMagnitude);
    f.Get("sizeMin", sizeMin, 0.0f, kMaxMagnitude);
    f.Get("sizeMax", sizeMax, 0.0f, kMaxMagnitude);
    f.Get("gravity", gravity, -kMaxMagnitude, kMaxMagnitude);
    f.Get("playOnEnable", playOnEnable);
    f.Get("sortingOrder", sortingOrder);
    // The key's presence counts, not its value: naming the default order still sets the flag.
    if (f.Has("sortingOrder")) {
        hasOwnSorting = true;
    }
    f.Get("sortingLayer", sortingLayerName);
    if (f.Has("colors")) {
        if (!f.json().at("colors").is_array() ||
            f.json().at("colors").size() > static_cast<size_t>(kMaxCount)) {
            f.Fail("colors", "must be an array of at most " + std::to_string(kMaxCount) + " colours");
        }
        colors.clear();
        for (size_t i = 0; i < f.json().at("colors").size(); ++i) {
            colors.push_back(f.ColorAt("colors", i));
        }
        // Each particle takes the next colour of the list: an empty one has none to give.
        if (colors.empty()) {
            f.Fail("colors", "must list at least one colour");
        }
    }
}

void ParticleSystem::OnEnable() {
    if (playOnEnable) {
        Play();
    }
}

void ParticleSystem::Play() {
    m_particles.clear();
    if (Engine* e = Engine::Current()) {
        // Each burst differs, but the game's own random source stays untouched so that a seed
        // still deals the same boards.
        m_random.Seed(static_cast<uint32_t>(e->frameCount() * 2654435761u) ^ GetHandle().index);
    }
    for (int i = 0; i < count; ++i) {
        Particle p;
        const float angle = m_random.Value() * 6.2831853f;
        const float speed = speedMin + (speedMax - speedMin) * m_random.Value();
        // The added 120 throws the burst upwards: at the default gravity of -600 that part is used
        // up after 0.2 s.
        p.vel = {std::cos(angle) * speed, std::sin(angle) * speed + 120};
        // Between 0.7 and 1.3 times the lifetime, so that particles do not vanish together; the
        // default 0.6 gives 0.42 to 0.78 s.
        p.life = lifetime * (0.7f + 0.6f * m_random.Value());
        p.size = sizeMin + (sizeMax - sizeMin) * m_random.Value();
        // The colours go round: with three of them, particle 4 takes colour 1. The list's size is
        // the divisor, so it must not be empty.
        p.color = colors[static_cast<size_t>(i) % colors.size()];
        m_particles.push_back(p);
    }
}

void ParticleSystem::AdvanceAnimation(float dt) {
    for (Particle& p : m_particles) {
        p.age += dt;
        p.vel.y += gravity * dt;
        p.pos = p.pos + p.vel * dt;
    }
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.life; });
}

void ParticleSystem::Draw(Renderer& r, Engine& engine, float alpha) {
    const Vec3 origin = node().position();
    const float scale = engine.screen().CanvasScale();
    for (const Particle& p : m_particles) {
        const float t = p.age / p.life;
        // Shrinks towards 40% of the starting size: 20 units are 14 at half its life, before the
        // canvas scale.
        const float size = p.size * (1 - 0.6f * t) * scale;
        const Vec3 s = engine.camera().WorldToScreenPoint({origin.x + p.pos.x, origin.y + p.pos.y, 0});
        Color c = p.color;
        // The square holds the fade back at first: 75% is left at half its life, 19% at nine
        // tenths.
        c.a *= alpha * (1 - t * t);
        const Rect dst{s.x - size * 0.5f, s.y - size * 0.5f, size, size};
        if (sprite.texture) {
            r.DrawSprite(sprite, dst, c);
        } else {
            r.FillRect(dst, c);
        }
    }
}

} // namespace platform
