/*
 * Looks up a speed step by its decimal text, which sidesteps float equality, and computes base
 * step and road speed.
 */
#include "race/SpeedStep.hpp"

#include <algorithm>
#include <string>

#include "foundation/Formatting.hpp"

namespace race {

const SpeedStep* findSpeedStep(float velocity) {
    std::string text = foundation::generalText(velocity);
    // The table keys use a point, so text with a comma would match none.
    std::replace(text.begin(), text.end(), ',', '.');
    for (const auto& step : kSpeedSteps)
        if (step.key == text) return &step;
    return nullptr;
}

float baseVelocity(int difficulty) {
    static constexpr float kBase[] = {0.67f, 0.84f, 1.01f, 1.18f, 1.35f};
    return kBase[std::clamp(difficulty, 1, 5) - 1];
}

float roadVelocity(float carFactor, float step, int nextKmh) {
    return carFactor * (step + static_cast<float>(nextKmh) * 0.0068f);
}

}  // namespace race
