#include <benchmark/benchmark.h>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Physics.hpp"

namespace {

// Counts what it is told, so every event really reaches a component.
class Counter : public engine::Cloneable<Counter> {
public:
    long events = 0;
    void onTriggerEnter2D(engine::Collider2D&) override { ++events; }
    void onTriggerStay2D(engine::Collider2D&) override { ++events; }
    void onTriggerExit2D(engine::Collider2D&) override { ++events; }
    void onCollisionEnter2D(const engine::Collision2D&) override { ++events; }
};

// A race-like road: 60 dynamic bodies (cars and items without gravity, frozen rotation, steered by
// velocity) in a grid, and 20 static triggers (oil, curve edges) that code scrolls down through them
// in every step and puts back on top when they leave the screen.
struct Road {
    engine::Engine e;
    engine::PhysicsSystem* physics;
    std::vector<engine::GameObject*> triggers;
    Road() {
        physics = &e.addSystem(std::make_unique<engine::PhysicsSystem>());
        for (int i = 0; i < 60; ++i) {
            auto& o = e.world().createObject("car" + std::to_string(i));
            o.transform().localPosition = {-1.5f + 0.5f * static_cast<float>(i % 6), -2.5f + 0.5f * static_cast<float>(i / 6), -9};
            auto& rb = o.addComponent<engine::Rigidbody2D>();
            rb.setGravityScale(0);
            rb.setFreezeRotation(true);
            rb.setVelocity({(i % 2) ? 0.05f : -0.05f, 0});
            o.addComponent<engine::BoxCollider2D>().size = {0.2f, 0.3f};
            o.addComponent<Counter>();
        }
        for (int i = 0; i < 20; ++i) {
            auto& o = e.world().createObject("Oil");
            o.transform().localPosition = {-1.5f + 0.75f * static_cast<float>(i % 5), 3.f + 1.5f * static_cast<float>(i / 5), 0};
            auto& c = o.addComponent<engine::BoxCollider2D>();
            c.size = {0.4f, 0.4f};
            c.isTrigger = true;
            o.addComponent<Counter>();
            triggers.push_back(&o);
        }
    }
    void scroll() {
        for (auto* t : triggers) {
            auto p = t->transform().localPosition;
            p.y = p.y < -4 ? p.y + 8.f : p.y - 0.08f;
            t->transform().localPosition = p;
        }
    }
};

}  // namespace

// One Box2D step with the transform sync before it and the event delivery after it.
static void BM_PhysicsStep60Bodies20Triggers(benchmark::State& state) {
    Road road;
    for (int i = 0; i < 50; ++i) {  // warm up: bodies and fixtures built, contacts going
        road.scroll();
        road.e.frame(0.02f);
    }
    for (auto _ : state) {
        road.scroll();
        road.physics->physicsStep(0.02f);
    }
    state.counters["pairs"] = static_cast<double>(road.physics->touchingPairs());
}
BENCHMARK(BM_PhysicsStep60Bodies20Triggers)->Unit(benchmark::kMicrosecond);

// The same as a whole engine frame with one physics step.
static void BM_FrameWithPhysics(benchmark::State& state) {
    Road road;
    for (auto _ : state) {
        road.scroll();
        road.e.frame(0.02f);
    }
}
BENCHMARK(BM_FrameWithPhysics)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
