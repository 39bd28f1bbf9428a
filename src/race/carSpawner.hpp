#pragma once
// The opponent spawner on the object "spawner": what the race loop sets on it. The opponents it
// creates (templates, timing, lanes) are the traffic's own.
#include "platform/engine/Object.hpp"

class carSpawner : public engine::Cloneable<carSpawner> {
public:
    float delayTimer = 2.5f;  // seconds between opponents before the multiplier
    float multiplier = 1.f;
    float timer = 0.f;
    bool activeSpawn = false;
    float x1SpawnPos = -1.18f;
    float x2SpawnPos = 1.576f;

    carSpawner() {
        registerMethod("StartSpawn", &carSpawner::StartSpawn);
        registerMethod("StopSpawn", &carSpawner::StopSpawn);
    }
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
};
