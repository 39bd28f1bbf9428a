// The record a sign-up creates and the counters it updates, the daily access log, the reading of a
// stored record, the remote switches and the checks of typed text.
#include "accounts/LoginRules.hpp"

#include <spdlog/spdlog.h>

#include <limits>
#include <map>
#include <string_view>

#include "assets/AssetNames.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/SafeNames.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/Services.hpp"

using nlohmann::json;

namespace {

const std::string kDayCounterKey(foundation::kDayCounterKey);

// The node at a key below the record ("UnlockedCars/3/blue/nTurbo"); nothing when a step is absent.
const json* nodeAt(const json& record, std::string_view path) {
    const json* v = &record;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string k(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!v->is_object()) return nullptr;
        auto it = v->find(k);
        if (it == v->end()) return nullptr;
        v = &*it;
    }
    return v;
}

// A value of the record read as its text; nothing when absent or not a scalar.
std::optional<std::string> textAt(const json& record, std::string_view path) {
    const json* v = nodeAt(record, path);
    return v ? foundation::valueText(*v) : std::nullopt;
}

// An optional value: absent takes the creation default; present but unreadable too, with a log line.
template <typename T, typename Parse>
T optionalValue(const json& record, std::string_view path, T fallback, Parse parse, const char* what) {
    const json* v = nodeAt(record, path);
    if (!v || v->is_null()) return fallback;
    if (auto parsed = parse(*v)) return *parsed;
    spdlog::warn("Player record: {} is not readable; the default is used", what);
    return fallback;
}

// Reads Counter/<key> and writes the count plus one. No transaction: two registrations whose reads
// cross both write the same count.
void countRegistration(const backend::Database& db, const std::string& key) {
    auto counter = db.root().child(std::string(foundation::kRegistrationCounters));
    counter.orderByKey().equalTo(key).getValueAsync().continueWith(
        [counter, key](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) return;  // not counted
            auto next = LoginRules::nextRegistrationCount(t.result().child(key).value());
            if (!next) {
                spdlog::warn("Counter/{} is not a whole number; the registration is not counted there", key);
                return;
            }
            counter.child(key).setValueAsync(*next);
        });
}

}  // namespace

nlohmann::ordered_json LoginRules::Player::toJson() const {
    namespace keys = foundation::record;
    nlohmann::ordered_json j;
    j[keys::kCarSelected] = carSelected;
    j[keys::kPilota] = pilota;
    j[keys::kCountry] = country;
    j[keys::kCurrentLevel] = currentLevel;
    j[keys::kCurrentStage] = currentStage;
    j[keys::kCurrentDifficulty] = currentDifficulty;
    return j;
}

json LoginRules::newPlayerTree(const Player& player, const std::string& language,
                                    foundation::Clock::time_point today) {
    // The record starts as the Player JSON; the per-difficulty values then turn carSelected,
    // currentLevel and currentStage into nodes keyed "1" to "5".
    return foundation::newRecordTree(json::parse(player.toJson().dump()), language, foundation::utcDateDmy(today),
                                     assets::startingCars());
}

std::optional<std::int64_t> LoginRules::nextRegistrationCount(const json& storedValue) {
    if (storedValue.is_null()) return 1;
    auto n = foundation::valueToInt64(storedValue);
    if (!n || *n < 0 || *n == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return *n + 1;
}

json LoginRules::lastAccessUpdate(const json& dayNode, const std::string& userId, const std::string& timeText) {
    json update = json::object();
    if (!dayNode.is_object()) {
        update[kDayCounterKey] = 1;  // the first visit of the day
    } else if (!dayNode.contains(userId)) {
        auto stored = dayNode.find(kDayCounterKey);
        if (auto next = nextRegistrationCount(stored == dayNode.end() ? json() : *stored))
            update[kDayCounterKey] = *next;
        else
            spdlog::warn("LastAccess: the day's counter is not a number; left as it is");
    }
    update[userId] = timeText;
    return update;
}

bool LoginRules::isCountableCountry(const std::string& country) {
    return country.size() == 2 && country[0] >= 'A' && country[0] <= 'Z' && country[1] >= 'A' && country[1] <= 'Z' &&
           country != foundation::kWorldArea;
}

void LoginRules::writeNewPlayer(const core::Services& services, const std::string& userId,
                                     const std::string& carSelected, const std::string& pilota, const std::string& country,
                                     int currentLevel, int currentStage, int currentDifficulty) {
    if (!backend::isValidKey(userId)) {
        spdlog::error("writeNewPlayer: the user id is not a valid key; no record written");
        return;
    }
    for (const std::string* text : {&carSelected, &pilota, &country, static_cast<const std::string*>(&clsOptions::language)}) {
        if (!foundation::isValidUtf8(*text)) {
            spdlog::error("writeNewPlayer: a text of the record is not valid UTF-8; no record written");
            return;
        }
    }
    const Player player{carSelected, pilota, country, currentLevel, currentStage, currentDifficulty};
    const backend::Database& db = *services.database;
    try {
        // One write of the whole tree, replacing anything there: the record is complete or absent.
        db.reference(foundation::playerPath(userId))
            .setValueAsync(newPlayerTree(player, clsOptions::language, services.clock->now()));
    } catch (const std::exception& e) {
        spdlog::error("writeNewPlayer: the record could not be written: {}", e.what());
        return;
    }
    if (isCountableCountry(country))
        countRegistration(db, country);
    else
        spdlog::warn("writeNewPlayer: '{}' is not a country code; not counted under a country", country);
    countRegistration(db, std::string(foundation::kWorldArea));
}

void LoginRules::logAccess(const core::Services& services, const std::string& userId) {
    if (!backend::isValidKey(userId)) {
        spdlog::error("LastAccess: the user id is not a valid key; the visit is not logged");
        return;
    }
    // The day and time of the visit are fixed here, once.
    const auto visit = services.clock->now();
    const std::string day = foundation::utcDateIso(visit);
    const std::string time = foundation::utcTime12(visit);
    auto lastAccess = services.database->root().child(std::string(foundation::kLastAccess));
    lastAccess.orderByKey().equalTo(day).getValueAsync().continueWith(
        [lastAccess, day, time, userId](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) return;
            json update = lastAccessUpdate(t.result().child(day).value(), userId, time);
            std::map<std::string, json> children;
            for (auto& [k, v] : update.items()) children[k] = v;
            lastAccess.child(day).updateChildrenAsync(children);  // counter and time together
        });
}

