#pragma once
// What a race reads from and writes to the player's record and the distance board, without any
// scene object: each function takes the values it needs and answers with the writes to make (path
// and value, in the order they are made) or with what it read. RoadMove makes the writes, either
// straight to the database or as part of a finished stage's one update.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/backend/Database.hpp"

namespace race {

// One write of a value at a path.
struct RecordWrite {
    std::string path;
    nlohmann::json value;
    bool operator==(const RecordWrite&) const = default;
};
using RecordWrites = std::vector<RecordWrite>;

// Makes each write, not awaited (a path with a refused key is logged and skipped).
void writeAll(const backend::Database& db, const RecordWrites& writes);

// ---- one child of a node as read

// The child key of node (a record, a car's node, a board row) as text, an integer or a number;
// nullopt when node is not an object, has no such child, or the child does not read as one.
std::optional<std::string> textAt(const nlohmann::json& node, std::string_view key);
std::optional<int> intAt(const nlohmann::json& node, std::string_view key);
std::optional<float> floatAt(const nlohmann::json& node, std::string_view key);
std::optional<double> doubleAt(const nlohmann::json& node, std::string_view key);

// ---- the car's state at the start of a race

// A car's levels and settings as read from its node of the record. A level is missing when it is
// absent or unreadable. A setting absent from the node reads as -1; one present but unreadable is
// missing.
struct CarState {
    std::optional<int> health, gasoline, turbo;
    std::optional<float> suspensions, tires, rpm;
    bool levelsRead() const { return health && gasoline && turbo; }
};
// The state of car carId among the cars of a record ("UnlockedCars/<d>"); nullopt when the id is
// empty or the node holds no object for it.
std::optional<CarState> readCarState(const nlohmann::json& cars, const std::string& carId);

// The engine's share of power for a car's health: 2 % less for each full 10 points missing.
float engineShareForHealth(int health);

// ---- the day log of races started

// The writes for a race started on date by uid: the day's counter goes up by one unless uid is in
// the day already (day is the day's node as read, null when the day has none yet), and uid's entry
// is written with entryText ("<pilot> - <time>").
RecordWrites lastPlayWrites(const nlohmann::json* day, const std::string& date, const std::string& uid,
                            const std::string& entryText);

// ---- the car's levels, the turbos and the tokens

// Fuel and health of the car at carPath ("" writes nothing).
RecordWrites carStateWrites(const std::string& carPath, int gasoline, int health);
// The turbos left of the car at carPath ("" writes nothing), stored as text.
RecordWrites carTurboWrites(const std::string& carPath, int nTurbo);
// The tokens of uid at a difficulty, stored as text.
RecordWrites tokenWrites(const std::string& uid, int difficulty, int nToken);
// A paid restart: the tokens left (as text), then the car's fuel, health and turbos as the race
// began (numbers; "" for carPath writes no car).
RecordWrites paidRestartWrites(const std::string& uid, int difficulty, int nToken, const std::string& carPath,
                               int gasoline, int health, int nTurbo);

// ---- the refill packs of the end panel

// The two packs that raise a level of the car by 10 points.
enum class LevelPack { wrench, gasoline };
// One such pack used on the car at carPath ("" writes no car level): the car's Health (wrench) or
// Gasoline 10 points above percent, never above 100, then the packs of that kind left, as text.
RecordWrites levelPackWrites(LevelPack pack, const std::string& carPath, int percent, const std::string& uid,
                             int difficulty, int packsLeft);
// A turbo pack used: the turbo packs left, as text, then the car's turbos (a number; "" for carPath
// writes no car).
RecordWrites turboPackWrites(const std::string& uid, int difficulty, int packsLeft, const std::string& carPath,
                             int nTurbo);

// ---- the distance total

// Who drove the race.
struct Driver {
    std::string uid, pilotName, country;
    int difficulty = 0;
};
// The writes of a race's km added to the driver's total on the world board and, for a country
// code, on the country's board. readSucceeded and ownRow are the answer of the read of the
// driver's row (ownRow null when there is none yet). Nothing is written when the read failed or
// the row holds no readable total (which would otherwise be overwritten).
RecordWrites distanceTotalWrites(bool readSucceeded, const nlohmann::json* ownRow, float km, const Driver& who);

}  // namespace race
