#pragma once
// Culture-free numbers, number patterns, time spans, UTC date and time texts, version numbers and
// the game's clock.
//
// Numbers are always written with '.' as the decimal separator and no grouping; when reading, a ','
// is accepted in place of the '.' (records written by older builds on devices of other cultures).
// Dates and times are formatted from the UTC clock by hand: fmt formats time_points in local time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace foundation {

// ---- numbers ----

// A whole decimal number: optional blanks around, an optional sign, digits. Nothing else.
std::optional<std::int64_t> parseInt64(std::string_view text);
// As parseInt64, but only values that fit a 32-bit int.
std::optional<int> parseInt(std::string_view text);
// A finite decimal number ("12", "-0.5", "1e3", "3,25" read as 3.25). Infinity and NaN are refused.
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);

// Shortest text that reads back to the same value, '.' as separator ("1", "0.17", "-2.5").
std::string formatNumber(double value);
std::string formatNumber(float value);
std::string formatNumber(std::int64_t value);
inline std::string formatNumber(int value) { return formatNumber(static_cast<std::int64_t>(value)); }

// The text of a stored database value, as every reader of the player record converts it: a text
// as it is, an integer in decimal, a floating-point number by formatNumber (so 50, 50.0 and "50"
// give "50"), a bool as "True"/"False". Null, objects and arrays have no text.
std::optional<std::string> valueText(const nlohmann::json& value);
// Stored value -> number through its text (an integer, a whole float and a text of digits load alike).
std::optional<int> valueToInt(const nlohmann::json& value);
std::optional<std::int64_t> valueToInt64(const nlohmann::json& value);
std::optional<float> valueToFloat(const nlohmann::json& value);
std::optional<double> valueToDouble(const nlohmann::json& value);

// ---- the clock ----

using Clock = std::chrono::system_clock;

// "Now" is the service context's clock (core::Services::clock).

// ---- UTC date and time texts ----

std::string utcDateIso(Clock::time_point t);  // "yyyy-MM-dd"  (daily nodes: LastAccess, LastPlay, AdsMetrics)
std::string utcDateDmy(Clock::time_point t);  // "dd/MM/yyyy"  (day of the token-video counter)
std::string utcTime12(Clock::time_point t);   // "h:mm tt"     (e.g. "9:05 AM", "12:30 PM")

// Reads "dd/MM/yyyy" back to the day (midnight UTC); nothing for a text of another form or a day
// that does not exist.
std::optional<Clock::time_point> parseUtcDateDmy(std::string_view text);

// A UTC civil time from its parts (tests and fixed clocks).
Clock::time_point utcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// ---- versions ----

// Two to four dot-separated non-negative integers ("1.4", "1.0.10"); nothing for any other text.
std::optional<std::vector<int>> parseVersion(std::string_view text);
// -1, 0 or 1, component by component as numbers; a missing component is lower than any present one
// ("1.4" < "1.4.0"). Nothing when either text is not a version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// ---- texts ----

// ASCII upper case (driver names and codes); other bytes stay as they are.
std::string toUpperAscii(std::string_view text);

// ---- number patterns and time spans ----
//
// Number and time-span texts in the shapes the game stores and shows: custom number patterns made
// of '0', '#' and '.', rounded half away from zero, and time spans as "[-][d.]hh:mm:ss[.f]".

// A number written with a custom pattern such as "0", "##.00" or "###.0": '0' is a digit that is
// always written, '#' one that is written only when significant. The value is first cut to the
// significant digits the platform keeps (15 for double, 7 for single), then rounded half away
// from zero at the last decimal of the pattern. The decimal separator is always '.'; a result
// that rounds to zero never carries a minus sign.
std::string formatNumber(double value, std::string_view pattern);
std::string formatNumber(float value, std::string_view pattern);

// A single-precision number in its general form with at most seven significant digits ("0.84").
std::string generalText(float value);

// A duration in ticks of 100 ns.
struct TimeSpan {
    std::int64_t ticks = 0;

    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
    static TimeSpan fromSeconds(double s);
    double totalSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }

    TimeSpan operator+(TimeSpan o) const { return {ticks + o.ticks}; }
    TimeSpan operator-(TimeSpan o) const { return {ticks - o.ticks}; }
    TimeSpan& operator+=(TimeSpan o) { ticks += o.ticks; return *this; }
    auto operator<=>(const TimeSpan&) const = default;
};

// The constant form: "[-][d.]hh:mm:ss[.fffffff]" (seven fraction digits, only when not zero).
std::string constantText(TimeSpan span);

// Reads "[-]d", "[-][d.]hh:mm[:ss[.f…]]" with hours 0–23, minutes and seconds 0–59 and up to seven
// fraction digits; surrounding spaces are allowed. Anything else gives nothing.
std::optional<TimeSpan> parseTimeSpan(std::string_view text);

}  // namespace foundation
