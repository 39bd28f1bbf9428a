// The coin and refill animations on the main menu's controller: how many coins fly and what the
// token label shows, overlapping payments, the scene changes of paid coins, refill icons on the bars,
// the labels of the race's form, and a scene change while coins fly.
#include <gtest/gtest.h>

#include "foundation/Multilanguage.hpp"
#include "menus/AdsController.hpp"
#include "menus/StartRoad.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;

namespace {

// The plan splits an amount over at most 20 coins. Below 20 there is one coin per token; from 20
// up each coin carries amount / 20 rounded down, and atTenth holds the remainder.
TEST(CoinRules, ShopPlanTable) {
    struct Case {
        int amount, coins, perCoin, atTenth;
    };
    // For 45: 45 / 20 gives 2 per coin, 20 * 2 = 40, and 5 are left over. For 31: 1 per coin and
    // 11 left over. 19 and 20 sit on either side of the limit.
    const Case cases[] = {{600, 20, 30, 0}, {45, 20, 2, 5}, {5, 5, 1, 0}, {19, 19, 1, 0}, {20, 20, 1, 0}, {1500, 20, 75, 0}, {31, 20, 1, 11}};
    for (const auto& c : cases) {
        const auto plan = AdsController::shopPlan(c.amount);
        EXPECT_EQ(plan.coins, c.coins) << c.amount;
        EXPECT_EQ(plan.perCoin, c.perCoin) << c.amount;
        EXPECT_EQ(plan.atTenth, c.atTenth) << c.amount;
        if (c.amount >= 20) { EXPECT_EQ(plan.coins * plan.perCoin + plan.atTenth, c.amount) << "the counter drops by the amount"; }
    }
}

// Reading and writing a label are checked as a pair: the number parsed out of the text, raised by
// 10, must give the next label.
TEST(CoinRules, RefillLabels) {
    struct Case {
        const char* label;
        const char* caption;
        bool onlyNumber;
        std::optional<int> number;
        const char* after;  // with 10 more
    };
    // Reading accepts loose spacing, as in "GASOLINE:50 %", while writing uses one form,
    // "GASOLINE: 60%". A text without digits gives nullopt, not zero.
    const Case cases[] = {
        {"70%", "GASOLINE", true, 70, "80%"},
        {"GASOLINE: 50%", "GASOLINE", false, 50, "GASOLINE: 60%"},
        {"FRA: 50%", "FRA", false, 50, "FRA: 60%"},
        {": 50%", "", false, 50, ": 60%"},  // a language whose caption is empty
        {"GASOLINE:50 %", "GASOLINE", false, 50, "GASOLINE: 60%"},
        {"full", "GASOLINE", true, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AdsController::labelNumber(c.label, c.caption, c.onlyNumber), c.number);
        // Without a number there is nothing to add to, so "full" is only read.
        if (c.number) { EXPECT_EQ(AdsController::labelWith(*c.number + 10, c.caption, c.onlyNumber), c.after); }
    }
}

class CoinTest : public MenuFixture {
protected:
    AdsController& ads() { return *game->world().findObjectOfType<AdsController>(true); }
    StartRoad& menu() { return *find("MainMenuController")->getComponent<StartRoad>(); }
    // Waits for the loader to finish, so that the values a test sets afterwards are not
    // overwritten by the menu's own loading.
    void openLoaded() {
        open();
        ASSERT_TRUE(runUntil([&] { return !menu().bLoader; }));
    }
    int token() { return std::stoi(text("txtToken")); }
    // Frames until a physics step has taken the request.
    void take() {
        // The controller zeroes a request when it takes it. The ten-frame limit keeps a request
        // that is never taken from hanging the test.
        for (int i = 0; i < 10 && (clsOptions::tokenWin || clsOptions::tanksReward || clsOptions::wrenchsReward); ++i) game->frames(1);
    }
    // Physics steps until no coin is waiting or flying; the fewest and most label values seen.
    std::pair<int, int> flyAll(int maxSeconds = 10) {
        int low = token(), high = token();
        for (int i = 0; i < maxSeconds * 60; ++i) {
            game->frames(1);
            // Checked before the label is read, because txtToken belongs to the main menu.
            if (game->engine().activeScene() != "MainMenu") break;
            low = std::min(low, token());
            high = std::max(high, token());
            // Both conditions are needed: between two launches no coin may be in the air while the
            // next is still scheduled.
            if (ads().flyingCount("Token") == 0 && !ads().isInvoking("InstantiateToken")) break;
        }
        return {low, high};
    }
};

TEST_F(CoinTest, AShopPaymentFliesAtMostTwentyCoinsAndTheLabelDropsByTheAmount) {
    const std::pair<int, int> cases[] = {{600, 20}, {45, 20}, {5, 5}};
    for (auto [amount, coins] : cases) {
        SCOPED_TRACE(amount);
        openLoaded();
        // The drop is counted from the label's text, so it starts high enough to stay positive
        // after paying 600.
        menu().txtToken->text = "1000";
        clsOptions::tokenType = "PayToShop";
        clsOptions::tokenWin = amount;
        int most = 0;
        for (int i = 0; i < 10 && clsOptions::tokenWin; ++i) game->frames(1);  // until a physics step took it
        EXPECT_TRUE(clsOptions::waitCoin);
        for (int i = 0; i < 600 && (ads().flyingCount("Token") || ads().isInvoking("InstantiateToken")); ++i) {
            // Sampled before each frame, so the coins already in the air when the loop starts
            // count too.
            most = std::max(most, ads().flyingCount("Token"));
            game->frames(1);
        }
        // An upper bound, since the first coins can land before the last one starts; the next
        // check proves that any flew.
        EXPECT_LE(most, coins);
        EXPECT_GT(most, 0);
        EXPECT_EQ(token(), 1000 - amount);
        EXPECT_FALSE(clsOptions::waitCoin);
        EXPECT_EQ(clsOptions::tokenType, "");
    }
}

// 35 is above the shop's limit of 20, and with no tokenType set the label rises: 50 + 35 = 85. A
// low of 50 shows that it never dips on the way.
TEST_F(CoinTest, WonCoinsFlyOneEachWithoutLimit) {
    openLoaded();
    clsOptions::tokenWin = 35;
    for (int i = 0; i < 10 && clsOptions::tokenWin; ++i) game->frames(1);
    auto [low, high] = flyAll();
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 85);
    EXPECT_EQ(token(), 85);
}

