#pragma once
// A small particle system: particles are emitted at the object's position at `emissionRate` per
// second (scaled time) in a cone around `direction`, fly at startSpeed under gravity and die after
// startLifetime. Seeded, so a run is repeatable. Particles live in world space.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Renderer.hpp"
#include "platform/engine/Texture.hpp"

namespace engine {

class ParticleSystem : public Cloneable<ParticleSystem, Renderer> {
public:
    struct Particle {
        Vec3 position;
        Vec2 velocity;
        float age = 0;
        float lifetime = 1;
        float size = 1;
        Color color;
    };

    float emissionRate = 10;   // particles per second while playing
    float startLifetime = 1;   // seconds
    float startSpeed = 1;      // world units per second
    float startSize = 0.1f;    // world units
    Color startColor = Color::white();
    Vec2 gravity{0, 0};        // world units per second squared
    Vec2 direction{0, 1};      // centre of the emission cone
    float spreadAngle = 30;    // full cone angle in degrees
    int maxParticles = 1000;
    // Bursts: with burstInterval > 0 the particles due are let out together every burstInterval
    // seconds, from one point picked in a box of half-size burstArea around the object.
    float burstInterval = 0;
    Vec2 burstArea{0, 0};
    float speedVariation = 0;  // 0..1: each particle's speed is startSpeed times 1 − up to this
    bool playOnAwake = true;
    bool fadeOut = true;       // alpha falls to 0 over the lifetime
    std::uint32_t randomSeed = 1;  // taken at the first emission
    std::shared_ptr<Sprite> sprite;  // a flat square without

    void play();
    // Stops emitting; living particles fly on until they die (or are removed when clear is true).
    void stop(bool clear = false);
    void clear() { m_particles.clear(); }
    bool isPlaying() const { return m_playing; }
    // Emits count particles at once, playing or not.
    void emit(int count);
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    const std::vector<Particle>& particles() const { return m_particles; }

    // Advances the simulation by dt seconds (update() does this with the scaled frame time).
    void simulate(float dt);

    void awake() override;
    void update() override;
    void draw(const RenderContext& ctx) override;

private:
    float random01();
    void emitFrom(int count, Vec3 origin);
    float m_burstClock = 0;
    std::vector<Particle> m_particles;
    bool m_playing = false;
    bool m_seeded = false;
    float m_emitDebt = 0;
    std::uint32_t m_state = 1;
};

}  // namespace engine
