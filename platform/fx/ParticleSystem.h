#pragma once
// A burst of sprite particles: they start at the node, fly outwards, fall, shrink and fade.
// Played when the object becomes active (or by Play), drawn in the canvas order or at its
// own sorting order.

#include "platform/loop/Random.h"
#include "platform/ui/Graphics.h"

#include <vector>

namespace platform {

class ParticleSystem final : public Drawable, public IAnimated {
public:
    const char* TypeName() const override { return "ParticleSystem"; }
    void Deserialize(const Fields& f) override;

    // What a template may ask for; a burst is a handful of particles.
    static constexpr int kMaxCount = 1000;
    static constexpr float kMaxLifetime = 60;
    static constexpr float kMaxMagnitude = 100000;

    Sprite sprite;
    std::vector<Color> colors{Color::White()};
    int count = 14;
    float lifetime = 0.6f;
    float speedMin = 180, speedMax = 420; // canvas units per second
    float sizeMin = 18, sizeMax = 34;
    float gravity = -600;
    bool playOnEnable = true;

    void Play();
    void Stop() { m_particles.clear(); }
    bool isPlaying() const { return !m_particles.empty(); }

    void OnEnable() override;
    void AdvanceAnimation(float dt) override;
    bool IsAnimating() const override { return isPlaying(); }
    void Draw(Renderer& r, Engine& engine, float alpha) override;

private:
    struct Particle {
        Vec2 pos, vel;
        float age = 0, life = 1, size = 20, spin = 0;
        Color color;
    };
    std::vector<Particle> m_particles;
    Random m_random{7};
};

} // namespace platform
