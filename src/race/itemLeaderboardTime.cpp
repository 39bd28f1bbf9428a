/*
 * Writes the three texts through ordered_json, since plain json would sort the keys.
 */
#include "race/itemLeaderboardTime.hpp"

#include <nlohmann/json.hpp>

namespace race {

std::string itemLeaderboardTime::toJson() const {
    nlohmann::ordered_json j;
    j["tempo"] = tempo;
    j["pilota"] = pilota;
    j["country"] = country;
    return j.dump();
}

}  // namespace race
