// Moving between screens by their constants, and the screen size game code reads.
#include "foundation/Scenes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/SceneRegistry.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Engine.hpp"

namespace {

struct Case {
    foundation::SceneName scene;
    const char* name;
};

// Each constant names the scene of that name, and the game builds every one of them.
const Case kScenes[] = {
    {foundation::kLoginScene, "Login"},
    {foundation::kLandingScene, "Landing"},
    {foundation::kStartScene, "Start"},
    {foundation::kMainMenuScene, "MainMenu"},
    {foundation::kPresentationScene, "Presentation"},
    {foundation::kOptionsScene, "Options"},
    {foundation::kCarShopScene, "CarShop"},
    {foundation::kMarketScene, "Market"},
    {foundation::kGroundZeroScene, "GroundZero"},
    {foundation::kLeaderBoardScene, "LeaderBoard"},
    {foundation::kLeaderBoardTimeScene, "LeaderBoardTime"},
    {foundation::kLeaderBoardDistanceScene, "LeaderBoardDistance"},
    {foundation::kWorldChampionshipScene, "WorldChampionship"},
    {foundation::kReplayScene, "Replay"},
};

TEST(Scenes, EachConstantLoadsTheSceneOfItsName) {
    app::registerAllScenes();
    auto services = std::make_shared<core::Services>();
    engine::Engine running({.services = services});
    for (const auto& c : kScenes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.scene.name), c.name);
        EXPECT_TRUE(engine::Scenes::exists(c.scene.name));
        EXPECT_TRUE(foundation::canLoadScene(*services, c.scene));
    }
    EXPECT_FALSE(foundation::canLoadScene(*services, foundation::SceneName{"NoSuchScene"}));
    foundation::loadScene(*services, foundation::kMarketScene);
    foundation::loadScene(*services, foundation::kCarShopScene);  // the first request of a frame wins
    EXPECT_EQ(running.pendingScene(), "Market");
    EXPECT_FALSE(foundation::sceneShown(*services, foundation::kMarketScene));
    running.loadSceneNow(foundation::kOptionsScene);
    EXPECT_TRUE(foundation::sceneShown(*services, foundation::kOptionsScene));
    EXPECT_FALSE(foundation::sceneShown(*services, foundation::kMainMenuScene));
}

// With no engine on the context (none yet, or it has ended): nothing is shown, a load does nothing,
// the size is the fallback.
void expectNoScreens(const core::Services& services) {
    EXPECT_FALSE(foundation::screensRunning(services));
    EXPECT_FALSE(foundation::canLoadScene(services, foundation::kLoginScene));
    EXPECT_FALSE(foundation::sceneShown(services, foundation::kLoginScene));
    foundation::loadScene(services, foundation::kLoginScene);
    EXPECT_EQ(foundation::screenWidth(services), 1080);
    EXPECT_EQ(foundation::screenHeight(services), 1920);
    EXPECT_EQ(foundation::screenWidth(services, 0), 0);
}

TEST(Scenes, TheScreenSizeIsTheRunningEnginesOrTheFallback) {
    auto services = std::make_shared<core::Services>();
    {
        SCOPED_TRACE("before any engine");
        expectNoScreens(*services);
    }
    {
        engine::Engine running({.screenWidth = 720, .screenHeight = 1280, .services = services});
        EXPECT_TRUE(foundation::screensRunning(*services));
        EXPECT_EQ(foundation::screenWidth(*services), 720);
        EXPECT_EQ(foundation::screenHeight(*services, 5), 1280);
        running.setScreenSize(600, 900);
        EXPECT_EQ(foundation::screenWidth(*services), 600);
        EXPECT_EQ(foundation::screenHeight(*services), 900);
    }
    ASSERT_FALSE(engine::Engine::hasCurrent());
    SCOPED_TRACE("after the engine ended");
    expectNoScreens(*services);
}

// The screens are those of the engine running on that context, not whichever engine was made last.
TEST(Scenes, AContextSeesOnlyItsOwnEngine) {
    app::registerAllScenes();
    auto services = std::make_shared<core::Services>();
    engine::Engine mine({.services = services});
    auto other = std::make_shared<core::Services>();
    engine::Engine newer({.screenWidth = 500, .services = other});
    foundation::loadScene(*services, foundation::kMarketScene);
    EXPECT_EQ(mine.pendingScene(), "Market");
    EXPECT_EQ(newer.pendingScene(), "");
    EXPECT_EQ(foundation::screenWidth(*services), 1080);
    // A context no engine was given has no screens while both run.
    core::Services none;
    SCOPED_TRACE("a context of its own");
    expectNoScreens(none);
    EXPECT_EQ(mine.pendingScene(), "Market");
}

// Engines in sequence on one context (a run after a run, as the tests make them): each takes the
// loads while it runs; a load between them does nothing.
TEST(Scenes, EnginesInSequenceOnOneContext) {
    const foundation::SceneName first{"ScenesTestFirst"}, second{"ScenesTestSecond"};
    for (auto scene : {first, second})
        engine::Scenes::registerScene(scene, [](engine::World& w) { w.createObject("Only"); });
    auto services = std::make_shared<core::Services>();
    for (const auto scene : {first, second}) {
        SCOPED_TRACE(scene.name);
        {
            engine::Engine running({.services = services});
            foundation::loadScene(*services, scene);
            running.frame(1.f / 60.f);
            EXPECT_TRUE(foundation::sceneShown(*services, scene));
            EXPECT_EQ(running.activeScene(), scene.name);
        }
        expectNoScreens(*services);
    }
    for (auto scene : {first, second}) engine::Scenes::unregisterScene(scene);
}

}  // namespace
