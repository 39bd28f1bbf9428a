/*
 * Pure calculations for the race; the random ones draw from the caller's generator, so the same
 * state and order of calls repeat the results.
 */
#include "race/RaceRules.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace race {

// With best 700, k is 1/200: setting 600 gives 0.005, 700 gives 0.01, 800 gives 0.005 and 300
// gives -0.01. The first branch covers the neutral side of the best value, the second the side
// beyond it.
float bestSettingDelta(int best, float setting) {
    if (best == 500) return 0.f;
    const float b = static_cast<float>(best);
    const float k = 1.f / (b - 500.f);
    float h;
    if ((b >= 500 && setting <= b) || (b < 500 && setting >= b))
        h = k * (setting - 500.f) / 100.f;
    else
        h = (k * (b - setting) + 1.f) / 100.f;
    return h <= -0.01f ? -0.01f : h;
}

std::string getKmDigit(double kmOverall, int position, bool decim) {
    double value = kmOverall;
    if (decim) value = (value - std::trunc(value)) * 100.0;
    if (!std::isfinite(value) || value < 0) value = 0;
    const std::string text = fmt::format("{}", static_cast<long long>(std::trunc(value)));
    // Positions past the number's length read as zero: 12.25 gives "2" for position 1 and "0" for
    // position 3.
    if (position < 1 || static_cast<int>(text.size()) < position) return "0";
    return std::string(1, text[text.size() - static_cast<std::size_t>(position)]);
}

float randomRange(std::mt19937& rng, float a, float b) {
    if (a > b) std::swap(a, b);
    // The distribution excludes its upper bound, so that bound sits one float above b; min catches
    // a draw landing on it.
    std::uniform_real_distribution<float> dist(a, std::nextafter(b, b + 1.f));
    return std::min(dist(rng), b);
}

std::vector<float> generateRandomItem(std::mt19937& rng, int nItem, float startPosition, float stageLength) {
    std::vector<float> marks;
    for (int i = 0; i < nItem; ++i) marks.push_back(randomRange(rng, startPosition, stageLength - 20.f));
    return marks;
}

float tankStep(int stageLength, int difficulty) {
    if (stageLength < 200 && (difficulty == 1 || difficulty == 2)) return 60.f;
    return 20.f;
}

int wrenchCount(int stageLength) { return stageLength >= 200 ? 3 : 2; }

}  // namespace race
