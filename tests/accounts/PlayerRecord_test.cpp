// The new player record, the registration counters and the daily access log, as values.
#include <gtest/gtest.h>

#include "accounts/LoginController.hpp"

using nlohmann::json;

namespace {

// Checks the LoginController functions that work out a new player's record, the next registration
// count and the daily access update, as plain values without a store. This usual player feeds the
// record tests, which compare the resulting tree with one written out in full and then vary the
// language and the date. The counter and access tests run tables of stored values, including texts
// and unusable ones, against the expected result.
LoginController::Player usualPlayer() { return {"blue", "MARIO ROSSI", "IT", 1, 1, 3}; }

// One car's starting values, shared by the three cars under each of the five keys of UnlockedCars,
// so a change here alters fifteen entries of the golden tree.
json startingCar() {
    return json::parse(R"({"FuelFactor":1,"EngineFactor":1,"nMaxTurbo":5,"nTurbo":5,"Shield":0,"Gasoline":100,"Health":100})");
}

}  // namespace

TEST(PlayerRecord, PlayerJsonKeepsItsFieldOrder) {
    // Compared as text because the order matters. It is not alphabetical, so a plain
    // nlohmann::json, which sorts its keys, could not produce it.
    EXPECT_EQ(usualPlayer().toJson().dump(),
              R"({"carSelected":"blue","pilota":"MARIO ROSSI","country":"IT","currentLevel":1,"currentStage":1,"currentDifficulty":3})");
}

TEST(PlayerRecord, NewRecordIsExactlyTheGoldenTree) {
    auto today = foundation::utcTime(2026, 3, 4, 23, 59, 0);
    // The day comes first and both parts are padded to two digits: 4 March gives 04/03/2026.
    json perDay = {{"Data", "04/03/2026"}, {"nClick", 0}};
    json cars = {{"blue", startingCar()}, {"pink", startingCar()}, {"rainbow", startingCar()}};
    // The player's single car, level and stage are spread over the keys 1 to 5, while
    // currentDifficulty stays one number.
    json golden = {
        {"carSelected", {{"1", "blue"}, {"2", "blue"}, {"3", "blue"}, {"4", "blue"}, {"5", "blue"}}},
        {"pilota", "MARIO ROSSI"},
        {"country", "IT"},
        {"currentLevel", {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}}},
        {"currentStage", {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}}},
        {"currentDifficulty", 3},
        {"AudioSettings", {{"MusicOn", 1}, {"FXOn", 1}}},
        {"controlMode", "twoHands"},
        {"Language", "DEU"},
        {"nToken", {{"1", 50}, {"2", 50}, {"3", 50}, {"4", 50}, {"5", 50}}},
        {"TokenBlock", {{"1", perDay}, {"2", perDay}, {"3", perDay}, {"4", perDay}, {"5", perDay}}},
        {"UnlockedCars", {{"1", cars}, {"2", cars}, {"3", cars}, {"4", cars}, {"5", cars}}},
    };
    json tree = LoginController::newPlayerTree(usualPlayer(), "DEU", today);
    // This equality treats 50 and 50.0 as the same number, so it cannot show the stored type; the
    // is_number_integer checks below do.
    EXPECT_EQ(tree, golden) << tree.dump(1);
    // Integers stay integers (readers convert through the text, but the form is part of the record).
    EXPECT_TRUE(tree["nToken"]["3"].is_number_integer());
    EXPECT_TRUE(tree["UnlockedCars"]["2"]["pink"]["EngineFactor"].is_number_integer());
}

TEST(PlayerRecord, AbsentLanguageIsWrittenAsEnglish) {
    json tree = LoginController::newPlayerTree(usualPlayer(), "", foundation::utcTime(2026, 1, 1));
    EXPECT_EQ(tree["Language"], "ENG");
}

TEST(PlayerRecord, TokenDayIsTheUtcDate) {
    // 23:30 UTC on 31 Dec is still 31 Dec in UTC, whatever the local zone says.
    json tree = LoginController::newPlayerTree(usualPlayer(), "ITA", foundation::utcTime(2026, 12, 31, 23, 30));
    EXPECT_EQ(tree["TokenBlock"]["5"]["Data"], "31/12/2026");
}

TEST(RegistrationCounter, NextCountFromTheStoredValue) {
    // No next value means the stored counter cannot be counted on and is left as it is. 41, "41"
    // and 41.0 all give 42 and a leading space is accepted, but a fraction, a negative number or a
    // text that is not wholly a number gives none.
    struct Case {
        json stored;
        std::optional<std::int64_t> next;
    } cases[] = {
        {json(nullptr), 1},       {json(0), 1},    {json(41), 42},          {json("41"), 42},
        {json(41.0), 42},         {json(" 7"), 8}, {json("abc"), std::nullopt}, {json(4.5), std::nullopt},
        {json("4,5"), std::nullopt}, {json(true), std::nullopt}, {json::object({{"x", 1}}), std::nullopt},
        {json(-3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginController::nextRegistrationCount(c.stored), c.next) << c.stored.dump();
}

TEST(RegistrationCounter, OnlyTwoLetterCodesAreCounted) {
    for (const char* ok : {"IT", "US", "CZ"}) EXPECT_TRUE(LoginController::isCountableCountry(ok)) << ok;
    // WW has the form of a code but is refused because it names the world counter. "I/" and ".."
    // show that two characters are not enough; both must be capital letters.
    for (const char* bad : {"", "I", "ITA", "it", "WW", "I/", "..", "-1"})
        EXPECT_FALSE(LoginController::isCountableCountry(bad)) << bad;
}

TEST(DailyAccessLog, CountsEachUserOncePerDay) {
    // update holds just the keys to write, not the day afterwards, so u2 never appears in it. A
    // first visit with 4 stored writes 5 and the time. A user already present, or a counter that
    // cannot be read, leads to the time alone.
    struct Case {
        const char* name;
        json day;
        json update;
    } cases[] = {
        {"new day", json(nullptr), {{"00000_Counter", 1}, {"u1", "9:05 AM"}}},
        {"day without the user", {{"00000_Counter", 4}, {"u2", "1:00 AM"}}, {{"00000_Counter", 5}, {"u1", "9:05 AM"}}},
        {"counter stored as text", {{"00000_Counter", "4"}, {"u2", "1:00 AM"}}, {{"00000_Counter", 5}, {"u1", "9:05 AM"}}},
        {"day without a counter", {{"u2", "1:00 AM"}}, {{"00000_Counter", 1}, {"u1", "9:05 AM"}}},
        {"user already counted", {{"00000_Counter", 4}, {"u1", "8:00 AM"}}, {{"u1", "9:05 AM"}}},
        {"unreadable counter", {{"00000_Counter", "many"}, {"u2", "1:00 AM"}}, {{"u1", "9:05 AM"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginController::lastAccessUpdate(c.day, "u1", "9:05 AM"), c.update) << c.name;
}
