// End to end: a short stage of the test stage database raced headless to its end, a video watched
// for fuel from the refill panel, the replay paid, and the record read back with klov-db.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "support/Files.hpp"
#include "support/KlovDb.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

#if defined(KLOV_EXE) && defined(KLOV_DB_EXE)
using testsupport::klovDbGet;

TEST(EndPanelScript, AStageRacedToItsEndAFuelVideoAndAPaidReplay) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "race", script = dir / "end.script";
    const fs::path panel = dir / "panel.png", ad = dir / "ad.png";
    // Level 1 stage 6 of the test database is 11 km: the finish comes about 14 s after the countdown,
    // the end panel 5.7 s later, and the 56 won coins have flown into the label 6 s after that.
    std::ofstream(script) << "wait 3.8\n"
                             "expect-scene GroundZero\n"
                             "wait 29\n"
                             "expect-text txtRestart REPLAY\n"
                             "expect-text txtToken 76\n"
                             "screenshot " + panel.string() + "\n"
                             "tap btnOpenRefill\n"
                             "wait 0.2\n"
                             "tap btnVideoGasoline\n"
                             "wait 0.5\n"
                             "expect-text txtAdLabel \"VIDEO AD\"\n"
                             "screenshot " + ad.string() + "\n"
                             "wait 1.2\n"
                             "tap btnCloseAd\n"
                             "wait 3\n"
                             "expect-text txtGasoline \"GASOLINE: 100%\"\n"
                             "tap btnClosePnlInformation\n"  // the first video of a pair tells of the double-video bonus
                             "tap btnCloseRefill\n"
                             "tap btnRestart\n"
                             "wait 2\n"
                             "expect-scene GroundZero\n"
                             "expect-text txtToken 71\n"
                             "expect-text txtKmTotali \"/11 KM\"\n";  // the same stage again
    const auto run = testsupport::runCommand("'" + std::string(KLOV_EXE) + "' --headless --seed 1 --ad-seconds 1 --test-drivers 'DEV DRIVER' --dev-race 1 6 --dev-race-dir '" +
                                             data.string() + "' --script '" + script.string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(panel));
    EXPECT_TRUE(fs::exists(ad));

    const fs::path store = data / "store.sqlite";
    const std::string uid = "devrace-player";
    // The replay paid 5 of the 76 tokens; the car goes into it with the tank the video filled.
    EXPECT_EQ(klovDbGet(store, "Player/" + uid + "/nToken/1"), "71");
    EXPECT_EQ(klovDbGet(store, "Player/" + uid + "/UnlockedCars/1/blue/Gasoline"), 100);
    // The progress the stage end applied stays: the replay only changes what is raced now.
    EXPECT_EQ(klovDbGet(store, "Player/" + uid + "/currentLevel/1"), 2);
    // One gasoline video counted for the day.
    const json metrics = klovDbGet(store, "AdsMetrics");
    ASSERT_TRUE(metrics.is_object()) << metrics.dump();
    ASSERT_EQ(metrics.size(), 1u) << metrics.dump();
    EXPECT_EQ(metrics.begin().value(), json({{"gasoline", {{uid, 1}}}}));
}
#endif

}  // namespace
