// The video ads of the advertising controller against the stand-in ads service: the rewards of each
// kind of video, the order of the last two events, failures, the double-video bonus with its
// one-time notice, the daily token-video counter across midnight, and the count of showings.
#include "menus/AdsReceiver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "foundation/clsOptions.hpp"
#include "menus/AdsController.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "support/TempFolder.hpp"
#include "support/TempStore.hpp"

using services::AdBehaviour;
using namespace std::chrono;

namespace {

constexpr const char* kCar = "Player/uAds/UnlockedCars/3/blue";

class VideoTest : public ::testing::Test {
protected:
    testsupport::TempDataFolder folder;
    testsupport::TempStore store{folder};
    std::unique_ptr<engine::Engine> engine;
    AdsController* ads = nullptr;

    void SetUp() override {
        clsOptions::resetForTesting();
        clsOptions::userID = "uAds";
        clsOptions::difficulty = 3;
        clsOptions::level = 2;
        clsOptions::nToken = 12;
        clsOptions::nTurbo = 1;
        clsOptions::nMaxTurbo = 5;
        clsOptions::percentageEngine = 0.9f;
        clsOptions::percentageGasoline = 40;
        clsOptions::percentageHealthCar = 30;
        clsOptions::storedGasoline = 40;
        clsOptions::storedHealthCar = 30;
        clsOptions::storedTurbo = 1;
        clsOptions::carNameSelected = engine::Sprite::fromTexture(engine::Texture::create(8, 8, "blue"), "blue");
        setDay(2026, 3, 14, 12);
        engine::EngineConfig config;
        config.services = store.services();
        config.headless = true;
        engine = std::make_unique<engine::Engine>(config);
        auto& notice = engine->world().createObject("VideoNotAvailable");
        auto& o = engine->world().createObject("itemAds");
        ads = &o.addComponent<AdsController>();
        ads->VideoNotAvailable = &notice;
        // Its physics steps would take the icons and coins into flight: the requests stay readable.
        ads->setEnabled(false);
        frames(2);
    }
    void TearDown() override {
        engine.reset();
        core::MainQueue::global().clear();
        clsOptions::resetForTesting();
    }

    void setDay(int y, int m, int d, int hour, int minute = 0) {
        const sys_days date{std::chrono::year{y} / std::chrono::month{static_cast<unsigned>(m)} /
                            std::chrono::day{static_cast<unsigned>(d)}};
        store.clock().set(system_clock::time_point(date) + hours(hour) + minutes(minute));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.f / 60);
    }
    void seconds(float s) { frames(static_cast<int>(s * 60 + 0.5f)); }
    bool tapClose() {
        auto* close = engine->world().find("btnCloseAd");
        return close && close->getComponent<engine::ui::Button>()->click();
    }
    // Asks for the video of this kind, as the end panel does, lets it play to its end and closes it.
    void watch(const std::string& kind, float playFor = 1.5f) {
        clsOptions::typeReward = kind;
        if (kind == "gasoline") ads->ShowAdInterstitial();
        else ads->ShowAd();
        seconds(playFor);
        tapClose();
        frames(3);
        store.settle();
        frames(2);
    }
    nlohmann::json record(const std::string& path) { return store.get(path); }
};

TEST_F(VideoTest, EachKindOfVideoGrantsItsReward) {
    watch("gasoline");
    EXPECT_EQ(clsOptions::tanksReward, 6) << "six cans from 40 %";
    EXPECT_EQ(clsOptions::percentageGasoline, 100);
    EXPECT_EQ(clsOptions::storedGasoline, 100);
    EXPECT_EQ(record(std::string(kCar) + "/Gasoline"), 100);

    watch("health");
    EXPECT_EQ(clsOptions::wrenchsReward, 7) << "seven wrenches from 30 %";
    EXPECT_EQ(clsOptions::percentageHealthCar, 100);
    EXPECT_FLOAT_EQ(clsOptions::percentageEngine, 1.f);
    EXPECT_EQ(clsOptions::storedHealthCar, 100);
    EXPECT_EQ(record(std::string(kCar) + "/Health"), 100);

    watch("token");
    EXPECT_EQ(clsOptions::nToken, 17);
    EXPECT_EQ(clsOptions::tokenWin, 5);
    EXPECT_EQ(record("Player/uAds/nToken/3"), "17");
}

TEST_F(VideoTest, AnEmptyTankGivesTenCans) {
    clsOptions::percentageGasoline = 0;
    watch("gasoline");
    EXPECT_EQ(clsOptions::tanksReward, 10);
}

