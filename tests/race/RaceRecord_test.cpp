// What the race writes to the player's record and the distance board for given values, and what it
// reads back from a car's node of the record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "race/RaceRecord.hpp"

using nlohmann::json;
using race::RecordWrites;

namespace {

// Each row runs one of the functions as the table is built, then the whole returned set is
// compared, so a write too many fails as surely as a missing one.
TEST(RaceRecord, WritesForGivenValues) {
    const std::string car = "Player/u1/UnlockedCars/2/Car01";
    struct Case {
        const char* what;
        RecordWrites got, want;
    };
    // JSON text and numbers never compare equal, so the rows also fix the stored type:
    // carTurboWrites gives the turbos as "3", while paidRestartWrites and turboPackWrites give the
    // number 3. An empty car path drops only the car's own writes; the tokens or the pack count
    // are still written. A wrench or gasoline pack adds 10 to the level: 40 becomes 50, and 95
    // stops at 100 instead of 105.
    const Case cases[] = {
        {"car levels", race::carStateWrites(car, 70, 40), {{car + "/Gasoline", 70}, {car + "/Health", 40}}},
        {"car levels, no car", race::carStateWrites("", 70, 40), {}},
        {"turbos as text", race::carTurboWrites(car, 3), {{car + "/nTurbo", "3"}}},
        {"turbos, no car", race::carTurboWrites("", 3), {}},
        {"tokens as text", race::tokenWrites("u1", 4, 125), {{"Player/u1/nToken/4", "125"}}},
        {"paid restart",
         race::paidRestartWrites("u1", 2, 7, car, 70, 40, 3),
         {{"Player/u1/nToken/2", "7"}, {car + "/Gasoline", 70}, {car + "/Health", 40}, {car + "/nTurbo", 3}}},
        {"paid restart, no car", race::paidRestartWrites("u1", 2, 7, "", 70, 40, 3), {{"Player/u1/nToken/2", "7"}}},
        {"wrench pack", race::levelPackWrites(race::LevelPack::wrench, car, 40, "u1", 2, 4),
         {{car + "/Health", 50}, {"Player/u1/myPacks/2/wrench", "4"}}},
        {"gasoline pack, never above 100", race::levelPackWrites(race::LevelPack::gasoline, car, 95, "u1", 2, 0),
         {{car + "/Gasoline", 100}, {"Player/u1/myPacks/2/gasoline", "0"}}},
        {"wrench pack, no car", race::levelPackWrites(race::LevelPack::wrench, "", 40, "u1", 2, 4),
         {{"Player/u1/myPacks/2/wrench", "4"}}},
        {"turbo pack: the count as text, the turbos as a number", race::turboPackWrites("u1", 2, 9, car, 3),
         {{"Player/u1/myPacks/2/turbo", "9"}, {car + "/nTurbo", 3}}},
        {"turbo pack, no car", race::turboPackWrites("u1", 2, 9, "", 3), {{"Player/u1/myPacks/2/turbo", "9"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Whether the player already has an entry under the day decides if the counter moves; the entry
// itself is written in every case, so a later race replaces the earlier time.
TEST(RaceRecord, DayLogCountsEachPlayerOncePerDay) {
    const std::string date = "2026-05-01", entry = "Ann - 09:15:00 AM";
    const std::string counter = "LastPlay/2026-05-01/00000_Counter", own = "LastPlay/2026-05-01/u1";
    struct Case {
        const char* what;
        std::optional<json> day;  // the day's node as read; none when the day is new
        RecordWrites want;
    };
    // A stored 4 becomes 5 and the text "7" becomes the number 8. A counter that cannot be read
    // counts as none, so the player is number 1. With u1 already present no counter write appears
    // at all, which leaves the stored 4 as it is.
    const Case cases[] = {
        {"first of the day", std::nullopt, {{counter, 1}, {own, entry}}},
        {"others before", json{{"00000_Counter", 4}, {"u2", "Bob"}}, {{counter, 5}, {own, entry}}},
        {"counter stored as text", json{{"00000_Counter", "7"}}, {{counter, 8}, {own, entry}}},
        {"counter unreadable", json{{"00000_Counter", "x"}}, {{counter, 1}, {own, entry}}},
        {"already in: entry only", json{{"00000_Counter", 4}, {"u1", "Ann - 08:00:00 AM"}}, {{own, entry}}},
    };
    // The function takes a pointer to the day's node, and null stands for a day nobody has played
    // yet.
    for (const auto& c : cases)
        EXPECT_EQ(race::lastPlayWrites(c.day ? &*c.day : nullptr, date, "u1", entry), c.want) << c.what;
}

// The player's own row holds the running total. The race's 12.5 km is added to it, and the same
// new total goes to the country board and the world board.
TEST(RaceRecord, DistanceTotalAddsToTheStoredOne) {
    const race::Driver it{"u1", "Ann", "IT", 2};
    const race::Driver unknown{"u1", "Ann", "??", 2};
    const std::string world = "Leaderboard/2/WW/LeaderboardKM/u1", italy = "Leaderboard/2/IT/LeaderboardKM/u1";
    const json row = {{"kmPercorsi", 100.5}, {"pilota", "Ann"}, {"country", "IT"}};
    const json rowText = {{"kmPercorsi", "20"}};
    const json noKm = {{"pilota", "Ann"}};
    // The kilometres here are values a float holds exactly (12.5, 100.5, 20), so the sums can be
    // compared as JSON without a tolerance.
    auto total = [](float km, const char* country) { return json{{"kmPercorsi", km}, {"pilota", "Ann"}, {"country", country}}; };
    struct Case {
        const char* what;
        bool succeeded;
        // Null means that no row was found; only the succeeded flag tells a first race from a
        // failed read.
        const json* own;
        const race::Driver& who;
        RecordWrites want;
    };
    // 100.5 + 12.5 gives 113, and the text "20" + 12.5 gives 32.5. The first and the last row both
    // pass a null row: after a good read that starts a total at 12.5, but after a failed one it
    // must write nothing, or a stored total would be replaced by this race alone. A row that
    // exists without its kilometres is not restarted either.
    const Case cases[] = {
        {"first race", true, nullptr, it, {{italy, total(12.5f, "IT")}, {world, total(12.5f, "IT")}}},
        {"added to the stored total", true, &row, it, {{italy, total(113.f, "IT")}, {world, total(113.f, "IT")}}},
        {"stored as text", true, &rowText, it, {{italy, total(32.5f, "IT")}, {world, total(32.5f, "IT")}}},
        {"no country code: world only", true, nullptr, unknown, {{world, total(12.5f, "??")}}},
        {"row without km: left alone", true, &noKm, it, {}},
        {"read failed: nothing", false, nullptr, it, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(race::distanceTotalWrites(c.succeeded, c.own, 12.5f, c.who), c.want) << c.what;
}

TEST(RaceRecord, CarStateReadsLevelsAndSettings) {
    // Car01 mixes numbers and text on purpose: its gasoline is the text "60" and must still read
    // as 60.
    const json cars = {
        {"Car01", {{"Health", 80}, {"Gasoline", "60"}, {"nTurbo", 2}, {"TiresSetting", 0.25}}},
        {"Car02", {{"Health", 80}, {"Gasoline", 60}}},
        {"Car03", {{"Health", 80}, {"Gasoline", 60}, {"nTurbo", 1}, {"SuspensionsSetting", "soft"}}},
        {"Car04", 5},
    };
    const auto full = race::readCarState(cars, "Car01");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->levelsRead());
    EXPECT_EQ(*full->health, 80);
    EXPECT_EQ(*full->gasoline, 60);
    EXPECT_EQ(*full->turbo, 2);
    EXPECT_EQ(full->suspensions, -1.f) << "an absent setting reads as -1";
    EXPECT_EQ(full->tires, 0.25f);
    EXPECT_EQ(full->rpm, -1.f);

    // One missing level, here the turbos, is enough to make levelsRead() false, yet the state
    // itself is still returned. A caller has to check both.
    const auto noTurbo = race::readCarState(cars, "Car02");
    ASSERT_TRUE(noTurbo);
    EXPECT_FALSE(noTurbo->levelsRead());

    // The levels and the settings are judged apart: the unreadable "soft" leaves the suspensions
    // empty, unlike the -1 of an absent setting, and levelsRead() stays true.
    const auto badSetting = race::readCarState(cars, "Car03");
    ASSERT_TRUE(badSetting);
    EXPECT_TRUE(badSetting->levelsRead());
    EXPECT_FALSE(badSetting->suspensions) << "a setting that cannot be read is missing";

    EXPECT_FALSE(race::readCarState(cars, "Car04")) << "not an object";
    EXPECT_FALSE(race::readCarState(cars, "Car09")) << "no such car";
    EXPECT_FALSE(race::readCarState(cars, "")) << "no car chosen";
    EXPECT_FALSE(race::readCarState(json(), "Car01")) << "no cars at all";
}

// A child of a node read back: a row from another player or an old record may lack it, hold it
// in another type, or not be an object at all; none of that throws.
TEST(RaceRecord, ChildOfANodeAsRead) {
    const json row = {{"tempo", "00:01:02.5"}, {"n", 7}, {"nText", "7"}, {"km", 12.5}, {"bad", "x"}, {"sub", {{"a", 1}}}};
    EXPECT_EQ(race::textAt(row, "tempo"), "00:01:02.5");
    EXPECT_EQ(race::textAt(row, "n"), "7") << "a number has a text";
    EXPECT_EQ(race::textAt(row, "missing"), std::nullopt);
    EXPECT_EQ(race::textAt(row, "sub"), std::nullopt) << "an object has no text";
    EXPECT_EQ(race::intAt(row, "n"), 7);
    EXPECT_EQ(race::intAt(row, "nText"), 7) << "digits stored as text";
    EXPECT_EQ(race::intAt(row, "bad"), std::nullopt);
    EXPECT_EQ(race::floatAt(row, "km"), 12.5f);
    EXPECT_EQ(race::doubleAt(row, "km"), 12.5);
    EXPECT_EQ(race::doubleAt(row, "missing"), std::nullopt);
    // A null, a text, an array and a number have no children by name. Two of them contain the word
    // "tempo" itself, so a match on the value instead of on a key would show up here.
    for (const json& notARow : {json(), json("tempo"), json::array({"tempo"}), json(3)}) {
        EXPECT_EQ(race::textAt(notARow, "tempo"), std::nullopt) << notARow.dump();
        EXPECT_EQ(race::intAt(notARow, "tempo"), std::nullopt) << notARow.dump();
    }
}

TEST(RaceRecord, EngineShareDropsPerFullTenPointsOfHealth) {
    // Each full ten points lost takes 0.02 off the share. At 91 only 9 points are lost, so it is
    // still 1; at 55 the 45 lost points count as four steps, 1 - 4 * 0.02 = 0.92; at 10 there are
    // nine steps, 0.82.
    const std::pair<int, float> cases[] = {{100, 1.f}, {91, 1.f}, {90, 0.98f}, {55, 0.92f}, {10, 0.82f}};
    for (auto [health, share] : cases) EXPECT_FLOAT_EQ(race::engineShareForHealth(health), share) << health;
}

}  // namespace
