/*
 * Counts down in physics steps while spawning is on and, when the time is up, copies one randomly
 * drawn template onto the road. Position, kind and template come from one generator, so the order
 * of the draws decides what a given seed produces. The timer starts at 0, so the first opponent
 * comes on the first active step.
 */
#include "race/carSpawner.hpp"

#include "platform/engine/Physics.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/World.hpp"
#include "race/RaceRules.hpp"

carSpawner::carSpawner() {
    registerMethod("StartSpawn", &carSpawner::StartSpawn);
    registerMethod("StopSpawn", &carSpawner::StopSpawn);
}

void carSpawner::fixedUpdate() {
    if (!activeSpawn) return;
    timer -= engine::time().fixedDeltaTime;
    if (timer > 0) return;
    spawnOne();
    timer = delayTimer * multiplier;
}

engine::GameObject* carSpawner::spawnOne() {
    const engine::Vec3 here = transform().position();
    const float y = here.y, z = here.z - 9.f;
    // Both positions are drawn whatever kind follows, so the sequence of draws never depends on it.
    const engine::Vec3 p1{race::randomRange(rng, x1SpawnPos, x2SpawnPos), y, z};
    const engine::Vec3 p2{race::randomRange(rng, x1SpawnPos + kTruckMarginLeft, x2SpawnPos - kTruckMarginRight), y, z};
    const int k = std::uniform_int_distribution<int>(0, 8)(rng);
    struct Kind {
        const std::vector<engine::ObjectRef>& templates;
        int count;
        const engine::Vec3& at;
        const char* what;
    };
    // k runs from 0 to 8, so a car comes seven times in nine, a special car and a truck once each.
    const Kind kind = k == 2   ? Kind{trucks, 5, p2, "truck"}
                      : k == 1 ? Kind{specialCars, 5, p1, "special car"}
                               : Kind{cars, 4, p1, "car"};
    // The range is fixed by kind, not by the list's length: with three car templates a draw of 3
    // finds none and nothing is spawned.
    carNo = std::uniform_int_distribution<int>(0, kind.count - 1)(rng);
    if (static_cast<std::size_t>(carNo) >= kind.templates.size() || !kind.templates[static_cast<std::size_t>(carNo)])
        return nullptr;
    const engine::GameObject& original = *kind.templates[static_cast<std::size_t>(carNo)];
    engine::GameObject& opponent = gameObject().world().instantiate(original, kind.at, transform().rotation());
    race::raceEvent("spawn {} {} x={:.2f}", kind.what, original.name, kind.at.x);
    return &opponent;
}

void carSpawner::ChangeFixGravityTemplate(float gravity) {
    for (auto& t : cars)
        if (t)
            if (auto* body = t->getComponent<engine::Rigidbody2D>()) body->setGravityScale(gravity);
    for (auto* o : gameObject().world().findGameObjectsWithTag("Enemy Car"))
        if (auto* body = o->getComponent<engine::Rigidbody2D>()) body->setGravityScale(gravity);
}
