#pragma once
// The seven speed steps of the race. The base step comes from the difficulty and the gearbox moves
// it by 0.17 per gear; each step sets the opponents' speed, the spawn interval, the car's steering
// speed, the fall rate of the items and the speedometer's starting speed.
#include <array>
#include <string_view>

namespace race {

struct SpeedStep {
    std::string_view key;     // the step as text, "0.67" … "1.69"
    float opponentFactor;     // vertical speed factor of the opponent cars
    float spawnNumerator;     // seconds between opponents before the car factor
    float carSpeed;           // lateral steering speed
    float itemGravity;        // gravity scale of the falling items
    int startingSpeed;        // km/h at which the step starts
};

inline constexpr std::array<SpeedStep, 7> kSpeedSteps{{
    {"0.67", -6.5f, 1.75f, 1.75f, 0.067f, 75},
    {"0.84", -8.f, 1.5f, 2.0f, 0.084f, 100},
    {"1.01", -9.5f, 1.25f, 2.5f, 0.101f, 125},
    {"1.18", -10.5f, 0.9f, 3.0f, 0.118f, 150},
    {"1.35", -15.5f, 0.6f, 3.5f, 0.135f, 175},
    {"1.52", -20.f, 0.4f, 4.5f, 0.152f, 200},
    {"1.69", -23.f, 0.38f, 5.0f, 0.169f, 225},
}};

// The step whose key is the seven-digit text of velocity (either decimal separator), or nullptr.
const SpeedStep* findSpeedStep(float velocity);

// Base step of a difficulty 1 to 5 (0.67 … 1.35); difficulties outside the range take the nearest.
float baseVelocity(int difficulty);

// Road speed in km per second: carFactor × (step + NextKMH × 0.0068).
float roadVelocity(float carFactor, float step, int nextKmh);

}  // namespace race
