#pragma once
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"

namespace app {

// Everything a game run adds to a new engine, in frame order: input, physics and audio, rendering
// (every frame in a window, only on demand headless), the UI on top and the mouse as touch 0.
// Call removeGameListeners before the engine goes away.
void installGameSystems(engine::Engine& engine, engine::Display* display, bool headless);
void removeGameListeners(engine::Display* display);

}  // namespace app
