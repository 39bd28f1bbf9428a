#pragma once
// What happens in a race, one readable line per event (an opponent spawned, a pickup, a crash, a
// bridge or curve placed, a landscape change): written to the debug log, and to a listener when one
// is set (the scripted golden run compares them with a checked-in log). The race's random sources
// take their seeds from here, so a test can make a whole race repeat exactly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace race {

// True when someone reads the events (a listener is set or the log shows debug lines).
bool raceEventsWanted();
void emitRaceEvent(const std::string& line);
void setRaceEventListener(std::function<void(const std::string&)> listener);

template <class... A>
void raceEvent(fmt::format_string<A...> format, A&&... args) {
    if (raceEventsWanted()) emitRaceEvent(fmt::format(format, std::forward<A>(args)...));
}

// A seed for one of the race's random sources: random, or drawn from a fixed sequence once
// seedRaceRandom has been given a seed (nullopt goes back to random seeds).
std::uint32_t nextRaceSeed();
void seedRaceRandom(std::optional<std::uint32_t> seed);

}  // namespace race