// The reward of a health video against how the ad behaves: granted once whatever the order of its
// last two events, never for a video that failed or closed early, and the button works afterwards.
TEST_F(VideoTest, RewardAgainstEventOrderAndFailures) {
    struct Case {
        AdBehaviour behaviour;
        float playFor;  // seconds before the close button is pressed
        bool rewarded;
    };
    const Case cases[] = {
        {AdBehaviour::Normal, 1.5f, true},
        {AdBehaviour::ClosedBeforeReward, 1.5f, true},
        {AdBehaviour::Normal, 0.3f, false},  // closed by the viewer before the reward
        {AdBehaviour::CloseEarly, 1.5f, false},
        {AdBehaviour::FailToShow, 1.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(services::adBehaviourName(c.behaviour)) + " after " + std::to_string(c.playFor) + " s");
        store.ads().setBehaviour(c.behaviour);
        clsOptions::percentageHealthCar = 30;
        clsOptions::wrenchsReward = 0;
        // A loaded video to start from.
        ads->RequestLoadVideo();
        frames(2);
        ASSERT_TRUE(clsOptions::videoAvailable);
        watch("health", c.playFor);
        EXPECT_EQ(clsOptions::percentageHealthCar, c.rewarded ? 100 : 30);
        EXPECT_EQ(clsOptions::wrenchsReward, c.rewarded ? 7 : 0);
        EXPECT_TRUE(clsOptions::videoAvailable) << "a new video is loaded for the next press";
        // The next video, watched normally, rewards once, and nothing of this one carries into it.
        store.ads().setBehaviour(AdBehaviour::Normal);
        clsOptions::percentageHealthCar = 30;
        clsOptions::typeReward = "token";
        const int tokens = clsOptions::nToken;
        watch("token");
        EXPECT_EQ(clsOptions::nToken, tokens + 5);
        EXPECT_EQ(clsOptions::percentageHealthCar, 30) << "no late health reward";
    }
}

TEST_F(VideoTest, AVideoNotLoadedShowsTheNoticeForThreeSecondsAndLoadsAgain) {
    store.ads().setBehaviour(AdBehaviour::FailToLoad);
    ads->RequestLoadVideo();
    frames(2);
    ASSERT_FALSE(clsOptions::videoAvailable);
    const int loads = store.ads().rewardedVideo().loadsRequested();
    clsOptions::typeReward = "health";
    ads->ShowAd();
    EXPECT_TRUE(engine->world().find("VideoNotAvailable")->activeSelf());
    EXPECT_EQ(store.ads().rewardedVideo().loadsRequested(), loads + 1);
    seconds(2.9f);
    EXPECT_TRUE(engine->world().find("VideoNotAvailable", true)->activeSelf());
    seconds(0.2f);
    EXPECT_FALSE(engine->world().find("VideoNotAvailable", true)->activeSelf());
    EXPECT_EQ(engine->world().find("AdPlayer"), nullptr);
    // Once the ads load again, the same button shows a video.
    store.ads().setBehaviour(AdBehaviour::Normal);
    ads->RequestLoadVideo();
    frames(2);
    watch("health");
    EXPECT_EQ(clsOptions::percentageHealthCar, 100);
}

TEST_F(VideoTest, AHealthThenAGasolineVideoForOneCarAndLevelFillTheTurbo) {
    watch("health");
    EXPECT_TRUE(clsOptions::pressHealthAds);
    EXPECT_EQ(clsOptions::pressCarAds, "blue");
    EXPECT_EQ(clsOptions::pressLevelAds, 2);
    EXPECT_TRUE(clsOptions::bShowPnlInfo) << "the first of a pair opens the notice once";
    EXPECT_EQ(record("MessageShown/MaxTurboFromDoubleAds/uAds"), "");
    watch("gasoline");
    EXPECT_EQ(record(std::string(kCar) + "/nTurbo"), 5);
    EXPECT_TRUE(clsOptions::boostBonus);
    EXPECT_EQ(clsOptions::storedTurbo, 5) << "a paid restart writes the full turbo back";
    EXPECT_EQ(clsOptions::nTurbo, 1) << "the game state's count comes with the next load";
    EXPECT_FALSE(clsOptions::pressHealthAds);
    EXPECT_FALSE(clsOptions::pressGasolineAds);
    EXPECT_EQ(clsOptions::pressCarAds, "");
    EXPECT_EQ(clsOptions::pressLevelAds, 0);

    // A later first video: the notice was seen already.
    clsOptions::bShowPnlInfo = false;
    watch("health");
    EXPECT_FALSE(clsOptions::bShowPnlInfo);
}

