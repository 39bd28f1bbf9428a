// End to end: the last stage of level 1 of the test stage database raced headless from
// `klov --dev-race` to the result panels, then the records read back from the store with klov-db.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "foundation/Formatting.hpp"
#include "support/Files.hpp"
#include "support/KlovDb.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

#if defined(KLOV_EXE) && defined(KLOV_DB_EXE)
using testsupport::klovDbGet;

TEST(StageEndScript, ALevelsLastStageRacedToTheResultThenReadBackWithKlovDb) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "race", script = dir / "finish.script", shot = dir / "result.png";
    // Level 1 stage 6 of the test database is 11 km: about 14 s of racing after the countdown.
    std::ofstream(script) << "wait 3.8\n"
                             "expect-scene GroundZero\n"
                             "expect-text CountDownText GO!\n"
                             "expect-text txtKmTotali \"/11 KM\"\n"
                             "wait 16\n"
                             "expect-text txtExclamationStage EXCELLENT!!!\n"
                             "expect-text txtPositionStage \"STAGE\\nPOSITION\\n1st\"\n"
                             "expect-text txtExclamationLevel EXCELLENT!!!\n"
                             "expect-text txtPositionLevel \"LEVEL\\nPOSITION\\n1st\"\n"
                             "wait 10\n"  // the won coins fly into the label
                             "expect-text txtSpeed \"0.0 KM/H\"\n"
                             "expect-text txtToken 76\n"
                             "screenshot " + shot.string() + "\n";
    // The script never steers through the traffic: a seed whose opponents leave the car a life.
    const auto run = testsupport::runCommand("'" + std::string(KLOV_EXE) + "' --headless --seed 3 --test-drivers 'DEV DRIVER' --dev-race 1 6 --dev-race-dir '" +
                                             data.string() + "' --script '" + script.string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(shot));

    const fs::path store = data / "store.sqlite";
    const std::string uid = "devrace-player";
    // The stage record, the same under the world, the country and the personal scores.
    const json stage = klovDbGet(store, "Leaderboard/1/WW/LeaderboardStage/L1S6 --order-by-child tempo --limit-to-first 1000");
    ASSERT_TRUE(stage.contains(uid)) << stage.dump();
    const json record = stage[uid];
    ASSERT_TRUE(record["tempo"].is_string());
    const std::string tempo = record["tempo"];
    EXPECT_EQ(tempo.size(), 15u) << tempo;
    EXPECT_EQ(record, json({{"tempo", tempo}, {"pilota", "DEV DRIVER"}, {"country", "IT"}}));
    EXPECT_EQ(klovDbGet(store, "Leaderboard/1/IT/LeaderboardStage/L1S6/" + uid), record);
    EXPECT_EQ(klovDbGet(store, "PersonalScore/" + uid + "/1/L1"), json({{"S6", record}}));
    // The level total: this stage alone is in the personal scores.
    const json level = klovDbGet(store, "Leaderboard/1/WW/LeaderboardLevel/L1 --order-by-key --equal-to '\"" + uid + "\"'");
    const std::string total = foundation::constantText(*foundation::parseTimeSpan(tempo));
    EXPECT_EQ(level, json({{uid, {{"tempo", total}, {"pilota", "DEV DRIVER"}, {"country", "IT"}}}}));
    EXPECT_EQ(klovDbGet(store, "Leaderboard/1/IT/LeaderboardLevel/L1/" + uid + "/tempo"), total);
    // The distance: the stage's 11 km, once, under the world and the country.
    const json km = klovDbGet(store, "Leaderboard/1/WW/LeaderboardKM/" + uid);
    EXPECT_NEAR(km.value("kmPercorsi", 0.0), 11.0, 0.1) << km.dump();
    EXPECT_EQ(klovDbGet(store, "Leaderboard/1/IT/LeaderboardKM/" + uid), km);
    // Progress and tokens: on to level 2 stage 1; 6 for a replayed stage, 50 for the level, 50 first.
    EXPECT_EQ(klovDbGet(store, "Player/" + uid + "/currentLevel/1"), 2);
    EXPECT_EQ(klovDbGet(store, "Player/" + uid + "/currentStage/1"), 1);
    EXPECT_EQ(klovDbGet(store, "Player/" + uid + "/nToken/1"), "76");
}
#endif

}  // namespace
