#include "foundation/Formatting.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

namespace foundation {

namespace {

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
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<int> parseInt(std::string_view text) {
    auto v = parseInt64(text);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<double> parseDouble(std::string_view text) {
    std::string s(trimBlanks(text));
    if (!s.empty() && s.front() == '+') {
        s.erase(0, 1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    // Old records may carry a decimal comma; a text with both marks is not a number we wrote.
    if (s.find(',') != std::string::npos) {
        if (s.find('.') != std::string::npos || s.find(',') != s.rfind(',')) return std::nullopt;
        s[s.find(',')] = '.';
    }
    // Only plain decimal forms: from_chars would also take "inf", "nan" and hexadecimal forms.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> parseFloat(std::string_view text) {
    auto v = parseDouble(text);
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*v);
}

std::string formatNumber(double value) { return fmt::format("{}", value); }
std::string formatNumber(float value) { return fmt::format("{}", value); }
std::string formatNumber(std::int64_t value) { return fmt::format("{}", value); }

std::optional<std::string> valueText(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: return value.get<std::string>();
        case nlohmann::json::value_t::number_integer: return formatNumber(value.get<std::int64_t>());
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
    long h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    return fmt::format("{}:{:02} {}", h12, p.minute, p.hour < 12 ? "AM" : "PM");
}

Clock::time_point utcTime(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                std::chrono::day{static_cast<unsigned>(day)}};
    return time_point_cast<Clock::duration>(d + hours{hour} + minutes{minute} + seconds{second});
}

std::optional<Clock::time_point> parseUtcDateDmy(std::string_view text) {
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
    auto dd = parseInt(text.substr(0, 2)), mm = parseInt(text.substr(3, 2)), yy = parseInt(text.substr(6, 4));
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (!dd || !mm || !yy) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{*yy}, std::chrono::month{static_cast<unsigned>(*mm)},
                                    std::chrono::day{static_cast<unsigned>(*dd)}};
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

}  // namespace foundation