TEST_F(VideoTest, NoBonusForTwoVideosOfOneKindOrAnotherLevel) {
    watch("gasoline");
    clsOptions::level = 3;
    watch("gasoline");
    EXPECT_FALSE(clsOptions::boostBonus);
    EXPECT_TRUE(clsOptions::pressGasolineAds);
    EXPECT_EQ(clsOptions::pressLevelAds, 3) << "renewed for the current level";
    clsOptions::level = 4;
    watch("health");
    EXPECT_FALSE(clsOptions::boostBonus) << "the partner was for another level";
    EXPECT_TRUE(record(std::string(kCar) + "/nTurbo").is_null());
}

// The token-video counter of the day: a fixed clock walks across midnight UTC (the tests run in
// another time zone).
TEST_F(VideoTest, TheTokenVideoCounterRestartsEachUtcDay) {
    struct Step {
        int day, hour, minute;
        int tokensBefore;
        const char* dayAfter;
        int countAfter;
    };
    const Step steps[] = {
        {14, 12, 0, 12, "14/03/2026", 1},   // a new day: count 1
        {14, 20, 0, 12, "14/03/2026", 2},
        {14, 23, 59, 12, "14/03/2026", 3},  // 23:59 UTC is still the 14th
        {15, 0, 1, 12, "15/03/2026", 1},    // past midnight UTC: a new day
        {15, 1, 0, 12, "15/03/2026", 2},
        {15, 2, 0, 0, "15/03/2026", 1},     // no tokens: the day and count restart
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.day) + " " + std::to_string(s.hour) + ":" + std::to_string(s.minute));
        setDay(2026, 3, s.day, s.hour, s.minute);
        clsOptions::nToken = s.tokensBefore;
        watch("token");
        EXPECT_EQ(clsOptions::dataTokenClick, s.dayAfter);
        EXPECT_EQ(clsOptions::nTokenClick, s.countAfter);
        EXPECT_EQ(clsOptions::nToken, s.tokensBefore + 5);
        EXPECT_EQ(record("Player/uAds/TokenBlock/3/Data"), s.dayAfter);
        EXPECT_EQ(record("Player/uAds/TokenBlock/3/nClick"), s.countAfter);
    }
}

TEST_F(VideoTest, TheCounterStopsAtFiveWhileTokensStillCome) {
    clsOptions::dataTokenClick = "14/03/2026";
    clsOptions::nTokenClick = 4;
    watch("token");
    EXPECT_EQ(clsOptions::nTokenClick, 5);
    watch("token");
    EXPECT_EQ(clsOptions::nTokenClick, 5);
    EXPECT_EQ(clsOptions::nToken, 22);
    EXPECT_EQ(record("Player/uAds/TokenBlock/3/nClick"), 5);
}

TEST_F(VideoTest, ShowingsAreCountedPerDayKindAndUser) {
    watch("token");
    watch("token");
    watch("health");
    setDay(2026, 3, 15, 0, 30);
    watch("token");
    EXPECT_EQ(record("AdsMetrics/2026-03-14/token/uAds"), 2);
    EXPECT_EQ(record("AdsMetrics/2026-03-14/health/uAds"), 1);
    EXPECT_EQ(record("AdsMetrics/2026-03-15/token/uAds"), 1);
}

TEST_F(VideoTest, TheAdObjectsAreBoundOncePerRun) {
    auto* video = clsOptions::rewardVideo;
    auto* interstitial = clsOptions::rewardInterstitial;
    ASSERT_NE(video, nullptr);
    ASSERT_NE(interstitial, nullptr);
    const int loads = store.ads().rewardedVideo().loadsRequested();
    auto& o = engine->world().createObject("itemAds2");
    o.addComponent<AdsController>();
    frames(2);
    EXPECT_EQ(clsOptions::rewardVideo, video);
    EXPECT_EQ(clsOptions::rewardInterstitial, interstitial);
    EXPECT_EQ(store.ads().rewardedVideo().loadsRequested(), loads) << "a later controller only hides its notice";
}

TEST_F(VideoTest, AVideoClosedAfterItsSceneIsGoneStillRewards) {
    clsOptions::typeReward = "health";
    ads->ShowAd();
    seconds(1.5f);
    engine->world().destroy(&ads->gameObject());
    frames(1);
    tapClose();
    frames(3);
    store.settle();
    EXPECT_EQ(clsOptions::percentageHealthCar, 100);
}

}  // namespace
