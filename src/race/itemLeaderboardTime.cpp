/*
 * Writes one time entry as compact JSON text; ordered_json keeps the keys in the order they are
 * assigned.
 */
#include "race/itemLeaderboardTime.hpp"

#include <nlohmann/json.hpp>

#include "foundation/PlayerPaths.hpp"

namespace race {

std::string itemLeaderboardTime::toJson() const {
    nlohmann::ordered_json j;
    j[foundation::rowKey::kTime] = tempo;
    j[foundation::rowKey::kPilota] = pilota;
    j[foundation::rowKey::kCountry] = country;
    return j.dump();
}

}  // namespace race
