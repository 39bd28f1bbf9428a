/*
 * Builds resource names and paths from short codes, and derives the car lists from the car table.
 * The car lists are computed on first call from carTable() and then kept for the life of the
 * program, so they also keep whatever that table held at that moment, even when it was empty. The
 * other functions mostly join strings without looking at the disk; loadFlag is the exception,
 * passing its name through flagResource before it asks the resources folder for a file.
 */
#include "assets/AssetNames.hpp"

#include <spdlog/spdlog.h>

#include "assets/CarTable.hpp"
#include "platform/engine/Texture.hpp"

namespace assets {

const std::vector<std::string>& startingCars() {
    static const std::vector<std::string> cars = [] {
        std::vector<std::string> out;
        // The starting cars are recognised by level 1, not by their position, and keep the table's
        // order.
        for (const auto& car : carTable())
            if (!car.special && car.level == 1) out.push_back(car.id);
        return out;
    }();
    return cars;
}

const std::vector<ShopCarGroup>& shopCars() {
    static const std::vector<ShopCarGroup> groups = [] {
        std::vector<ShopCarGroup> out;
        for (const auto& car : carTable()) {
            if (car.special || car.level <= 1) continue;
            // A new group opens whenever the level differs from the previous shop car's, so
            // grouping relies on cars of one level standing together: levels 3, 3, 5 give two
            // groups, while 3, 5, 3 would give three, two of them for level 3.
            if (out.empty() || out.back().unlockLevel != car.level) out.push_back({car.level, {}});
            out.back().cars.push_back(car.id);
        }
        return out;
    }();
    return groups;
}

std::vector<std::string> allCars() { return fleetCars(); }

const std::vector<std::string>& languages() {
    static const std::vector<std::string> langs{"ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA", "RUS"};
    return langs;
}

std::string difficultyPicture(int difficulty) {
    static const char* names[] = {"novice", "beginner", "intermediate", "expert", "extreme"};
    if (difficulty < 1 || difficulty > 5) return {};
    // Difficulty counts from 1 and the array from 0, so 3 gives names[2], "Sprites/intermediate".
    // The range check above keeps the index inside the array.
    return std::string("Sprites/") + names[difficulty - 1];
}

std::string difficultyBadge(int difficulty) {
    if (difficulty < 1 || difficulty > 5) return {};
    return "Sprites/d" + std::to_string(difficulty);
}

std::string roadMaterial(std::string_view code) { return std::string(kMaterialPrefix).append(code); }

std::string transitionMaterial(std::string_view from, std::string_view to) {
    return std::string(kMaterialPrefix).append(from).append(to);
}

// The code is written twice before the suffix, as in a transition from a road to itself: code "A"
// ends in "PanoramaRoadAAEND".
std::string endMaterial(std::string_view code) {
    return std::string(kMaterialPrefix).append(code).append(code).append("END");
}

std::string riverLakeMaterial() { return std::string(kMaterialPrefix) + "RiverLake"; }

std::string skyline(int level, std::string_view town) {
    return "Sprites/Skyline/L" + std::to_string(level) + "/" + std::string(town);
}

std::string startSkyline(int level, std::string_view town) { return skyline(level, town) + "START"; }

const std::vector<std::string>& soundNames() {
    static const std::vector<std::string> names{
        "CarSpeed",      "OpponentEngine", "ButtonClick", "TokenPay",     "Token",       "TrafficLight",
        "AutoCrash",     "AutoDeathCrash", "AutoCollision", "AutoRepair", "GasCan",      "TurboCollect",
        "Turbo",         "MaxTurbo",       "Cones",       "ManAtWork",    "Oil",         "CurveEdge",
        "BridgeAlert",   "BridgeNarrowAlert", "Confetti", "FireworksBirth", "FireworksDeath"};
    return names;
}

std::filesystem::path soundFile(std::string_view name) {
    return engine::Resources::root() / "Sounds" / (std::string(name) + ".wav");
}

std::filesystem::path musicFile(std::string_view name) {
    return engine::Resources::root() / "Music" / (std::string(name) + ".wav");
}

bool isPictureName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        // Explicit ASCII ranges keep the answer independent of the locale. Dots and slashes fail,
        // so an accepted name stays a single path component without an extension.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == ' ' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string flagResource(std::string_view name) {
    // Longer names are turned down before any character is examined; exactly 16 still pass.
    if (name.empty() || name.size() > 16) return {};
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
        } else {
            return {};
        }
    }
    return out;
}

std::shared_ptr<engine::Sprite> loadFlag(std::string_view name) {
    const std::string path = flagResource(name);
    if (path.empty()) {
        spdlog::warn("Flag name refused: not a code");
        return nullptr;
    }
    // A well-formed code without a picture gives null quietly, unlike a refused name, which is
    // logged.
    if (engine::Resources::pathOf(path).empty()) return nullptr;
    auto sprite = engine::Resources::loadSprite(path);
    // The sprite carries the caller's spelling, not the lower-case resource name: loading "JP"
    // reads "jp" but names the sprite "JP".
    if (sprite) sprite->name = std::string(name);
    return sprite;
}

}  // namespace assets
