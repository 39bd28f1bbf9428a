/*
 * Checks the order of events that simulated full-screen ads deliver, and the panel and banner they
 * put into the engine's world. Loading and showing queue their events on the global main queue,
 * which engine frames drain, so a test must run frames before it looks at the recorded list. The
 * fixture turns events into strings and plays the user by waiting out countdowns and pressing the
 * close button.
 */
#include "platform/services/Ads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/MainQueue.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"

using services::AdBehaviour;
using services::AdEvent;

namespace {

struct AdsFixture : ::testing::Test {
    engine::Engine engine;
    // Events in order of arrival, as "Name" or "Name:message" when a message came with it.
    std::vector<std::string> events;

    // The queue is global and outlives the fixture. An event left in it could reach a later test.
    void TearDown() override { core::MainQueue::global().clear(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.f / 60);
    }
    // Adding 0.5 rounds to the nearest frame, so a product just under a whole number does not lose
    // one: 2.5 s gives 150 frames.
    void seconds(float s) { frames(static_cast<int>(s * 60 + 0.5f)); }
    void listen(services::FullScreenAd& ad) {
        ad.setHandler([this](AdEvent e, const services::AdEventArgs& a) {
            events.push_back(std::string(services::adEventName(e)) + (a.message.empty() ? "" : ":" + a.message));
        });
    }
    // The rewarded video of ads, listened to, loaded and put on the screen.
    services::RewardedVideo& showVideo(services::Ads& ads) {
        auto& video = ads.rewardedVideo();
        listen(video);
        video.load(ads.request(), "unit");
        // Lets the queued Loaded event arrive before the ad is shown.
        frames(1);
        video.show(engine.world());
        return video;
    }
    // Returns false when there is no close button or when the button refuses the click.
    bool tapClose() {
        auto* close = engine.world().find("btnCloseAd");
        if (!close) return false;
        return close->getComponent<engine::ui::Button>()->click();
    }
};

// What one load, one show and a close after the countdown deliver, for every behaviour of the
// stand-in, for the rewarded video and for an interstitial.
TEST_F(AdsFixture, EventOrdersOfEveryBehaviour) {
    struct Case {
        AdBehaviour behaviour;
        bool rewarded;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {AdBehaviour::Normal, true, {"Loaded", "Opening", "Started", "Rewarded", "Closed"}},
        {AdBehaviour::Normal, false, {"Loaded", "Opening", "Closed"}},
        {AdBehaviour::FailToLoad, true, {"FailedToLoad:No fill (simulated)", "FailedToShow:No ad loaded"}},
        {AdBehaviour::FailToShow, true, {"Loaded", "FailedToShow:Show failed (simulated)"}},
        {AdBehaviour::FailToShow, false, {"Loaded", "FailedToShow:Show failed (simulated)"}},
        {AdBehaviour::CloseEarly, true, {"Loaded", "Opening", "Started", "Closed"}},
        {AdBehaviour::ClosedBeforeReward, true, {"Loaded", "Opening", "Started", "Closed", "Rewarded"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(services::adBehaviourName(c.behaviour)) + (c.rewarded ? " rewarded" : " interstitial"));
        services::AdsConfig config;
        config.behaviour = c.behaviour;
        // The wait of 2.5 s below outlasts this countdown by half a second, so the close comes
        // after the reward is due.
        config.countdownSeconds = 2;
        services::Ads ads(config);
        // The cast gives both branches of the conditional the common base type, so one path can
        // test either kind of ad.
        services::FullScreenAd& ad = c.rewarded ? static_cast<services::FullScreenAd&>(ads.rewardedVideo())
                                                : ads.createInterstitial("unit");
        events.clear();
        listen(ad);
        ad.load(ads.request(), "unit");
        EXPECT_TRUE(events.empty()) << "events come on the main thread's next round, never inside the call";
        frames(1);
        ad.show(engine.world());
        seconds(2.5f);
        // The result is ignored on purpose: after a failed load or show there is no panel to
        // close.
        tapClose();
        // Gives the events that follow the close time to arrive, including a Rewarded that comes
        // after Closed, and lets the panel go.
        frames(2);
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(ad.isShowing());
        EXPECT_EQ(engine.world().find("AdPlayer"), nullptr) << "the panel is gone";
        EXPECT_FALSE(ad.isLoaded()) << "a shown or failed ad must be loaded again";
    }
}

TEST_F(AdsFixture, ClosingBeforeTheCountdownEndsEarnsNothing) {
    services::AdsConfig config;
    config.countdownSeconds = 3;
    services::Ads ads(config);
    auto& video = showVideo(ads);
    // About 0.03 s into the ad the label must still read 3.
    frames(2);
    auto* countdown = engine.world().find("txtAdCountdown");
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->getComponent<engine::ui::Text>()->text, "REWARD IN 3 S");
    seconds(1);
    ASSERT_TRUE(tapClose());
    // Waits beyond the moment the countdown would have ended, so a reward that still came would
    // show up in the list.
    seconds(3);
    EXPECT_EQ(events, (std::vector<std::string>{"Loaded", "Opening", "Started", "Closed"}));
    // A show counts once it has started, even when it earns nothing.
    EXPECT_EQ(video.showsStarted(), 1);
}

TEST_F(AdsFixture, AnAdPlaysOnWhileTheGameIsPausedAndClosesWithItsScene) {
    services::AdsConfig config;
    config.countdownSeconds = 1;
    services::Ads ads(config);
    auto& video = showVideo(ads);
    // Stops game time, yet the 1 s countdown must finish within the 1.5 s of frames. The scale is
    // global, so it is set back to 1 straight after.
    engine::time().timeScale = 0;
    seconds(1.5f);
    engine::time().timeScale = 1;
    EXPECT_EQ(events.back(), "Rewarded");
    // Leaving the screen takes the panel with it: the ad closes.
    engine.world().destroy(engine.world().find("AdPlayer"));
    frames(2);
    EXPECT_EQ(events.back(), "Closed");
    EXPECT_FALSE(video.isShowing());
}

TEST_F(AdsFixture, ASecondShowWhileOneIsOnScreenFails) {
    services::Ads ads;
    auto& video = showVideo(ads);
    // Loads again while the first ad is on screen, so that the refusal is about the running ad and
    // not about a missing one.
    video.load(ads.request(), "unit");
    frames(1);
    video.show(engine.world());
    frames(1);
    EXPECT_EQ(events.back(), "FailedToShow:An ad is already showing");
}

TEST_F(AdsFixture, EventsOfAnAdGoneWithItsServiceAreDropped) {
    {
        // The service is destroyed with its Loaded event still queued. The frame after the block
        // drains the queue, and the handler must not run although the fixture it writes to is
        // still alive.
        services::Ads ads;
        listen(ads.rewardedVideo());
        ads.rewardedVideo().load(ads.request(), "unit");
    }
    frames(1);
    EXPECT_TRUE(events.empty());
}

TEST_F(AdsFixture, TheBannerStripShowsAndHides) {
    services::Ads ads;
    auto& banner = ads.createBanner("banner");
    EXPECT_FALSE(banner.isVisible());
    banner.show(engine.world());
    // A repeated show must not need a second hide: the single hide below is enough.
    banner.show(engine.world());
    EXPECT_TRUE(banner.isVisible());
    auto* strip = engine.world().find("imgAdBanner");
    ASSERT_NE(strip, nullptr);
    const auto r = engine::ui::rectOf(*strip);
    // The strip fills the full width and covers y 1800 to 1920.
    EXPECT_FLOAT_EQ(r.w, 1080);
    EXPECT_FLOAT_EQ(r.h, 120);
    EXPECT_FLOAT_EQ(r.y + r.h, 1920) << "at the top of the screen";
    banner.hide();
    EXPECT_FALSE(banner.isVisible());
}

// Each name must parse back to its own value, so names have to stay distinct. An unknown name
// gives a result that tests false instead of falling back to a default behaviour.
TEST(AdBehaviours, NamesParseBack) {
    for (auto b : {AdBehaviour::Normal, AdBehaviour::FailToLoad, AdBehaviour::FailToShow, AdBehaviour::CloseEarly,
                   AdBehaviour::ClosedBeforeReward})
        EXPECT_EQ(services::parseAdBehaviour(services::adBehaviourName(b)), b);
    EXPECT_FALSE(services::parseAdBehaviour("sometimes"));
}

}  // namespace
