// Moving between screens by their constants, and the screen size game code reads.
#include "foundation/Scenes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/SceneRegistry.hpp"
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
    engine::Engine running;
    for (const auto& c : kScenes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.scene.name), c.name);
        EXPECT_TRUE(engine::Scenes::exists(c.scene.name));
        EXPECT_TRUE(foundation::canLoadScene(c.scene));
    }
    foundation::loadScene(foundation::kMarketScene);
    foundation::loadScene(foundation::kCarShopScene);  // the first request of a frame wins
    EXPECT_EQ(running.pendingScene(), "Market");
    EXPECT_FALSE(foundation::sceneShown(foundation::kMarketScene));
    running.loadSceneNow(foundation::kOptionsScene);
    EXPECT_TRUE(foundation::sceneShown(foundation::kOptionsScene));
    EXPECT_FALSE(foundation::sceneShown(foundation::kMainMenuScene));
}

TEST(Scenes, TheScreenSizeIsTheRunningEnginesOrTheFallback) {
    {
        engine::Engine running({.screenWidth = 720, .screenHeight = 1280});
        EXPECT_TRUE(foundation::screensRunning());
        EXPECT_EQ(foundation::screenWidth(), 720);
        EXPECT_EQ(foundation::screenHeight(5), 1280);
        running.setScreenSize(600, 900);
        EXPECT_EQ(foundation::screenWidth(), 600);
        EXPECT_EQ(foundation::screenHeight(), 900);
    }
    // No engine: nothing is shown, a load does nothing, the size is the fallback.
    ASSERT_FALSE(engine::Engine::hasCurrent());
    EXPECT_FALSE(foundation::screensRunning());
    EXPECT_FALSE(foundation::canLoadScene(foundation::kLoginScene));
    EXPECT_FALSE(foundation::sceneShown(foundation::kLoginScene));
    foundation::loadScene(foundation::kLoginScene);
    EXPECT_EQ(foundation::screenWidth(), 1080);
    EXPECT_EQ(foundation::screenHeight(), 1920);
    EXPECT_EQ(foundation::screenWidth(0), 0);
}

}  // namespace
