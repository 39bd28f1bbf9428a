#pragma once
// A stage time or a level total of one driver, as written to the boards: a JSON object whose keys
// are the field names in declaration order.
#include <string>

namespace race {

struct itemLeaderboardTime {
    std::string tempo;
    std::string pilota;
    std::string country;

    itemLeaderboardTime() = default;
    itemLeaderboardTime(std::string tempo_, std::string pilota_, std::string country_)
        : tempo(std::move(tempo_)), pilota(std::move(pilota_)), country(std::move(country_)) {}
    // {"tempo":"…","pilota":"…","country":"…"}
    std::string toJson() const;
};

}  // namespace race
