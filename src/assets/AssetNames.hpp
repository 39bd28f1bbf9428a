#pragma once
// Names of the generated pictures, materials, sounds and music in the resources folder, and the
// flag lookup. The build writes the same lists to resources/manifest.json.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
struct Sprite;
}

namespace assets {

// Car identifiers (picture "Sprites/<id>") from the car table (assets/CarTable.hpp): the three every
// player starts with, the shop's by level group, and every car but the special one.
const std::vector<std::string>& startingCars();
struct ShopCarGroup {
    int unlockLevel;
    std::vector<std::string> cars;
};
const std::vector<ShopCarGroup>& shopCars();  // levels 3, 5, 7, 9
std::vector<std::string> allCars();

// "ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA", "RUS": headers and tutorial pages exist for each.
const std::vector<std::string>& languages();

// Difficulty pictures: "Sprites/novice" .. "Sprites/extreme" (index 1..5) and badges "Sprites/d1".."d5".
std::string difficultyPicture(int difficulty);
std::string difficultyBadge(int difficulty);

// Road materials (pictures that tile vertically), as the race names them.
inline constexpr std::string_view kMaterialPrefix = "Sprites/Panorami/Materials/PanoramaRoad";
std::string roadMaterial(std::string_view code);
std::string transitionMaterial(std::string_view from, std::string_view to);
std::string endMaterial(std::string_view code);
std::string riverLakeMaterial();

// Skylines of a finish town; the start skyline carries the finish town's name followed by "START".
std::string skyline(int level, std::string_view town);
std::string startSkyline(int level, std::string_view town);

// Sound effects "Sounds/<name>.wav" and music "Music/<name>.wav", relative to the resources folder.
const std::vector<std::string>& soundNames();
std::filesystem::path soundFile(std::string_view name);
std::filesystem::path musicFile(std::string_view name = "Menu");

// A name the stage data may put into a picture path: [A-Za-z0-9_ -]+.
bool isPictureName(std::string_view name);

// Flags sit at the top of the resources folder under lower-case names ("jp", "world", "l3"): the
// lookup ignores letter case, so "JP" and "jp" are one picture. Only names of ASCII letters and
// digits are looked up; anything else (a path, an empty text) gives none.
std::string flagResource(std::string_view name);  // "" when the name cannot be a flag
std::shared_ptr<engine::Sprite> loadFlag(std::string_view name);

}  // namespace assets
