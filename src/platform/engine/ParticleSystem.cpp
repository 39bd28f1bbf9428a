/*
 * Moves, retires and spawns particles on each update, then draws the survivors as flat or textured
 * quads. simulate() turns elapsed time into a fractional debt of particles owed, and emitFrom()
 * turns whole units of that debt into particles. The random state is seeded on the first emission
 * and then advances with each draw, so the order of random01() calls is part of a repeatable
 * result.
 */
#include "platform/engine/ParticleSystem.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/Time.hpp"

namespace engine {

void ParticleSystem::awake() {
    if (playOnAwake) play();
}

void ParticleSystem::play() {
    // Calling play() while already playing keeps the fractional debt and burst clock, so repeated
    // calls don't delay emission.
    if (!m_playing) m_emitDebt = m_burstClock = 0;
    m_playing = true;
}

void ParticleSystem::stop(bool clearParticles) {
    m_playing = false;
    m_emitDebt = 0;
    if (clearParticles) m_particles.clear();
}

float ParticleSystem::random01() {
    // xorshift32: the same sequence on every platform
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
    return static_cast<float>(m_state >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::emit(int count) { emitFrom(count, transform().position()); }

void ParticleSystem::emitFrom(int count, Vec3 origin) {
    if (!m_seeded) {
        // Xorshift never leaves a zero state, so a zero seed becomes 1.
        m_state = randomSeed ? randomSeed : 1;
        m_seeded = true;
    }
    float base = std::atan2(direction.y, direction.x);
    // Particles over the cap are dropped, not postponed: simulate() has already taken them off the
    // debt.
    for (int i = 0; i < count && static_cast<int>(m_particles.size()) < maxParticles; ++i) {
        // A spreadAngle of 30 gives up to 15 degrees either side of base.
        float angle = base + (random01() - 0.5f) * spreadAngle * kDegToRad;
        Particle p;
        p.position = origin;
        // The random draw happens even with zero variation, so each particle uses two numbers
        // whatever the setting.
        const float speed = startSpeed * (1 - clampf(speedVariation, 0, 1) * random01());
        p.velocity = Vec2{std::cos(angle), std::sin(angle)} * speed;
        // The floor keeps draw() from dividing by zero when it fades.
        p.lifetime = std::max(1e-4f, startLifetime);
        p.size = startSize;
        p.color = startColor;
        m_particles.push_back(p);
    }
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0) return;
    for (auto& p : m_particles) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += Vec3(p.velocity.x * dt, p.velocity.y * dt, 0);
    }
    // Removing the dead before emitting frees room under maxParticles.
    m_particles.erase(std::remove_if(m_particles.begin(), m_particles.end(),
                                     [](const Particle& p) { return p.age >= p.lifetime; }),
                      m_particles.end());
    if (m_playing && emissionRate > 0 && burstInterval > 0) {
        m_emitDebt += emissionRate * dt;
        m_burstClock += dt;
        if (m_burstClock >= burstInterval) {
            // One burst covers all elapsed intervals: with an interval of 0.5, a clock of 1.2
            // bursts once and keeps 0.2.
            m_burstClock = std::fmod(m_burstClock, burstInterval);
            const int n = static_cast<int>(std::floor(m_emitDebt + 1e-4f));
            m_emitDebt -= static_cast<float>(n);
            // Emitting nothing forces the seeding before the origin draws below.
            if (!m_seeded) emitFrom(0, {});
            Vec3 origin = transform().position();
            origin.x += (random01() * 2 - 1) * burstArea.x;
            origin.y += (random01() * 2 - 1) * burstArea.y;
            emitFrom(n, origin);
        }
    } else if (m_playing && emissionRate > 0) {
        m_emitDebt += emissionRate * dt;
        // The small bias stops rounding from holding back a due particle. At rate 10 and dt 0.25
        // the debt is 2.5: two emitted, 0.5 carried over.
        int n = static_cast<int>(std::floor(m_emitDebt + 1e-4f));
        if (n > 0) {
            m_emitDebt -= static_cast<float>(n);
            emit(n);
        }
    }
}

void ParticleSystem::update() { simulate(time().deltaTime); }

void ParticleSystem::draw(const RenderContext& ctx) {
    Texture* tex = sprite && sprite->texture ? sprite->texture.get() : nullptr;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (tex && tex->width() > 0 && tex->height() > 0) {
        Rect r = sprite->pixelRect();
        u0 = r.x / static_cast<float>(tex->width());
        u1 = (r.x + r.w) / static_cast<float>(tex->width());
        v0 = r.y / static_cast<float>(tex->height());
        v1 = (r.y + r.h) / static_cast<float>(tex->height());
    }
    for (const auto& p : m_particles) {
        float h = p.size * 0.5f;
        std::array<Vec3, 4> c{Vec3{p.position.x - h, p.position.y - h, p.position.z},
                              Vec3{p.position.x + h, p.position.y - h, p.position.z},
                              Vec3{p.position.x + h, p.position.y + h, p.position.z},
                              Vec3{p.position.x - h, p.position.y + h, p.position.z}};
        Color col = p.color;
        if (fadeOut) col.a *= 1 - clampf(p.age / p.lifetime, 0, 1);
        if (tex)
            ctx.drawQuad(tex, c, {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u1, v1}, Vec2{u0, v1}}, col);
        else
            ctx.fillQuad(c, col);
    }
}

}  // namespace engine
