#pragma once
// Where the game keeps things in the database: the player's record, the boards, the personal
// scores and the day counters. Every path is built here, from the user id, the difficulty, the car
// and the board's area passed in at the call, so a change of the layout touches this file only.
// <d> is the difficulty in decimal, <area> "WW" (the whole world) or a country code.
#include <string>
#include <string_view>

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
std::string tokens(int difficulty);                            // "nToken/<d>"
std::string tokenBlock(int difficulty);                        // "TokenBlock/<d>" (its "Data", "nClick")
std::string cars(int difficulty);                              // "UnlockedCars/<d>" (one child per car)
std::string car(int difficulty, std::string_view car);         // "UnlockedCars/<d>/<car>"
std::string carSelected(int difficulty);                       // "carSelected/<d>"
std::string packs(int difficulty, std::string_view pack);      // "myPacks/<d>/<pack>"
std::string currentLevel(int difficulty);                      // "currentLevel/<d>"
std::string currentStage(int difficulty);                      // "currentStage/<d>"
inline constexpr std::string_view kCurrentDifficulty = "currentDifficulty";
inline constexpr std::string_view kControlMode = "controlMode";
inline constexpr std::string_view kLanguage = "Language";
inline constexpr std::string_view kMusicOn = "AudioSettings/MusicOn";
inline constexpr std::string_view kFxOn = "AudioSettings/FXOn";
inline constexpr std::string_view kFriends = "Friends";        // one child per friend's uid
std::string friendOf(std::string_view friendUid);              // "Friends/<friendUid>"
}  // namespace record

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
// A player's row of a board: "<board>/<uid>".
std::string boardRowPath(std::string_view board, std::string_view uid);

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

// ---- the signed-in player, from the game state

// The selected car's id ("" when none).
std::string selectedCarId();
// The selected car's record for the current difficulty; empty (logged) when there is no car or its
// id is not a safe key.
std::string carPath();
// A write that is not awaited; a path with a refused key is logged and skipped.
void writeValue(const backend::Database& db, const std::string& path, const nlohmann::json& value);

}  // namespace foundation
