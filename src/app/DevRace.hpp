#pragma once
// `klov --dev-race LEVEL STAGE`: a race at once, without the menus, for development. It works only
// on a fresh temporary data folder and an in-memory store, so it can never write the player's own
// records: the game state and a player record are filled as the login and the main menu would,
// the stage is read from the stage database, then "GroundZero" is loaded.
#include <optional>
#include <string>

#include "app/Settings.hpp"

namespace engine {
class Engine;
}

namespace app {

// Points the settings at a new temporary data folder (removed when the process ends), or at the
// folder of --dev-race-dir (new or empty, kept), and the race scene. Call before the data folder is
// used. Returns an error text when no folder can be made or the named one is not empty.
std::optional<std::string> prepareDevRace(Settings& settings);
// Removes every temporary folder prepareDevRace made (what the end of the process does).
void removeDevRaceFolders();

// With the engine made and the scenes registered: installs the systems a race needs when they are
// missing, fills the game state, the stage record and the player record. False when the stage
// cannot be set up.
bool setUpDevRace(const Settings& settings, engine::Engine& engine);

}  // namespace app
