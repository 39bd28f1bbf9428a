#pragma once
#include <cstdint>

namespace engine {

// Frame and physics-step timing. Inside a physics step deltaTime is the fixed step.
struct Time {
    double time = 0;               // scaled time since start
    double unscaledTime = 0;
    double fixedTime = 0;          // scaled time of the physics steps run so far
    float deltaTime = 0;           // scaled delta of this frame (fixedDeltaTime inside a physics step)
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.f;
    float maximumDeltaTime = 0.1f; // a longer frame is clamped so the accumulator cannot explode
    std::int64_t frameCount = 0;
    std::int64_t fixedStepCount = 0;
    bool inFixedStep = false;

    void reset() { *this = Time{}; }
};

// The clock of the running engine.
Time& time();

}  // namespace engine
