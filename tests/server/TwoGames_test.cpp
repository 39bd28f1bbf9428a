// Two games on one machine, pointed at one klov-server, see each other's times on the stage board:
// two headless games (each with its own data folder) sign up, race stage 1 at the same time and
// send their times through the server; at their next start each opens the stage's board, and both
// boards list both players.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/backend/HttpClient.hpp"
#include "platform/backend/Store.hpp"
#include "platform/backend/Tree.hpp"
#include "platform/core/BuildInfo.hpp"
#include "support/Files.hpp"
#include "support/TestServer.hpp"

#if defined(KLOV_EXE)

namespace fs = std::filesystem;

namespace {

struct Game {
    std::string name, email;
    fs::path data;
    testsupport::CommandResult run;
};

// The script with its ${NAME}-style fields filled in, written beside the game's data folder.
fs::path script(const std::string& file, const Game& g, const fs::path& snapshot) {
    std::string text = testsupport::readFile(fs::path(KLOV_SOURCE_DIR) / "tests" / "server" / "scripts" / file);
    text = std::regex_replace(text, std::regex(R"(\$\{NAME\})"), g.name);
    text = std::regex_replace(text, std::regex(R"(\$\{EMAIL\})"), g.email);
    text = std::regex_replace(text, std::regex(R"(\$\{SNAPSHOT\})"), snapshot.string());
    fs::path out = g.data.parent_path() / (g.name + "_" + file);
    std::ofstream(out) << text;
    return out;
}

// Both games run the script at once, each in its own process.
void runBoth(std::vector<Game>& games, const std::string& url, const std::string& file, const fs::path& shots,
             const std::string& extra = {}) {
    std::vector<std::thread> threads;
    for (auto& g : games) {
        const fs::path s = script(file, g, shots / (g.name + ".txt"));
        // The test driver names race the short stages of the test stage database; the scripts never
        // steer, and this seed's traffic leaves the car a life. The game's simulated clock waits for
        // the server's answers, however long they take.
        const std::string command = "env -u KLOV_DATA_DIR -u KLOV_STORE -u KLOV_BACKEND '" KLOV_EXE "' --headless --seed 3 --backend " + url +
                                    " --data-dir '" + g.data.string() + "' --script '" + s.string() + "' " + extra + " 2>&1";
        threads.emplace_back([&g, command] { g.run = testsupport::runCommand(command); });
    }
    for (auto& t : threads) t.join();
}

TEST(TwoGames, OnOneServerSeeEachOthersTimesOnTheStageBoard) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    server::ServerConfig config;
    config.storageRoot = core::build::kStorageDir;  // the bucket the games download the stages from
    testsupport::TestServer gateway(pg.conninfo(), folder / "server", config);
    ASSERT_TRUE(gateway.started());

    // What an operator puts on a new server first: the remote switches and settings of the seed,
    // with this build's version as the current one.
    nlohmann::json seed;
    ASSERT_FALSE(backend::parseJsonText(testsupport::readFile(backend::defaultSeedFile()), seed));
    seed["CurrentVersion"] = core::build::kVersion;
    backend::HttpClient http;
    ASSERT_EQ(http.send("PATCH", gateway.url() + "/.json", seed.dump(), gateway.operatorToken()).status, 200);

    std::vector<Game> games{{"KESTREL417", "kestrel417@example.com", folder / "a" / "data", {}},
                            {"KESTREL562", "kestrel562@example.com", folder / "b" / "data", {}}};
    for (auto& g : games) fs::create_directories(g.data);
    const fs::path shots = folder / "shots";
    fs::create_directories(shots);

    runBoth(games, gateway.url(), "two_games_race.script", shots);
    for (const auto& g : games) ASSERT_EQ(g.run.status, 0) << g.name << ":\n" << g.run.output;
    runBoth(games, gateway.url(), "two_games_board.script", shots);
    for (const auto& g : games) ASSERT_EQ(g.run.status, 0) << g.name << ":\n" << g.run.output;

