// Items and hazards on the road: fuel cans at their interval, the marks of the other kinds and their
// minimum spacing, the lanes near bridges, and cones and men at work held back at narrow bridges.
#include "race_fixture.hpp"

namespace {

class RoadItems : public racetest::RaceFixture {
protected:
    std::vector<engine::GameObject*> tagged(const char* tag) { return engine->world().findGameObjectsWithTag(tag); }
    void racing() {
        startRace();
        runCountdown();
        auto& rm = road();
        for (auto* marks : {&rm.randomOilScum, &rm.randomTurbo, &rm.randomCones, &rm.randomManAtWork, &rm.randomWrench})
            marks->clear();
    }
    // Drives on until km, one frame at a time, and calls f after each frame.
    template <class F>
    void driveTo(float km, F&& f) {
        for (int i = 0; i < 200000 && road().fKmPercorsi < km; ++i) {
            run(1);
            f();
        }
    }
};

TEST_F(RoadItems, FuelCansComeAtTheirInterval) {
    struct Case { int length, difficulty; float first; };
    const Case cases[] = {{140, 1, 60}, {140, 2, 60}, {140, 3, 20}, {250, 1, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.length) + " km at difficulty " + std::to_string(c.difficulty));
        racetest::fillGameState(c.difficulty);
        clsStages::stageLenght = c.length;
        clsStages::kmBridgeList = nullptr;
        startRace();
        run(1);  // the stage's own steps are set in the first frame
        EXPECT_EQ(road().fTankStep, c.first);
        engine.reset();
    }
    // Every 20 km after the first, each inside the fuel cans' road range.
    racetest::fillGameState(3);
    clsStages::kmBridgeList = nullptr;
    racing();
    std::vector<float> at;
    std::size_t seen = 0;
    driveTo(61, [&] {
        auto cans = tagged("Items");
        if (cans.size() > seen) {
            at.push_back(road().fKmPercorsi);
            for (auto* can : cans) {
                EXPECT_GE(can->transform().position().x, -1.18f);
                EXPECT_LE(can->transform().position().x, 1.576f);
            }
        }
        seen = cans.size();
    });
    ASSERT_EQ(at.size(), 3u);
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], 20.f * static_cast<float>(i + 1), 0.05f);
}

TEST_F(RoadItems, MarksKeepTheirKindsMinimumDistance) {
    racing();
    auto& rm = road();
    const float km = rm.fKmPercorsi;
    // Two oil marks due at once: one slick now, the other 5 km later.
    rm.randomOilScum = {km + 1, km + 1.01f};
    rm.randomTurbo = {km + 1};
    rm.randomCones = {km + 1, km + 2};
    clsOptions::percentageHealthCar = 90;  // a wrench is wanted
    rm.randomWrench = {km + 1, km + 3};
    rm.fDistanceOil = rm.fDistanceTurbo = rm.fDistanceCones = rm.fDistanceWrench = 0;
    struct Kind { const char* tag; std::vector<float> placed; };
    Kind kinds[] = {{"Oil", {}}, {"Turbo", {}}, {"Cones", {}}, {"Fix", {}}};
    std::size_t counts[4] = {};
    driveTo(km + 40, [&] {
        for (int k = 0; k < 4; ++k) {
            // Oil and cones leave the screen: count the placements, not what is still on the road.
            const auto n = tagged(kinds[k].tag).size();
            if (n > counts[k]) kinds[k].placed.push_back(rm.fKmPercorsi - km);
            counts[k] = n;
        }
    });
    ASSERT_EQ(kinds[0].placed.size(), 2u);
    EXPECT_NEAR(kinds[0].placed[0], 1.f, 0.05f);
    EXPECT_NEAR(kinds[0].placed[1], 6.f, 0.05f);
    ASSERT_EQ(kinds[1].placed.size(), 1u);
    ASSERT_EQ(kinds[2].placed.size(), 2u);
    EXPECT_NEAR(kinds[2].placed[1] - kinds[2].placed[0], 5.f, 0.05f);
    ASSERT_EQ(kinds[3].placed.size(), 2u);
    EXPECT_NEAR(kinds[3].placed[1] - kinds[3].placed[0], 30.f, 0.05f);
    for (auto* marks : {&rm.randomOilScum, &rm.randomTurbo, &rm.randomCones, &rm.randomWrench})
        for (float m : *marks) EXPECT_EQ(m, 0.f);
}

TEST_F(RoadItems, WrenchesAndTurboAreDroppedWhenNotWanted) {
    racing();
    auto& rm = road();
    clsOptions::percentageHealthCar = 100;
    clsOptions::nTurbo = clsOptions::nMaxTurbo;
    rm.randomWrench = {rm.fKmPercorsi + 0.5f};
    rm.randomTurbo = {rm.fKmPercorsi + 0.5f};
    rm.fDistanceWrench = rm.fDistanceTurbo = 0;
    driveTo(rm.fKmPercorsi + 1, [] {});
    EXPECT_TRUE(tagged("Fix").empty());
    EXPECT_TRUE(tagged("Turbo").empty());
    EXPECT_EQ(rm.randomWrench[0], 0.f);
    EXPECT_EQ(rm.randomTurbo[0], 0.f);
    EXPECT_GT(rm.fDistanceWrench, 29.f);
}

TEST_F(RoadItems, PickupsTakeTheLaneABridgeLeavesOpen) {
    racing();
    auto& rm = road();
    struct Case { float bridge, narrow; float x1, x2; };
    const Case cases[] = {
        {-1, -1, -1.18f, 1.576f},   // open road
        {5, -1, -0.45f, 0.88f},     // a bridge near
        {-1, 8, -0.02f, 0.38f},     // a narrow bridge near
        {5, 8, -0.45f, 0.88f},      // both: drawn again in the bridge lane
        {11, 12, -1.18f, 1.576f},   // too far to count
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 40; ++i) {
            rm.fBridgeStep = c.bridge;
            rm.fBridgeNarrowStep = c.narrow;
            const float x = rm.pickupX(RoadMove::kFuelRoad);
            EXPECT_GE(x, c.x1) << c.bridge << "/" << c.narrow;
            EXPECT_LE(x, c.x2) << c.bridge << "/" << c.narrow;
        }
    }
}

TEST_F(RoadItems, OilWaitsForANarrowBridgeToPass) {
    racing();
    auto& rm = road();
    rm.randomOilScum = {rm.fKmPercorsi + 0.1f};
    rm.fDistanceOil = 0;
    rm.fBridgeNarrowStep = 10;
    driveTo(rm.fKmPercorsi + 0.5f, [] {});
    EXPECT_TRUE(tagged("Oil").empty());
    rm.fBridgeNarrowStep = -1;
    run(1);
    EXPECT_EQ(tagged("Oil").size(), 1u);
}

TEST_F(RoadItems, ConesWaitOutTheNarrowBridgeWindow) {
    clsStages::kmBridgeNarrowList = std::make_shared<const std::vector<int>>(std::vector<int>{13});
    clsStages::spriteBridgeNarrowList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"NarrowWood"});
    racing();
    auto& rm = road();
    rm.fKmPercorsi = 11.5f;
    rm.fBridgeNarrowStep = -1;  // the bridge itself is not what this is about
    rm.randomCones = {12};
    rm.fDistanceCones = 0;
    float placedAt = -1;
    driveTo(18, [&] {
        if (placedAt < 0 && !tagged("Cones").empty()) placedAt = rm.fKmPercorsi;
    });
    EXPECT_GT(placedAt, 17.f);
    EXPECT_LT(placedAt, 17.1f);
}

}  // namespace
