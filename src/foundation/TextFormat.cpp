/*
 * Writes numbers by a small digit pattern and turns durations into text and back, without regard
 * to the locale. A finite number is first printed in scientific form; its digits are then rounded,
 * split and padded, so the last rounding works on decimal digits and not on the binary value. The
 * time-span functions work on whole ticks, and a text that does not have the accepted shape gives
 * an empty result instead of an exception.
 */
#include "foundation/TextFormat.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace textformat {

namespace {

struct Pattern {
    int minIntegerDigits = 0;  // '0' before the point
    int fixedDecimals = 0;     // '0' after the point
    int optionalDecimals = 0;  // '#' after the point (after the fixed ones)
};

// A '#' before the point and characters other than '0', '#' and '.' count for nothing. "##.00"
// gives 2 fixed decimals and no minimum of integer digits; ".#0" also ends with 2 fixed.
Pattern readPattern(std::string_view pattern) {
    Pattern p;
    bool afterPoint = false;
    for (char c : pattern) {
        if (c == '.') {
            afterPoint = true;
        } else if (c == '0') {
            if (afterPoint) {
                // A '0' after a '#' still counts as written: treat every decimal up to it as fixed.
                p.fixedDecimals += p.optionalDecimals + 1;
                p.optionalDecimals = 0;
            } else {
                ++p.minIntegerDigits;
            }
        } else if (c == '#') {
            if (afterPoint) ++p.optionalDecimals;
        }
    }
    return p;
}

// 1.005 with "0.00" gives "1.01", although the double lies just below 1.005: cut to 15 digits it
// reads 100500000000000, pointPos is 1, three digits are kept and the next one, 5, rounds up.
std::string formatWith(double value, int significantDigits, std::string_view patternText) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    const Pattern p = readPattern(patternText);
    const int decimals = p.fixedDecimals + p.optionalDecimals;
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    // Digits of the magnitude cut to the significant digits the platform keeps.
    std::string digits;
    int pointPos = 0;  // digits before the decimal point
    if (magnitude != 0) {
        // The precision counts the digits after the first, hence the minus one.
        std::string sci = fmt::format("{:.{}e}", magnitude, significantDigits - 1);
        const auto ePos = sci.find('e');
        const int exponent = std::atoi(sci.c_str() + ePos + 1);
        for (std::size_t i = 0; i < ePos; ++i)
            if (sci[i] != '.') digits.push_back(sci[i]);
        pointPos = exponent + 1;
    }

    // Round half away from zero to the pattern's decimals.
    const int keep = pointPos + decimals;
    std::vector<int> kept;  // digits 0..keep-1
    if (keep > 0) {
        kept.reserve(static_cast<std::size_t>(keep));
        for (int i = 0; i < keep; ++i)
            kept.push_back(i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] - '0' : 0);
    }
    // With "0.0", keep is 0 for 0.05, whose first digit still rounds it up to 0.1, and -1 for
    // 0.004, which is too small to round up and must not index the digits.
    bool roundUp = keep >= 0 && keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        // The carry runs left through the nines: 9.96 with "0.0" keeps 9 and 9, turns both to 0
        // and gains a leading 1, giving "10.0".
        while (i >= 0) {
            if (++kept[static_cast<std::size_t>(i)] < 10) break;
            kept[static_cast<std::size_t>(i)] = 0;
            --i;
        }
        if (i < 0) {
            kept.insert(kept.begin(), 1);
            ++pointPos;
        }
    }
    if (keep <= 0 && !roundUp) {
        kept.clear();
        pointPos = -decimals;
    }

    // Split into the integer and the fraction digits.
    std::string integer, fraction;
    const int total = static_cast<int>(kept.size());
    // The last kept digit is the pattern's last decimal, so the split counts from the end. 0.05
    // with "0.00" keeps only the 5; intDigits is -1 and the first decimal is filled with '0'.
    const int intDigits = total - decimals;  // may be <= 0
    for (int i = 0; i < intDigits; ++i) integer.push_back(static_cast<char>('0' + kept[static_cast<std::size_t>(i)]));
    for (int i = 0; i < decimals; ++i) {
        const int idx = intDigits + i;
        fraction.push_back(idx >= 0 && idx < total ? static_cast<char>('0' + kept[static_cast<std::size_t>(idx)]) : '0');
    }
    // Only a '0' pads the integer part: 0.5 gives "0.50" with "0.00" but ".50" with "##.00".
    // Trailing zeros are dropped no further than the fixed decimals.
    std::size_t firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
    while (static_cast<int>(integer.size()) < p.minIntegerDigits) integer.insert(integer.begin(), '0');
    while (static_cast<int>(fraction.size()) > p.fixedDecimals && fraction.back() == '0') fraction.pop_back();

    // The sign depends on the digits written, so -0.04 with "0.0" gives "0.0".
    const bool allZero = integer.find_first_not_of('0') == std::string::npos &&
                         fraction.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (negative && !allZero) out.push_back('-');
    out += integer;
    if (!fraction.empty()) {
        out.push_back('.');
        out += fraction;
    }
    if (out.empty() || out == "-") out = "0";  // a pattern without any '0' still writes something
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads digits at pos; false when there are none.
bool readDigits(std::string_view s, std::size_t& pos, std::int64_t& value, int& count, int maxDigits = 18) {
    value = 0;
    count = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // A run longer than maxDigits fails instead of being cut. The default of 18 digits fits in
        // 64 bits.
        if (count >= maxDigits) return false;
        value = value * 10 + (s[pos] - '0');
        ++count;
        ++pos;
    }
    return count > 0;
}

}  // namespace

