#pragma once
// Where the game keeps things in the database: the player's record (and what a new one holds), the
// boards and their rows, the personal scores, the counters, the markers of notices shown once, and
// the nodes kept up outside the game (the remote switches, the car and settings tables, the
// championship). Every path and key is built here, from the user id, the difficulty, the car and the
// board's area passed in at the call, so a change of the layout touches this file only.
// <d> is the difficulty in decimal, <area> "WW" (the whole world) or a country code.
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Database.hpp"

namespace foundation {

// ---- the player's record, "Player/<uid>"

inline constexpr std::string_view kPlayers = "Player";  // the node of all records (by key, by "pilota")
// "Player/<uid>".
std::string playerPath(std::string_view uid);
// "Player/<uid>/<key>", for a key below the record built by one of the record:: functions.
std::string playerPath(std::string_view uid, std::string_view key);

// Keys below the record: what a read of the whole record finds them under, and what playerPath()
// puts below "Player/<uid>".
namespace record {
inline constexpr std::string_view kPilota = "pilota";          // the driver's name, upper case
inline constexpr std::string_view kCountry = "country";        // the driver's country code
inline constexpr std::string_view kCurrentDifficulty = "currentDifficulty";
inline constexpr std::string_view kControlMode = "controlMode";
inline constexpr std::string_view kLanguage = "Language";
inline constexpr std::string_view kAudioSettings = "AudioSettings";  // its kAudioMusic and kAudioFx
inline constexpr std::string_view kAudioMusic = "MusicOn";
inline constexpr std::string_view kAudioFx = "FXOn";
inline constexpr std::string_view kMusicOn = "AudioSettings/MusicOn";
inline constexpr std::string_view kFxOn = "AudioSettings/FXOn";
inline constexpr std::string_view kFriends = "Friends";        // one child per friend's uid
std::string friendOf(std::string_view friendUid);              // "Friends/<friendUid>"

// The nodes with one child per difficulty, and their children.
inline constexpr std::string_view kCarSelected = "carSelected";
inline constexpr std::string_view kCurrentLevel = "currentLevel";
inline constexpr std::string_view kCurrentStage = "currentStage";
inline constexpr std::string_view kTokens = "nToken";
inline constexpr std::string_view kTokenBlock = "TokenBlock";
inline constexpr std::string_view kUnlockedCars = "UnlockedCars";
inline constexpr std::string_view kPacks = "myPacks";
std::string tokens(int difficulty);                            // "nToken/<d>"
std::string tokenBlock(int difficulty);                        // "TokenBlock/<d>" (its "Data", "nClick")
inline constexpr std::string_view kTokenBlockDay = "Data";     // the day of the token videos, "dd/MM/yyyy"
inline constexpr std::string_view kTokenBlockClicks = "nClick";  // the token videos of that day
std::string tokenBlockDay(int difficulty);                     // "TokenBlock/<d>/Data"
std::string tokenBlockClicks(int difficulty);                  // "TokenBlock/<d>/nClick"
std::string cars(int difficulty);                              // "UnlockedCars/<d>" (one child per car)
std::string car(int difficulty, std::string_view car);         // "UnlockedCars/<d>/<car>"
// "UnlockedCars/<d>/<car>/<key>", for one of the carKey:: keys.
std::string carValue(int difficulty, std::string_view car, std::string_view key);
std::string carSelected(int difficulty);                       // "carSelected/<d>"
std::string packs(int difficulty, std::string_view pack);      // "myPacks/<d>/<pack>"
inline constexpr std::string_view kWrenchPack = "wrench";
inline constexpr std::string_view kGasolinePack = "gasoline";
inline constexpr std::string_view kTurboPack = "turbo";
std::string currentLevel(int difficulty);                      // "currentLevel/<d>"
std::string currentStage(int difficulty);                      // "currentStage/<d>"
}  // namespace record

// The keys of a car's record, "UnlockedCars/<d>/<car>".
namespace carKey {
inline constexpr std::string_view kFuelFactor = "FuelFactor";
inline constexpr std::string_view kEngineFactor = "EngineFactor";
inline constexpr std::string_view kMaxTurbo = "nMaxTurbo";
inline constexpr std::string_view kTurbo = "nTurbo";
inline constexpr std::string_view kShield = "Shield";
inline constexpr std::string_view kGasoline = "Gasoline";
inline constexpr std::string_view kHealth = "Health";
// The tuning, absent until unlocked.
inline constexpr std::string_view kSuspensionsSetting = "SuspensionsSetting";
inline constexpr std::string_view kTiresSetting = "TiresSetting";
inline constexpr std::string_view kRPMSetting = "RPMSetting";
}  // namespace carKey

// "<carRecordPath>/<key>": a value below a car's record whose path is at hand (carPath()).
std::string carValuePath(std::string_view carRecordPath, std::string_view key);

// ---- a new player's record

// What a record starts with; a reader takes these too for a key a record may lack.
namespace newRecord {
inline constexpr int kDifficulties = 5;  // difficulties "1" to "5", each with its own progress
inline constexpr std::string_view kCar = "blue";
inline constexpr int kLevel = 1;
inline constexpr int kStage = 1;
inline constexpr int kTokens = 50;
inline constexpr int kTokenClicks = 0;
inline constexpr int kFuelFactor = 1;
inline constexpr int kEngineFactor = 1;
inline constexpr int kMaxTurbo = 5;
inline constexpr int kTurbo = 5;
inline constexpr int kShield = 0;
inline constexpr int kGasoline = 100;
inline constexpr int kHealth = 100;
inline constexpr int kSoundOn = 1;  // music and effects
inline constexpr std::string_view kControlMode = "twoHands";
inline constexpr std::string_view kLanguage = "ENG";  // when none was chosen
}  // namespace newRecord

// The whole tree of a new record: it starts as the given fields (the driver's name, country and
// difficulty), then gets the sound settings, the control mode, the language ("" writes English) and
// for each difficulty the selected car, level, stage, tokens, the token-video block dated tokenDay
// ("dd/MM/yyyy") and the given starting cars; a node of these replaces a field of the same name.
nlohmann::json newRecordTree(nlohmann::json fields, std::string_view language, std::string_view tokenDay,
                             const std::vector<std::string>& startingCars);

// ---- the boards, "Leaderboard/<d>/<area>/..."

inline constexpr std::string_view kWorldArea = "WW";  // the area of the whole world

// "L<level>S<stage>" and "L<level>": the keys of a stage's and a level's board.
std::string stageKey(int level, int stage);
std::string levelKey(int level);
// "Leaderboard/<d>/<area>/LeaderboardStage/L<level>S<stage>": the best times of one stage.
std::string stageBoardPath(int difficulty, std::string_view area, int level, int stage);
// "Leaderboard/<d>/<area>/LeaderboardLevel/L<level>": the best totals of one level.
std::string levelBoardPath(int difficulty, std::string_view area, int level);
// "Leaderboard/<d>/<area>/LeaderboardKM": the distances driven.
std::string distanceBoardPath(int difficulty, std::string_view area);
// A player's row of a board: "<board>/<uid>", and "<board>/<uid>/<key>" for one of the rowKey:: keys.
std::string boardRowPath(std::string_view board, std::string_view uid);
std::string boardRowPath(std::string_view board, std::string_view uid, std::string_view key);
// The keys of a row (of the boards, and "points" of the championship).
namespace rowKey {
inline constexpr std::string_view kPilota = "pilota";
inline constexpr std::string_view kCountry = "country";
inline constexpr std::string_view kTime = "tempo";            // a stage's or a level's time text
inline constexpr std::string_view kDistance = "kmPercorsi";   // the kilometres driven
inline constexpr std::string_view kPoints = "points";         // championship points
}  // namespace rowKey

// ---- the player's own times, "PersonalScore/<uid>/<d>/L<level>" (one child "S<stage>" per finished stage)

std::string personalLevelPath(std::string_view uid, int difficulty, int level);
std::string personalStagePath(std::string_view uid, int difficulty, int level, int stage);

// ---- the counters

inline constexpr std::string_view kRegistrationCounters = "Counter";
// "Counter/<area>": players registered with that country code, or in all ("WW").
std::string registrationCounterPath(std::string_view area);
inline constexpr std::string_view kLastAccess = "LastAccess";  // who reached the sign-in gate, per UTC day
inline constexpr std::string_view kLastPlay = "LastPlay";      // who started a race, per UTC day
inline constexpr std::string_view kDayCounterKey = "00000_Counter";
// "<LastAccess|LastPlay>/<date>", "…/<date>/00000_Counter" and "…/<date>/<uid>".
std::string dayPath(std::string_view log, std::string_view date);
std::string dayCounterPath(std::string_view log, std::string_view date);
std::string dayEntryPath(std::string_view log, std::string_view date, std::string_view uid);

// ---- the nodes kept up outside the game (read only)

// The remote switches.
inline constexpr std::string_view kCurrentVersion = "CurrentVersion";      // the version a build must have
inline constexpr std::string_view kUnderMaintenance = "UnderMaintenance";  // "0", or the minutes to wait
inline constexpr std::string_view kLastAvailableLevel = "LastAvailableLevel";  // the newest published level
// "LevelUnlockCars": one child per car id, the level from which the car can be bought.
inline constexpr std::string_view kLevelUnlockCars = "LevelUnlockCars";
// "BestValueSettings": one child per level key "L<level>", the best car settings of that level
// (read by key), each with the three keys below.
inline constexpr std::string_view kBestValueSettings = "BestValueSettings";
namespace bestSettingKey {
inline constexpr std::string_view kSuspensions = "Suspensions";
inline constexpr std::string_view kTires = "Tires";
inline constexpr std::string_view kRPM = "RPM";
}  // namespace bestSettingKey
// "Championship/<d>": the world championship table of a difficulty, one row per uid.
std::string championshipPath(int difficulty);
// "ChampPosition/<d>/<area>/<uid>": the player's rank in a championship, its "position" and "points".
std::string champPositionPath(int difficulty, std::string_view area, std::string_view uid);
inline constexpr std::string_view kChampPositionRank = "position";
inline constexpr std::string_view kChampPositionPoints = "points";

// ---- the markers of notices shown once per player ("" under the uid)

// "MessageShown/DownloadL<level>/<uid>": told that levels up to this one were published.
std::string newLevelsNoticePath(int level, std::string_view uid);
// "MessageShown/MaxTurboFromDoubleAds/<uid>": told of the turbo the two refill videos give.
std::string doubleAdsNoticePath(std::string_view uid);

// ---- the ad counters

// "AdsMetrics": one child per UTC day "yyyy-MM-dd", below it one per kind of video.
inline constexpr std::string_view kAdsMetrics = "AdsMetrics";
// "AdsMetrics/<date>/<kind>/<uid>": the videos of that kind the user started that day.
std::string adsMetricsPath(std::string_view date, std::string_view kind, std::string_view uid);

// ---- the signed-in player, from the game state

// The selected car's id ("" when none).
std::string selectedCarId();
// The selected car's record for the current difficulty; empty (logged) when there is no car or its
// id is not a safe key.
std::string carPath();
// A write that is not awaited; a path with a refused key is logged and skipped.
void writeValue(const backend::Database& db, const std::string& path, const nlohmann::json& value);

}  // namespace foundation
