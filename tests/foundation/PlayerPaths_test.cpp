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

// One row of the table below: a label, a call and the exact text it must give.
struct PathCase {
    // Printed when the row fails. It is a free label and is not checked against the call, so keep
    // it in step when a row is edited.
    const char* call;
    // The call is stored and runs only in the loop at the end of the test. Each lambda has a type
    // of its own, and std::function gives them one common type so that they fit in one array.
    std::function<std::string()> path;
    // Compared as a whole and case-sensitively. These strings are where stored data is looked up,
    // so changing one to make a failing row pass means that records saved under the old path are
    // no longer found.
    const char* expected;
};

// The ids, numbers and areas are passed in as arguments, so these rows need no selected player or
// car. The record functions give the part below the player, without a leading slash, and
// playerPath puts "Player/" and the id in front: record::packs(1, record::kWrenchPack) is
// "myPacks/1/wrench" by itself, while playerPath("u1", record::packs(3, "wrench")) is
// "Player/u1/myPacks/3/wrench".
TEST(PlayerPaths, EachCallBuildsItsExactPath) {
    // Many rows pass different numbers so that swapped arguments show up: stageBoardPath(3, "WW",
    // 2, 5) must end in L2S5 under Leaderboard/3. Numbers are written without padding, as in
    // L7S12. Leaderboards join level and stage in one segment, but personal scores keep them
    // apart, as in L4/S6. Rows that check several key constants join them with spaces, converting
    // each to std::string first so that + joins text. A new path function or key needs a row of
    // its own here, because nothing in this test finds it by itself.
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
        {"pilota", [] { return playerPath("u1", record::kPilota); }, "Player/u1/pilota"},
        {"country", [] { return playerPath("u1", record::kCountry); }, "Player/u1/country"},
        {"tokenBlockDay", [] { return playerPath("u1", record::tokenBlockDay(3)); }, "Player/u1/TokenBlock/3/Data"},
        {"tokenBlockClicks", [] { return playerPath("u1", record::tokenBlockClicks(5)); }, "Player/u1/TokenBlock/5/nClick"},
        {"wrench pack", [] { return record::packs(1, record::kWrenchPack); }, "myPacks/1/wrench"},
        {"gasoline pack", [] { return record::packs(2, record::kGasolinePack); }, "myPacks/2/gasoline"},
        {"turbo pack", [] { return record::packs(3, record::kTurboPack); }, "myPacks/3/turbo"},
        {"car fuel", [] { return record::carValue(1, "blue", carKey::kFuelFactor); }, "UnlockedCars/1/blue/FuelFactor"},
        {"car engine", [] { return record::carValue(1, "blue", carKey::kEngineFactor); }, "UnlockedCars/1/blue/EngineFactor"},
        {"car max turbo", [] { return record::carValue(2, "pink", carKey::kMaxTurbo); }, "UnlockedCars/2/pink/nMaxTurbo"},
        {"car turbo", [] { return record::carValue(2, "pink", carKey::kTurbo); }, "UnlockedCars/2/pink/nTurbo"},
        {"car shield", [] { return record::carValue(3, "red", carKey::kShield); }, "UnlockedCars/3/red/Shield"},
        {"car gasoline", [] { return record::carValue(4, "red", carKey::kGasoline); }, "UnlockedCars/4/red/Gasoline"},
        {"car health", [] { return record::carValue(5, "red", carKey::kHealth); }, "UnlockedCars/5/red/Health"},
        {"suspensions", [] { return record::carValue(3, "blue", carKey::kSuspensionsSetting); }, "UnlockedCars/3/blue/SuspensionsSetting"},
        {"tires", [] { return record::carValue(3, "blue", carKey::kTiresSetting); }, "UnlockedCars/3/blue/TiresSetting"},
        {"rpm", [] { return record::carValue(3, "blue", carKey::kRPMSetting); }, "UnlockedCars/3/blue/RPMSetting"},
        {"carValuePath", [] { return carValuePath("Player/u1/UnlockedCars/2/blue", carKey::kTurbo); }, "Player/u1/UnlockedCars/2/blue/nTurbo"},
        {"stageKey", [] { return stageKey(7, 12); }, "L7S12"},
        {"levelKey", [] { return levelKey(10); }, "L10"},
        {"stageBoard", [] { return stageBoardPath(3, "WW", 2, 5); }, "Leaderboard/3/WW/LeaderboardStage/L2S5"},
        {"stageBoard country", [] { return stageBoardPath(1, "IT", 10, 1); }, "Leaderboard/1/IT/LeaderboardStage/L10S1"},
        {"levelBoard", [] { return levelBoardPath(4, "WW", 3); }, "Leaderboard/4/WW/LeaderboardLevel/L3"},
        {"distanceBoard", [] { return distanceBoardPath(5, "DE"); }, "Leaderboard/5/DE/LeaderboardKM"},
        {"boardRow", [] { return boardRowPath(distanceBoardPath(2, "WW"), "u1"); }, "Leaderboard/2/WW/LeaderboardKM/u1"},
        {"personalLevel", [] { return personalLevelPath("u1", 3, 4); }, "PersonalScore/u1/3/L4"},
        {"personalStage", [] { return personalStagePath("u1", 3, 4, 6); }, "PersonalScore/u1/3/L4/S6"},
        {"row pilota", [] { return boardRowPath(stageBoardPath(1, "WW", 1, 1), "u1", rowKey::kPilota); },
         "Leaderboard/1/WW/LeaderboardStage/L1S1/u1/pilota"},
        {"row time", [] { return boardRowPath(levelBoardPath(2, "WW", 3), "u1", rowKey::kTime); },
         "Leaderboard/2/WW/LeaderboardLevel/L3/u1/tempo"},
        {"row keys", [] { return std::string(rowKey::kCountry) + " " + std::string(rowKey::kTime) + " " +
                                 std::string(rowKey::kDistance) + " " + std::string(rowKey::kPoints); },
         "country tempo kmPercorsi points"},
        {"counter", [] { return registrationCounterPath("WW"); }, "Counter/WW"},
        {"counter country", [] { return registrationCounterPath("FR"); }, "Counter/FR"},
        {"lastAccess day", [] { return dayPath(kLastAccess, "2027-01-03"); }, "LastAccess/2027-01-03"},
        {"lastAccess counter", [] { return dayCounterPath(kLastAccess, "2027-01-03"); }, "LastAccess/2027-01-03/00000_Counter"},
        {"lastAccess entry", [] { return dayEntryPath(kLastAccess, "2027-01-03", "u1"); }, "LastAccess/2027-01-03/u1"},
        {"lastPlay counter", [] { return dayCounterPath(kLastPlay, "2027-01-03"); }, "LastPlay/2027-01-03/00000_Counter"},
        {"lastPlay entry", [] { return dayEntryPath(kLastPlay, "2027-01-03", "u1"); }, "LastPlay/2027-01-03/u1"},
        {"currentVersion", [] { return std::string(kCurrentVersion); }, "CurrentVersion"},
        {"underMaintenance", [] { return std::string(kUnderMaintenance); }, "UnderMaintenance"},
        {"lastAvailableLevel", [] { return std::string(kLastAvailableLevel); }, "LastAvailableLevel"},
        {"levelUnlockCars", [] { return std::string(kLevelUnlockCars); }, "LevelUnlockCars"},
        {"bestValueSettings", [] { return std::string(kBestValueSettings) + "/" + levelKey(4); }, "BestValueSettings/L4"},
        {"bestValueSettings keys", [] { return std::string(bestSettingKey::kSuspensions) + " " + std::string(bestSettingKey::kTires) +
                                               " " + std::string(bestSettingKey::kRPM); },
         "Suspensions Tires RPM"},
        {"championship", [] { return championshipPath(2); }, "Championship/2"},
        {"champPosition world", [] { return champPositionPath(3, kWorldArea, "u1"); }, "ChampPosition/3/WW/u1"},
        {"champPosition country", [] { return champPositionPath(4, "IT", "u1"); }, "ChampPosition/4/IT/u1"},
        {"champPosition keys", [] { return std::string(kChampPositionRank) + " " + std::string(kChampPositionPoints); },
         "position points"},
        {"newLevelsNotice", [] { return newLevelsNoticePath(11, "u1"); }, "MessageShown/DownloadL11/u1"},
        {"doubleAdsNotice", [] { return doubleAdsNoticePath("u1"); }, "MessageShown/MaxTurboFromDoubleAds/u1"},
        {"adsMetrics", [] { return std::string(kAdsMetrics); }, "AdsMetrics"},
        {"adsMetrics entry", [] { return adsMetricsPath("2027-01-03", "gasoline", "u1"); }, "AdsMetrics/2027-01-03/gasoline/u1"},
    };
    // The stored call runs here. A mismatch does not end the loop, so one run lists all the rows
    // that are wrong.
    for (const auto& c : cases) EXPECT_EQ(c.path(), c.expected) << c.call;
}

