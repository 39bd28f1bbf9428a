#pragma once
// Paths into the signed-in player's record for the current difficulty and car, from the game state.
#include <string>

#include "platform/backend/Database.hpp"

namespace foundation {

// "Player/<uid>".
std::string playerPath();
// "Player/<uid>/UnlockedCars/<d>/<car>" for the selected car; empty (logged) when there is no car or
// its id is not a safe key.
std::string carPath();
// The selected car's id ("" when none).
std::string selectedCarId();
// A write that is not awaited; a path with a refused key is logged and skipped.
void writeValue(const backend::Database& db, const std::string& path, const nlohmann::json& value);

}  // namespace foundation
