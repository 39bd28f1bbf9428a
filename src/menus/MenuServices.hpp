#pragma once
// What the menu screens ask of the device and the engine, in one place. (The back end and the
// network come from the service context: Component::services().)
#include <memory>
#include <string>

#include "platform/backend/Database.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/Texture.hpp"

namespace menus {

// Plays the audio source on the object when sound effects are on (clsOptions::FXAudioOn); a missing
// object or source does nothing.
void playSound(const engine::ObjectRef& source);

// The signed-in player's record, Player/<userID>, through the component's service context. An id
// that is not a database key gives a reference whose every request fails.
backend::DatabaseReference playerRecord(const engine::Component& owner);

// The picture "Sprites/<id>" of a car of the car table, named after the car; nullptr (logged) for an
// id that is not a car of the table or has no picture.
std::shared_ptr<engine::Sprite> carPicture(const std::string& id);
// The flag of a two-letter country code (through the country list's own loader), or nullptr.
std::shared_ptr<engine::Sprite> flagPicture(const std::string& countryCode);

}  // namespace menus