// Unlike the calls above, carPath() takes no arguments. It builds the path from clsOptions: the
// user id, the difficulty and the name of the selected car. When no usable car name is there the
// result is an empty string, so callers have to check for that before they use the path.
TEST(PlayerPaths, TheSelectedCarsRecordNeedsASafeCarId) {
    // The options are shared by the whole test program, so values left by an earlier test, above
    // all a selected car, must go before the first check.
    clsOptions::resetForTesting();
    clsOptions::userID = "u9";
    clsOptions::difficulty = 2;
    // The user id and difficulty are already set, so the missing car alone is enough to make the
    // path empty.
    EXPECT_EQ(carPath(), "") << "no car selected";
    auto sprite = std::make_shared<engine::Sprite>();
    clsOptions::carNameSelected = sprite;
    // The name is set after the sprite has been selected, and the next check still expects it. The
    // path is therefore built from the sprite's name at the time of the call, not from a name
    // remembered at selection.
    sprite->name = "pink";
    // The difficulty of 2 set above becomes the segment in front of the car:
    // Player/u9/UnlockedCars/2/pink.
    EXPECT_EQ(carPath(), "Player/u9/UnlockedCars/2/pink");
    sprite->name = "pi/nk";
    // Used as it is, this name would give Player/u9/UnlockedCars/2/pi/nk, one level deeper than a
    // car record, so values would be read or written in the wrong place.
    EXPECT_EQ(carPath(), "") << "a car id that would add a segment";
    // Leaves no user, difficulty or car behind for later tests. The checks above are all EXPECT,
    // which do not leave the test early, so a failed one still reaches this line.
    clsOptions::resetForTesting();
}

}  // namespace
