/*
 * Handles the buttons around a race: paying tokens to restart or replay, moving on to the next
 * stage, leaving for the main menu, and opening reward videos and the refill panel. A restart
 * first reads the maintenance value from the database, then compares the token count with the
 * price and, if it suffices, books the payment in clsOptions and in the player's record. Restart
 * and next stage share m_paying, so only one of them can be under way at a time.
 */
#include "race/Restart.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "menus/AdsController.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/ui/Text.hpp"
#include "race/RaceRecord.hpp"
#include "race/RaceServices.hpp"
#include "race/RoadMove.hpp"
#include "race/carSpawner.hpp"
#include "widgets/NullSafe.hpp"

using widgets::show;

namespace {

engine::ui::Text* childText(const engine::ObjectRef& o, std::size_t index) {
    if (!o || o->children().size() <= index) return nullptr;
    return o->children()[index]->getComponent<engine::ui::Text>();
}

// The physics layers of the race's car and the road objects it meets again after a reload.
constexpr int kLayerA = 8, kLayerB = 9;

}  // namespace

// The videos are started by name through invoke, so each string here must match the one passed
// there.
Restart::Restart() {
    registerMethod("callShowRewardedVideoFullGasoline", &Restart::callShowRewardedVideoFullGasoline);
    registerMethod("callShowRewardedVideoFullHealth", &Restart::callShowRewardedVideoFullHealth);
    registerMethod("callShowRewardedVideoToken", &Restart::callShowRewardedVideoToken);
}

// False turns collisions between the two layers back on, so a race that had them ignored does not
// leave the next one without contacts.
void Restart::start() { engine::Physics2D::ignoreLayerCollision(kLayerA, kLayerB, false); }

void Restart::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, spawner, carSelected, itemAds, pnlZeroToken, pnlBlockTokenVideo, pnlRefill, Road,
                      buttonClickFX, TokenPayAudio);
}

RoadMove* Restart::road() const { return Road ? Road->getComponent<RoadMove>() : nullptr; }

void Restart::click() { race::playSound(buttonClickFX); }

bool Restart::tokenVideosUsedUp(int tokens, const std::string& dayOfCounter, int count, const std::string& today,
                                bool bankButton) {
    // With 1 token or more, a count of 5 for today blocks the next video. A player at 0 tokens, a
    // counter from another day or the bank button gets through whatever the count.
    return tokens >= 1 && dayOfCounter == today && count >= 5 && !bankButton;
}

// ---------------------------------------------------------------- restart or replay

void Restart::RestartGame_Click() {
    click();
    if (m_paying) return;  // one charge per press: the first press's check is under way or has paid
    m_paying = true;
    services().database->reference(std::string(foundation::kUnderMaintenance)).getValueAsync().continueWith(
        lifetime(), [this](const backend::Task<backend::DataSnapshot>& t) {
            std::optional<std::string> value;
            if (t.succeeded()) value = foundation::valueText(t.result().value());
            if (!value) {  // no answer: nothing happens, the button works again
                m_paying = false;
                return;
            }
            // Any answer but "0" leaves this scene before a token is taken, so m_paying stays set.
            if (*value != "0") {
                foundation::loadScene(services(), foundation::kLoginScene);
                return;
            }
            RoadMove* r = road();
            // A stage that has reached its end counts as a replay even if restartAfterDeath is
            // still set, so it costs 5 and not 1.
            const bool afterDeath = restartAfterDeath && !(r && r->bStageEnd);
            const int price = afterDeath ? 1 : 5;
            if (clsOptions::nToken < price) {
                // A replay with 3 tokens names the 2 videos still needed; after a death the panel
                // keeps the text it has.
                if (!afterDeath)
                    if (auto* text = childText(pnlZeroToken, 1))
                        text->text = "Not enough token, watch " + std::to_string(price - clsOptions::nToken) + " video!";
                show(pnlZeroToken, true);
                m_paying = false;
            } else {
                // m_paying is not cleared after a payment, so further presses cannot charge again.
                paid(price, !afterDeath);
            }
            if (auto* s = spawner ? spawner->getComponent<carSpawner>() : nullptr) s->StopSpawn();
        });
}

