/*
 * Small helpers between the race and the engine's sounds, flag pictures and banner ad, written so
 * that a missing object, component or banner is skipped instead of failing. They keep no state of
 * their own: the sound switch and the banner live in clsOptions.
 */
#include "race/RaceServices.hpp"

#include <spdlog/spdlog.h>

#include "assets/AssetNames.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/services/Ads.hpp"

namespace race {

std::shared_ptr<engine::Sprite> loadFlag(const std::string& code) {
    // isalpha is undefined for negative char values, hence the casts. Only two-letter codes go on
    // to the asset lookup.
    const bool valid = code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
                       std::isalpha(static_cast<unsigned char>(code[1]));
    if (!valid) {
        spdlog::warn("Flag refused: not a country code");
        return nullptr;
    }
    return assets::loadFlag(code);
}

void showFlagBeside(const engine::Ref<engine::ui::Text>& driverName, const std::string& countryCode) {
    if (!driverName) return;
    if (auto* flag = driverName->gameObject().getComponentInChildren<engine::ui::Image>(true)) {
        // A refused code gives nullptr here, which replaces the sprite of an earlier driver.
        flag->sprite = loadFlag(countryCode);
        flag->color = engine::Color::white();
    }
}

void playSound(const engine::ObjectRef& source) {
    if (!source || !clsOptions::FXAudioOn) return;
    if (auto* a = source->getComponent<engine::AudioSource>()) a->play();
}

void stopSound(const engine::ObjectRef& source) {
    // FXAudioOn is not tested here, so a sound that began before effects were switched off can
    // still be stopped.
    if (!source) return;
    if (auto* a = source->getComponent<engine::AudioSource>()) a->stop();
}

void setSoundPitch(const engine::ObjectRef& source, float pitch) {
    if (!source) return;
    if (auto* a = source->getComponent<engine::AudioSource>()) a->setPitch(pitch);
}

float soundPitch(const engine::ObjectRef& source) {
    if (!source) return 0.f;
    auto* a = source->getComponent<engine::AudioSource>();
    return a ? a->pitch() : 0.f;
}

void stopAllSounds() { engine::Audio::stopAll(); }

namespace {
// The context's banner in clsOptions, made when missing (or left by another context).
services::BannerView* banner(const engine::Component& from) {
    return clsOptions::topBanner(from.services());
}
}  // namespace

void showTopBanner(const engine::Component& from) {
    if (auto* b = banner(from)) b->show(from.gameObject().world());
}

void hideTopBanner(const engine::Component& from) {
    auto& ads = from.services().ads;
    // Hiding goes straight to the stored banner instead of through banner(), which would make one
    // just to hide it.
    if (ads && ads->owns(clsOptions::bannerView)) clsOptions::bannerView->hide();
}

}  // namespace race
