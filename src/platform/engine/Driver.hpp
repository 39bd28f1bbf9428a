#pragma once
// Runs the engine frame after frame: in a window with the real clock, or headless with a simulated
// clock that advances a fixed frame time.
#include <functional>

#include "platform/engine/Engine.hpp"

namespace engine {

struct DriverOptions {
    int frames = -1;                 // stop after this many frames (-1: until quit)
    float frameTime = 1.f / 60.f;    // headless: the simulated frame time
    bool realtime = false;           // headless: a frame never ends before its time on the wall clock
};

// Both return the process exit code.
int runHeadless(Engine& engine, const DriverOptions& options);
int runWindow(Engine& engine, const DriverOptions& options);

}  // namespace engine
