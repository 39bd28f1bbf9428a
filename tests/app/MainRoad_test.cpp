// End to end, from an empty data folder: the script tests/app/scripts/main_road.script signs up,
// passes the main menu and the presentation and races stage 1 to its end; klov-db then reads the
// player's tokens, progress, car and control mode back from the store.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/Files.hpp"
#include "support/KlovDb.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

#if defined(KLOV_EXE) && defined(KLOV_DB_EXE)
using testsupport::klovDbGet;

TEST(MainRoad, SignUpMainMenuPresentationRaceThenTheRecordInKlovDb) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "data", shots = dir / "shots", script = dir / "main_road.script";
    fs::create_directories(data);
    fs::create_directories(shots);
    std::string text = testsupport::readFile(fs::path(KLOV_SOURCE_DIR) / "tests" / "app" / "scripts" / "main_road.script");
    ASSERT_FALSE(text.empty());
    text = std::regex_replace(text, std::regex(R"(\$\{SHOTS\})"), shots.string());
    std::ofstream(script) << text;

    // The script never steers, and the stage has traffic: with a random seed, three unlucky crashes
    // end the race before the finish. This seed's traffic costs the car one life, every run.
    const auto run = testsupport::runCommand("env -u KLOV_DATA_DIR '" + std::string(KLOV_EXE) + "' --headless --seed 3 --data-dir '" +
                                             data.string() + "' --script '" + script.string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* shot : {"main_menu.png", "presentation.png", "race_end.png"}) EXPECT_TRUE(fs::exists(shots / shot)) << shot;

    const fs::path store = data / "store.sqlite";
    const json players = klovDbGet(store, "Player --order-by-child pilota --equal-to '\"KESTREL417\"'");
    ASSERT_EQ(players.size(), 1u) << players.dump();
    const std::string uid = players.begin().key();
    const json& p = players.begin().value();
    // Novice: the pink car picked, one token paid for the race, the stage's reward won, on to stage 2.
    EXPECT_EQ(p["carSelected"]["1"], "pink");
    EXPECT_EQ(p["carSelected"]["3"], "blue") << "the other difficulties keep their car";
    EXPECT_EQ(p["currentDifficulty"], 1);
    EXPECT_EQ(p["controlMode"], "twoHands");
    EXPECT_EQ(p["currentLevel"]["1"], 1);
    EXPECT_EQ(p["currentStage"]["1"], 2);
    EXPECT_EQ(p["nToken"]["3"], 50) << "no token of another difficulty was touched";
    const int tokens = std::stoi(p["nToken"]["1"].get<std::string>());
    EXPECT_GT(tokens, 49) << "the race cost 1 and its win came back as tokens";
    EXPECT_EQ(klovDbGet(store, "Leaderboard/1/WW/LeaderboardStage/L1S1/" + uid + "/pilota"), "KESTREL417");
}
#endif

}  // namespace
