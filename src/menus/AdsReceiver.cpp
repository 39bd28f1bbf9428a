/*
 * Turns the events of the rewarded video and the interstitial into changes of the game state and
 * the player's database record. setUp binds both handlers to one receiver and starts the first
 * loads; after that, each close or failed showing asks for the next video. A reward goes through
 * RewardSystem, which chooses gasoline, health or tokens by clsOptions::typeReward as it stands at
 * that moment. The branch chosen updates clsOptions, writes the database and leaves a request
 * (tanksReward, wrenchsReward or tokenWin) for the icons. Database reads answer later, so their
 * callbacks see the game state of that later moment.
 */
#include "menus/AdsReceiver.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Formatting.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/Services.hpp"

namespace menus {

using services::AdEvent;

namespace {

// Given to continueWith as the owner of a read. It is held for the whole process, so an answer is
// not tied to the life of a scene or of a receiver.
const std::shared_ptr<const int> kRun = std::make_shared<const int>(0);  // the reads of the run


// Both handlers log through here, so the interstitial's events appear under the same texts.
// Rewarded is silent because RewardSystem logs the reward when it is applied.
void logCommon(AdEvent e, const services::AdEventArgs& args) {
    switch (e) {
        case AdEvent::Loaded: spdlog::info("VideoRewardLoaded event received"); break;
        case AdEvent::FailedToLoad:
            spdlog::info("HandleRewardBasedVideoFailedToLoad event received with message: {}", args.message);
            break;
        case AdEvent::Opening: spdlog::info("HandleRewardBasedVideoOpened event received"); break;
        case AdEvent::Started: spdlog::info("HandleRewardBasedVideoStarted event received"); break;
        case AdEvent::Closed: spdlog::info("HandleRewardBasedVideoClosed event received"); break;
        case AdEvent::LeftApplication: spdlog::info("HandleRewardBasedVideoLeftApplication event received"); break;
        case AdEvent::FailedToShow: spdlog::info("The video could not be shown: {}", args.message); break;
        case AdEvent::Rewarded: break;
    }
}

}  // namespace

void AdsReceiver::setUp(core::Services& services) {
    // A new service context is a new run: its objects are taken and bound again.
    if (clsOptions::mirrorServices(services)) {
        auto receiver = std::make_shared<AdsReceiver>(services);
        // The handler is bound before the load is requested, so that even an event sent during the
        // load call finds its receiver.
        clsOptions::rewardVideo->setHandler(
            [receiver](AdEvent e, const services::AdEventArgs& a) { receiver->onRewardedEvent(e, a); });
        // Cleared before the load: the other way round, a Loaded event arriving during the call
        // would be overwritten with false.
        clsOptions::videoAvailable = false;
        RequestLoadVideo(services);
        clsOptions::rewardInterstitial->setHandler(
            [receiver](AdEvent e, const services::AdEventArgs& a) { receiver->onInterstitialEvent(e, a); });
        clsOptions::videoInterstitialAvailable = false;
        RequestLoadVideoInterstitial(services);
    }
}

void AdsReceiver::RequestLoadVideo(core::Services& services) {
    if (!services.ads || !clsOptions::rewardVideo) return;
    spdlog::info("INIZIO VIDEO LOAD");
    clsOptions::rewardVideo->load(services.ads->request(), services.ads->config().rewardedUnit);
}

void AdsReceiver::RequestLoadVideoInterstitial(core::Services& services) {
    if (!services.ads || !clsOptions::rewardInterstitial) return;
    spdlog::info("INIZIO VIDEO LOAD");
    clsOptions::rewardInterstitial->load(services.ads->request(), services.ads->config().interstitialUnit);
}

void AdsReceiver::onRewardedEvent(AdEvent e, const services::AdEventArgs& args) {
    logCommon(e, args);
    switch (e) {
        case AdEvent::Loaded: clsOptions::videoAvailable = true; break;
        case AdEvent::FailedToLoad: clsOptions::videoAvailable = false; break;
        case AdEvent::Opening:  // a new video: nothing of the one before carries over
            bRewardVideo = false;
            m_closed = false;
            break;
        case AdEvent::Rewarded:
            bRewardVideo = true;
            rewardType = args.rewardType;
            rewardAmount = args.rewardAmount;
            if (m_closed) {  // the close came first: reward now
                m_closed = false;
                RewardSystem();
            }
            break;
        case AdEvent::Closed:
            // With the reward already in, m_closed stays false and the next line pays. Without it,
            // m_closed becomes true, RewardSystem returns at once, and a Rewarded event that
            // follows pays instead.
            m_closed = !bRewardVideo;
            RewardSystem();
            RequestLoadVideo(*m_services);
            break;
        case AdEvent::FailedToShow:  // nothing shown, nothing earned: the button asks again
            clsOptions::videoAvailable = false;
            RequestLoadVideo(*m_services);
            break;
        case AdEvent::Started:
        case AdEvent::LeftApplication: break;
    }
}

void AdsReceiver::onInterstitialEvent(AdEvent e, const services::AdEventArgs& args) {
    logCommon(e, args);
    switch (e) {
        case AdEvent::Loaded: clsOptions::videoInterstitialAvailable = true; break;
        case AdEvent::FailedToLoad: clsOptions::videoInterstitialAvailable = false; break;
        case AdEvent::Closed:
            // An interstitial is paid for being closed, with no Rewarded event needed, so the flag
            // that RewardSystem checks is set here.
            bRewardVideo = true;
            RewardSystem();
            RequestLoadVideoInterstitial(*m_services);
            break;
        case AdEvent::FailedToShow:
            clsOptions::videoInterstitialAvailable = false;
            RequestLoadVideoInterstitial(*m_services);
            break;
        default: break;
    }
}

void AdsReceiver::countShowing(core::Services& services) {
    if (!services.database) return;
    const std::string today = foundation::utcDateIso(services.clock->now());
    auto* s = &services;
    services.database->reference(std::string(foundation::kAdsMetrics)).orderByKey().equalTo(today).getValueAsync().continueWith(
        kRun, [s, today](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) return;
            const std::string uid = clsOptions::userID;
            // Date and kind are taken again now, as the count is written.
            const std::string now = foundation::utcDateIso(s->clock->now());
            const std::string kind = clsOptions::typeReward;
            int count = 1;
            const auto& v = t.result().value();
            // The answer is nested as date, kind, user. Each level is checked before it is
            // entered, and a missing one leaves count at 1, the first showing.
            if (v.is_object() && v.contains(today) && v[today].is_object() && v[today].contains(kind) &&
                v[today][kind].is_object() && v[today][kind].contains(uid)) {
                const auto& stored = v[today][kind][uid];
                // The stored count may be a number or text: both 3 and "3" give 4.
                std::optional<int> n;
                if (stored.is_number_integer()) n = stored.get<int>();
                else if (stored.is_string()) n = foundation::parseInt(stored.get<std::string>());
                if (n) count = *n + 1;
                else spdlog::warn("AdsMetrics: a count that is not a number was counted again from 1");
            }
            foundation::writeValue(*s->database, foundation::adsMetricsPath(now, kind, uid), count);
        });
}

