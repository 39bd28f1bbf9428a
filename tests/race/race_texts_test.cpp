// Number patterns, time spans, the race clock, stage and level time texts and the board records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/TextFormat.hpp"
#include "race/RaceTimeText.hpp"
#include "race/itemLeaderboardDistance.hpp"
#include "race/itemLeaderboardTime.hpp"

using textformat::TimeSpan;

namespace {

// One row of the pattern table. The value is held as a double; single says whether it is narrowed
// to float first, so that both overloads of formatNumber are exercised from the same table.
struct NumberCase {
    double value;
    bool single;
    const char* pattern;
    const char* expected;
};

TEST(TextFormat, NumberPatterns) {
    const NumberCase cases[] = {
        {2.5, true, "0", "3"},        {3.0, true, "0", "3"},      {1.5, true, "0", "2"},
        {0.5, true, "0", "1"},        {0.49, true, "0", "0"},     {0.0, true, "0", "0"},
        {-0.4, true, "0", "0"},       {-1.5, true, "0", "-2"},    {150, true, "0", "150"},
        {12.5, false, "0", "13"},     {399.9, false, "0", "400"},
        {0.5, false, "##.00", ".50"}, {0, false, "##.00", ".00"}, {1234.5678, false, "##.00", "1234.57"},
        {0.125, false, "##.00", ".13"}, {0.005, false, "##.00", ".01"}, {99.995, false, "##.00", "100.00"},
        {75, true, "###.0", "75.0"},  {0, true, "###.0", ".0"},   {93.75, true, "###.0", "93.8"},
        {250000, true, "000000", "250000"}, {5, true, "000000", "000005"},
    };
    for (const auto& c : cases) {
        const std::string got = c.single ? textformat::formatNumber(static_cast<float>(c.value), c.pattern)
                                         : textformat::formatNumber(c.value, c.pattern);
        EXPECT_EQ(got, c.expected) << c.value << " as " << c.pattern;
    }
}

// 0.67f is not exactly 0.67, and sums of singles drift further. The text must still come out as
// the short decimal, without the digits that widening to double would expose.
TEST(TextFormat, GeneralTextOfSingles) {
    EXPECT_EQ(textformat::generalText(0.67f), "0.67");
    EXPECT_EQ(textformat::generalText(0.67f + 0.17f), "0.84");
    EXPECT_EQ(textformat::generalText(1.35f + 0.17f + 0.17f), "1.69");
    EXPECT_EQ(textformat::generalText(1.0f), "1");
}

TEST(TextFormat, TimeSpanTexts) {
    // Adds the parts up as plain seconds, so the hours may pass 24: t(26, 0, 1) is 93601 seconds,
    // which prints as one day, two hours and one second.
    const auto t = [](int h, int m, double s) { return TimeSpan::fromSeconds(h * 3600 + m * 60 + s); };
    EXPECT_EQ(textformat::constantText(t(1, 2, 3.25)), "01:02:03.2500000");
    EXPECT_EQ(textformat::constantText(t(0, 20, 0)), "00:20:00");
    EXPECT_EQ(textformat::constantText(t(26, 0, 1)), "1.02:00:01");
    // A tick is 100 nanoseconds, so ten million of them make the one second expected here.
    EXPECT_EQ(textformat::constantText(TimeSpan{-10'000'000}), "-00:00:01");

    struct ParseCase { const char* text; std::optional<std::int64_t> ticks; };
    // An empty ticks field means that the text must be refused. The first row is 65.25 s times ten
    // million ticks. A lone number counts days, so "3" equals 72 hours, and two fields are hours
    // and minutes, so " 00:10 " is 600 seconds with the blanks ignored. Hours stop at 23 because
    // days have a field of their own.
    const ParseCase cases[] = {
        {"00:01:05.250000", 652'500'000},
        {"00:00:00.000", 0},
        {"01:02:03.2500000", t(1, 2, 3.25).ticks},
        {"00:20:00", t(0, 20, 0).ticks},
        {"1.02:00:01", t(26, 0, 1).ticks},
        {" 00:10 ", t(0, 0, 600).ticks},
        {"3", t(72, 0, 0).ticks},
        {"00:75:00", std::nullopt},        // minutes out of range
        {"24:00:00", std::nullopt},
        {"00:00:00.12345678", std::nullopt},  // more than seven fraction digits
        {"00:00:xx", std::nullopt},
        {"", std::nullopt},
        {"00:01:05,25", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = textformat::parseTimeSpan(c.text);
        if (c.ticks) {
            // Must be fatal: the next line dereferences the result, which is empty when parsing
            // failed.
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(got->ticks, *c.ticks) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

// Takes one time through the three forms. 65.25 s splits into 1 minute, 5 seconds and 250000
// microseconds. The HUD form is made from the stage text, not from the seconds, and keeps three
// digits of the fraction.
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
        // Eight characters for the hours, minutes and seconds, one for the point and six for the
        // microseconds.
        EXPECT_EQ(stage.size(), 15u);
        EXPECT_EQ(race::hudStageTime(stage), std::optional<std::string>(c.hud));
        auto parsed = textformat::parseTimeSpan(stage);
        ASSERT_TRUE(parsed) << stage;
        EXPECT_NEAR(parsed->totalSeconds(), c.seconds, 1e-3);
    }
    // An hour or more: the stage text carries the hours and still parses (the microseconds of such
    // a long time are as coarse as single precision makes them).
    const std::string hour = race::stageTimeText(3725.5f);
    EXPECT_EQ(hour.substr(0, 9), "01:02:05.");
    // The clock has no hours field, so 3725.5 s shows 62 minutes where the stage text shows 01:02.
    EXPECT_EQ(race::formatRaceClock(3725.5f).substr(0, 9), "62':05'':");
    ASSERT_TRUE(textformat::parseTimeSpan(hour));
    EXPECT_NEAR(textformat::parseTimeSpan(hour)->totalSeconds(), 3725.5, 1e-3);
    // A text too short to hold a full stage time gives no HUD text instead of a partial one.
    EXPECT_FALSE(race::hudStageTime("00:01"));
    // A remainder that rounds up to a whole second never makes a seven-digit fraction.
    EXPECT_EQ(race::formatRaceClock(0.9999999f).size(), std::string("00':00'':000000").size());
}

// Comparing the texts as strings must order them as times, which the zero padding makes possible.
// Neighbours are enough to prove the whole order, and the list crosses the carry into minutes
// (59.99 to 60) and into hours (3599 to 3600).
TEST(RaceTimeText, StageTextsSortAsTimes) {
    const float times[] = {5.f, 59.99f, 60.f, 61.5f, 600.f, 3599.f, 3600.f, 5000.25f};
    for (std::size_t i = 1; i < std::size(times); ++i)
        EXPECT_LT(race::stageTimeText(times[i - 1]), race::stageTimeText(times[i])) << times[i];
}

TEST(RaceTimeText, LevelTotalAndKmDisplay) {
    // 65.25 s plus 130.5 s is 195.75 s, hence 3 minutes 15.75 seconds. The total has seven
    // fraction digits, or none when the seconds are whole, unlike the six of a stage text.
    auto sum = *textformat::parseTimeSpan("00:01:05.250000") + *textformat::parseTimeSpan("00:02:10.500000");
    EXPECT_EQ(race::levelTotalText(sum), "00:03:15.7500000");
    EXPECT_EQ(race::levelTotalText(*textformat::parseTimeSpan("00:20:00")), "00:20:00");
    EXPECT_EQ(race::kmDisplayText(0.5), ".50");
    EXPECT_EQ(race::kmDisplayText(12345.678), "12345.68");
}

// Whole strings are compared, so the order of the fields counts as well as their values. The
// distance is a single: 0.1f must be written as 0.1, not as its longer double expansion, and a
// quote inside a name must survive the round trip.
TEST(LeaderboardRecords, JsonShapes) {
    race::itemLeaderboardTime t("00:01:05.250000", "MARIO", "IT");
    EXPECT_EQ(t.toJson(), R"({"tempo":"00:01:05.250000","pilota":"MARIO","country":"IT"})");
    race::itemLeaderboardDistance d(12.5f, "MARIO", "IT");
    EXPECT_EQ(d.toJson(), R"({"kmPercorsi":12.5,"pilota":"MARIO","country":"IT"})");
    race::itemLeaderboardDistance tenth(0.1f, "A\"B", "IT");
    auto j = nlohmann::json::parse(tenth.toJson());
    EXPECT_EQ(static_cast<float>(j["kmPercorsi"].get<double>()), 0.1f);
    EXPECT_EQ(j["kmPercorsi"].dump(), "0.1");
    EXPECT_EQ(j["pilota"], "A\"B");
}

}  // namespace
