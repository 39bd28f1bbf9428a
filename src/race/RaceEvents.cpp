/*
 * Passes race events to the debug log and then to the listener, and hands out seeds from a fixed
 * generator when one is set, otherwise from the engine. Both settings live for the whole process.
 */
#include "race/RaceEvents.hpp"

#include <spdlog/spdlog.h>

#include <random>

#include "platform/engine/Engine.hpp"

namespace race {

namespace {
std::function<void(const std::string&)>& listener() {
    static std::function<void(const std::string&)> l;
    return l;
}
std::optional<std::mt19937>& seeds() {
    static std::optional<std::mt19937> s;
    return s;
}
}  // namespace

bool raceEventsWanted() { return static_cast<bool>(listener()) || spdlog::should_log(spdlog::level::debug); }

void emitRaceEvent(const std::string& line) {
    spdlog::debug("Race: {}", line);
    if (listener()) listener()(line);
}

void setRaceEventListener(std::function<void(const std::string&)> l) { listener() = std::move(l); }

std::uint32_t nextRaceSeed() {
    // Each call advances the sequence, so repeating a race needs the same order of calls.
    if (seeds()) return (*seeds())();
    return engine::randomSeed();
}

void seedRaceRandom(std::optional<std::uint32_t> seed) {
    if (seed)
        seeds().emplace(*seed);
    else
        seeds().reset();
}

}  // namespace race
