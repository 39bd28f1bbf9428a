#pragma once

namespace app {

// Registers every scene of the game with the engine by name. Safe to call more than once.
void registerAllScenes();

// The scene play begins in.
const char* startSceneName();

}  // namespace app