// ---- reading a stored record, the remote switches ----

LoginRules::VersionGate LoginRules::versionGate(const json& stored, const std::string& appVersion) {
    auto text = foundation::valueText(stored);
    if (!text) return VersionGate::Stop;
    auto order = foundation::compareVersions(*text, appVersion);
    if (!order) return VersionGate::Stop;
    return *order > 0 ? VersionGate::NewVersion : VersionGate::Open;
}

LoginRules::MaintenanceGate LoginRules::maintenanceGate(const json& stored) {
    auto text = foundation::valueText(stored);
    if (!text) return MaintenanceGate::Stop;
    return *text == "0" ? MaintenanceGate::Open : MaintenanceGate::Closed;
}

std::string LoginRules::maintenanceText(const std::string& minutes) {
    return "PLEASE\n COME BACK IN: \n" + minutes + " MINUTES";
}

std::optional<LoginRules::RecordValues> LoginRules::readRecord(const json& r) {
    if (!r.is_object()) return std::nullopt;
    namespace keys = foundation::record;
    RecordValues v;
    auto country = textAt(r, keys::kCountry);
    auto pilota = textAt(r, keys::kPilota);
    auto difficulty = foundation::parseInt(textAt(r, keys::kCurrentDifficulty).value_or(""));
    if (!country || !pilota || !difficulty || *difficulty < 1 || *difficulty > 5) return std::nullopt;
    const int d = *difficulty;
    auto car = textAt(r, keys::carSelected(d));
    // The car id becomes a picture path and a database key.
    if (!car || !foundation::isSafePictureName(*car)) return std::nullopt;
    auto tokens = foundation::parseInt(textAt(r, keys::tokens(d)).value_or(""));
    if (!tokens) return std::nullopt;
    v.countryFromCloud = *country;
    v.pilotNameFromCloud = *pilota;
    v.difficultyFromCloud = *difficulty;
    v.carDefaultFromCloud = *car;
    v.nTokenFromCloud = *tokens;
    auto toInt = [](const json& j) { return foundation::valueToInt(j); };
    auto toFloat = [](const json& j) { return foundation::valueToFloat(j); };
    auto toText = [](const json& j) { return foundation::valueText(j); };
    namespace carKey = foundation::carKey;
    namespace fresh = foundation::newRecord;
    v.nTurboFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kTurbo), fresh::kTurbo, toInt, "nTurbo");
    v.nMaxTurboFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kMaxTurbo), fresh::kMaxTurbo, toInt, "nMaxTurbo");
    v.EngineFactorFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kEngineFactor),
                                            static_cast<float>(fresh::kEngineFactor), toFloat, "EngineFactor");
    v.FuelFactorFromCloud = optionalValue(r, keys::carValue(d, *car, carKey::kFuelFactor),
                                          static_cast<float>(fresh::kFuelFactor), toFloat, "FuelFactor");
    v.nWrenchPacksFromCloud = optionalValue(r, keys::packs(d, keys::kWrenchPack), 0, toInt, "myPacks wrench");
    v.nGasPacksFromCloud = optionalValue(r, keys::packs(d, keys::kGasolinePack), 0, toInt, "myPacks gasoline");
    v.nTurboPacksFromCloud = optionalValue(r, keys::packs(d, keys::kTurboPack), 0, toInt, "myPacks turbo");
    v.MusicOnFromCloud = optionalValue(r, keys::kMusicOn, fresh::kSoundOn, toInt, "MusicOn") != 0;
    v.FXOnFromCloud = optionalValue(r, keys::kFxOn, fresh::kSoundOn, toInt, "FXOn") != 0;
    v.controlModeFromCloud = optionalValue(r, keys::kControlMode, std::string(fresh::kControlMode), toText, "controlMode");
    v.languageFromCloud = optionalValue(r, keys::kLanguage, std::string(fresh::kLanguage), toText, "Language");
    return v;
}

// ---- input checks ----

std::string LoginRules::filterPilotName(const std::string& typed) {
    std::string kept;
    for (char c : typed) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        if (ok && kept.size() < 15) kept += c;
    }
    return kept;
}

bool LoginRules::isAcceptableInput(const std::string& text) {
    if (text.size() > 4096 || !foundation::isValidUtf8(text)) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}
