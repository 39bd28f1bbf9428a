// Every path of the database the game reads or writes, from the one place that builds them: each
// call against the exact path, so a wrong or missing segment fails here by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/engine/Texture.hpp"

namespace {

using namespace foundation;

struct PathCase {
    const char* call;
    std::function<std::string()> path;
    const char* expected;
};

TEST(PlayerPaths, EachCallBuildsItsExactPath) {
    const PathCase cases[] = {
        {"playerPath", [] { return playerPath("u1"); }, "Player/u1"},
        {"tokens", [] { return playerPath("u1", record::tokens(3)); }, "Player/u1/nToken/3"},
        {"tokenBlock", [] { return playerPath("u1", record::tokenBlock(2)); }, "Player/u1/TokenBlock/2"},
        {"cars", [] { return playerPath("u1", record::cars(5)); }, "Player/u1/UnlockedCars/5"},
        {"car", [] { return playerPath("u1", record::car(4, "blue")); }, "Player/u1/UnlockedCars/4/blue"},
        {"carSelected", [] { return playerPath("u1", record::carSelected(1)); }, "Player/u1/carSelected/1"},
        {"packs", [] { return playerPath("u1", record::packs(3, "wrench")); }, "Player/u1/myPacks/3/wrench"},
        {"currentLevel", [] { return playerPath("u1", record::currentLevel(2)); }, "Player/u1/currentLevel/2"},
        {"currentStage", [] { return playerPath("u1", record::currentStage(2)); }, "Player/u1/currentStage/2"},
        {"currentDifficulty", [] { return playerPath("u1", record::kCurrentDifficulty); }, "Player/u1/currentDifficulty"},
        {"controlMode", [] { return playerPath("u1", record::kControlMode); }, "Player/u1/controlMode"},
        {"language", [] { return playerPath("u1", record::kLanguage); }, "Player/u1/Language"},
        {"music", [] { return playerPath("u1", record::kMusicOn); }, "Player/u1/AudioSettings/MusicOn"},
        {"fx", [] { return playerPath("u1", record::kFxOn); }, "Player/u1/AudioSettings/FXOn"},
        {"friends", [] { return playerPath("u1", record::kFriends); }, "Player/u1/Friends"},
        {"friendOf", [] { return playerPath("u1", record::friendOf("u2")); }, "Player/u1/Friends/u2"},
        {"stageKey", [] { return stageKey(7, 12); }, "L7S12"},
        {"levelKey", [] { return levelKey(10); }, "L10"},
        {"stageBoard", [] { return stageBoardPath(3, "WW", 2, 5); }, "Leaderboard/3/WW/LeaderboardStage/L2S5"},
        {"stageBoard country", [] { return stageBoardPath(1, "IT", 10, 1); }, "Leaderboard/1/IT/LeaderboardStage/L10S1"},
        {"levelBoard", [] { return levelBoardPath(4, "WW", 3); }, "Leaderboard/4/WW/LeaderboardLevel/L3"},
        {"distanceBoard", [] { return distanceBoardPath(5, "DE"); }, "Leaderboard/5/DE/LeaderboardKM"},
        {"boardRow", [] { return boardRowPath(distanceBoardPath(2, "WW"), "u1"); }, "Leaderboard/2/WW/LeaderboardKM/u1"},
        {"personalLevel", [] { return personalLevelPath("u1", 3, 4); }, "PersonalScore/u1/3/L4"},
        {"personalStage", [] { return personalStagePath("u1", 3, 4, 6); }, "PersonalScore/u1/3/L4/S6"},
        {"counter", [] { return registrationCounterPath("WW"); }, "Counter/WW"},
        {"counter country", [] { return registrationCounterPath("FR"); }, "Counter/FR"},
        {"lastAccess day", [] { return dayPath(kLastAccess, "2027-01-03"); }, "LastAccess/2027-01-03"},
        {"lastAccess counter", [] { return dayCounterPath(kLastAccess, "2027-01-03"); }, "LastAccess/2027-01-03/00000_Counter"},
        {"lastAccess entry", [] { return dayEntryPath(kLastAccess, "2027-01-03", "u1"); }, "LastAccess/2027-01-03/u1"},
        {"lastPlay counter", [] { return dayCounterPath(kLastPlay, "2027-01-03"); }, "LastPlay/2027-01-03/00000_Counter"},
        {"lastPlay entry", [] { return dayEntryPath(kLastPlay, "2027-01-03", "u1"); }, "LastPlay/2027-01-03/u1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.path(), c.expected) << c.call;
}

TEST(PlayerPaths, TheSelectedCarsRecordNeedsASafeCarId) {
    clsOptions::resetForTesting();
    clsOptions::userID = "u9";
    clsOptions::difficulty = 2;
    EXPECT_EQ(carPath(), "") << "no car selected";
    auto sprite = std::make_shared<engine::Sprite>();
    clsOptions::carNameSelected = sprite;
    sprite->name = "pink";
    EXPECT_EQ(carPath(), "Player/u9/UnlockedCars/2/pink");
    sprite->name = "pi/nk";
    EXPECT_EQ(carPath(), "") << "a car id that would add a segment";
    clsOptions::resetForTesting();
}

}  // namespace
