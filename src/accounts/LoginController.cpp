/*
 * Creates player records and keeps the counts of registrations and of daily visits. The rules that
 * work out a new value take the stored JSON and return what to write, or nothing when the stored
 * value cannot be counted on from; they touch no database themselves. writeNewPlayer and logAccess
 * do the traffic: they check the user id first, since it becomes part of a path, then read,
 * compute and write. Neither waits for its writes to be confirmed.
 */
#include "accounts/LoginController.hpp"

#include <spdlog/spdlog.h>

#include <limits>

#include "assets/AssetNames.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Database.hpp"

using nlohmann::json;

namespace {

const std::string kDayCounterKey(foundation::kDayCounterKey);

// Reads Counter/<key> and writes the count plus one. No transaction: two registrations whose reads
// cross both write the same count.
void countRegistration(const backend::Database& db, const std::string& key) {
    auto counter = db.root().child(std::string(foundation::kRegistrationCounters));
    // Reads just the one counter. If it does not exist yet, its value is null and the count starts
    // at 1.
    counter.orderByKey().equalTo(key).getValueAsync().continueWith(
        [counter, key](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) return;  // not counted
            auto next = LoginController::nextRegistrationCount(t.result().child(key).value());
            if (!next) {
                spdlog::warn("Counter/{} is not a whole number; the registration is not counted there", key);
                return;
            }
            counter.child(key).setValueAsync(*next);
        });
}

}  // namespace

nlohmann::ordered_json LoginController::Player::toJson() const {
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

// Dumping and parsing turns the ordered JSON into the plain json type newRecordTree takes. The
// dump throws on text that is not valid UTF-8, which is why writeNewPlayer checks its texts
// beforehand.
json LoginController::newPlayerTree(const Player& player, const std::string& language,
                                    foundation::Clock::time_point today) {
    // The record starts as the Player JSON; the per-difficulty values then turn carSelected,
    // currentLevel and currentStage into nodes keyed "1" to "5".
    return foundation::newRecordTree(json::parse(player.toJson().dump()), language, foundation::utcDateDmy(today),
                                     assets::startingCars());
}

// A missing counter gives 1 and a stored 7 gives 8. Text, negative numbers and the largest 64-bit
// value give nothing, so the caller leaves the stored value alone and the addition cannot
// overflow.
std::optional<std::int64_t> LoginController::nextRegistrationCount(const json& storedValue) {
    if (storedValue.is_null()) return 1;
    auto n = foundation::valueToInt64(storedValue);
    if (!n || *n < 0 || *n == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return *n + 1;
}

// The day's counter counts players, not visits. With a stored count of 3, a player new to the day
// yields the count 4 and their time; one already listed yields only the new time, which replaces
// the earlier one.
json LoginController::lastAccessUpdate(const json& dayNode, const std::string& userId, const std::string& timeText) {
    json update = json::object();
    if (!dayNode.is_object()) {
        update[kDayCounterKey] = 1;  // the first visit of the day
    } else if (!dayNode.contains(userId)) {
        // A day node without a counter is treated like a null one and starts at 1.
        auto stored = dayNode.find(kDayCounterKey);
        if (auto next = nextRegistrationCount(stored == dayNode.end() ? json() : *stored))
            update[kDayCounterKey] = *next;
        else
            spdlog::warn("LastAccess: the day's counter is not a number; left as it is");
    }
    update[userId] = timeText;
    return update;
}

// Two ASCII capitals are required, so "IT" passes and "it" does not. The world area is refused
// because writeNewPlayer counts it separately; accepting it would count one registration twice.
bool LoginController::isCountableCountry(const std::string& country) {
    return country.size() == 2 && country[0] >= 'A' && country[0] <= 'Z' && country[1] >= 'A' && country[1] <= 'Z' &&
           country != foundation::kWorldArea;
}

void LoginController::writeNewPlayer(const core::Services& services, const std::string& userId,
                                     const std::string& carSelected, const std::string& pilota, const std::string& country,
                                     int currentLevel, int currentStage, int currentDifficulty) {
    if (!backend::isValidKey(userId)) {
        spdlog::error("writeNewPlayer: the user id is not a valid key; no record written");
        return;
    }
    // The cast gives all four pointers the same type, which the braced list needs.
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
        // Leaving here skips the counters, so a record that could not be put together is not
        // counted as a registration.
        spdlog::error("writeNewPlayer: the record could not be written: {}", e.what());
        return;
    }
    if (isCountableCountry(country))
        countRegistration(db, country);
    else
        spdlog::warn("writeNewPlayer: '{}' is not a country code; not counted under a country", country);
    // Counted for the world even when the country was not countable.
    countRegistration(db, std::string(foundation::kWorldArea));
}

void LoginController::logAccess(const core::Services& services, const std::string& userId) {
    if (!backend::isValidKey(userId)) {
        spdlog::error("LastAccess: the user id is not a valid key; the visit is not logged");
        return;
    }
    // The day and time of the visit are fixed here, once.
    const auto visit = services.clock->now();
    // Both texts come from the same instant. An answer that arrives after midnight is still logged
    // under the day the visit began.
    const std::string day = foundation::utcDateIso(visit);
    const std::string time = foundation::utcTime12(visit);
    auto lastAccess = services.database->root().child(std::string(foundation::kLastAccess));
    lastAccess.orderByKey().equalTo(day).getValueAsync().continueWith(
        [lastAccess, day, time, userId](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) return;
            json update = lastAccessUpdate(t.result().child(day).value(), userId, time);
            std::map<std::string, json> children;
            for (auto& [k, v] : update.items()) children[k] = v;
            // An update touches only the named children. Setting the node instead would erase the
            // other players' visits of that day.
            lastAccess.child(day).updateChildrenAsync(children);  // counter and time together
        });
}
