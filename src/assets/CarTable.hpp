#pragma once
// The car table: every car of the game with its name, statistics and price, read once from
// cars.json in the resources folder (the build copies assets/cars.json there; the picture tools read
// the same file). Cars are in carousel order; the first three are the starting cars.
//
// "carabinieri" is the one special car: an Italian police car that the shop never sells and the
// carousel has no card for. Only an operator gives it (klov-db writes it under a player's
// UnlockedCars and carSelected); it then races with its own statistics, and the carousel stays
// still while it is the selected car.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

struct CarInfo {
    std::string id;      // picture "Sprites/<id>", the key under UnlockedCars and carSelected
    std::string name;    // shown on the carousel card and in the shop
    int level = 0;       // sold from this level on (1: a starting car); 0 for the special car
    int price = 0;       // tokens; 0 for the starting cars and the special car
    double engineFactor = 1;
    double fuelFactor = 1;
    int maxTurbo = 5;
    bool special = false;
};

// What the shop charges for a car's settings (the "tuning" entry of the table).
struct TuningPrices {
    int suspensionsPercent = 5;
    int tiresPercent = 10;
    int rpmPercent = 20;
    int freeCarPrice = 300;  // the price the unlock costs of a starting car are taken from
    int saveCost = 5;
};
// The tuning prices of the table in the resources folder (the defaults above when it has none).
const TuningPrices& tuningPrices();
std::optional<TuningPrices> parseTuningPrices(const nlohmann::json& table, std::string& error);

// percent % of price, rounded to the nearest whole token, a tie to the even one (5 % of 30 is 2).
int percentOf(int price, int percent);

inline constexpr std::string_view kCarabinieri = "carabinieri";

// The table of the resources folder, read on first use. A missing or malformed file is logged and
// gives an empty table.
const std::vector<CarInfo>& carTable();
// The car of that id, or nullptr.
const CarInfo* findCar(std::string_view id);
// The cars with a carousel card and a place in the shop (every car but the special one), in order.
std::vector<std::string> fleetCars();

// Reads a table from the text of cars.json; an error text when it is not one.
std::optional<std::vector<CarInfo>> parseCarTable(const nlohmann::json& table, std::string& error);
std::optional<std::vector<CarInfo>> readCarTable(const std::filesystem::path& file, std::string& error);

}  // namespace assets
