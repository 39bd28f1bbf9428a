/*
 * Reads cars.json into checked car entries and tuning prices, and answers lookups over them.
 * Parsing is separate from loading: the parse functions take JSON and report failure through an
 * empty optional and an error text, while carTable() and tuningPrices() load the file once, log a
 * failure and fall back to an empty list or the default prices. The two loaders open the file
 * independently, so a bad car entry does not affect the tuning prices. findCar and fleetCars work
 * on the cached table.
 */
#include "assets/CarTable.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <fstream>
#include <set>

#include "assets/AssetNames.hpp"
#include "platform/engine/Texture.hpp"

namespace assets {

// All or nothing: the first bad entry abandons the whole list, so a caller never receives part of
// a table. The error text is written only on failure.
std::optional<std::vector<CarInfo>> parseCarTable(const nlohmann::json& table, std::string& error) {
    if (!table.is_object() || !table.contains("cars") || !table["cars"].is_array()) {
        error = "the table has no list \"cars\"";
        return std::nullopt;
    }
    // Without price entries this is an empty object, and the first car that is not special then
    // fails for want of a price.
    const auto& prices = table.value("priceByLevel", nlohmann::json::object());
    std::vector<CarInfo> cars;
    std::set<std::string> seen;
    for (const auto& c : table["cars"]) {
        CarInfo car;
        try {
            car.id = c.at("id").get<std::string>();
            car.name = c.at("name").get<std::string>();
            // Read before the level because it decides whether level and price are needed at all;
            // a special car keeps 0 for both, even if its entry lists a level.
            car.special = c.value("special", false);
            car.engineFactor = c.at("engineFactor").get<double>();
            car.fuelFactor = c.at("fuelFactor").get<double>();
            car.maxTurbo = c.at("maxTurbo").get<int>();
            if (!car.special) {
                car.level = c.at("level").get<int>();
                // JSON keys are text, so level 3 is looked up as "3". Level 1 needs an entry too,
                // though its cars are not sold.
                const auto price = prices.find(std::to_string(car.level));
                if (price == prices.end()) {
                    error = car.id + ": no price for level " + std::to_string(car.level);
                    return std::nullopt;
                }
                car.price = price->get<int>();
            }
        } catch (const nlohmann::json::exception& e) {
            error = "a car entry is malformed: " + std::string(e.what());
            return std::nullopt;
        }
        // The id becomes a picture path and a database key.
        if (!isPictureName(car.id) || car.id.find_first_of(" -") != std::string::npos) {
            error = "car id '" + car.id + "' is not a plain name";
            return std::nullopt;
        }
        // The insert both tests and records the id; its second result is false when the id was
        // already there.
        if (!seen.insert(car.id).second) {
            error = "car id '" + car.id + "' is listed twice";
            return std::nullopt;
        }
        if (car.maxTurbo < 0 || car.maxTurbo > 10) {
            error = car.id + ": the turbo capacity must be 0 to 10";
            return std::nullopt;
        }
        cars.push_back(std::move(car));
    }
    return cars;
}

std::optional<std::vector<CarInfo>> readCarTable(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot open " + file.string();
        return std::nullopt;
    }
    // The last argument turns exceptions off, so bad text comes back as a discarded value, tested
    // next.
    nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    if (table.is_discarded()) {
        error = file.string() + " is not JSON";
        return std::nullopt;
    }
    return parseCarTable(table, error);
}

// The product is formed in 64 bits so that a large price cannot overflow before the division.
// Quotient and remainder then decide the rounding: 5 % of 35 is 175, remainder 75, so 2; 5 % of 50
// is 250, a tie on the even quotient 2, which stays.
int percentOf(int price, int percent) {
    const long long scaled = static_cast<long long>(price) * percent;
    long long q = scaled / 100;
    const long long r = scaled % 100;
    if (r > 50 || (r == 50 && q % 2 != 0)) ++q;
    return static_cast<int>(q);
}

std::optional<TuningPrices> parseTuningPrices(const nlohmann::json& table, std::string& error) {
    TuningPrices t;
    // A table without the entry is not an error. A file that could not be opened or parsed also
    // ends here, since a discarded value is no object, and yields the defaults without a log line.
    if (!table.is_object() || !table.contains("tuning")) return t;
    const auto& j = table["tuning"];
    // Once the entry exists, all five values are required; one missing key rejects it rather than
    // mixing in a default.
    try {
        t.suspensionsPercent = j.at("suspensionsPercent").get<int>();
        t.tiresPercent = j.at("tiresPercent").get<int>();
        t.rpmPercent = j.at("rpmPercent").get<int>();
        t.freeCarPrice = j.at("freeCarPrice").get<int>();
        t.saveCost = j.at("saveCost").get<int>();
    } catch (const nlohmann::json::exception& e) {
        error = "the tuning entry is malformed: " + std::string(e.what());
        return std::nullopt;
    }
    for (int v : {t.suspensionsPercent, t.tiresPercent, t.rpmPercent, t.freeCarPrice, t.saveCost})
        if (v < 0) {
            error = "a tuning price is negative";
            return std::nullopt;
        }
    return t;
}

const TuningPrices& tuningPrices() {
    static const TuningPrices prices = [] {
        std::ifstream in(engine::Resources::root() / "cars.json");
        nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
        std::string error;
        auto t = parseTuningPrices(table, error);
        if (!t) {
            spdlog::error("Car table: {}", error);
            return TuningPrices{};
        }
        return *t;
    }();
    return prices;
}

const std::vector<CarInfo>& carTable() {
    static const std::vector<CarInfo> table = [] {
        std::string error;
        auto cars = readCarTable(engine::Resources::root() / "cars.json", error);
        if (!cars) {
            spdlog::error("Car table: {}", error);
            return std::vector<CarInfo>{};
        }
        return *cars;
    }();
    return table;
}

// The pointer leads into the cached table, which is never changed after loading, so it stays valid
// while the program runs and the caller must not free it.
const CarInfo* findCar(std::string_view id) {
    for (const auto& car : carTable())
        if (car.id == id) return &car;
    return nullptr;
}

std::vector<std::string> fleetCars() {
    std::vector<std::string> out;
    for (const auto& car : carTable())
        if (!car.special) out.push_back(car.id);
    return out;
}

}  // namespace assets
