// The car table of assets/cars.json against the seed's LevelUnlockCars, the shop's prices and the
// game's pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "assets/AssetNames.hpp"
#include "assets/CarTable.hpp"
#include "platform/engine/Texture.hpp"

namespace {


// Holds the car table to the data it must agree with. The first test parses the JSON from the
// source tree and compares it with the seed, a price list and starting cars written out here; the
// second goes through the lookups that take no path and loads a sprite for each car; the third
// feeds broken tables to the parser and looks for a telling fragment in its error text. A car
// added to the JSON therefore also needs a seed entry, a picture and new counts here.
TEST(CarTable, AgreesWithTheSeedAndTheShop) {
    std::string error;
    auto cars = assets::readCarTable(std::filesystem::path(KLOV_SOURCE_DIR) / "assets" / "cars.json", error);
    ASSERT_TRUE(cars) << error;
    std::ifstream seedFile(std::filesystem::path(KLOV_SOURCE_DIR) / "assets" / "seed.json");
    const auto seed = nlohmann::json::parse(seedFile);
    const auto& unlock = seed.at("LevelUnlockCars");
    int fleet = 0;
    // Prices by level are restated by hand: a level 5 car must cost 900. A level outside these
    // five makes at() throw, which fails the test, so a new price level has to be added here too.
    const std::map<int, int> prices{{1, 0}, {3, 600}, {5, 900}, {7, 1200}, {9, 1500}};
    for (const auto& car : *cars) {
        SCOPED_TRACE(car.id);
        // Skipped before the count, so fleet covers the sold cars: 15 of the 16 in the table.
        if (car.special) {
            EXPECT_FALSE(unlock.contains(car.id)) << "the special car is never sold";
            continue;
        }
        ++fleet;
        ASSERT_TRUE(unlock.contains(car.id));
        EXPECT_EQ(unlock.at(car.id).get<int>(), car.level);
        EXPECT_EQ(car.price, prices.at(car.level));
        EXPECT_FALSE(car.name.empty());
        EXPECT_GE(car.maxTurbo, 5);
    }
    EXPECT_EQ(fleet, 15);
    // The loop found each fleet car in the seed; equal sizes add the other direction, that the
    // seed names no car the table lacks.
    EXPECT_EQ(static_cast<int>(unlock.size()), fleet);
    // The carousel's first three are the starting cars every record owns.
    ASSERT_GE(cars->size(), 3u);
    EXPECT_EQ((std::vector<std::string>{(*cars)[0].id, (*cars)[1].id, (*cars)[2].id}),
              (std::vector<std::string>{"blue", "pink", "rainbow"}));
    EXPECT_EQ(assets::startingCars(), (std::vector<std::string>{"blue", "pink", "rainbow"}));
    EXPECT_EQ(assets::shopCars().size(), 4u);
    // Level 1 cars cost 0 and form no shop group, so five price levels give four groups and the
    // first opens at level 3.
    EXPECT_EQ(assets::shopCars()[0].unlockLevel, 3);
    EXPECT_EQ(assets::shopCars()[0].cars, (std::vector<std::string>{"red", "green", "yellow"}));
}

TEST(CarTable, TheGameReadsTheBuiltCopyAndEveryCarHasItsPicture) {
    ASSERT_EQ(assets::carTable().size(), 16u);
    const auto* special = assets::findCar(assets::kCarabinieri);
    ASSERT_TRUE(special);
    EXPECT_TRUE(special->special);
    for (const auto& car : assets::carTable()) EXPECT_TRUE(engine::Resources::loadSprite("Sprites/" + car.id)) << car.id;
    EXPECT_EQ(assets::fleetCars().size(), 15u);
}

TEST(CarTable, MalformedTablesAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "no list"},
        {R"({"cars":[{"id":"a b","name":"x","level":1,"engineFactor":1,"fuelFactor":1,"maxTurbo":5}],"priceByLevel":{"1":0}})", "not a plain name"},
        {R"({"cars":[{"id":"x","name":"x","level":2,"engineFactor":1,"fuelFactor":1,"maxTurbo":5}],"priceByLevel":{"1":0}})", "no price"},
        {R"({"cars":[{"id":"x","name":"x","level":1,"engineFactor":1,"fuelFactor":1,"maxTurbo":11}],"priceByLevel":{"1":0}})", "0 to 10"},
        {R"({"cars":[{"id":"x","name":"x","level":1,"engineFactor":1,"fuelFactor":1,"maxTurbo":5},{"id":"x","name":"y","level":1,"engineFactor":1,"fuelFactor":1,"maxTurbo":5}],"priceByLevel":{"1":0}})", "twice"},
        {R"({"cars":[{"id":"x","level":1}],"priceByLevel":{"1":0}})", "malformed"},
    };
    // The texts are all valid JSON, so json::parse does not throw and the refusal has to come from
    // parseCarTable itself.
    for (auto [text, why] : cases) {
        std::string error;
        EXPECT_FALSE(assets::parseCarTable(nlohmann::json::parse(text), error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

}  // namespace
