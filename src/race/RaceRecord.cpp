/*
 * Turns the values of a race into lists of paths and values for the player's record and the
 * distance boards, and reads optional values back out of JSON nodes. Apart from writeAll, the
 * functions touch no database: a caller gets a list from one of the builders, may join it with
 * others, and then hands it on. An empty list stands for nothing to write, so there is no separate
 * failure result.
 */
#include "race/RaceRecord.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>

#include "foundation/Formatting.hpp"
#include "foundation/PlayerPaths.hpp"
#include "race/StageEnd.hpp"
#include "race/itemLeaderboardDistance.hpp"

namespace race {

void writeAll(const backend::Database& db, const RecordWrites& writes) {
    for (const auto& w : writes) foundation::writeValue(db, w.path, w.value);
}

namespace {

// The return type is taken from read itself, a reader that answers with an optional, so a missing
// child and an unreadable one both come out as nullopt. The contains test must come first: on a
// const node, operator[] with an absent key is undefined behaviour in nlohmann::json.
template <class Read>
auto childAs(const nlohmann::json& node, std::string_view key, Read read) -> decltype(read(node)) {
    if (!node.is_object() || !node.contains(key)) return std::nullopt;
    return read(node[key]);
}

}  // namespace

std::optional<std::string> textAt(const nlohmann::json& node, std::string_view key) {
    return childAs(node, key, foundation::valueText);
}
std::optional<int> intAt(const nlohmann::json& node, std::string_view key) {
    return childAs(node, key, foundation::valueToInt);
}
std::optional<float> floatAt(const nlohmann::json& node, std::string_view key) {
    return childAs(node, key, foundation::valueToFloat);
}
std::optional<double> doubleAt(const nlohmann::json& node, std::string_view key) {
    return childAs(node, key, foundation::valueToDouble);
}

std::optional<CarState> readCarState(const nlohmann::json& cars, const std::string& carId) {
    // The car's id is looked up as one key, whatever it holds.
    if (carId.empty() || !cars.is_object() || !cars.contains(carId)) return std::nullopt;
    const nlohmann::json& node = cars[carId];
    if (!node.is_object()) return std::nullopt;
    CarState s;
    namespace carKey = foundation::carKey;
    s.health = intAt(node, carKey::kHealth);
    s.gasoline = intAt(node, carKey::kGasoline);
    s.turbo = intAt(node, carKey::kTurbo);
    // Unlike a level, an absent setting is an answer of its own, so the lambda tests for the key
    // itself instead of going through floatAt, which would give nullopt for both cases.
    auto settingOf = [&](std::string_view k) -> std::optional<float> {
        if (!node.contains(k)) return -1.f;
        return foundation::valueToFloat(node[k]);
    };
    s.suspensions = settingOf(carKey::kSuspensionsSetting);
    s.tires = settingOf(carKey::kTiresSetting);
    s.rpm = settingOf(carKey::kRPMSetting);
    return s;
}

// The division is between integers and drops the remainder: health 75 gives 25 / 10 = 2 steps and
// a share of 0.96, while 91 to 100 all give 1. At health 0 the share is 0.8.
float engineShareForHealth(int health) { return 1.f - 0.02f * static_cast<float>((100 - health) / 10); }

RecordWrites lastPlayWrites(const nlohmann::json* day, const std::string& date, const std::string& uid,
                            const std::string& entryText) {
    RecordWrites out;
    // A second start by the same uid on one day replaces only the entry, so the counter counts
    // players and not races.
    const bool alreadyIn = day && day->is_object() && day->contains(uid);
    if (!alreadyIn) {
        // With no day node the first counter is 1; a stored 7 becomes 8. A day whose counter
        // cannot be read starts again at 1.
        int counter = 1;
        if (day) {
            auto stored = intAt(*day, foundation::kDayCounterKey);
            if (!stored) spdlog::warn("Day log counter unreadable; counting from 0");
            counter = stored.value_or(0) + 1;
        }
        out.push_back({foundation::dayCounterPath(foundation::kLastPlay, date), counter});
    }
    out.push_back({foundation::dayEntryPath(foundation::kLastPlay, date, uid), entryText});
    return out;
}

RecordWrites carStateWrites(const std::string& carPath, int gasoline, int health) {
    if (carPath.empty()) return {};
    return {{foundation::carValuePath(carPath, foundation::carKey::kGasoline), gasoline},
            {foundation::carValuePath(carPath, foundation::carKey::kHealth), health}};
}

RecordWrites carTurboWrites(const std::string& carPath, int nTurbo) {
    if (carPath.empty()) return {};
    return {{foundation::carValuePath(carPath, foundation::carKey::kTurbo), std::to_string(nTurbo)}};
}

RecordWrites tokenWrites(const std::string& uid, int difficulty, int nToken) {
    return {{foundation::playerPath(uid, foundation::record::tokens(difficulty)), std::to_string(nToken)}};
}

RecordWrites paidRestartWrites(const std::string& uid, int difficulty, int nToken, const std::string& carPath,
                               int gasoline, int health, int nTurbo) {
    RecordWrites out = tokenWrites(uid, difficulty, nToken);
    for (auto& w : carStateWrites(carPath, gasoline, health)) out.push_back(std::move(w));
    if (!carPath.empty()) out.push_back({foundation::carValuePath(carPath, foundation::carKey::kTurbo), nTurbo});
    return out;
}

namespace {

RecordWrite packsLeftWrite(const std::string& uid, int difficulty, std::string_view pack, int packsLeft) {
    return {foundation::playerPath(uid, foundation::record::packs(difficulty, pack)), std::to_string(packsLeft)};
}

}  // namespace

RecordWrites levelPackWrites(LevelPack pack, const std::string& carPath, int percent, const std::string& uid,
                             int difficulty, int packsLeft) {
    const bool wrench = pack == LevelPack::wrench;
    RecordWrites out;
    namespace keys = foundation::record;
    // Without a car path the pack is still counted as used. With one, 40 becomes 50 and 95 becomes
    // 100.
    if (!carPath.empty())
        out.push_back({foundation::carValuePath(carPath, wrench ? foundation::carKey::kHealth : foundation::carKey::kGasoline),
                       std::min(100, percent + 10)});
    out.push_back(packsLeftWrite(uid, difficulty, wrench ? keys::kWrenchPack : keys::kGasolinePack, packsLeft));
    return out;
}

RecordWrites turboPackWrites(const std::string& uid, int difficulty, int packsLeft, const std::string& carPath,
                             int nTurbo) {
    RecordWrites out{packsLeftWrite(uid, difficulty, foundation::record::kTurboPack, packsLeft)};
    if (!carPath.empty()) out.push_back({foundation::carValuePath(carPath, foundation::carKey::kTurbo), nTurbo});
    return out;
}

RecordWrites distanceTotalWrites(bool readSucceeded, const nlohmann::json* ownRow, float km, const Driver& who) {
    // Three cases: a failed read writes nothing, a successful read without a row starts from 0,
    // and a row with a readable total is added to. A stored 120.5 km and a race of 12.25 km give
    // 132.75.
    bool update = readSucceeded;
    float previous = 0;
    if (update && ownRow) {
        const auto& row = *ownRow;
        auto v = floatAt(row, foundation::rowKey::kDistance);
        if (v) previous = *v;
        else spdlog::warn("Own distance record without km: not updated");
        update = v.has_value();
    }
    if (!update) return {};
    // Made in the order of their paths.
    std::map<std::string, nlohmann::json> writes;
    const itemLeaderboardDistance item(previous + km, who.pilotName, who.country);
    // One parsed object serves both boards, so the two copies of the driver's row hold the same
    // total.
    const auto json = nlohmann::json::parse(item.toJson());
    const int d = who.difficulty;
    writes[foundation::boardRowPath(foundation::distanceBoardPath(d, foundation::kWorldArea), who.uid)] = json;
    if (isCountryArea(who.country))
        writes[foundation::boardRowPath(foundation::distanceBoardPath(d, who.country), who.uid)] = json;
    else
        spdlog::warn("Country is not a country code: country copy not written");
    RecordWrites out;
    for (auto& [path, value] : writes) out.push_back({path, std::move(value)});
    return out;
}

}  // namespace race
