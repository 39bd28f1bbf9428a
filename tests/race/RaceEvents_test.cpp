// A whole short stage of the test database, driven by a fixed steering script with fixed random
// seeds: its log of events (opponents, pickups, crashes, bridges, curves, landscapes, with their km)
// is compared with a checked-in log, so any change of the race's behaviour shows as a readable
// diff. KLOV_UPDATE_GOLDEN=1 writes the log afresh after a change that is meant.
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/dbManager.hpp"
#include "platform/core/BuildInfo.hpp"
#include "race/RaceEvents.hpp"
#include "race_fixture.hpp"

namespace fs = std::filesystem;

namespace {

class GoldenRace : public racetest::RaceFixture {
protected:
    std::string log;

    void TearDown() override {
        race::setRaceEventListener(nullptr);
        race::seedRaceRandom(std::nullopt);
        RaceFixture::TearDown();
    }

    void note(const std::string& line) {
        const RoadMove* rm = engine ? engine->world().findObjectOfType<RoadMove>(true) : nullptr;
        log += fmt::format("{:7.2f}  {}\n", rm ? rm->fKmPercorsi : 0.f, line);
    }
};

// Where the finger is, second by second after "GO!": 0 none, 1 right half, -1 left half.
constexpr int kSteering[] = {0, 0, 1, 1, 0, -1, -1, 0, 1, 0, -1, -1, -1, 0, 1, 1, 0, 0, -1, 1, 1, 0, -1, 0};

TEST_F(GoldenRace, AShortStageDrivenByAScriptLogsTheSameEvents) {
    const fs::path storage = core::build::kStorageDir;
    ASSERT_TRUE(fs::exists(storage / "KLOVdbTest.s3db")) << "the asset build makes the test stage database";
    for (const char* name : {"KLOVdb.s3db", "KLOVdbTest.s3db"})
        fs::copy_file(storage / "KLOVdbTest.s3db", folder.data() / name, fs::copy_options::overwrite_existing);
    racetest::fillGameState(1);
    clsOptions::level = 1;
    clsStages::idStage = 3;
    ASSERT_EQ(dbManager::loadStageFromFile(), 1);
    race::seedRaceRandom(20261227);
    race::setRaceEventListener([this](const std::string& line) { note(line); });
    withTraffic = true;
    startRace();
    note(fmt::format("stage {} to {}, {} km", clsStages::partenza, clsStages::arrivo, clsStages::stageLenght));

    RoadMove& rm = road();
    int last = 2;
    for (int frame = 0; frame < 3000; ++frame) {
        const float racing = static_cast<float>(frame) * 0.02f - 3.6f;
        const int second = racing < 0 ? -1 : static_cast<int>(racing);
        const int side = second < 0 ? 0 : kSteering[second % static_cast<int>(std::size(kSteering))];
        if (side != last) {
            if (last != 0 && last != 2) engine::Input::injectTouch(0, {last > 0 ? 900.f : 300.f, 1000.f}, engine::TouchPhase::Ended);
            if (side != 0) engine::Input::injectTouch(0, {side > 0 ? 900.f : 300.f, 1000.f}, engine::TouchPhase::Began);
            last = side;
        }
        if (auto* g = find("GearUp"); g && g->activeSelf()) {
            note("gear up");
            g->getComponent<GearController>()->GearUp();
        }
        run(1);
        if (rm.fKmPercorsi >= rm.fStagelength || rm.bRaceEnded) break;
    }
    note(fmt::format("end: lives {}, health {}, fuel {}, engine {:.2f}, turbo {}, time {:.2f} s",
                     std::count_if(car().Life.begin(), car().Life.end(), [](auto& l) { return l && l->activeSelf(); }),
                     clsOptions::percentageHealthCar, clsOptions::percentageGasoline, clsOptions::percentageEngine,
                     clsOptions::nTurbo, rm.fTime));

    const fs::path golden = fs::path(KLOV_SOURCE_DIR) / "tests" / "race" / "golden" / "stage_1_3.log";
    if (std::getenv("KLOV_UPDATE_GOLDEN")) {
        std::ofstream(golden) << log;
        GTEST_SKIP() << "golden log written to " << golden;
    }
    std::stringstream expected;
    expected << std::ifstream(golden).rdbuf();
    EXPECT_EQ(expected.str(), log) << "the race behaves differently; if that is meant, run with KLOV_UPDATE_GOLDEN=1";
}

}  // namespace
