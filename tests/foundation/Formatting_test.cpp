// Culture-free numbers, number patterns, time spans, UTC texts and versions. The tests run in a time zone other than UTC.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

#include "foundation/Formatting.hpp"
#include "foundation/SafeNames.hpp"

using namespace foundation;
using nlohmann::json;

// Surrounding blanks and one leading sign are accepted, and anything else that isn't a digit makes
// the whole text fail. 2147483647 is the largest int, so 2147483648 must give no value instead of
// wrapping to a negative number.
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
    // The quotes in the failure message make blank and empty inputs visible.
    for (const auto& c : cases) EXPECT_EQ(parseInt(c.text), c.expected) << '"' << c.text << '"';
}

// A single comma counts as the decimal separator, so "1,5" reads as 1.5. A comma together with a
// dot, or two commas, is refused, because "1.000,5" could otherwise be read with a wrong
// magnitude. Words for infinity and NaN, hexadecimal floats and values too large for a double
// (1e400) also give no value.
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
    // Exact comparison works here because each expected value, such as 1.5 or -0.25, has an exact
    // binary form.
    for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text), c.expected) << '"' << c.text << '"';
    // 1e39 is a valid double, so parseFloat needs a range check of its own. Narrowing the result
    // of parseDouble unchecked would not give a usable float.
    EXPECT_EQ(parseFloat("1e39"), std::nullopt);  // beyond a float
    EXPECT_EQ(parseFloat("0.17"), 0.17f);
}

// The text has as few digits as still identify the value in its own type. The float overload
// matters: 0.17f widened to double first would print as 0.17000000178813934.
TEST(Numbers, FormatNumberIsShortestWithADot) {
    EXPECT_EQ(formatNumber(1.0), "1");
    EXPECT_EQ(formatNumber(0.17f), "0.17");
    EXPECT_EQ(formatNumber(-2.5), "-2.5");
    EXPECT_EQ(formatNumber(1.1f), "1.1");
    EXPECT_EQ(formatNumber(50), "50");
    // The sum is 0.30000000000000004, not 0.3, so the text must keep all 17 digits for parsing to
    // give the same double back.
    EXPECT_EQ(parseDouble(formatNumber(0.1 + 0.2)), 0.1 + 0.2);
}

// A JSON value is turned into text first and that text is then parsed, which makes numbers and
// quoted numbers behave alike. 50.0 becomes "50" and so has an int value, while 1.5 has only a
// float value. Booleans, null and objects have neither.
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
    // The fraction must be dropped here: the library's own dump would write 500.0, which parseInt
    // refuses, and whole doubles would then lose their int value.
    EXPECT_EQ(valueText(json(500.0)), "500");
    EXPECT_EQ(valueText(json(true)), "True");
}

