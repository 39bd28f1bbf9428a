// The main menu's play and replay buttons: each checks that a race may start, shows why not, or
// announces the token payment that the coin animation carries out (the presentation screen charges
// it when the race starts).
#include <spdlog/spdlog.h>

#include "foundation/Formatting.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/Scenes.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "menus/CarouselView.hpp"
#include "menus/MenuServices.hpp"
#include "menus/StartRoad.hpp"
#include "platform/backend/Database.hpp"
#include "platform/engine/Application.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;

// Either reference may be unset on an instance, so each is tested before its flag is written.
// PlayRoad and Replay test only their own button on entry, which works because the two flags are
// written together here.
void StartRoad::setPaymentButtons(bool interactable) {
    for (auto* b : {&btnPlay, &btnReplay})
        if (*b) (*b)->interactable = interactable;
}

void StartRoad::showRefusal(Refusal refusal) {
    switch (refusal) {
        case Refusal::DownloadNewLevels: show(pnlDownloadNewLevels, true); break;
        case Refusal::ComingSoon:
            show(pnlComingSoon, true);
            invoke("HidePnlComingSoon", 4.f);
            break;
        case Refusal::NoHealthOrGas:
            show(pnlNoHealthOrGas, true);
            invoke("HidePnlNoHealthOrGas", 3.f);
            break;
        case Refusal::ZeroToken: show(pnlZeroToken, true); break;
        case Refusal::None: break;
    }
}

void StartRoad::PlayRoad() {
    // One press at a time: the buttons stay blocked while the version is read, and for good once a
    // payment has been announced (so neither button can announce a second one).
    if (btnPlay && !btnPlay->interactable) return;
    playClick();
    setPaymentButtons(false);
    services().database->reference(std::string(foundation::kCurrentVersion)).getValueAsync().continueWith(
        lifetime(), [this](const backend::Task<backend::DataSnapshot>& t) {
            std::optional<std::string> stored;
            if (t.succeeded()) stored = foundation::valueText(t.result().value());
            if (!stored) {
                setPaymentButtons(true);
                return;
            }
            auto order = foundation::compareVersions(*stored, engine::Application::version());
            if (!order) {
                spdlog::warn("CurrentVersion is not a version; play does nothing");
                setPaymentButtons(true);
                return;
            }
            if (*order > 0) {
                foundation::loadScene(services(), foundation::kLoginScene);
                return;
            }
            const Refusal refusal =
                playRefusal(clsOptions::level, clsOptions::maxLevelAvailableLocally, clsOptions::lastAvailableLevel,
                            clsOptions::percentageHealthCar, clsOptions::percentageGasoline, clsOptions::nToken);
            if (refusal != Refusal::None) {
                showRefusal(refusal);
                setPaymentButtons(true);
                return;
            }
            menus::playSound(TokenPayAudio);
            clsOptions::tokenWin = 1;
            clsOptions::tokenType = "PayToPlay";
            clsOptions::replayCase = false;
            if (Carousel)
                if (auto* carousel = Carousel->getComponent<CarouselView>()) carousel->SetCarSelected();
            dbManager::getStageFromDB(services()).continueWith([](const backend::Task<void>& load) {
                if (!load.succeeded()) spdlog::warn("The stage load before the presentation failed: {}", load.errorMessage());
            });
        });
}

void StartRoad::Replay() {
    if (btnReplay && !btnReplay->interactable) return;
    playClick();
    const Refusal refusal = replayRefusal(clsOptions::percentageHealthCar, clsOptions::percentageGasoline, clsOptions::nToken);
    if (refusal != Refusal::None) {
        showRefusal(refusal);
        return;
    }
    setPaymentButtons(false);
    if (clsOptions::level <= 1 && clsStages::idStage <= 1) {
        // Nothing finished at this difficulty yet, so nothing can be replayed and nothing will be
        // paid: the picker opens at once, without coins that announce a payment.
        foundation::loadScene(services(), foundation::kReplayScene);
        return;
    }
    for (int i = 0; i < 5; ++i) menus::playSound(TokenPayAudio);
    clsOptions::tokenWin = 5;
    clsOptions::tokenType = "PayToReplay";
    if (Carousel)
        if (auto* carousel = Carousel->getComponent<CarouselView>()) carousel->SetCarSelected();
}
