#pragma once
// The receiver of the video ads' events: made and bound once per run by the first advertising
// controller, it outlives every scene. It touches only the game state, the database and the ads
// service, so a video closed while another screen is on applies its reward in full.
//
// A rewarded video's reward does not depend on the order of its last two events: "earned reward"
// before "closed" rewards at the close, "earned reward" after "closed" rewards as it arrives; a
// video closed without its reward grants nothing, and the next video starts clean.
#include <memory>
#include <string>

#include "platform/services/Ads.hpp"

namespace core {
struct Services;
}

namespace menus {

class AdsReceiver {
public:
    explicit AdsReceiver(core::Services& services) : m_services(&services) {}

    // Binds the run's rewarded video and interstitial (once per context) and asks each for its
    // first video. Does nothing when the context has no ads service.
    static void setUp(core::Services& services);

    // The SDK's events.
    void onRewardedEvent(services::AdEvent e, const services::AdEventArgs& args);
    void onInterstitialEvent(services::AdEvent e, const services::AdEventArgs& args);

    // Applies the reward of clsOptions::typeReward when this video earned it.
    void RewardSystem();

    static void RequestLoadVideo(core::Services& services);
    static void RequestLoadVideoInterstitial(core::Services& services);
    // Counts a showing under AdsMetrics/<today>/<typeReward>/<uid>.
    static void countShowing(core::Services& services);

    bool bRewardVideo = false;
    std::string rewardType;
    double rewardAmount = 0;

private:
    void gasolineOrHealth(bool gasoline);
    void tokens();
    void checkMaxTurboInfo();

    core::Services* m_services;  // owns the ads service, and so the handlers that own this receiver
    bool m_closed = false;       // the current rewarded video has closed without its reward so far
};

}  // namespace menus
