// Bridges, narrow bridges and curves: their counters, what they do to the car's and the opponents'
// lateral range and to the spawner, the signs that blink before them, and a curve's edges.
#include "platform/engine/Physics.hpp"
#include "race/CurveController.hpp"
#include "race_fixture.hpp"

namespace {

class RoadFeatures : public racetest::RaceFixture {
protected:
    template <class F>
    void driveUntil(F&& done, int maxFrames = 20000) {
        for (int i = 0; i < maxFrames && !done(); ++i) run(1);
    }
    carSpawner& spawner() { return *engine->world().findObjectOfType<carSpawner>(); }
};

TEST_F(RoadFeatures, BridgesComeAtTheirKilometresAndTheRecordStaysAsStored) {
    startRace();
    runCountdown();
    auto& rm = road();
    EXPECT_NEAR(rm.fBridgeStep + rm.fKmPercorsi, 40.f, 1e-3);
    rm.fKmPercorsi = 39.5f;
    rm.fBridgeStep = 0.5f;
    driveUntil([&] { return rm.bBridgeShow; });
    EXPECT_NEAR(rm.fKmPercorsi, 40.f, 0.05f);
    EXPECT_EQ(rm.fBridgeStep, 30.f);  // 70 − 40
    EXPECT_EQ(rm.spriteBridge, "BridgeSteel");
    EXPECT_EQ(*clsStages::kmBridgeList, (std::vector<int>{40, 70}));
    // While it passes, the car's and the opponents' range narrow, then widen again.
    bool narrowed = false, spawnNarrowed = false;
    driveUntil([&] {
        if (rm.bridgeInstance && rm.vecBridge.y <= 6 && rm.vecBridge.y > -13) {
            narrowed |= car().x1CarPos == -0.614f && car().x2CarPos == 1.04f;
            spawnNarrowed |= spawner().x1SpawnPos == -0.614f;
        }
        return !rm.bBridgeShow;
    });
    EXPECT_TRUE(narrowed);
    EXPECT_TRUE(spawnNarrowed);
    EXPECT_EQ(car().x1CarPos, -1.18f);
    EXPECT_EQ(spawner().x2SpawnPos, 1.576f);
    EXPECT_TRUE(engine->world().findGameObjectsWithTag("bridge").empty());
}

TEST_F(RoadFeatures, ASecondBridgeWaitsUntilTheFirstHasGone) {
    clsStages::kmBridgeList = std::make_shared<const std::vector<int>>(std::vector<int>{10, 11});
    startRace();
    runCountdown();
    auto& rm = road();
    rm.fKmPercorsi = 9.9f;
    rm.fBridgeStep = 0.1f;
    driveUntil([&] { return rm.bBridgeShow; });
    engine::ObjectRef first = rm.bridgeInstance;
    EXPECT_EQ(rm.fBridgeStep, 1.f);
    // The second one falls due while the first still scrolls: the first keeps moving.
    driveUntil([&] { return rm.fBridgeStep <= 0; });
    const float y = first->transform().position().y;
    run(10);
    ASSERT_TRUE(first);
    EXPECT_LT(first->transform().position().y, y);
    EXPECT_EQ(rm.bridgeInstance, first);
    driveUntil([&] { return !first; });
    driveUntil([&] { return rm.bridgeInstance && !(rm.bridgeInstance == first); }, 200);
    EXPECT_TRUE(rm.bridgeInstance);
    EXPECT_EQ(rm.fBridgeStep, -1.f);
}

TEST_F(RoadFeatures, ANarrowBridgeSqueezesTheCarAndHoldsTheTrafficBack) {
    clsStages::kmBridgeNarrowList = std::make_shared<const std::vector<int>>(std::vector<int>{20});
    clsStages::spriteBridgeNarrowList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"NarrowWood"});
    withTraffic = true;
    startRace();
    runCountdown();
    for (int l : {20, 21, 9}) engine::Physics2D::ignoreLayerCollision(8, l, true);  // no crash here
    auto& rm = road();
    rm.fKmPercorsi = 16.f;
    rm.fBridgeNarrowStep = 4.f;
    driveUntil([&] { return rm.fBridgeNarrowStep <= 3; });
    run(1);
    EXPECT_FALSE(spawner().activeSpawn);
    driveUntil([&] { return rm.bBridgeNarrowShow; });
    ASSERT_TRUE(rm.bridgeNarrowInstance);
    EXPECT_EQ(rm.bridgeNarrowInstance->name, "BridgeNarrow(Clone)");
    // Steering hard left: the car stays inside the one lane from y 6 to −13.
    engine::Input::injectTouch(0, {100, 1000}, engine::TouchPhase::Began);
    bool spawnAgain = false;
    driveUntil([&] {
        const float y = rm.vecBridgeNarrow.y;
        if (y <= 5.5f && y > -13) {
            EXPECT_GE(car().transform().position().x, -0.02f - 1e-4f);
            EXPECT_LE(car().transform().position().x, 0.38f + 1e-4f);
        }
        if (y > -1.9f) {
            EXPECT_FALSE(spawner().activeSpawn) << y;
        }
        if (y <= -2.1f) spawnAgain |= spawner().activeSpawn;
        return !rm.bBridgeNarrowShow;
    });
    EXPECT_TRUE(spawnAgain);
    EXPECT_EQ(car().x1CarPos, -1.18f);
    EXPECT_FALSE(rm.bRaceEnded);
}

