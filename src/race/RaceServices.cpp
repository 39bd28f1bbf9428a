#include "race/RaceServices.hpp"

#include <spdlog/spdlog.h>

#include <unordered_map>

#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"

namespace race {

namespace {
std::function<bool()>& probe() {
    static std::function<bool()> p;
    return p;
}
// Pitch per sound object while the audio layer is not in the build.
std::unordered_map<engine::ObjectId, float>& pitches() {
    static std::unordered_map<engine::ObjectId, float> p;
    return p;
}
}  // namespace

bool networkReachable() { return probe() ? probe()() : true; }
void setNetworkReachable(std::function<bool()> p) { probe() = std::move(p); }

std::shared_ptr<engine::Sprite> loadFlag(const std::string& code) {
    const bool valid = code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
                       std::isalpha(static_cast<unsigned char>(code[1]));
    if (!valid) {
        spdlog::warn("Flag refused: not a country code");
        return nullptr;
    }
    std::string lower = code;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto s = engine::Resources::loadSprite("Flags/" + lower)) return s;
    return engine::Resources::loadSprite("Sprites/Flags/" + lower);
}

void playSound(const engine::ObjectRef& source) {
    if (!source || !clsOptions::FXAudioOn) return;
}

void stopSound(const engine::ObjectRef& source) {
    if (!source) return;
}

void setSoundPitch(const engine::ObjectRef& source, float pitch) {
    if (!source) return;
    pitches()[source.id()] = pitch;
}

float soundPitch(const engine::ObjectRef& source) {
    auto it = pitches().find(source.id());
    return it == pitches().end() ? 1.f : it->second;
}

void stopAllSounds() {}

void showTopBanner() { spdlog::debug("Top banner shown"); }
void hideTopBanner() { spdlog::debug("Top banner hidden"); }

}  // namespace race
