// Culture-free numbers, UTC texts and versions. The tests run in a time zone other than UTC.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

#include "foundation/Formatting.hpp"
#include "foundation/SafeNames.hpp"

using namespace foundation;
using nlohmann::json;

TEST(Numbers, ParseIntAcceptsOnlyWholeDecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"49", 49}, {" 50 ", 50}, {"+7", 7}, {"-12", -12}, {"0", 0}, {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, {"", std::nullopt}, {" ", std::nullopt}, {"1.0", std::nullopt},
        {"12abc", std::nullopt}, {"abc", std::nullopt}, {"1 2", std::nullopt}, {"--1", std::nullopt},
        {"+-1", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Numbers, ParseDoubleUsesADotAndAcceptsAnOldComma) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"1.5", 1.5}, {"1,5", 1.5}, {"-0.25", -0.25}, {" 3 ", 3.0}, {"1e3", 1000.0}, {"+2.5", 2.5},
        {".5", 0.5}, {"1.000,5", std::nullopt}, {"1,000,5", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-infinity", std::nullopt}, {"1e400", std::nullopt}, {"0x1p3", std::nullopt},
        {"", std::nullopt}, {"1.5x", std::nullopt}, {"1-2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(parseFloat("1e39"), std::nullopt);  // beyond a float
    EXPECT_EQ(parseFloat("0.17"), 0.17f);
}

TEST(Numbers, FormatNumberIsShortestWithADot) {
    EXPECT_EQ(formatNumber(1.0), "1");
    EXPECT_EQ(formatNumber(0.17f), "0.17");
    EXPECT_EQ(formatNumber(-2.5), "-2.5");
    EXPECT_EQ(formatNumber(1.1f), "1.1");
    EXPECT_EQ(formatNumber(50), "50");
    EXPECT_EQ(parseDouble(formatNumber(0.1 + 0.2)), 0.1 + 0.2);
}

TEST(Numbers, StoredValuesConvertThroughTheirText) {
    struct Case {
        json value;
        std::optional<int> asInt;
        std::optional<float> asFloat;
    } cases[] = {
        {json(50), 50, 50.0f},
        {json(50.0), 50, 50.0f},
        {json("49"), 49, 49.0f},
        {json(" 49"), 49, 49.0f},
        {json(1.5), std::nullopt, 1.5f},
        {json("1,5"), std::nullopt, 1.5f},
        {json("abc"), std::nullopt, std::nullopt},
        {json(true), std::nullopt, std::nullopt},
        {json(nullptr), std::nullopt, std::nullopt},
        {json::object({{"a", 1}}), std::nullopt, std::nullopt},
        {json(std::uint64_t{7}), 7, 7.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueToInt(c.value), c.asInt) << c.value.dump();
        EXPECT_EQ(valueToFloat(c.value), c.asFloat) << c.value.dump();
    }
    EXPECT_EQ(valueText(json(500.0)), "500");
    EXPECT_EQ(valueText(json(true)), "True");
}

namespace {
// A zone nine hours ahead of UTC for the time of a test: local dates differ from UTC ones.
class ZoneAheadOfUtc {
public:
    ZoneAheadOfUtc() {
        if (const char* tz = std::getenv("TZ")) m_previous = tz;
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    ~ZoneAheadOfUtc() {
        if (m_previous) setenv("TZ", m_previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_previous;
};
}  // namespace

TEST(UtcTexts, DatesAndTimesAreUtcWithFixedForms) {
    ZoneAheadOfUtc zone;
    struct Case {
        Clock::time_point t;
        const char* iso;
        const char* dmy;
        const char* time;
    } cases[] = {
        {utcTime(2026, 12, 27, 0, 0, 0), "2026-12-27", "27/12/2026", "12:00 AM"},
        {utcTime(2026, 12, 27, 0, 5, 59), "2026-12-27", "27/12/2026", "12:05 AM"},
        {utcTime(2026, 1, 2, 9, 7, 0), "2026-01-02", "02/01/2026", "9:07 AM"},
        {utcTime(2026, 1, 2, 11, 59, 59), "2026-01-02", "02/01/2026", "11:59 AM"},
        {utcTime(2026, 1, 2, 12, 0, 0), "2026-01-02", "02/01/2026", "12:00 PM"},
        {utcTime(2026, 1, 2, 13, 30, 0), "2026-01-02", "02/01/2026", "1:30 PM"},
        {utcTime(2024, 2, 29, 23, 59, 59), "2024-02-29", "29/02/2024", "11:59 PM"},
        {utcTime(1999, 12, 31, 23, 0, 0), "1999-12-31", "31/12/1999", "11:00 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utcDateIso(c.t), c.iso);
        EXPECT_EQ(utcDateDmy(c.t), c.dmy);
        EXPECT_EQ(utcTime12(c.t), c.time);
    }
    // 23:30 UTC is already the next day in some zones and still the day before in New York: UTC wins.
    EXPECT_EQ(utcDateIso(utcTime(2026, 6, 30, 23, 30)), "2026-06-30");
    EXPECT_EQ(utcDateIso(utcTime(2026, 7, 1, 2, 0)), "2026-07-01");
}

TEST(UtcTexts, DayMonthYearReadsBack) {
    EXPECT_EQ(parseUtcDateDmy("27/12/2026"), utcTime(2026, 12, 27));
    for (const char* bad : {"2026-12-27", "31/02/2026", "1/1/2026", "aa/bb/cccc", "27/12/26", ""})
        EXPECT_EQ(parseUtcDateDmy(bad), std::nullopt) << bad;
}

TEST(Versions, ComparedComponentByComponentAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> cmp;
    } cases[] = {
        {"1.0.10", "1.0.9", 1}, {"1.10", "1.9", 1},   {"1.4", "1.4", 0},      {"1.4", "1.4.0", -1},
        {"2.0", "1.9.9.9", 1},  {"1.0.0.1", "1.0.0.0", 1}, {"0.9", "1.0", -1},
        {"1", "1.0", std::nullopt}, {"1.0.0.0.0", "1.0", std::nullopt}, {"1.a", "1.0", std::nullopt},
        {"1..0", "1.0", std::nullopt}, {"", "1.0", std::nullopt}, {"-1.0", "1.0", std::nullopt},
        {"1.0 ", "1.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.cmp) << c.a << " vs " << c.b;
}

TEST(SafeNames, PictureNamesAndKeySegments) {
    for (const char* ok : {"Roma", "curve_left", "Tutorial_1_ENG", "San Marino", "L-3", "0"})
        EXPECT_TRUE(isSafePictureName(ok)) << ok;
    for (const char* bad : {"", "../etc/passwd", "a/b", "a.b", "a\\b", "Città", "a\nb", "~x", "a:b"})
        EXPECT_FALSE(isSafePictureName(bad)) << bad;
    for (const char* ok : {"uid123", "00000_Counter", "2026-12-27", "WW", "-N1x"}) EXPECT_TRUE(isSafeKeySegment(ok)) << ok;
    for (const char* bad : {"", "a/b", "a.b", "a#", "$x", "[0]", "a]", "a\tb"}) EXPECT_FALSE(isSafeKeySegment(bad)) << bad;
}

TEST(Texts, UpperCaseIsAscii) {
    EXPECT_EQ(toUpperAscii("mario rossi 7"), "MARIO ROSSI 7");
    EXPECT_EQ(toUpperAscii("é"), "é");
}