// The two payments have different plans, 30 per coin against 2 per coin with 5 left over, so
// sharing one plan between them would miss the expected 1355.
TEST_F(CoinTest, TwoOverlappingShopPaymentsKeepTheLabelRight) {
    openLoaded();
    menu().txtToken->text = "2000";
    clsOptions::tokenType = "PayToShop";
    clsOptions::tokenWin = 600;
    take();
    game->frames(8);  // some coins on their way
    clsOptions::tokenType = "PayToShop";
    clsOptions::tokenWin = 45;
    take();
    EXPECT_EQ(ads().runningShopPayments(), 2);
    flyAll();
    EXPECT_EQ(token(), 2000 - 600 - 45);
    EXPECT_FALSE(clsOptions::waitCoin) << "clear once the last coin of both has arrived";
}

TEST_F(CoinTest, APaymentAndAWinOverlapping) {
    openLoaded();
    menu().txtToken->text = "100";
    clsOptions::tokenType = "PayToShop";
    clsOptions::tokenWin = 45;
    game->frames(3);
    // Clearing the shared type while the payment's coins fly must not turn them into winnings: 100
    // - 45 + 7 = 62.
    clsOptions::tokenType = "";
    clsOptions::tokenWin = 7;
    take();
    flyAll();
    EXPECT_EQ(token(), 100 - 45 + 7);
}

TEST_F(CoinTest, ASceneChangeWhileShopCoinsFlyClearsWaitCoin) {
    openLoaded();
    clsOptions::tokenType = "PayToShop";
    clsOptions::tokenWin = 600;
    take();
    // Without this the last check would also pass if no payment had started.
    ASSERT_TRUE(clsOptions::waitCoin);
    // waitCoin is static and outlives the scene, so leaving the menu has to clear it, as the
    // remaining coins will not arrive.
    game->load("Market");
    EXPECT_FALSE(clsOptions::waitCoin);
}

