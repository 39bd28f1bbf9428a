// End to end, from an empty data folder: a player signs up (scripts/shop_sign_up.script); klov-db
// puts the player at level 4 with 1000 tokens and a worn car; at the next start
// (scripts/shop_market_options.script) the player buys and uses a wrench pack, buys the red car,
// unlocks and tunes its suspensions, and switches the language to Russian and back; klov-db then
// reads the record back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/Files.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

#if defined(KLOV_EXE) && defined(KLOV_DB_EXE)
struct StoreTool {
    fs::path store;
    std::string run(const std::string& args) const {
        auto r = testsupport::runCommand(std::string(KLOV_DB_EXE) + " --store '" + store.string() + "' " + args + " 2>&1");
        EXPECT_EQ(r.status, 0) << args << ": " << r.output;
        return r.output;
    }
    json get(const std::string& path) const {
        json out = json::parse(run("get " + path), nullptr, false);
        EXPECT_FALSE(out.is_discarded()) << path;
        return out;
    }
};

// Runs a script of tests/app/scripts, its "${SHOT} NAME" lines writing screenshots into shots.
testsupport::CommandResult play(const fs::path& dir, const fs::path& data, const std::string& name, const fs::path& shots) {
    std::string text = testsupport::readFile(fs::path(KLOV_SOURCE_DIR) / "tests" / "app" / "scripts" / name);
    EXPECT_FALSE(text.empty()) << name;
    text = std::regex_replace(text, std::regex(R"(\$\{SHOT\} )"), "screenshot " + shots.string() + "/");
    const fs::path script = dir / name;
    std::ofstream(script) << text;
    return testsupport::runCommand("env -u KLOV_DATA_DIR -u KLOV_STORE '" + std::string(KLOV_EXE) + "' --headless --data-dir '" +
                                   data.string() + "' --script '" + script.string() + "' 2>&1");
}

TEST(ShopMarketOptions, BuyATuneAPackAndTheLanguageThenTheRecordInKlovDb) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "data", shots = dir / "shots";
    fs::create_directories(data);
    fs::create_directories(shots);
    const auto signUp = play(dir.path(), data, "shop_sign_up.script", shots);
    ASSERT_EQ(signUp.status, 0) << signUp.output;

    const StoreTool db{data / "store.sqlite"};
    const json players = db.get("Player --order-by-child pilota --equal-to '\"LUCA BIANCHI\"'");
    ASSERT_EQ(players.size(), 1u) << players.dump();
    const std::string uid = players.begin().key();
    const int difficulty = players.begin().value()["currentDifficulty"].get<int>();
    const std::string me = "Player/" + uid + "/", d = std::to_string(difficulty);
    db.run("set " + me + "currentLevel/" + d + " 4");
    db.run("set " + me + "nToken/" + d + " '\"1000\"'");
    db.run("set " + me + "UnlockedCars/" + d + "/blue/Health 50");

    const auto next = play(dir.path(), data, "shop_market_options.script", shots);
    ASSERT_EQ(next.status, 0) << next.output;
    for (const char* shot : {"options_rus.png", "market_rus.png", "shop_rus.png"}) EXPECT_TRUE(fs::exists(shots / shot)) << shot;

    const json p = db.get(me);
    // 1000 - 10 (a wrench pack) - 600 (the red car) - 30 (its suspensions) - 5 (the save).
    EXPECT_EQ(p["nToken"][d], "355");
    EXPECT_EQ(p["myPacks"][d]["wrench"], "0");
    EXPECT_EQ(p["UnlockedCars"][d]["blue"]["Health"], 60);
    const json& red = p["UnlockedCars"][d]["red"];
    EXPECT_EQ(p["carSelected"][d], "red");
    EXPECT_EQ(red["Health"], 100);
    EXPECT_EQ(red["Gasoline"], 100);
    EXPECT_EQ(red["Shield"], 0);
    EXPECT_EQ(red["nMaxTurbo"], "6");
    ASSERT_TRUE(red["SuspensionsSetting"].is_number_float()) << red.dump();
    EXPECT_NEAR(red["SuspensionsSetting"].get<double>(), 800, 2);
    EXPECT_FALSE(red.contains("TiresSetting"));
    EXPECT_EQ(p["Language"], "ENG");
}
#endif

}  // namespace
