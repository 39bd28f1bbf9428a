#pragma once
// The advertising service of this desktop build, standing in for a phone's ads SDK: a rewarded
// video, interstitials and a top banner. Nothing goes to the network: a shown ad is a full-screen
// panel over the running screen with a countdown and a close button, and the ad objects deliver
// their events the way a real SDK does, on the main thread (never inside the call that caused them):
//
//   load   -> Loaded | FailedToLoad
//   show   -> Opening, Started (rewarded only), ... countdown ...,
//             Rewarded (rewarded only, once the countdown has run out), Closed (the close button)
//          -> FailedToShow (nothing loaded, or told to fail)
//
// A setting (--ads MODE) and tests can make the ads misbehave as real ones do: fail every load, fail
// to show, close early without the reward, or deliver Closed before Rewarded.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.hpp"

namespace engine {
class World;
}

namespace services {

enum class AdEvent { Loaded, FailedToLoad, Opening, Started, Rewarded, Closed, LeftApplication, FailedToShow };
const char* adEventName(AdEvent e);

// What an event carries: the SDK's message (failures) and the reward reported (Rewarded).
struct AdEventArgs {
    std::string message;
    std::string rewardType;
    double rewardAmount = 0;
};
using AdHandler = std::function<void(AdEvent, const AdEventArgs&)>;

enum class AdBehaviour {
    Normal,              // loads, shows, rewards after the countdown, closes on the close button
    FailToLoad,          // every load answers FailedToLoad
    FailToShow,          // loads, but every show answers FailedToShow
    CloseEarly,          // the viewer closes the ad before its countdown has run out: no reward
    ClosedBeforeReward,  // Closed arrives before Rewarded
};
// "normal", "fail-load", "fail-show", "close-early", "closed-before-reward".
std::optional<AdBehaviour> parseAdBehaviour(std::string_view text);
const char* adBehaviourName(AdBehaviour b);

struct AdsConfig {
    std::string appId = "klov-desktop-app";
    std::string rewardedUnit = "klov-desktop-rewarded";
    std::string interstitialUnit = "klov-desktop-interstitial";
    std::string bannerUnit = "klov-desktop-banner";
    std::vector<std::string> testDevices{"KLOV-DESKTOP"};
    AdBehaviour behaviour = AdBehaviour::Normal;
    float countdownSeconds = 5.f;  // how long a shown ad plays before its reward (unscaled time)
};

// An ad request: the test devices it names.
struct AdRequest {
    std::vector<std::string> testDevices;
};

class Ads;

// A full-screen ad: the rewarded video or an interstitial.
class FullScreenAd {
public:
    virtual ~FullScreenAd() = default;
    // One handler receives every event of this ad (binding replaces the one before).
    void setHandler(AdHandler handler) { m_handler = std::move(handler); }
    bool hasHandler() const { return static_cast<bool>(m_handler); }
    void load(const AdRequest& request, const std::string& unitId);
    bool isLoaded() const { return m_loaded; }
    // Shows the ad over world's screen (a canvas named "AdPlayer").
    void show(engine::World& world);
    bool isShowing() const { return m_panel.get() != nullptr; }
    const std::string& unitId() const { return m_unit; }
    int loadsRequested() const { return m_loadsRequested; }
    int showsStarted() const { return m_shows; }

protected:
    FullScreenAd(Ads& ads, bool rewarded) : m_ads(ads), m_rewarded(rewarded) {}

private:
    friend class AdPlayer;
    void deliver(AdEvent e, AdEventArgs args = {});
    void countdownOver();  // the player's countdown has run out
    void closed();         // the player's panel has gone (close button, early close, scene left)

    Ads& m_ads;
    bool m_rewarded;
    AdHandler m_handler;
    std::string m_unit;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_earned = false;
    int m_loadsRequested = 0;
    int m_shows = 0;
    engine::ObjectRef m_panel;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // events posted die with the ad
};

class RewardedVideo : public FullScreenAd {
public:
    explicit RewardedVideo(Ads& ads) : FullScreenAd(ads, true) {}
};

class InterstitialAd : public FullScreenAd {
public:
    explicit InterstitialAd(Ads& ads) : FullScreenAd(ads, false) {}
};

// The banner at the top of the screen, full width, 50 device units high (120 reference pixels).
class BannerView {
public:
    explicit BannerView(std::string unitId) : m_unit(std::move(unitId)) {}
    void show(engine::World& world);  // a canvas named "AdBanner"
    void hide();
    bool isVisible() const;
    const std::string& unitId() const { return m_unit; }

private:
    std::string m_unit;
    engine::ObjectRef m_banner;
};

class Ads {
public:
    explicit Ads(AdsConfig config = {});
    ~Ads();
    Ads(const Ads&) = delete;
    Ads& operator=(const Ads&) = delete;

    const AdsConfig& config() const { return m_config; }
    void setBehaviour(AdBehaviour b) { m_config.behaviour = b; }
    void setCountdownSeconds(float s) { m_config.countdownSeconds = s; }

    // Starts the SDK with the application's identifier (the login screen does it once).
    void initialize(const std::string& appId);
    bool initialized() const { return m_initialized; }

    // The SDK's one rewarded-video object.
    RewardedVideo& rewardedVideo() { return *m_rewarded; }
    // A new interstitial for a unit; it lives as long as the service.
    InterstitialAd& createInterstitial(const std::string& unitId);
    BannerView& createBanner(const std::string& unitId);
    // Whether the banner is one this service made (a handle kept from another run is not).
    bool owns(const BannerView* banner) const;
    // A request naming the configured test devices.
    AdRequest request() const { return {m_config.testDevices}; }

    // Every event delivered so far, "rewarded:Loaded", "interstitial:Closed" (tests, the log).
    const std::vector<std::string>& history() const { return m_history; }

private:
    friend class FullScreenAd;
    AdsConfig m_config;
    bool m_initialized = false;
    std::unique_ptr<RewardedVideo> m_rewarded;
    std::vector<std::unique_ptr<InterstitialAd>> m_interstitials;
    std::vector<std::unique_ptr<BannerView>> m_banners;
    std::vector<std::string> m_history;
};

}  // namespace services
