// The advertising controller's video ads: the set-up of the run's ad objects and the requests to
// show them. What their events do is AdsReceiver's.
#include <spdlog/spdlog.h>

#include "foundation/clsOptions.hpp"
#include "menus/AdsController.hpp"
#include "menus/AdsReceiver.hpp"
#include "platform/core/Services.hpp"
#include "platform/services/Ads.hpp"

// Runs in each scene that has a controller, but setUp binds once per service context, so a video
// loaded in an earlier scene remains available here.
void AdsController::awake() {
    if (VideoNotAvailable) VideoNotAvailable->setActive(false);
    menus::AdsReceiver::setUp(services());
}

void AdsController::RequestLoadVideo() { menus::AdsReceiver::RequestLoadVideo(services()); }
void AdsController::RequestLoadVideoInterstitial() { menus::AdsReceiver::RequestLoadVideoInterstitial(services()); }

void AdsController::HideVideoNotAvailable() {
    if (VideoNotAvailable) VideoNotAvailable->setActive(false);
}

void AdsController::ShowAd() { showVideo(false); }
void AdsController::ShowAdInterstitial() { showVideo(true); }

void AdsController::showVideo(bool interstitial) {
    // A reference to the shared flag, so clearing it at the end holds for the controllers of later
    // scenes too.
    bool& available = interstitial ? clsOptions::videoInterstitialAvailable : clsOptions::videoAvailable;
    services::FullScreenAd* ad = interstitial ? static_cast<services::FullScreenAd*>(clsOptions::rewardInterstitial)
                                              : static_cast<services::FullScreenAd*>(clsOptions::rewardVideo);
    // With nothing to show, the notice appears and a fresh load is requested, so a later press can
    // succeed.
    if (!available || !ad) {
        if (VideoNotAvailable) VideoNotAvailable->setActive(true);
        if (interstitial) RequestLoadVideoInterstitial();
        else RequestLoadVideo();
        // Called by its name as a string, so renaming the method means changing this text as well.
        invoke("HideVideoNotAvailable", 3.f);
        return;
    }
    menus::AdsReceiver::countShowing(services());
    ad->show(gameObject().world());
    // A loaded video serves one showing; the flag stays down until the next Loaded event raises
    // it.
    available = false;
}
