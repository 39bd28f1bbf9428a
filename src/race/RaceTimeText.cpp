#include "race/RaceTimeText.hpp"

#include <fmt/format.h>

#include <cmath>

namespace race {

namespace {

struct ClockParts {
    long long minutes;
    long long seconds;
    std::string micro;  // six digits
};

ClockParts clockParts(float time) {
    if (!std::isfinite(time) || time < 0) time = 0;
    const auto whole = static_cast<long long>(std::trunc(time));
    // Microseconds of the time, worked out in single precision as the clock always has.
    const float fraction = std::fmod(time * 1000000.f, 1000000.f);
    std::string micro = foundation::formatNumber(fraction, "000000");
    if (micro.size() > 6) micro = "999999";  // a remainder that rounds up to a whole second stays in its second
    return {whole / 60, whole % 60, micro};
}

}  // namespace

std::string formatRaceClock(float seconds) {
    const ClockParts p = clockParts(seconds);
    return fmt::format("{:02}':{:02}'':{}", p.minutes, p.seconds, p.micro);
}

std::string stageTimeText(float seconds) {
    const ClockParts p = clockParts(seconds);
    return fmt::format("{:02}:{:02}:{:02}.{}", p.minutes / 60, p.minutes % 60, p.seconds, p.micro);
}

std::optional<std::string> hudStageTime(std::string_view t) {
    if (t.size() < 12) return std::nullopt;
    return fmt::format("{}' {}''{}", t.substr(3, 2), t.substr(6, 2), t.substr(9, 3));
}

std::string levelTotalText(foundation::TimeSpan total) { return foundation::constantText(total); }

std::string kmDisplayText(double km) { return foundation::formatNumber(km, "##.00"); }

}  // namespace race