void AdsReceiver::RewardSystem() {
    if (!bRewardVideo) return;
    spdlog::info("STO REWARDANDO PER: {}", clsOptions::typeReward);
    if (clsOptions::typeReward == "gasoline") gasolineOrHealth(true);
    else if (clsOptions::typeReward == "health") gasolineOrHealth(false);
    else if (clsOptions::typeReward == "token") tokens();
    // Cleared once the reward is applied, so a second call for the same video grants nothing. A
    // typeReward that matches no branch also ends here, without a reward.
    bRewardVideo = false;
}

// Fills gasoline or health to 100 and tracks pairs of videos. Example: a health video on a car at
// level 3 sets pressHealthAds and notes the car and level; a gasoline video for the same car and
// level then finds its partner set and also fills the turbo. With another car or level, the second
// video starts a new pair instead.
void AdsReceiver::gasolineOrHealth(bool gasoline) {
    const std::string car = foundation::selectedCarId();
    const std::string path = foundation::carPath();
    auto& db = *m_services->database;
    bool& partner = gasoline ? clsOptions::pressHealthAds : clsOptions::pressGasolineAds;
    bool& waiting = gasoline ? clsOptions::pressGasolineAds : clsOptions::pressHealthAds;
    if (partner && clsOptions::pressCarAds == car && clsOptions::pressLevelAds == clsOptions::level) {
        // The second of the pair: the turbo fills up. The game state's count stays; the next load of
        // the car brings it, and a paid restart writes the full count back.
        if (!path.empty()) foundation::writeValue(db, foundation::carValuePath(path, foundation::carKey::kTurbo), clsOptions::nMaxTurbo);
        clsOptions::storedTurbo = clsOptions::nMaxTurbo;
        partner = false;
        clsOptions::pressCarAds = "";
        clsOptions::pressLevelAds = 0;
        clsOptions::boostBonus = true;
    } else {
        checkMaxTurboInfo();
        waiting = true;
        clsOptions::pressCarAds = car;
        clsOptions::pressLevelAds = clsOptions::level;
    }
    if (gasoline) {
        // Must come before the percentage is set to 100, since it measures what was missing: at 40
        // percent, (100 - 40) / 10 asks for 6 cans.
        clsOptions::tanksReward = (100 - clsOptions::percentageGasoline) / 10;
        clsOptions::percentageGasoline = 100;
        clsOptions::storedGasoline = 100;
        if (!path.empty()) foundation::writeValue(db, foundation::carValuePath(path, foundation::carKey::kGasoline), 100);
        spdlog::info("VideoGasolineRewarded event received for 10 {}", rewardType);
    } else {
        clsOptions::wrenchsReward = (100 - clsOptions::percentageHealthCar) / 10;
        clsOptions::percentageHealthCar = 100;
        clsOptions::percentageEngine = 1.0f;
        clsOptions::storedHealthCar = 100;
        if (!path.empty()) foundation::writeValue(db, foundation::carValuePath(path, foundation::carKey::kHealth), 100);
        spdlog::info("VideoHealthRewarded event received for 10 {}", rewardType);
    }
}

