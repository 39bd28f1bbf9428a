// Speed steps, the best-settings tuning, odometer digits, item marks and fuel-can intervals.
#include <gtest/gtest.h>

#include <set>

#include "race/RaceRules.hpp"
#include "race/SpeedStep.hpp"

namespace {

// Checks the plain calculations of the race against tables of worked numbers, without a scene, an
// engine or a store. The speed steps come first, because a velocity is also the key by which its
// row is found, and the gearbox reaches that key by repeated addition. The tuning bonus, the
// odometer digits and the placing of items follow. Random marks are checked by their range and
// count, not by value.
TEST(SpeedStep, EveryBaseAndGearMatchesItsRow) {
    // From each base step the gearbox adds 0.17 up to twice; single-precision sums must still
    // find the row two and four keys higher, and shifting back down must find the base row again.
    for (int difficulty = 1; difficulty <= 5; ++difficulty) {
        float v = race::baseVelocity(difficulty);
        const std::size_t base = static_cast<std::size_t>(difficulty - 1);
        for (std::size_t gear = 0; gear < 3; ++gear) {
            const race::SpeedStep* row = race::findSpeedStep(v);
            ASSERT_NE(row, nullptr) << "difficulty " << difficulty << " gear " << gear << " v " << v;
            const std::size_t index = base + gear;
            // Guards the table access below. The furthest case is difficulty 5 in its third gear:
            // 4 + 2 = row 6.
            ASSERT_LT(index, race::kSpeedSteps.size());
            EXPECT_EQ(row->key, race::kSpeedSteps[index].key);
            // Added up step by step instead of computed as base + gear * 0.17, so that the
            // rounding error builds up as it does in play.
            v += 0.17f;
        }
        // down again
        v -= 0.17f;
        // Three steps down, not two, because the loop adds 0.17 after the third gear as well and
        // leaves v at base + 0.51.
        v -= 0.17f;
        v -= 0.17f;
        ASSERT_NE(race::findSpeedStep(v), nullptr);
        EXPECT_EQ(race::findSpeedStep(v)->key, race::kSpeedSteps[base].key);
    }
}

TEST(SpeedStep, RowValues) {
    struct Case { float v; float opp; float spawn; float car; float grav; int start; };
    const Case cases[] = {
        {0.67f, -6.5f, 1.75f, 1.75f, 0.067f, 75},   {0.84f, -8.f, 1.5f, 2.0f, 0.084f, 100},
        {1.01f, -9.5f, 1.25f, 2.5f, 0.101f, 125},   {1.18f, -10.5f, 0.9f, 3.0f, 0.118f, 150},
        {1.35f, -15.5f, 0.6f, 3.5f, 0.135f, 175},   {1.52f, -20.f, 0.4f, 4.5f, 0.152f, 200},
        {1.69f, -23.f, 0.38f, 5.0f, 0.169f, 225},
    };
    for (const auto& c : cases) {
        // The fields of the row are compared exactly, so a change to the table has to be repeated
        // here.
        const auto* row = race::findSpeedStep(c.v);
        ASSERT_NE(row, nullptr) << c.v;
        EXPECT_EQ(row->opponentFactor, c.opp);
        EXPECT_EQ(row->spawnNumerator, c.spawn);
        EXPECT_EQ(row->carSpeed, c.car);
        EXPECT_EQ(row->itemGravity, c.grav);
        EXPECT_EQ(row->startingSpeed, c.start);
    }
    // 0.7 is only 0.03 from the row at 0.67 and still finds nothing: the lookup forgives rounding
    // errors but does not pick the nearest row.
    EXPECT_EQ(race::findSpeedStep(0.7f), nullptr);
    EXPECT_EQ(race::findSpeedStep(0.f), nullptr);
    // The first argument scales the base, 1.1 * 0.67 = 0.737. The 25 in the last one adds a single
    // gear step, 0.67 + 0.17 = 0.84.
    EXPECT_FLOAT_EQ(race::roadVelocity(1.f, 0.67f, 25), 0.84f);
    EXPECT_FLOAT_EQ(race::roadVelocity(1.1f, 0.67f, 0), 0.737f);
}

TEST(RaceRules, BestSettingDelta) {
    // For a best of 700, hitting it gives 0.01 and being 100 off gives half. A setting of 500
    // changes nothing, 1000 costs 0.005, and 1200 or the low side costs 0.01.
    struct Case { int best; float setting; float delta; };
    const Case cases[] = {
        {700, 700, 0.01f},   {700, 300, -0.01f}, {700, 800, 0.005f}, {700, 500, 0.f},
        {700, 100, -0.01f},  {700, 1000, -0.005f}, {700, 1200, -0.01f}, {300, 300, 0.01f}, {300, 400, 0.005f},
        {300, 200, 0.005f},  {500, 500, 0.f},    {500, 900, 0.f},   // 500 has no side: nothing
    };
    for (const auto& c : cases)
        EXPECT_NEAR(race::bestSettingDelta(c.best, c.setting), c.delta, 1e-6) << c.best << " " << c.setting;
}

TEST(RaceRules, OdometerDigits) {
    // Positions count from the right, starting at 1. Among the decimals, 2 is the tenths and 1 the
    // hundredths. Digits are cut, not rounded: the hundredths of 1234.56 come out as 5, because
    // the nearest double lies just below that number.
    struct Case { double km; int position; bool decim; const char* digit; };
    const Case cases[] = {
        {987.5, 4, false, "0"}, {987.5, 3, false, "9"}, {987.5, 1, false, "7"},
        {987.5, 2, true, "5"},  {987.5, 1, true, "0"},  {1234.56, 2, true, "5"},
        {1234.56, 1, true, "5"}, {0, 1, false, "0"},   {123456789, 6, false, "4"},
    };
    for (const auto& c : cases) EXPECT_EQ(race::getKmDigit(c.km, c.position, c.decim), c.digit) << c.km;
    // 1234.75 km on the eight digits
    std::string all;
    // Runs from the highest position down, so the string reads like the display: 001234, then 7,
    // then 5.
    for (int p = 6; p >= 1; --p) all += race::getKmDigit(1234.75, p, false);
    all += race::getKmDigit(1234.75, 2, true);
    all += race::getKmDigit(1234.75, 1, true);
    EXPECT_EQ(all, "00123475");
}

TEST(RaceRules, ItemMarksAndFuelCans) {
    // A fixed seed gives the same marks on each run.
    std::mt19937 rng(7);
    auto marks = race::generateRandomItem(rng, 500, 100, 150);
    ASSERT_EQ(marks.size(), 500u);
    // With bounds of 100 and 150 the marks must stay at or below 130, which is 20 short of the
    // upper bound.
    for (float m : marks) {
        EXPECT_GE(m, 100.f);
        EXPECT_LE(m, 130.f);
    }
    EXPECT_TRUE(race::generateRandomItem(rng, 0, 20, 100).empty());

    // The tank step depends on length and difficulty together: at 150 it is 60 up to difficulty 2
    // and 20 at difficulty 3, while 250 gives 20 even at difficulty 1. The wrench count follows
    // from the length alone.
    struct Case { int length; int difficulty; float tank; int wrenches; };
    const Case cases[] = {{150, 2, 60, 2}, {150, 1, 60, 2}, {150, 3, 20, 2}, {250, 1, 20, 3}, {200, 2, 20, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(race::tankStep(c.length, c.difficulty), c.tank) << c.length << "/" << c.difficulty;
        EXPECT_EQ(race::wrenchCount(c.length), c.wrenches);
    }
}

}  // namespace
