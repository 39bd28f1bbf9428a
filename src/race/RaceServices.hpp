#pragma once
// What the race asks of the device and of neighbouring screens, in one place: flags, sounds and the
// top banner. (The back end and the network come from the service context: Component::services().)
#include <memory>
#include <string>

#include "platform/engine/Object.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Text.hpp"

namespace race {

// The flag picture of a country code ("IT"), or nullptr when the code is not a valid code or the
// picture is missing.
std::shared_ptr<engine::Sprite> loadFlag(const std::string& countryCode);
// Shows the flag of countryCode in the picture inside a driver's name text, at full colour
// (nothing for a missing text or picture).
void showFlagBeside(const engine::Ref<engine::ui::Text>& driverName, const std::string& countryCode);

// Sounds on scene objects: each plays only while sound effects are on (clsOptions::FXAudioOn)
// unless told otherwise, and does nothing for a missing object.
void playSound(const engine::ObjectRef& source);
void stopSound(const engine::ObjectRef& source);
void setSoundPitch(const engine::ObjectRef& source, float pitch);
float soundPitch(const engine::ObjectRef& source);
void stopAllSounds();

// The top banner ad of the context that from runs in: created on first use (kept in
// clsOptions::bannerView), shown over from's screen, hidden before the race is left.
void showTopBanner(const engine::Component& from);
void hideTopBanner(const engine::Component& from);

}  // namespace race
