// The connection watchdog a screen runs every frame and the second look that sends an offline
// player back to the login screen.
#include "widgets/Connection.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/board_fixture.hpp"
#include "support/HeadlessGame.hpp"
#include "support/LogCapture.hpp"
#include "support/SceneStandIn.hpp"

namespace {

int g_tidyUps = 0;  // the screen is gone by the time a test reads it

// A screen with the watchdog: its notice, its second look by name, and a tidy-up it counts.
class Watching : public engine::Cloneable<Watching> {
public:
    engine::ObjectRef noConnection;
    const char* offlineLog = nullptr;
    Watching() { registerMethod("CheckConnectionToLogin", &Watching::CheckConnectionToLogin); }
    void update() override { widgets::watchConnection(*this, noConnection, offlineLog); }
    void CheckConnectionToLogin() {
        widgets::checkConnectionToLogin(*this, [] { ++g_tidyUps; });
    }
};

class ConnectionWatchdog : public ::testing::Test {
protected:
    void SetUp() override {
        g_tidyUps = 0;
        game = std::make_unique<testsupport::HeadlessGame>();
        game->load("Watched");
        screen = game->world().findObjectOfType<Watching>(true);
        ASSERT_NE(screen, nullptr);
        notice = game->world().find("noConnection", true);
        ASSERT_NE(notice, nullptr);
    }
    void TearDown() override { game.reset(); }
    void offline(bool off) { game->store().services()->reachability->setOffline(off); }
    std::string scene() { return game->engine().activeScene(); }

    testsupport::SceneStandIn login{"Login", [](engine::World& w) { w.createObject("LoginStandIn"); }};
    testsupport::SceneStandIn watched{"Watched", [](engine::World& w) {
        auto& s = w.createObject("Screen").addComponent<Watching>();
        auto& n = w.createObject("noConnection");
        n.setActive(false);
        s.noConnection = &n;
    }};
    std::unique_ptr<testsupport::HeadlessGame> game;
    Watching* screen = nullptr;
    engine::GameObject* notice = nullptr;
};

TEST_F(ConnectionWatchdog, OnlineTheNoticeStaysHiddenAndNothingIsScheduled) {
    game->frames(2);
    EXPECT_FALSE(notice->activeSelf());
    EXPECT_FALSE(screen->isInvoking("CheckConnectionToLogin"));
    game->seconds(6);
    EXPECT_EQ(scene(), "Watched");
}

TEST_F(ConnectionWatchdog, StillOfflineAtTheSecondLookGoesToLoginAfterTheTidyUp) {
    testsupport::LogCapture log;
    offline(true);
    game->frames(2);
    EXPECT_TRUE(notice->activeSelf());
    EXPECT_TRUE(screen->isInvoking("CheckConnectionToLogin"));
    game->seconds(4.8f);
    EXPECT_EQ(scene(), "Watched");
    EXPECT_EQ(g_tidyUps, 0);
    game->seconds(0.4f);
    EXPECT_EQ(scene(), "Login");
    EXPECT_EQ(g_tidyUps, 1);  // the first look leaves; the screen's later looks go with it
    EXPECT_GE(log.count("Error.Second Check internet connection!"), 1);
}

TEST_F(ConnectionWatchdog, ANetworkBackBeforeTheSecondLookKeepsTheScreen) {
    testsupport::LogCapture log;
    offline(true);
    game->frames(2);
    offline(false);
    game->frames(1);
    EXPECT_FALSE(notice->activeSelf());
    game->seconds(6);
    EXPECT_EQ(scene(), "Watched");
    EXPECT_EQ(g_tidyUps, 0);
    EXPECT_GE(log.count("Second check connection ok!"), 1);
    EXPECT_EQ(log.count("Error.Second Check internet connection!"), 0);
}

TEST_F(ConnectionWatchdog, EveryOfflineFrameAsksForItsOwnSecondLook) {
    // Offline for a second, back for a few, then lost again just after the first looks: a look
    // asked for by a later offline frame still finds the network gone.
    offline(true);
    game->seconds(1);
    offline(false);
    game->seconds(4.1f);
    EXPECT_EQ(scene(), "Watched");
    offline(true);
    game->seconds(0.7f);
    EXPECT_EQ(scene(), "Login");
}

TEST_F(ConnectionWatchdog, TheOfflineLineIsLoggedAsTheNoticeComesUp) {
    testsupport::LogCapture log;
    screen->offlineLog = "Error. Check internet connection!";
    offline(true);
    game->frames(10);
    offline(false);
    game->frames(2);
    offline(true);
    game->frames(3);
    EXPECT_EQ(log.count("Error. Check internet connection!"), 2);
}

}  // namespace

// ---------------------------------------------------------------- the board screens

namespace {

class BoardWatchdog : public testsupport::BoardFixture {};

TEST_F(BoardWatchdog, EveryBoardScreenSendsAnOfflinePlayerToLogin) {
    const std::string scenes[] = {leaderboards::kLeaderBoardTimeScene, leaderboards::kLeaderBoardDistanceScene,
                                  leaderboards::kLeaderBoardScene, leaderboards::kWorldChampionshipScene,
                                  leaderboards::kReplayScene};
    const testsupport::SceneStandIn login{"Login", [](engine::World& w) { w.createObject("LoginStandIn"); }};
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene);
        services().reachability->setOffline(false);
        open(scene);
        auto* notice = world().find("noConnection", true);
        ASSERT_NE(notice, nullptr);
        EXPECT_FALSE(notice->activeInHierarchy());
        services().reachability->setOffline(true);
        game->frames(2);
        EXPECT_TRUE(notice->activeInHierarchy());
        game->seconds(4.5f);
        EXPECT_EQ(game->engine().activeScene(), scene);
        game->seconds(1.f);
        EXPECT_EQ(game->engine().activeScene(), "Login");
    }
}

}  // namespace