TEST_F(RoadFeatures, TheNarrowBridgeEndsTheRaceOfACarThatHitsIt) {
    clsStages::kmBridgeNarrowList = std::make_shared<const std::vector<int>>(std::vector<int>{20});
    clsStages::spriteBridgeNarrowList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"NarrowWood"});
    startRace();
    runCountdown();
    auto& rm = road();
    rm.fKmPercorsi = 19.9f;
    rm.fBridgeNarrowStep = 0.1f;
    driveUntil([&] { return rm.bBridgeNarrowShow; });
    // A car that is not squeezed into the lane (as if the limit failed) meets the bridge's side.
    bool died = false;
    driveUntil([&] {
        car().changeCarPositionClamp(-1.18f, 1.576f);
        car().transform().setPosition({-1.1f, car().transform().position().y, -9});
        died = rm.bRaceEnded;
        return died || !rm.bBridgeNarrowShow;
    });
    EXPECT_TRUE(died);
    EXPECT_FALSE(car().Life[0]->activeSelf());
}

TEST_F(RoadFeatures, SignsBlinkBeforeABridgeAndStopWhenHidden) {
    startRace();
    runCountdown();
    auto& rm = road();
    rm.fKmPercorsi = 34.9f;
    rm.fBridgeStep = 5.1f;
    driveUntil([&] { return rm.bSignShowed; });
    ASSERT_TRUE(rm.BridgeSign->activeSelf());
    EXPECT_LT(rm.fBridgeStep, 3.f);
    const std::string blink = "Flash " + std::to_string(rm.BridgeSign.id());
    EXPECT_TRUE(rm.isRoutineRunning(blink));
    // A second blink of the same sign replaces the first instead of interleaving with it.
    rm.startFlash(5.f, 0.5f, rm.BridgeSign);
    rm.startFlash(5.f, 0.5f, rm.BridgeSign);
    run(1);
    int running = 0;
    for (int i = 0; i < 3; ++i) running += rm.isRoutineRunning(blink);
    EXPECT_TRUE(rm.isRoutineRunning(blink));
    // Hidden (when the bridge comes), the blink ends with the sign's renderers on.
    driveUntil([&] { return !rm.BridgeSign->activeSelf(); });
    run(60);
    EXPECT_FALSE(rm.isRoutineRunning(blink));
    for (auto* r : rm.BridgeSign->getComponentsInChildren<engine::Renderer>(true)) EXPECT_TRUE(r->enabled());
}

TEST_F(RoadFeatures, CurvesMakeTheTrafficThreeTimesRarer) {
    clsStages::kmCurveList = std::make_shared<const std::vector<int>>(std::vector<int>{3});
    clsStages::spriteNameCurveList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"CurveRightHills"});
    startRace();
    auto& rm = road();
    run(1);  // the stage's lists are taken in the first frame
    EXPECT_EQ(rm.fCurveStep, 3.f);
    EXPECT_EQ(spawner().multiplier, 1.f);  // no curve object yet: the multiplier is undone each frame
    runCountdown();
    driveUntil([&] { return rm.bCurve; });
    EXPECT_NEAR(rm.fKmPercorsi, 3.f, 0.05f);
    EXPECT_EQ(spawner().multiplier, 3.f);
    EXPECT_EQ(rm.fCurveStep, -1.f);
    driveUntil([&] { return !rm.curveInstance; });
    run(1);
    EXPECT_EQ(spawner().multiplier, 1.f);
    EXPECT_FALSE(rm.bCurve);
}

TEST_F(RoadFeatures, ACurvePushesACarOnItsInsideOffTheRoadAndCostsALifeEvery3s) {
    clsStages::kmCurveList = std::make_shared<const std::vector<int>>(std::vector<int>{3});
    clsStages::spriteNameCurveList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"CurveRightHills"});
    startRace();
    runCountdown();
    auto& rm = road();
    driveUntil([&] { return rm.bCurve; });
    // The road bends right: a car in the left lane ends up on the curve's left edge.
    car().changeCarPositionClamp(-1.f, -1.f);
    auto lives = [&] {
        int n = 0;
        for (auto& l : car().Life) n += l->activeSelf();
        return n;
    };
    const float e0 = clsOptions::percentageEngine;
    float enteredAt = -1, curveY = 0;
    std::vector<float> lostAt;
    float t = 0;
    int livesBefore = lives();
    driveUntil([&] {
        t += 0.02f;
        if (enteredAt < 0 && clsOptions::percentageEngine < e0 - 0.05f) {
            enteredAt = t;
            curveY = rm.vecCurve.y;
        }
        // Once the car is on the edge the curve is held where it is, so the car stays on it for 7 s.
        if (enteredAt > 0) rm.vecCurve.y = curveY;
        if (lives() < livesBefore) lostAt.push_back(t - enteredAt);
        livesBefore = lives();
        return (enteredAt > 0 && t - enteredAt >= 7.f) || !rm.curveInstance;
    });
    ASSERT_GT(enteredAt, 0) << "the car never met the edge";
    ASSERT_EQ(lostAt.size(), 2u) << "a life at 3 s and one at 6 s";
    EXPECT_NEAR(lostAt[0], 3.f, 0.05f);
    EXPECT_NEAR(lostAt[1], 6.f, 0.05f);
    // On the right lane the same curve leaves the car alone, and the edge's penalty is repaid.
    car().changeCarPositionClamp(1.2f, 1.2f);
    run(5);
    EXPECT_NEAR(clsOptions::percentageEngine, e0 - 2 * 0.02f, 1e-3) << "each lost life costs 0.02";
}

}  // namespace