    // The times the server holds for stage 1, and the boards both games showed.
    const auto boards = nlohmann::json::parse(http.send("GET", gateway.url() + "/Leaderboard.json", {}, {}).body);
    nlohmann::json board;
    if (boards.is_object())
        for (const auto& [difficulty, world] : boards.items())
            if (world.contains("WW") && world["WW"].contains("LeaderboardStage") && world["WW"]["LeaderboardStage"].contains("L1S1"))
                board = world["WW"]["LeaderboardStage"]["L1S1"];
    ASSERT_EQ(board.size(), 2u) << boards.dump();
    for (const auto& g : games) {
        const std::string shown = testsupport::readFile(shots / (g.name + ".txt"));
        ASSERT_FALSE(shown.empty()) << g.name << " wrote no snapshot";
        for (const auto& [uid, record] : board.items()) {
            EXPECT_NE(shown.find(record["pilota"].get<std::string>()), std::string::npos) << g.name << "'s board misses " << record["pilota"];
            // The board shows a time "00:01:02.345..." as 01':02".345 (the snapshot writes " as \").
            std::smatch t;
            const std::string tempo = record["tempo"];
            ASSERT_TRUE(std::regex_search(tempo, t, std::regex(R"((\d+):(\d+):(\d+)\.(\d{3}))"))) << tempo;
            const std::string time = t[2].str() + "':" + t[3].str() + "\\\"." + t[4].str();
            EXPECT_NE(shown.find(time), std::string::npos) << g.name << "'s board misses the time " << time << ":\n" << shown;
        }
    }
}

// An invite link on a server: the game's one multi-path update makes both players friends (the new
// player in ANNA's list, ANNA in the new player's), the friends panel shows her, and a removal at the
// next start takes both entries away; every value the game wrote on the way passed the server's rules.
TEST(TwoGames, AnInviteLinkMakesFriendsOnTheServerAndARemovalUndoesIt) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    server::ServerConfig config;
    config.storageRoot = core::build::kStorageDir;
    testsupport::TestServer gateway(pg.conninfo(), folder / "server", config);
    ASSERT_TRUE(gateway.started());
    nlohmann::json seed;
    ASSERT_FALSE(backend::parseJsonText(testsupport::readFile(backend::defaultSeedFile()), seed));
    seed["CurrentVersion"] = core::build::kVersion;
    seed["Player"]["anna"] = {{"pilota", "ANNA"}, {"country", "FR"}, {"carSelected", {{"3", "pink"}}}};
    backend::HttpClient http;
    ASSERT_EQ(http.send("PATCH", gateway.url() + "/.json", seed.dump(), gateway.operatorToken()).status, 200);
    std::vector<Game> games{{"KESTREL733", "kestrel733@example.com", folder / "a" / "data", {}}};
    fs::create_directories(games[0].data);
    const fs::path shots = folder / "shots";
    fs::create_directories(shots);
    auto friendsOf = [&](const std::string& uid) {
        return nlohmann::json::parse(http.send("GET", gateway.url() + "/Player/" + uid + "/Friends.json", {}, {}).body);
    };

    runBoth(games, gateway.url(), "invite_sign_up.script", shots, "--link 'https://klov.racing/invite?id=anna'");
    ASSERT_EQ(games[0].run.status, 0) << games[0].run.output;
    const auto annas = friendsOf("anna");
    ASSERT_TRUE(annas.is_object() && annas.size() == 1) << annas.dump() << "\n" << games[0].run.output;
    const std::string uid = annas.begin().key();
    EXPECT_EQ(annas[uid], "");
    EXPECT_EQ(friendsOf(uid), nlohmann::json({{"anna", ""}}));
    EXPECT_EQ(nlohmann::json::parse(http.send("GET", gateway.url() + "/Player/" + uid + "/pilota.json", {}, {}).body), "KESTREL733");

    runBoth(games, gateway.url(), "invite_remove.script", shots);
    ASSERT_EQ(games[0].run.status, 0) << games[0].run.output;
    EXPECT_TRUE(friendsOf("anna").is_null()) << friendsOf("anna").dump();
    EXPECT_TRUE(friendsOf(uid).is_null()) << friendsOf(uid).dump();
    EXPECT_EQ(nlohmann::json::parse(http.send("GET", gateway.url() + "/Player/anna/pilota.json", {}, {}).body), "ANNA");
    // The game logs the server's refusals: none came.
    EXPECT_EQ(games[0].run.output.find("Permission denied"), std::string::npos) << games[0].run.output;
    EXPECT_EQ(games[0].run.output.find("rules allow"), std::string::npos) << games[0].run.output;
}

}  // namespace

#endif