void Restart::paid(int tokens, bool replay) {
    race::playSound(TokenPayAudio);
    clsOptions::tokenWin = tokens;
    clsOptions::tokenType = "PayToRestart";
    clsOptions::replayCase = replay;
    // Must come before the writes are built, since they carry the count left: 7 tokens less 5 are
    // stored as 2.
    clsOptions::nToken -= tokens;
    spdlog::info("Gas storato {}", clsOptions::storedGasoline);
    race::writeAll(*services().database,
                   race::paidRestartWrites(clsOptions::userID, clsOptions::difficulty, clsOptions::nToken,
                                           foundation::carPath(), clsOptions::storedGasoline,
                                           clsOptions::storedHealthCar, clsOptions::storedTurbo));
    if (!replay) {
        race::hideTopBanner(*this);
        return;
    }
    // Back to the stage just raced. The race captured it at its start; without that, one stage
    // before the one the stage end moved on to, never before the first stage of level 1.
    RoadMove* r = road();
    if (r && r->raceLevel > 0 && r->raceStage > 0) {
        clsOptions::level = r->raceLevel;
        clsStages::idStage = r->raceStage;
        return;
    }
    // The fallback object has to outlive the stageBefore call, because the lambda holds only a
    // pointer to it.
    dbManager local;
    dbManager* db2 = Road ? Road->getComponent<dbManager>() : nullptr;
    if (!db2) db2 = &local;
    const auto [level, stage] = stageBefore(clsOptions::level, clsStages::idStage, [db2](int l) {
        try {
            return db2->getNStageFromDB(l);
        } catch (const std::exception& e) {
            spdlog::warn("Replay: stage database unreadable ({})", e.what());
            // An unreadable database counts as a level with 0 stages, so the exception does not
            // escape after the payment has been made.
            return 0;
        }
    });
    clsOptions::level = level;
    clsStages::idStage = stage;
}

// ---------------------------------------------------------------- next stage, main menu

void Restart::NextStage_Click() {
    click();
    RoadMove* r = road();
    if (m_paying || (r && !r->bNextStageReady)) return;  // offered only once the stage end has moved on
    m_paying = true;
    // A stage after a replay is a normal stage: the presentation charges it 1 token.
    clsOptions::replayCase = false;
    dbManager::getStageFromDB(services()).continueWith(lifetime(), [this](const backend::Task<void>& load) {
        if (!load.succeeded()) {
            spdlog::warn("Next stage: the stage load failed: {}", load.errorMessage());
            // Clearing the flag lets the player press again; on success it stays set while the
            // scene changes.
            m_paying = false;
            return;
        }
        race::hideTopBanner(*this);
        foundation::loadScene(services(), foundation::kPresentationScene);
    });
}

void Restart::MainMenu_Click() {
    click();
    race::hideTopBanner(*this);
    foundation::loadScene(services(), foundation::kMainMenuScene);
}

// ---------------------------------------------------------------- videos and panels

void Restart::ShowRewardedVideoFullGasoline() {
    click();
    invoke("callShowRewardedVideoFullGasoline", 0.3f);
}
void Restart::ShowRewardedVideoFullHealth() {
    click();
    invoke("callShowRewardedVideoFullHealth", 0.3f);
}
void Restart::ShowRewardedVideoToken() {
    click();
    invoke("callShowRewardedVideoToken", 0.3f);
}

void Restart::callShowRewardedVideoFullGasoline() {
    // Set before the ad is opened, so the reward type is already in place when the ad code runs.
    clsOptions::typeReward = "gasoline";
    if (auto* ads = itemAds ? itemAds->getComponent<AdsController>() : nullptr) ads->ShowAdInterstitial();
}

void Restart::callShowRewardedVideoFullHealth() {
    clsOptions::typeReward = "health";
    if (auto* ads = itemAds ? itemAds->getComponent<AdsController>() : nullptr) ads->ShowAd();
}

void Restart::callShowRewardedVideoToken() {
    clsOptions::typeReward = "token";
    // The object's name picks the case: "Bank" skips the daily limit and is switched off once its
    // ad has been requested.
    const bool bank = gameObject().name == "Bank";
    // The day is taken in UTC, so the stored counter goes out of date at UTC midnight and not at
    // the player's.
    const std::string today = foundation::utcDateDmy(services().clock->now());
    if (tokenVideosUsedUp(clsOptions::nToken, clsOptions::dataTokenClick, clsOptions::nTokenClick, today, bank)) {
        if (auto* text = childText(pnlBlockTokenVideo, 0)) text->text = Multilanguage::pnlBlockTokenVideo();
        show(pnlBlockTokenVideo, true);
        return;
    }
    if (auto* ads = itemAds ? itemAds->getComponent<AdsController>() : nullptr) ads->ShowAd();
    if (bank) gameObject().setActive(false);
}

void Restart::closeZeroToken() {
    click();
    show(pnlZeroToken, false);
}
void Restart::openRefill() {
    click();
    show(pnlRefill, true);
}
void Restart::closeRefill() {
    click();
    show(pnlRefill, false);
}
