#pragma once
// The distance total of one driver at one difficulty, as written to the distance board.
#include <string>

namespace race {

struct itemLeaderboardDistance {
    float kmPercorsi = 0;
    std::string pilota;
    std::string country;

    itemLeaderboardDistance() = default;
    itemLeaderboardDistance(float km, std::string pilota_, std::string country_)
        : kmPercorsi(km), pilota(std::move(pilota_)), country(std::move(country_)) {}
    // {"kmPercorsi":12.5,"pilota":"…","country":"…"}; the number reads back as the same single.
    std::string toJson() const;
};

}  // namespace race
