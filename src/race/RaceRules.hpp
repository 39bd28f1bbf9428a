#pragma once
// Small rules of the race worked out without the scene: the car's tuning by the level's best
// settings, the odometer digits, the item kilometre marks and the fuel-can interval.
#include <random>
#include <string>
#include <vector>

namespace race {

// The change one car setting s makes to the car factor, given the level's best value b (500 is a
// setting's neutral value). Each setting adds at most +0.01 (s equal to b), falls off linearly on
// both sides and costs at most −0.01. A best value of exactly 500 gives nothing (it has no side).
float bestSettingDelta(int best, float setting);

// One odometer digit of a distance total: position 1 is the units (or, with decim, the hundredths).
std::string getKmDigit(double kmOverall, int position, bool decim);

// nItem kilometre marks drawn uniformly from [startPosition, stageLength − 20], in drawing order.
std::vector<float> generateRandomItem(std::mt19937& rng, int nItem, float startPosition, float stageLength);

// Kilometres between fuel cans: 60 on stages shorter than 200 km at difficulty 1 or 2, else 20.
float tankStep(int stageLength, int difficulty);

// Wrench marks of a stage: 3 on stages of 200 km or more, else 2.
int wrenchCount(int stageLength);

// Uniform in the closed range [a, b] (either order).
float randomRange(std::mt19937& rng, float a, float b);

}  // namespace race
