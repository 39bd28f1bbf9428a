// The road's scenery: the landscape sequence of a stage, the finish material, the finish town's
// skyline and the end banner, and the clean-up colliders that take what has scrolled past.
#include "platform/engine/Material.hpp"
#include "platform/engine/Renderer.hpp"
#include "platform/engine/Physics.hpp"
#include "race/EnemyController.hpp"
#include "race/RaceEffects.hpp"
#include "race/RaceEvents.hpp"
#include "race_fixture.hpp"

namespace {

class RoadScenery : public racetest::RaceFixture {
protected:
    std::string material() {
        auto m = road().roadMaterial();
        return m && m->mainTexture ? m->mainTexture->name() : std::string("<none>");
    }
    template <class F>
    void driveUntil(F&& done, int maxFrames = 40000) {
        for (int i = 0; i < maxFrames && !done(); ++i) run(1);
    }
};

TEST_F(RoadScenery, TheLandscapesOfAStageFollowEachOther) {
    // A river at the start, then fields at 30 km, a city at 40 km. The river code is recognised in
    // any case; the names built from it keep the stored form (the build draws the upper-case ones).
    for (const char* river : {"RIVER", "River"}) {
        SCOPED_TRACE(river);
        racetest::fillGameState();
        clsStages::stageLenght = 60;
        clsStages::startPanorama = river;
        clsStages::panorama2 = "FIELDS";
        clsStages::panorama3 = "CITY";
        clsStages::kmLinkList = std::make_shared<const std::vector<int>>(std::vector<int>{30, 40});
        clsStages::kmBridgeList = nullptr;
        std::vector<std::string> changes;
        race::setRaceEventListener([&](const std::string& line) {
            if (line.rfind("landscape", 0) == 0 || line == "finish material") changes.push_back(line);
        });
        startRace();
        runCountdown();
        std::vector<std::string> materials{material()};
        std::vector<int> phases{road().nSwitchInProg};
        driveUntil([&] {
            if (material() != materials.back()) materials.push_back(material());
            if (road().nSwitchInProg != phases.back()) phases.push_back(road().nSwitchInProg);
            return road().fKmPercorsi >= 58;
        });
        race::setRaceEventListener(nullptr);
        // The river's two phases end 3 km after the first link, well before the second.
        const std::string r = river;
        EXPECT_EQ(changes, (std::vector<std::string>{"landscape " + r + " -> FIELDS", "landscape now FIELDS",
                                                     "landscape FIELDS -> CITY", "landscape now CITY", "finish material"}));
        EXPECT_EQ(phases, (std::vector<int>{0, 1, 92, 0, 2, 0}));
        EXPECT_EQ(road().selectedPanorama, "CITY");
        EXPECT_EQ(road().nSwitchPanorama, 2);
        if (r == "RIVER") {
            EXPECT_EQ(materials, (std::vector<std::string>{"PanoramaRoadRIVER", "PanoramaRoadRiverLake",
                                                           "PanoramaRoadRIVERFIELDS", "PanoramaRoadFIELDS",
                                                           "PanoramaRoadFIELDSCITY", "PanoramaRoadCITY",
                                                           "PanoramaRoadCITYCITYEND"}));
        }
        engine.reset();
    }
}

TEST_F(RoadScenery, ASkylineAndTheEndBannerComeNearTheFinishAndTrafficStops) {
    clsStages::stageLenght = 100;
    clsStages::kmBridgeList = nullptr;
    withTraffic = true;
    startRace();
    runCountdown();
    auto& rm = road();
    rm.fKmPercorsi = 47.f;
    rm.fCityStep = 100 - 50 - 47.f;
    rm.fStageStep = 100 - 47.f;
    driveUntil([&] { return rm.bCityShow; });
    EXPECT_NEAR(rm.fKmPercorsi, 47.54f, 0.05f);
    ASSERT_TRUE(rm.cityInstance);
    EXPECT_EQ(rm.cityInstance->tag, "Panorama");
    rm.fKmPercorsi = 97.f;
    rm.fStageStep = 3.f;
    driveUntil([&] { return rm.bStageShow; });
    EXPECT_NEAR(rm.fKmPercorsi, 97.54f, 0.05f);
    EXPECT_FALSE(engine->world().findObjectOfType<carSpawner>()->activeSpawn);
    ASSERT_TRUE(rm.endStageInstance);
    EXPECT_NEAR(rm.vecEndStage.y, 20.f, 0.2f);
    const std::size_t opponents = engine->world().findGameObjectsWithTag("Enemy Car").size();
    run(50);
    EXPECT_LE(engine->world().findGameObjectsWithTag("Enemy Car").size(), opponents);
}

TEST_F(RoadScenery, WhatLeavesTheRoadIsCleanedUp) {
    withTraffic = true;
    startRace();
    runCountdown();
    for (int l : {9, 20, 21}) engine::Physics2D::ignoreLayerCollision(8, l, true);
    auto& rm = road();
    auto& w = engine->world();
    // Items, hazards, scenery and an opponent below the screen go; an opponent pushed off the road
    // explodes at the side; an effect icon floats up to its collector. The fuel can, the cones and
    // the start skyline come the way the race places them.
    rm.fTankStep = 0;
    rm.randomCones = {rm.fKmPercorsi + 0.01f};
    rm.fDistanceCones = 0;
    run(2);
    ASSERT_FALSE(w.findGameObjectsWithTag("Items").empty());
    ASSERT_TRUE(rm.conesInstance);
    ASSERT_TRUE(rm.StartSkylineInstance);
    engine::ObjectRef placed[] = {rm.conesInstance, rm.StartSkylineInstance};
    auto* spawner = w.findObjectOfType<carSpawner>();
    spawner->activeSpawn = false;
    auto* below = spawner->spawnOne();
    below->getComponent<EnemyController>()->vec.y = -8.5f;
    auto* aside = spawner->spawnOne();
    aside->transform().setPosition({-2.3f, 0, -9});
    auto* icon = race::playEffect(car().AddGas, car().transform().position(), 0);
    ASSERT_NE(icon, nullptr);
    engine::ObjectRef refs[] = {below, aside, icon};
    run(600);
    for (auto& r : refs) EXPECT_FALSE(r) << r->name;
    for (auto& r : placed) EXPECT_FALSE(r) << r->name;
    EXPECT_TRUE(w.findGameObjectsWithTag("Items").empty());
    EXPECT_TRUE(w.findGameObjectsWithTag("Cones").empty());
    EXPECT_TRUE(w.findGameObjectsWithTag("Panorama").empty());
    EXPECT_TRUE(w.findGameObjectsWithTag("FX").empty());
}

}  // namespace
