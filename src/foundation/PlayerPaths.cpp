/*
 * Builds the database paths by joining segments with "/", lays out the tree of a new player's
 * record and sends single writes. Most functions depend only on their arguments; the record:: ones
 * give keys relative to a player, which playerPath puts below the uid. The selected car's path is
 * the exception: it reads the game state in clsOptions at the call. Joining checks nothing, so a
 * bad segment is caught only by the car id check in carPath or by the reference check in
 * writeValue.
 */
#include "foundation/PlayerPaths.hpp"

#include <spdlog/spdlog.h>

#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"

namespace foundation {

namespace {

// The segments joined by "/".
template <typename... Parts>
std::string join(const Parts&... parts) {
    // Segments are appended left to right, with the slash put before each one but the first:
    // "Player", "u1" and "nToken/2" give "Player/u1/nToken/2". A segment may itself hold slashes,
    // which is how nested keys are passed. An empty one still gets its slash, so "Player" and ""
    // give "Player/".
    std::string path;
    bool first = true;
    ((path.append(first ? "" : "/").append(parts), first = false), ...);
    return path;
}

std::string number(int n) { return std::to_string(n); }

std::string board(int difficulty, std::string_view area, std::string_view kind) {
    return join(std::string_view("Leaderboard"), number(difficulty), area, kind);
}

}  // namespace

std::string playerPath(std::string_view uid) { return join(kPlayers, uid); }
std::string playerPath(std::string_view uid, std::string_view key) { return join(kPlayers, uid, key); }

namespace record {
std::string tokens(int difficulty) { return join(kTokens, number(difficulty)); }
std::string tokenBlock(int difficulty) { return join(kTokenBlock, number(difficulty)); }
std::string tokenBlockDay(int difficulty) { return join(tokenBlock(difficulty), kTokenBlockDay); }
std::string tokenBlockClicks(int difficulty) { return join(tokenBlock(difficulty), kTokenBlockClicks); }
std::string cars(int difficulty) { return join(kUnlockedCars, number(difficulty)); }
std::string car(int difficulty, std::string_view car) { return join(cars(difficulty), car); }
// The parameter car hides the function of that name, hence the record:: qualifier in the body.
std::string carValue(int difficulty, std::string_view car, std::string_view key) {
    return join(record::car(difficulty, car), key);
}
std::string carSelected(int difficulty) { return join(kCarSelected, number(difficulty)); }
std::string packs(int difficulty, std::string_view pack) { return join(kPacks, number(difficulty), pack); }
std::string currentLevel(int difficulty) { return join(kCurrentLevel, number(difficulty)); }
std::string currentStage(int difficulty) { return join(kCurrentStage, number(difficulty)); }
std::string friendOf(std::string_view friendUid) { return join(kFriends, friendUid); }
}  // namespace record

// Needs a non-empty record path: with "" the result is "/Gasoline", which names neither player nor
// car. Test the result of carPath() before passing it here.
std::string carValuePath(std::string_view carRecordPath, std::string_view key) { return join(carRecordPath, key); }

nlohmann::json newRecordTree(nlohmann::json fields, std::string_view language, std::string_view tokenDay,
                             const std::vector<std::string>& startingCars) {
    using nlohmann::json;
    using namespace record;
    // Anything but an object, null included, is dropped for an empty object, since the string keys
    // below need one.
    json tree = fields.is_object() ? std::move(fields) : json::object();
    tree[kAudioSettings] = {{kAudioMusic, newRecord::kSoundOn}, {kAudioFx, newRecord::kSoundOn}};
    tree[kControlMode] = newRecord::kControlMode;
    tree[kLanguage] = language.empty() ? newRecord::kLanguage : language;
    // From here on these locals hide the record:: functions of the same names. Each starts as null
    // and turns into an object at its first string key.
    json carSelected, currentLevel, currentStage, tokens, tokenBlock, unlocked;
    for (int d = 1; d <= newRecord::kDifficulties; ++d) {
        // The key must be text: "1" makes an object member, while the integer 1 would make these
        // nodes arrays.
        const std::string k = number(d);
        carSelected[k] = newRecord::kCar;
        currentLevel[k] = newRecord::kLevel;
        currentStage[k] = newRecord::kStage;
        tokens[k] = newRecord::kTokens;
        tokenBlock[k] = {{kTokenBlockDay, tokenDay}, {kTokenBlockClicks, newRecord::kTokenClicks}};
        // With no starting cars the loop adds nothing and unlocked stays null; a car listed twice
        // is just written again with the same values.
        for (const auto& car : startingCars)
            unlocked[k][car] = {{carKey::kFuelFactor, newRecord::kFuelFactor}, {carKey::kEngineFactor, newRecord::kEngineFactor},
                                {carKey::kMaxTurbo, newRecord::kMaxTurbo},     {carKey::kTurbo, newRecord::kTurbo},
                                {carKey::kShield, newRecord::kShield},         {carKey::kGasoline, newRecord::kGasoline},
                                {carKey::kHealth, newRecord::kHealth}};
    }
    tree[kCarSelected] = carSelected;
    tree[kCurrentLevel] = currentLevel;
    tree[kCurrentStage] = currentStage;
    tree[kTokens] = tokens;
    tree[kTokenBlock] = tokenBlock;
    tree[kUnlockedCars] = unlocked;
    return tree;
}

// The letters keep the numbers apart: level 1 stage 12 is "L1S12", level 11 stage 2 is "L11S2".
std::string stageKey(int level, int stage) { return "L" + number(level) + "S" + number(stage); }
std::string levelKey(int level) { return "L" + number(level); }

std::string stageBoardPath(int difficulty, std::string_view area, int level, int stage) {
    return join(board(difficulty, area, "LeaderboardStage"), stageKey(level, stage));
}
std::string levelBoardPath(int difficulty, std::string_view area, int level) {
    return join(board(difficulty, area, "LeaderboardLevel"), levelKey(level));
}
std::string distanceBoardPath(int difficulty, std::string_view area) { return board(difficulty, area, "LeaderboardKM"); }
std::string boardRowPath(std::string_view board, std::string_view uid) { return join(board, uid); }
std::string boardRowPath(std::string_view board, std::string_view uid, std::string_view key) {
    return join(board, uid, key);
}

std::string personalLevelPath(std::string_view uid, int difficulty, int level) {
    return join(std::string_view("PersonalScore"), uid, number(difficulty), levelKey(level));
}
// Unlike the board key "L2S3", the stage is a child of its level here ("L2/S3"), so one read of
// personalLevelPath brings all stages of the level.
std::string personalStagePath(std::string_view uid, int difficulty, int level, int stage) {
    return join(personalLevelPath(uid, difficulty, level), "S" + number(stage));
}

std::string championshipPath(int difficulty) { return join(std::string_view("Championship"), number(difficulty)); }
std::string champPositionPath(int difficulty, std::string_view area, std::string_view uid) {
    return join(std::string_view("ChampPosition"), number(difficulty), area, uid);
}

std::string newLevelsNoticePath(int level, std::string_view uid) {
    return join(std::string_view("MessageShown"), "DownloadL" + number(level), uid);
}
std::string doubleAdsNoticePath(std::string_view uid) {
    return join(std::string_view("MessageShown"), std::string_view("MaxTurboFromDoubleAds"), uid);
}

std::string adsMetricsPath(std::string_view date, std::string_view kind, std::string_view uid) {
    return join(kAdsMetrics, date, kind, uid);
}

std::string registrationCounterPath(std::string_view area) { return join(kRegistrationCounters, area); }
std::string dayPath(std::string_view log, std::string_view date) { return join(log, date); }
// The counter is a sibling of the uid entries, so a loop over a day's children meets it too.
std::string dayCounterPath(std::string_view log, std::string_view date) { return join(log, date, kDayCounterKey); }
std::string dayEntryPath(std::string_view log, std::string_view date, std::string_view uid) { return join(log, date, uid); }

std::string selectedCarId() { return clsOptions::carNameSelected ? clsOptions::carNameSelected->name : std::string(); }

// The path is a snapshot: after a change of user, difficulty or car it still names the old record,
// so ask again rather than keep it.
std::string carPath() {
    const std::string id = selectedCarId();
    if (id.empty()) return {};
    // A "/" inside the id would add a level and point at another node.
    if (!isSafeKeySegment(id)) {
        spdlog::warn("Car id refused: not a valid database key");
        return {};
    }
    return playerPath(clsOptions::userID, record::car(clsOptions::difficulty, id));
}

void writeValue(const backend::Database& db, const std::string& path, const nlohmann::json& value) {
    auto ref = db.reference(path);
    if (!ref.isValid()) {
        spdlog::warn("Write refused: a path segment is not a valid key");
        return;
    }
    // The returned task is dropped, so the caller learns nothing of a write that fails later.
    ref.setValueAsync(value);
}

}  // namespace foundation
