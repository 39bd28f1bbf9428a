#include "race/itemLeaderboardDistance.hpp"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/PlayerPaths.hpp"

namespace race {

std::string itemLeaderboardDistance::toJson() const {
    nlohmann::ordered_json j;
    // The shortest text of the single, read as a double: 0.1f is written 0.1, not 0.10000000149.
    const float km = std::isfinite(kmPercorsi) ? kmPercorsi : 0.f;
    j[foundation::rowKey::kDistance] = std::stod(fmt::format("{}", km));
    j[foundation::rowKey::kPilota] = pilota;
    j[foundation::rowKey::kCountry] = country;
    return j.dump();
}

}  // namespace race
