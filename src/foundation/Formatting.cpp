/*
 * Converts between values and their texts without using the locale. The parsers trim the text,
 * read it with from_chars and return nullopt unless the whole of it was consumed; the narrower
 * ones call the wider one and then check the range. Stored JSON values go through valueText first,
 * so the valueTo functions apply the same rules as the text parsers. Pattern formatting works on
 * decimal digits rather than on the binary value, with readPattern supplying the digit counts that
 * formatWith obeys. Dates are split by utcParts and rebuilt by utcTime, while time spans are
 * handled as whole ticks. The functions share no state.
 */
#include "foundation/Formatting.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

namespace {

// Also drops line ends, which trimSpaces further down does not. The result is a view into the
// caller's text, so it lives only as long as that text.
std::string_view trimBlanks(std::string_view s) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// ---- numbers ----

std::optional<std::int64_t> parseInt64(std::string_view text) {
    std::string_view s = trimBlanks(text);
    // from_chars takes a leading '-' but not a '+', so the plus is removed by hand. A second sign
    // is refused here, otherwise "+-5" would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use without reporting an error: "12abc"
    // yields 12 with p at 'a'. Comparing p with the end refuses such texts, while ec covers a text
    // without digits and a value beyond 64 bits.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<int> parseInt(std::string_view text) {
    auto v = parseInt64(text);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<double> parseDouble(std::string_view text) {
    // A copy is needed because a decimal comma is overwritten in place below.
    std::string s(trimBlanks(text));
    if (!s.empty() && s.front() == '+') {
        s.erase(0, 1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    // Old records may carry a decimal comma; a text with both marks is not a number we wrote.
    if (s.find(',') != std::string::npos) {
        // "1,234.5" and "1,234,567" are refused, but a lone comma is taken as the decimal mark, so
        // "1,234" reads as 1.234.
        if (s.find('.') != std::string::npos || s.find(',') != s.rfind(',')) return std::nullopt;
        s[s.find(',')] = '.';
    }
    // Only plain decimal forms: from_chars would also take "inf", "nan" and hexadecimal forms.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The character filter lets through misplaced signs and exponents such as "1-2" or "1e"; these
    // end here, because p stops before the end. "1e999" fails through ec as out of range.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> parseFloat(std::string_view text) {
    auto v = parseDouble(text);
    // The range is tested before the cast, since converting a double outside the range of float is
    // undefined.
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*v);
}

std::string formatNumber(double value) { return fmt::format("{}", value); }
// Kept apart from the double overload on purpose: 0.1f gives "0.1" here, but widened to double
// first it would give "0.10000000149011612".
std::string formatNumber(float value) { return fmt::format("{}", value); }
std::string formatNumber(std::int64_t value) { return fmt::format("{}", value); }

std::optional<std::string> valueText(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: return value.get<std::string>();
        case nlohmann::json::value_t::number_integer: return formatNumber(value.get<std::int64_t>());
        // Has its own case because values above the int64 maximum would turn negative if read as
        // int64. Their text is still exact, and valueToInt64 then refuses it as out of range.
        case nlohmann::json::value_t::number_unsigned: return fmt::format("{}", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return formatNumber(value.get<double>());
        case nlohmann::json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> valueToInt64(const nlohmann::json& value) {
    auto t = valueText(value);
    return t ? parseInt64(*t) : std::nullopt;
}

// A stored 50.5 gives nothing instead of being truncated, because parseInt stops at the '.'. A
// bool gives nothing either, as its text is "True" or "False".
std::optional<int> valueToInt(const nlohmann::json& value) {
    auto t = valueText(value);
    return t ? parseInt(*t) : std::nullopt;
}

std::optional<double> valueToDouble(const nlohmann::json& value) {
    auto t = valueText(value);
    return t ? parseDouble(*t) : std::nullopt;
}

std::optional<float> valueToFloat(const nlohmann::json& value) {
    auto t = valueText(value);
    return t ? parseFloat(*t) : std::nullopt;
}

// ---- UTC date and time texts ----

namespace {

struct UtcParts {
    int year;
    unsigned month, day;
    long hour, minute, second;
};

UtcParts utcParts(Clock::time_point t) {
    using namespace std::chrono;
    // floor, unlike duration_cast, rounds down for times before 1970 too. One second before the
    // epoch becomes day -1 with 86399 seconds in the day, so 1969-12-31 23:59:59 and no negative
    // parts.
    auto secs = floor<seconds>(t);
    auto day = floor<days>(secs);
    year_month_day ymd{day};
    long inDay = static_cast<long>((secs - day).count());
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            inDay / 3600, (inDay / 60) % 60, inDay % 60};
}

}  // namespace

std::string utcDateIso(Clock::time_point t) {
    auto p = utcParts(t);
    return fmt::format("{:04}-{:02}-{:02}", p.year, p.month, p.day);
}

std::string utcDateDmy(Clock::time_point t) {
    auto p = utcParts(t);
    return fmt::format("{:02}/{:02}/{:04}", p.day, p.month, p.year);
}

std::string utcTime12(Clock::time_point t) {
    auto p = utcParts(t);
    // Hours 0 and 12 both show as 12: 0:05 is "12:05 AM", 12:30 is "12:30 PM" and 13:00 is "1:00
    // PM".
    long h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    return fmt::format("{}:{:02} {}", h12, p.minute, p.hour < 12 ? "AM" : "PM");
}

// The date is not checked here, so callers pass one that exists. The time parts are simply added,
// so hour 24 lands on midnight of the next day.
Clock::time_point utcTime(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                std::chrono::day{static_cast<unsigned>(day)}};
    return time_point_cast<Clock::duration>(d + hours{hour} + minutes{minute} + seconds{second});
}

std::optional<Clock::time_point> parseUtcDateDmy(std::string_view text) {
    // The exact length is tested first, which makes the fixed positions used below valid.
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
    auto dd = parseInt(text.substr(0, 2)), mm = parseInt(text.substr(3, 2)), yy = parseInt(text.substr(6, 4));
    // parseInt accepts blanks and signs, so " 1" or "+1" would pass as a day; this check insists
    // on a digit in each place.
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (!dd || !mm || !yy) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{*yy}, std::chrono::month{static_cast<unsigned>(*mm)},
                                    std::chrono::day{static_cast<unsigned>(*dd)}};
    // Refuses days such as 31/02/2024, whose parts are fine one by one, before utcTime converts
    // them.
    if (!ymd.ok()) return std::nullopt;
    return utcTime(*yy, *mm, *dd);
}

// ---- versions ----

std::optional<std::vector<int>> parseVersion(std::string_view text) {
    std::vector<int> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Nine digits are at most 999999999, which fits an int, so the parseInt result below can
        // be dereferenced without a test. The empty check refuses "1..2", ".1" and a trailing dot
        // as in "1.4.".
        if (part.empty() || part.size() > 9) return std::nullopt;
        for (char c : part)
            if (c < '0' || c > '9') return std::nullopt;
        parts.push_back(*parseInt(part));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    return parts;
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    auto va = parseVersion(a), vb = parseVersion(b);
    if (!va || !vb) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        // Present components are at least 0, so -1 ranks a missing one below them: for "1.4" and
        // "1.4.0" the third step compares -1 with 0 and returns -1. Where both are missing they
        // tie. Four steps cover the longest text parseVersion accepts.
        int x = i < va->size() ? (*va)[i] : -1;
        int y = i < vb->size() ? (*vb)[i] : -1;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// ---- texts ----

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// ---- number patterns and time spans ----

namespace {

// For "##.0#" this holds 0, 1 and 1. A '#' before the point is not counted, since significant
// integer digits are written anyway.
struct Pattern {
    int minIntegerDigits = 0;  // '0' before the point
    int fixedDecimals = 0;     // '0' after the point
    int optionalDecimals = 0;  // '#' after the point (after the fixed ones)
};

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
                // "0.#0" thus ends with two fixed decimals and no optional one.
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

// Rounds by hand on the decimal digits. With 1.005 and "0.00" the binary value lies just under the
// half, but its 15 digits are 100500000000000; three are kept, the next is '5', and the result is
// "1.01".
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
        // Scientific form puts one digit before the point, hence the minus 1. The exponent then
        // locates the point: 123.4 is 1.234e+02, so three digits stand before it. Zero skips this
        // and leaves digits empty.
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
    bool roundUp = keep >= 0 && keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (++kept[static_cast<std::size_t>(i)] < 10) break;
            kept[static_cast<std::size_t>(i)] = 0;
            --i;
        }
        // The carry ran past the first digit, so a new leading 1 is needed: 9.96 with "0.0" keeps
        // 9 and 9, both turn to 0, and the result is "10.0".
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
    // Negative when the value starts some places after the point. 0.05 with "0.00" keeps only the
    // 5, so this is -1; the loop below writes '0' for index -1 and then the 5.
    const int intDigits = total - decimals;  // may be <= 0
    for (int i = 0; i < intDigits; ++i) integer.push_back(static_cast<char>('0' + kept[static_cast<std::size_t>(i)]));
    for (int i = 0; i < decimals; ++i) {
        const int idx = intDigits + i;
        fraction.push_back(idx >= 0 && idx < total ? static_cast<char>('0' + kept[static_cast<std::size_t>(idx)]) : '0');
    }
    std::size_t firstNonZero = integer.find_first_not_of('0');
    // Leading zeros go first and only those the pattern demands come back, so 0.5 is ".50" with
    // "##.00" and "0.50" with "0.00".
    integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
    while (static_cast<int>(integer.size()) < p.minIntegerDigits) integer.insert(integer.begin(), '0');
    while (static_cast<int>(fraction.size()) > p.fixedDecimals && fraction.back() == '0') fraction.pop_back();

    // Tested on the finished digits, not on the value, so that -0.001 with "0.00" loses its sign.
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

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads digits at pos; false when there are none.
bool readDigits(std::string_view s, std::size_t& pos, std::int64_t& value, int& count, int maxDigits = 18) {
    value = 0;
    count = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (count >= maxDigits) return false;
        value = value * 10 + (s[pos] - '0');
        ++count;
        ++pos;
    }
    return count > 0;
}

}  // namespace

std::string formatNumber(double value, std::string_view pattern) { return formatWith(value, 15, pattern); }
// Seven digits hide the noise of widening to double: 0.1f becomes 0.1000000015 and is cut back to
// 0.1.
std::string formatNumber(float value, std::string_view pattern) { return formatWith(value, 7, pattern); }

std::string generalText(float value) { return fmt::format("{:.7g}", static_cast<double>(value)); }

TimeSpan TimeSpan::fromSeconds(double s) { return {std::llround(s * static_cast<double>(kTicksPerSecond))}; }

std::string constantText(TimeSpan span) {
    constexpr std::int64_t kPerDay = 24LL * 3600 * TimeSpan::kTicksPerSecond;
    std::string out;
    std::int64_t t = span.ticks;
    // The sign is taken off first because / and % would give negative parts for a negative count.
    // 937845000000 ticks become "1.02:03:04.5000000".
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

// Reads left to right with pos as the cursor. The first number is days or hours depending on what
// follows: "7" is seven days, "7:30" is hours and minutes, and "7.5" is refused because hours need
// minutes after them.
std::optional<TimeSpan> parseTimeSpan(std::string_view text) {
    std::string_view s = trimSpaces(text);
    std::size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && s[pos] == '-') {
        negative = true;
        ++pos;
    }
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
                // Scales the fraction to seven digits: ".5" is read as 5 with n = 1 and becomes
                // 5000000 ticks.
                for (int i = n; i < 7; ++i) f *= 10;
                fractionTicks = f;
            }
        }
        if (pos != s.size()) return std::nullopt;
        if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    }
    std::int64_t ticks = (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * TimeSpan::kTicksPerSecond + fractionTicks;
    // The sign covers the whole span, so "-1.12:00" is minus 36 hours.
    return TimeSpan{negative ? -ticks : ticks};
}

}  // namespace foundation
