#pragma once
#include "foundation/Scenes.hpp"

namespace app {

// An empty scene to start in (and the one the UI demo leaves for).
inline constexpr foundation::SceneName kBootScene{"Boot"};

// Registers every scene of the game with the engine by name. Safe to call more than once.
void registerAllScenes();

// The scene play begins in.
const char* startSceneName();

}  // namespace app
