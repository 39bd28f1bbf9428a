/*
 * Gives the menus their sounds, the player's database record and checked pictures of cars and
 * flags. The picture functions return null for an id or code they do not accept, so callers must
 * test the result.
 */
#include "menus/MenuServices.hpp"

#include <spdlog/spdlog.h>

#include "accounts/CountriesFlags.hpp"
#include "assets/AssetNames.hpp"
#include "assets/CarTable.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Engine.hpp"

namespace menus {

void playSound(const engine::ObjectRef& source) {
    if (!source || !clsOptions::FXAudioOn) return;
    if (auto* a = source->getComponent<engine::AudioSource>()) a->play();
}

backend::DatabaseReference playerRecord(const engine::Component& owner) {
    // The path depends on userID at the time of the call, so a reference made earlier does not
    // follow a later change of player.
    return owner.services().database->root().child(std::string(foundation::kPlayers)).child(clsOptions::userID);
}

std::shared_ptr<engine::Sprite> carPicture(const std::string& id) {
    // The id is checked against the table before it becomes part of a resource path.
    if (!assets::findCar(id)) {
        spdlog::warn("Car '{}' refused: not a car of the car table", id);
        return nullptr;
    }
    auto sprite = engine::Resources::loadSprite("Sprites/" + id);
    if (!sprite) {
        spdlog::warn("Car '{}' has no picture", id);
        return nullptr;
    }
    // MarketController takes the car's key in the record from the selected sprite's name, so the
    // name has to be the exact id.
    sprite->name = id;
    return sprite;
}

std::shared_ptr<engine::Sprite> flagPicture(const std::string& countryCode) {
    // A code such as "USA" or an empty one gives null without any attempt to load.
    if (countryCode.size() != 2) return nullptr;
    return CountriesFlags::LoadFlag(countryCode);
}

}  // namespace menus
