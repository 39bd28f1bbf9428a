#pragma once
// One row of a board read back by the race (never written).
#include <string>

namespace race {

struct Score {
    std::string pilota;
    std::string country;
    std::string score;

    Score() = default;
    Score(std::string pilota_, std::string country_, std::string score_)
        : pilota(std::move(pilota_)), country(std::move(country_)), score(std::move(score_)) {}
};

}  // namespace race
