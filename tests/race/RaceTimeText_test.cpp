// The race clock, stage and level time texts and the board records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/Formatting.hpp"
#include "race/RaceTimeText.hpp"
#include "race/itemLeaderboardDistance.hpp"
#include "race/itemLeaderboardTime.hpp"

using foundation::TimeSpan;

namespace {

// Feeds fixed race times in seconds through the text functions and compares the results with the
// expected texts, then checks the JSON of the two leaderboard records. The stage text is the
// central form: stageTimeText builds it, hudStageTime reshapes it for the screen, parseTimeSpan
// reads it back, and parsed spans are added up for the level total. The tests share no state.
TEST(RaceTimeText, ClockStageAndHudForms) {
    struct Case { float seconds; const char* clock; const char* stage; const char* hud; };
    const Case cases[] = {
        {65.25f, "01':05'':250000", "00:01:05.250000", "01' 05''250"},
        {0.f, "00':00'':000000", "00:00:00.000000", "00' 00''000"},
        {83.5f, "01':23'':500000", "00:01:23.500000", "01' 23''500"},
        {300.5f, "05':00'':500000", "00:05:00.500000", "05' 00''500"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(race::formatRaceClock(c.seconds), c.clock) << c.seconds;
        const std::string stage = race::stageTimeText(c.seconds);
        EXPECT_EQ(stage, c.stage) << c.seconds;
        // Two digits each for hours, minutes and seconds, six for the fraction and three
        // separators make 15.
        EXPECT_EQ(stage.size(), 15u);
        EXPECT_EQ(race::hudStageTime(stage), std::optional<std::string>(c.hud));
        auto parsed = foundation::parseTimeSpan(stage);
        ASSERT_TRUE(parsed) << stage;
        EXPECT_NEAR(parsed->totalSeconds(), c.seconds, 1e-3);
    }
    // An hour or more: the stage text carries the hours and still parses (the microseconds of such
    // a long time are as coarse as single precision makes them).
    const std::string hour = race::stageTimeText(3725.5f);
    EXPECT_EQ(hour.substr(0, 9), "01:02:05.");
    // The clock has no hours field, so 3725.5 s shows as 62 minutes and 5 seconds.
    EXPECT_EQ(race::formatRaceClock(3725.5f).substr(0, 9), "62':05'':");
    ASSERT_TRUE(foundation::parseTimeSpan(hour));
    EXPECT_NEAR(foundation::parseTimeSpan(hour)->totalSeconds(), 3725.5, 1e-3);
    EXPECT_FALSE(race::hudStageTime("00:01"));
    // A remainder that rounds up to a whole second never makes a seven-digit fraction.
    EXPECT_EQ(race::formatRaceClock(0.9999999f).size(), std::string("00':00'':000000").size());
}

TEST(RaceTimeText, StageTextsSortAsTimes) {
    const float times[] = {5.f, 59.99f, 60.f, 61.5f, 600.f, 3599.f, 3600.f, 5000.25f};
    // Zero padding makes plain string order equal time order, also across 59.99 to 60 and 3599 to
    // 3600.
    for (std::size_t i = 1; i < std::size(times); ++i)
        EXPECT_LT(race::stageTimeText(times[i - 1]), race::stageTimeText(times[i])) << times[i];
}

TEST(RaceTimeText, LevelTotalAndKmDisplay) {
    auto sum = *foundation::parseTimeSpan("00:01:05.250000") + *foundation::parseTimeSpan("00:02:10.500000");
    // 65.25 s + 130.5 s = 195.75 s; the total prints seven fraction digits, and none when the
    // fraction is zero.
    EXPECT_EQ(race::levelTotalText(sum), "00:03:15.7500000");
    EXPECT_EQ(race::levelTotalText(*foundation::parseTimeSpan("00:20:00")), "00:20:00");
    EXPECT_EQ(race::kmDisplayText(0.5), ".50");
    EXPECT_EQ(race::kmDisplayText(12345.678), "12345.68");
}

TEST(LeaderboardRecords, JsonShapes) {
    race::itemLeaderboardTime t("00:01:05.250000", "MARIO", "IT");
    EXPECT_EQ(t.toJson(), R"({"tempo":"00:01:05.250000","pilota":"MARIO","country":"IT"})");
    race::itemLeaderboardDistance d(12.5f, "MARIO", "IT");
    EXPECT_EQ(d.toJson(), R"({"kmPercorsi":12.5,"pilota":"MARIO","country":"IT"})");
    // The quote in the name has to be escaped, or the parse below throws.
    race::itemLeaderboardDistance tenth(0.1f, "A\"B", "IT");
    auto j = nlohmann::json::parse(tenth.toJson());
    EXPECT_EQ(static_cast<float>(j["kmPercorsi"].get<double>()), 0.1f);
    // 0.1f widened to double is about 0.10000000149, so the record has to carry the short decimal
    // instead.
    EXPECT_EQ(j["kmPercorsi"].dump(), "0.1");
    EXPECT_EQ(j["pilota"], "A\"B");
}

}  // namespace
