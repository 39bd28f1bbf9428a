// The shared game state: initial values and the two lists that are never replaced.
#include <gtest/gtest.h>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"

TEST(GameState, StartsEmptyAndResetsToItsInitialValues) {
    clsOptions::userID = "u1";
    clsOptions::velocity = 3.5f;
    clsOptions::difficulty = 4;
    clsOptions::fromLogout = true;
    clsOptions::language = "ITA";
    clsOptions::presentationStage = std::make_shared<engine::Sprite>();
    clsOptions::unlockedCars.push_back("blue");
    clsOptions::testDriverNames = {"A", "B"};
    clsOptions::resetForTesting();

    EXPECT_TRUE(clsOptions::userID.empty());
    EXPECT_EQ(clsOptions::velocity, 0.0f);
    EXPECT_EQ(clsOptions::difficulty, 0);
    EXPECT_FALSE(clsOptions::fromLogout);
    EXPECT_TRUE(clsOptions::language.empty());
    EXPECT_EQ(clsOptions::presentationStage, nullptr);
    EXPECT_EQ(clsOptions::carNameSelected, nullptr);
    EXPECT_EQ(clsOptions::auth, nullptr);
    EXPECT_TRUE(clsOptions::unlockedCars.empty());
    EXPECT_TRUE(clsOptions::allCars.empty());
    EXPECT_EQ(clsOptions::testDriverNames[0], "KESTREL417");
    EXPECT_EQ(clsOptions::testDriverNames[1], "KESTREL562");
}

TEST(GameState, AListReferenceSeesTheRefilledContent) {
    clsOptions::resetForTesting();
    std::vector<std::string>& kept = clsOptions::unlockedCars;
    kept.push_back("pink");
    clsOptions::unlockedCars.clear();  // a per-difficulty load refills the same list
    clsOptions::unlockedCars.push_back("blue");
    clsOptions::unlockedCars.push_back("rainbow");
    EXPECT_EQ(kept, (std::vector<std::string>{"blue", "rainbow"}));
    clsOptions::resetForTesting();
    EXPECT_EQ(&kept, &clsOptions::unlockedCars);
    EXPECT_TRUE(kept.empty());
}

TEST(StageRecord, StartsWithoutLists) {
    clsStages::resetForTesting();
    EXPECT_EQ(clsStages::idStage, 0);
    EXPECT_EQ(clsStages::kmCurveList, nullptr);
    EXPECT_EQ(clsStages::size(clsStages::kmCurveList), 0u);
    EXPECT_EQ(clsStages::entry(clsStages::spriteNameCurveList, 0), std::nullopt);
}
