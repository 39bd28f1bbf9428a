#pragma once
// The opponent spawner on the object "spawner": every physics step while it is on, it counts down
// its timer and, at zero, places one opponent (a car, a special car or a truck, drawn at random) at
// the top of the road, inside its lateral range.
#include <random>
#include <vector>

#include "platform/engine/Object.hpp"
#include "platform/engine/References.hpp"
#include "race/RaceEvents.hpp"

class carSpawner : public engine::Cloneable<carSpawner> {
public:
    // Lateral range of new opponents on the open road.
    static constexpr float kRoadX1 = -1.18f;
    static constexpr float kRoadX2 = 1.576f;
    // Trucks keep this far inside the range (their body is wider than a car's).
    static constexpr float kTruckMarginLeft = 0.06f;
    static constexpr float kTruckMarginRight = 0.076f;

    std::vector<engine::ObjectRef> cars, specialCars, trucks;  // templates (scene)
    int carNo = 0;
    float delayTimer = 2.5f;  // seconds between opponents before the multiplier
    float multiplier = 1.f;
    float timer = 0.f;
    bool activeSpawn = false;
    float x1SpawnPos = kRoadX1;
    float x2SpawnPos = kRoadX2;
    std::mt19937 rng{race::nextRaceSeed()};

    carSpawner();

    void fixedUpdate() override;
    void visitReferences(engine::References& refs) override { ENGINE_REFERENCES(refs, cars, specialCars, trucks); }

    void StartSpawn() { activeSpawn = true; }
    void StopSpawn() {
        activeSpawn = false;
        timer = delayTimer;
    }
    void changeSpawnPosition(float x1, float x2) {
        x1SpawnPos = x1;
        x2SpawnPos = x2;
    }
    void ChangeDelayTimerCarSpawn(float delay) { delayTimer = delay; }
    void MultiplySpawnTime(float extMultiplier) { multiplier = extMultiplier; }
    // The gravity scale of every car template's body and of every opponent on the road.
    void ChangeFixGravityTemplate(float gravity);

    // Places one opponent now (what a step does when the timer runs out); the new object, or
    // nullptr when the drawn kind has no template.
    engine::GameObject* spawnOne();
};
