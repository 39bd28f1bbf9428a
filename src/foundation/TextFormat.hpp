#pragma once
// Culture-free number and time-span texts in the shapes the game stores and shows: custom number
// patterns made of '0', '#' and '.', rounded half away from zero, and time spans as "[-][d.]hh:mm:ss[.f]".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textformat {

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

}  // namespace textformat