// Grants 5 tokens per video and counts the day's videos for the current difficulty. The count
// stops at 5 and is then no longer written, but the tokens are granted whatever the count says.
void AdsReceiver::tokens() {
    auto& db = *m_services->database;
    const int d = clsOptions::difficulty;
    const std::string clicks = foundation::playerPath(clsOptions::userID, foundation::record::tokenBlockClicks(d));
    const std::string today = foundation::utcDateDmy(m_services->clock->now());
    // A new day starts the count again at 1, and so does a balance of 0. The balance is tested
    // here before the 5 tokens are added.
    if (clsOptions::nToken != 0 && clsOptions::dataTokenClick == today) {
        if (clsOptions::nTokenClick < 5) {
            ++clsOptions::nTokenClick;
            foundation::writeValue(db, clicks, clsOptions::nTokenClick);
        }
    } else {
        clsOptions::dataTokenClick = today;
        foundation::writeValue(db, foundation::playerPath(clsOptions::userID, foundation::record::tokenBlockDay(d)), today);
        clsOptions::nTokenClick = 1;
        foundation::writeValue(db, clicks, 1);
    }
    clsOptions::nToken += 5;
    // The balance is stored as text while the click count is stored as a number: 12 tokens become
    // 17 and are written as "17".
    foundation::writeValue(db, foundation::playerPath(clsOptions::userID, foundation::record::tokens(clsOptions::difficulty)),
                           std::to_string(clsOptions::nToken));
    // The balance is already final here; this only asks the controller on screen to fly the coins
    // and move the label.
    clsOptions::tokenWin = 5;
}

// Raises bShowPnlInfo when the player's notice node is absent, then writes to that node. A failed
// read or an existing node leaves the flag alone, and an invalid reference ends before any read.
void AdsReceiver::checkMaxTurboInfo() {
    const std::string path = foundation::doubleAdsNoticePath(clsOptions::userID);
    auto ref = m_services->database->reference(path);
    if (!ref.isValid()) return;
    auto* s = m_services;
    ref.getValueAsync().continueWith(kRun, [s, path](const backend::Task<backend::DataSnapshot>& t) {
        if (!t.succeeded() || t.result().exists()) return;
        clsOptions::bShowPnlInfo = true;
        foundation::writeValue(*s->database, path, "");
    });
}

}  // namespace menus