std::string formatNumber(double value, std::string_view pattern) { return formatWith(value, 15, pattern); }
// Seven digits hide what widening to double exposes: 0.1f is 0.100000001490116 with 15 digits.
std::string formatNumber(float value, std::string_view pattern) { return formatWith(value, 7, pattern); }

std::string generalText(float value) { return fmt::format("{:.7g}", static_cast<double>(value)); }

TimeSpan TimeSpan::fromSeconds(double s) { return {std::llround(s * static_cast<double>(kTicksPerSecond))}; }

// 93784.5 seconds give 1 day with 7384 whole seconds left over, written "1.02:03:04.5000000".
std::string constantText(TimeSpan span) {
    constexpr std::int64_t kPerDay = 24LL * 3600 * TimeSpan::kTicksPerSecond;
    std::string out;
    std::int64_t t = span.ticks;
    // The sign comes off first, since / and % would otherwise give negative parts.
    if (t < 0) {
        out.push_back('-');
        t = -t;
    }
    const std::int64_t days = t / kPerDay;
    t %= kPerDay;
    const std::int64_t totalSeconds = t / TimeSpan::kTicksPerSecond;
    const std::int64_t fraction = t % TimeSpan::kTicksPerSecond;
    if (days) out += fmt::format("{}.", days);
    out += fmt::format("{:02}:{:02}:{:02}", totalSeconds / 3600, (totalSeconds / 60) % 60, totalSeconds % 60);
    if (fraction) out += fmt::format(".{:07}", fraction);
    return out;
}

std::optional<TimeSpan> parseTimeSpan(std::string_view text) {
    std::string_view s = trim(text);
    std::size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && s[pos] == '-') {
        negative = true;
        ++pos;
    }
    // What follows the first number tells its meaning: "5" is five days, "5.06:00" five days and
    // six hours, "5:00" five hours.
    std::int64_t first = 0;
    int n = 0;
    if (!readDigits(s, pos, first, n, 8)) return std::nullopt;
    std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fractionTicks = 0;
    if (pos == s.size()) {
        days = first;
    } else {
        if (s[pos] == '.') {
            days = first;
            ++pos;
            if (!readDigits(s, pos, hours, n, 2)) return std::nullopt;
        } else {
            hours = first;
            if (n > 2) return std::nullopt;
        }
        if (pos >= s.size() || s[pos] != ':') return std::nullopt;
        ++pos;
        if (!readDigits(s, pos, minutes, n, 2)) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!readDigits(s, pos, seconds, n, 2)) return std::nullopt;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                std::int64_t f = 0;
                if (!readDigits(s, pos, f, n, 7)) return std::nullopt;
                // Scales to seven places: ".5" reads f as 5 with n 1, and six steps make it
                // 5000000 ticks.
                for (int i = n; i < 7; ++i) f *= 10;
                fractionTicks = f;
            }
        }
        if (pos != s.size()) return std::nullopt;
        if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    }
    // The sign covers the whole span: "-1.12:00" is minus 36 hours.
    std::int64_t ticks = (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * TimeSpan::kTicksPerSecond + fractionTicks;
    return TimeSpan{negative ? -ticks : ticks};
}

}  // namespace textformat
