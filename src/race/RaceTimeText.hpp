#pragma once
// The texts in which the race stores and shows times and distances.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Formatting.hpp"

namespace race {

// Race clock: "mm':ss'':ffffff" (minutes, seconds, microseconds). 65.25 s gives "01':05'':250000".
std::string formatRaceClock(float seconds);

// Stage time text as stored on the boards: "hh:mm:ss.ffffff", 15 characters, read back as a time
// span. Times of an hour or more carry their hours in the first field, so the text always parses
// and sorts as the time it stands for.
std::string stageTimeText(float seconds);

// The stage time on the HUD: "00:01:05.250000" shows "01' 05''250". Nothing when the text is too
// short to cut.
std::optional<std::string> hudStageTime(std::string_view stageTime);

// Level total text: the constant time-span form ("01:02:03.2500000", "00:20:00").
std::string levelTotalText(foundation::TimeSpan total);

// "No own time yet" as the stage end starts from it.
inline constexpr std::string_view kNoOwnTime = "00:00:00.000";

// The distance leader's km on the HUD: "##.00" with '.' ("0.5" shows ".50").
std::string kmDisplayText(double km);

}  // namespace race