namespace {
// A zone nine hours ahead of UTC for the time of a test: local dates differ from UTC ones.
class ZoneAheadOfUtc {
public:
    // The old value is copied into a string before setenv, since the pointer from getenv may
    // become invalid when the environment changes. In the POSIX form the sign is reversed: "JST-9"
    // means nine hours ahead of UTC. tzset makes the C library take up the new zone.
    ZoneAheadOfUtc() {
        if (const char* tz = std::getenv("TZ")) m_previous = tz;
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    // An absent variable is removed again instead of being set to an empty text, because the C
    // library treats these two states differently.
    ~ZoneAheadOfUtc() {
        if (m_previous) setenv("TZ", m_previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // No value means that TZ was not set when the object was made.
    std::optional<std::string> m_previous;
};
}  // namespace

// The 12-hour clock shows hour 0 as 12 AM, hour 12 as 12 PM and hour 13 as 1 PM. The hour has no
// leading zero, minutes have two digits and seconds are cut, not rounded: 00:05:59 gives "12:05
// AM".
TEST(UtcTexts, DatesAndTimesAreUtcWithFixedForms) {
    // This has to live through all the checks below. With local time used by mistake, 2024-02-29
    // 23:59:59 would come out as 1 March, 08:59.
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

// Only two-digit day and month with a four-digit year are read. "31/02/2026" has the right shape
// but names no real day, so it must fail and not roll over into March.
TEST(UtcTexts, DayMonthYearReadsBack) {
    EXPECT_EQ(parseUtcDateDmy("27/12/2026"), utcTime(2026, 12, 27));
    for (const char* bad : {"2026-12-27", "31/02/2026", "1/1/2026", "aa/bb/cccc", "27/12/26", ""})
        EXPECT_EQ(parseUtcDateDmy(bad), std::nullopt) << bad;
}

// Components are compared as numbers: 1.0.10 is above 1.0.9 because 10 > 9, although as text it
// would sort lower. A missing component ranks below a zero, so 1.4 comes before 1.4.0. Two to four
// components are accepted; empty parts, signs, letters and blanks give no result.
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

// Picture names may hold ASCII letters, digits, blanks, underscores and hyphens. Dots, slashes,
// backslashes, colons, line breaks and accented letters are refused, and so is an empty name. Key
// segments have a rule of their own, which also rejects #, $ and square brackets.
TEST(SafeNames, PictureNamesAndKeySegments) {
    for (const char* ok : {"Roma", "curve_left", "Tutorial_1_ENG", "San Marino", "L-3", "0"})
        EXPECT_TRUE(isSafePictureName(ok)) << ok;
    for (const char* bad : {"", "../etc/passwd", "a/b", "a.b", "a\\b", "Città", "a\nb", "~x", "a:b"})
        EXPECT_FALSE(isSafePictureName(bad)) << bad;
    for (const char* ok : {"uid123", "00000_Counter", "2026-12-27", "WW", "-N1x"}) EXPECT_TRUE(isSafeKeySegment(ok)) << ok;
    for (const char* bad : {"", "a/b", "a.b", "a#", "$x", "[0]", "a]", "a\tb"}) EXPECT_FALSE(isSafeKeySegment(bad)) << bad;
}

// Only a to z change. The bytes of "é" lie outside ASCII and must pass through untouched, or the
// UTF-8 text would break.
TEST(Texts, UpperCaseIsAscii) {
    EXPECT_EQ(toUpperAscii("mario rossi 7"), "MARIO ROSSI 7");
    EXPECT_EQ(toUpperAscii("é"), "é");
}

namespace {

// One row of the pattern table; the value is held as a double even when the float overload is to
// be tested.
struct NumberCase {
    double value;
    // True sends the value through the float overload, false through the double one.
    bool single;
    const char* pattern;
    const char* expected;
};

// Exact halves show the rounding rule: 2.5 gives 3 and 0.125 gives .13, where rounding to even
// would give 2 and .12. A 0 in the pattern forces a digit and a # doesn't, so 0.5 under "##.00" is
// ".50" and 5 under "000000" is "000005". Digits beyond the pattern's width are kept, as in
// 1234.57, and -0.4 rounds to "0" without a minus sign.
TEST(Numbers, PatternsRoundHalfAwayFromZero) {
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
        // The cast is what selects the float overload, since the table stores doubles.
        const std::string got = c.single ? foundation::formatNumber(static_cast<float>(c.value), c.pattern)
                                         : foundation::formatNumber(c.value, c.pattern);
        EXPECT_EQ(got, c.expected) << c.value << " as " << c.pattern;
    }
}

TEST(Numbers, GeneralTextOfSingles) {
    EXPECT_EQ(foundation::generalText(0.67f), "0.67");
    EXPECT_EQ(foundation::generalText(0.67f + 0.17f), "0.84");
    // In float arithmetic this sum lands one step below the float nearest to 1.69, at about
    // 1.68999994. The shortest text that reads back would be 1.6899999, so generalText must round
    // to fewer digits than formatNumber does.
    EXPECT_EQ(foundation::generalText(1.35f + 0.17f + 0.17f), "1.69");
    EXPECT_EQ(foundation::generalText(1.0f), "1");
}

TEST(TimeSpans, ConstantTextAndParse) {
    // Hours may exceed 23 here: t(26, 0, 1) is 93601 seconds, which the text shows as one day and
    // two hours.
    const auto t = [](int h, int m, double s) { return TimeSpan::fromSeconds(h * 3600 + m * 60 + s); };
    // A fraction is written with seven digits, one for each power of ten in a tick of 100
    // nanoseconds. When it is zero it is left out, as in the next line.
    EXPECT_EQ(foundation::constantText(t(1, 2, 3.25)), "01:02:03.2500000");
    EXPECT_EQ(foundation::constantText(t(0, 20, 0)), "00:20:00");
    EXPECT_EQ(foundation::constantText(t(26, 0, 1)), "1.02:00:01");
    EXPECT_EQ(foundation::constantText(TimeSpan{-10'000'000}), "-00:00:01");

    // No ticks means that the text must be refused.
    struct ParseCase { const char* text; std::optional<std::int64_t> ticks; };
    // 1 minute 5.25 seconds is 65.25 × 10,000,000 = 652,500,000 ticks. A lone "3" counts as days
    // and "00:10" as hours and minutes, so ten minutes. Hours stop at 23: a full day must be
    // written with the day prefix.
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
        auto got = foundation::parseTimeSpan(c.text);
        if (c.ticks) {
            // ASSERT ends the test here on failure, so the next line can't dereference an empty
            // result.
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(got->ticks, *c.ticks) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

}  // namespace
