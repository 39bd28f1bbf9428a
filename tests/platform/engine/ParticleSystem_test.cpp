#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/ParticleSystem.hpp"
#include "support/RenderStage.hpp"

using namespace engine;

namespace {

struct CountCase {
    const char* what;
    float rate, lifetime, seconds;
    int maxParticles;
    int expected;
};

const CountCase kCounts[] = {
    {"one second at 10 per second", 10, 100, 1, 1000, 10},
    {"three seconds at 10 per second", 10, 100, 3, 1000, 30},
    {"steady state: rate times lifetime", 10, 0.5f, 3, 1000, 5},
    {"fractional rate builds up", 2.5f, 100, 2, 1000, 5},
    {"no emission", 0, 100, 2, 1000, 0},
    {"capped at maxParticles", 100, 100, 2, 25, 25},
};

ParticleSystem& makeSystem(Engine& e) {
    auto& ps = e.world().createObject("sparks").addComponent<ParticleSystem>();
    return ps;
}

}  // namespace

TEST(RenderParticles, LiveCountFollowsEmissionRateAndLifetime) {
    for (const auto& c : kCounts) {
        Engine e;
        auto& ps = makeSystem(e);
        ps.emissionRate = c.rate;
        ps.startLifetime = c.lifetime;
        ps.maxParticles = c.maxParticles;
        EXPECT_TRUE(ps.isPlaying()) << c.what;  // plays on awake
        // Rounded rather than truncated because 0.05f is not exact: 3 seconds must give 60 steps,
        // and a quotient a hair under 60 would lose one.
        int steps = static_cast<int>(std::lround(c.seconds / 0.05f));
        for (int i = 0; i < steps; ++i) ps.simulate(0.05f);
        EXPECT_EQ(ps.particleCount(), c.expected) << c.what;
    }
}

TEST(RenderParticles, StopLetsParticlesDieAndClearRemovesThem) {
    Engine e;
    auto& ps = makeSystem(e);
    ps.emissionRate = 10;
    ps.startLifetime = 1.5f;
    for (int i = 0; i < 10; ++i) ps.simulate(0.1f);
    ASSERT_EQ(ps.particleCount(), 10);
    ps.stop();
    EXPECT_FALSE(ps.isPlaying());
    // The oldest particle is about 1 second old here, short of its 1.5; the 20 further steps below
    // add 2 seconds and outlive them all.
    ps.simulate(0.1f);
    EXPECT_EQ(ps.particleCount(), 10);  // none new, none old enough to die yet
    for (int i = 0; i < 20; ++i) ps.simulate(0.1f);
    EXPECT_EQ(ps.particleCount(), 0);
    ps.play();
    for (int i = 0; i < 5; ++i) ps.simulate(0.1f);
    EXPECT_EQ(ps.particleCount(), 5);
    ps.stop(true);
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST(RenderParticles, RunsInScaledFrameTimeWithGravity) {
    Engine e;
    auto& ps = makeSystem(e);
    ps.emissionRate = 10;
    ps.startLifetime = 100;
    ps.startSpeed = 0;
    ps.gravity = {0, -10};
    for (int i = 0; i < 10; ++i) e.frame(0.1f);
    EXPECT_EQ(ps.particleCount(), 10);
    // The first particle has fallen under gravity for most of a second.
    EXPECT_LT(ps.particles().front().position.y, -3.f);
    // With scaled time standing still the frames must add no particles, though nothing has stopped
    // the system.
    e.time().timeScale = 0;
    for (int i = 0; i < 10; ++i) e.frame(0.1f);
    EXPECT_EQ(ps.particleCount(), 10);
}

TEST(RenderParticles, SameSeedSameParticles) {
    Engine e;
    auto& a = makeSystem(e);
    auto& b = makeSystem(e);
    auto& other = makeSystem(e);
    // The seed is the one setting that differs from the other two systems, so a differing position
    // can be put down to it.
    other.randomSeed = 99;
    for (auto* ps : {&a, &b, &other}) {
        ps->spreadAngle = 90;
        ps->startSpeed = 3;
        for (int i = 0; i < 20; ++i) ps->simulate(0.05f);
    }
    ASSERT_EQ(a.particleCount(), b.particleCount());
    bool differs = false;
    for (std::size_t i = 0; i < a.particles().size(); ++i) {
        EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);
        differs = differs || !(a.particles()[i].position == other.particles()[i].position);
    }
    EXPECT_TRUE(differs);
}

TEST(RenderParticles, ParticlesAreDrawn) {
    testsupport::Stage stage;
    auto& ps = stage.engine.world().createObject("sparks").addComponent<ParticleSystem>();
    ps.playOnAwake = false;
    // The system is already playing by the time playOnAwake is cleared, so it is stopped as well,
    // leaving emit(1) as the one source of particles.
    ps.stop();
    ps.fadeOut = false;
    ps.startSpeed = 0;
    ps.startSize = 2;
    ps.startColor = Color::rgb(255, 0, 255);
    ps.emit(1);
    stage.render.renderNow();
    EXPECT_TRUE(testsupport::near(stage.at(50, 100), Color::rgb(255, 0, 255)));
    EXPECT_TRUE(testsupport::near(stage.at(80, 100), Color::rgb(10, 20, 30)));
}

// Bursts: the particles due are let out together once per interval, all from one point inside the
// burst area, and they leave it at speeds between (1 − variation) and 1 times the start speed.
TEST(RenderParticles, BurstsLetTheDueParticlesOutTogetherFromOnePoint) {
    Engine e;
    auto& ps = makeSystem(e);
    ps.emissionRate = 40;
    ps.startLifetime = 100;
    ps.burstInterval = 0.5f;
    ps.burstArea = {2, 1};
    ps.startSpeed = 4;
    ps.speedVariation = 0.5f;
    ps.gravity = {0, 0};
    for (int i = 0; i < 9; ++i) ps.simulate(0.05f);  // 0.45 s: not yet
    EXPECT_EQ(ps.particleCount(), 0);
    ps.simulate(0.05f);
    ASSERT_EQ(ps.particleCount(), 20);
    const Vec3 first = ps.particles().front().position;
    EXPECT_LE(std::fabs(first.x), 2.f);
    EXPECT_LE(std::fabs(first.y), 1.f);
    float slowest = 1e9f, fastest = 0;
    for (const auto& p : ps.particles()) {
        EXPECT_EQ(p.position.x, first.x);
        EXPECT_EQ(p.position.y, first.y);
        slowest = std::min(slowest, p.velocity.length());
        fastest = std::max(fastest, p.velocity.length());
    }
    EXPECT_GE(slowest, 2.f - 1e-3f);
    EXPECT_LE(fastest, 4.f + 1e-3f);
    EXPECT_LT(slowest, fastest);
    for (int i = 0; i < 10; ++i) ps.simulate(0.05f);
    EXPECT_EQ(ps.particleCount(), 40);  // the next burst, 0.5 s later
}