TEST_F(CoinTest, ARestartPaymentLoadsTheRaceAtTheFirstCoin) {
    openLoaded();
    clsOptions::tokenType = "PayToRestart";
    clsOptions::tokenWin = 5;
    game->frames(1);
    ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() != "MainMenu"; }));
    EXPECT_EQ(game->engine().activeScene(), "GroundZero");
    EXPECT_EQ(clsOptions::tokenType, "");
}

TEST_F(CoinTest, GasolineCansFillTheBarAfterAVideo) {
    setRecord("UnlockedCars/3/blue/Gasoline", 40);
    openLoaded();
    ASSERT_EQ(text("txtGasoline"), "40%");
    // With the value already at 100, the six cans only have to move the label and the bar, 40 + 6
    // * 10 = 100, and leave the stored percentage alone.
    clsOptions::percentageGasoline = 100;  // the video has set it already
    clsOptions::tanksReward = 6;
    for (int i = 0; i < 600 && (clsOptions::tanksReward || ads().flyingCount("RewardsTank") || ads().isInvoking("InstantiateTank")); ++i)
        game->frames(1);
    EXPECT_EQ(text("txtGasoline"), "100%");
    int white = 0;
    // A filled segment is white; ten of them make a full bar.
    for (const auto& seg : menu().Gas) white += seg->color == engine::Color::white();
    EXPECT_EQ(white, 10);
    EXPECT_EQ(clsOptions::percentageGasoline, 100);
}

TEST_F(CoinTest, AWrenchRepairsHealthAndEngine) {
    setRecord("UnlockedCars/3/blue/Health", 90);
    openLoaded();
    // Read after loading, so that the 0.02 gained is measured from the loaded value.
    const float engineBefore = clsOptions::percentageEngine;
    clsOptions::wrenchsReward = 1;
    for (int i = 0; i < 600 && (clsOptions::wrenchsReward || ads().flyingCount("RewardsWrench") || ads().isInvoking("InstantiateWrench")); ++i)
        game->frames(1);
    EXPECT_EQ(text("txtHealth"), "100%");
    EXPECT_EQ(clsOptions::percentageHealthCar, 100);
    EXPECT_FLOAT_EQ(clsOptions::percentageEngine, engineBefore + 0.02f);
}

// The health a video has already raised is not raised past full by the wrench that follows.
TEST_F(CoinTest, AWrenchNeverRaisesHealthAboveFull) {
    setRecord("UnlockedCars/3/blue/Health", 85);
    openLoaded();
    // The bar was drawn from 85 while the value is now 95; a wrench's 10 would make 105 without
    // the cap.
    clsOptions::percentageHealthCar = 95;
    clsOptions::wrenchsReward = 1;
    for (int i = 0; i < 600 && (clsOptions::wrenchsReward || ads().flyingCount("RewardsWrench") || ads().isInvoking("InstantiateWrench")); ++i)
        game->frames(1);
    EXPECT_EQ(clsOptions::percentageHealthCar, 100);
    int white = 0;
    for (const auto& seg : menu().HealthCar) white += seg->color == engine::Color::white();
    EXPECT_EQ(white, 10);
}

TEST_F(CoinTest, TheFullTurboBonusWaitsForBothFullBars) {
    setRecord("UnlockedCars/3/blue/Gasoline", 90);
    openLoaded();
    clsOptions::boostBonus = true;
    game->seconds(1.5f);
    EXPECT_FALSE(find("turboMaxBonus")->activeSelf()) << "the gasoline bar is not full";
    // One can takes the gasoline from 90 to 100, the last thing the bonus waits for.
    clsOptions::tanksReward = 1;
    game->seconds(3);
    EXPECT_TRUE(find("turboMaxBonus")->activeSelf());
    EXPECT_EQ(text("txtTurbo"), "5/5");
    EXPECT_FALSE(clsOptions::boostBonus);
    // The notice is still up after the 3 seconds above and gone 2.1 seconds later, so these waits
    // depend on the can's flight time and on how long the notice stays.
    game->seconds(2.1f);
    EXPECT_FALSE(find("turboMaxBonus")->activeSelf());
}

}  // namespace
