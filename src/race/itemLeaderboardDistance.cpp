#include "race/itemLeaderboardDistance.hpp"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace race {

std::string itemLeaderboardDistance::toJson() const {
    nlohmann::ordered_json j;
    // The shortest text of the single, read as a double: 0.1f is written 0.1, not 0.10000000149.
    const float km = std::isfinite(kmPercorsi) ? kmPercorsi : 0.f;
    j["kmPercorsi"] = std::stod(fmt::format("{}", km));
    j["pilota"] = pilota;
    j["country"] = country;
    return j.dump();
}

}  // namespace race
