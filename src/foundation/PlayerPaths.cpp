/*
 * Builds paths from the game state as it is at the moment of each call, so a path kept across a
 * change of player, car or difficulty still names the old record.
 */
#include "foundation/PlayerPaths.hpp"

#include <spdlog/spdlog.h>

#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"

namespace foundation {

std::string playerPath() { return "Player/" + clsOptions::userID; }

std::string selectedCarId() { return clsOptions::carNameSelected ? clsOptions::carNameSelected->name : std::string(); }

std::string carPath() {
    const std::string id = selectedCarId();
    if (id.empty()) return {};
    // Checked before joining, because a '/' inside the id would add a level to the path.
    if (!isSafeKeySegment(id)) {
        spdlog::warn("Car id refused: not a valid database key");
        return {};
    }
    return playerPath() + "/UnlockedCars/" + std::to_string(clsOptions::difficulty) + "/" + id;
}

void writeValue(const backend::Database& db, const std::string& path, const nlohmann::json& value) {
    auto ref = db.reference(path);
    if (!ref.isValid()) {
        spdlog::warn("Write refused: a path segment is not a valid key");
        return;
    }
    ref.setValueAsync(value);
}

}  // namespace foundation
