// The car shop: prices from the car table, the marking of the cars by level, buying with too few,
// just enough and more tokens, the unlock chain with its order and level locks, saving tunings,
// the new car in the game state (a market refill lands on it), and older panel answers dropped.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/CarTable.hpp"
#include "foundation/Multilanguage.hpp"
#include "menus/MenuServices.hpp"
#include "menus/ShopController.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Slider.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;
using Setting = ShopController::Setting;

namespace {

// The rows show the shares of the car's price: 5 percent for the suspensions, 10 for the tires and
// 20 for the RPM. For a car of 900 tokens this gives 45, 90 and 180. A price of 0 would make every
// unlock free, hence the 300 used in its place.
TEST(ShopRules, UnlockPricesFromTheCarTable) {
    struct Case {
        int price, susp, tires, rpm;
    };
    const Case cases[] = {
        {600, 30, 60, 120}, {900, 45, 90, 180}, {1200, 60, 120, 240}, {1500, 75, 150, 300},
        {0, 15, 30, 60},  // a starting car counts at the table's free-car price (300)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShopController::unlockPrice(c.price, Setting::Suspensions), c.susp) << c.price;
        EXPECT_EQ(ShopController::unlockPrice(c.price, Setting::Tires), c.tires) << c.price;
        EXPECT_EQ(ShopController::unlockPrice(c.price, Setting::RPM), c.rpm) << c.price;
    }
    EXPECT_EQ(ShopController::saveCost(), 5);
    // Rounding to the nearest token, a tie to the even one.
    EXPECT_EQ(assets::percentOf(30, 5), 2);   // 1.5
    // The ties show the rule: 2.5 goes down to 2 and 3.5 goes up to 4, both even. Rounding halves
    // upwards would give 3 for the first and charge one token more.
    EXPECT_EQ(assets::percentOf(50, 5), 2);   // 2.5
    EXPECT_EQ(assets::percentOf(70, 5), 4);   // 3.5
    EXPECT_EQ(assets::percentOf(910, 5), 46);  // 45.5
    // Not a tie, so the nearest whole number counts: 45.45 gives 45, while 45.5 above goes to the
    // even 46.
    EXPECT_EQ(assets::percentOf(909, 5), 45);  // 45.45
    EXPECT_EQ(ShopController::engineValue(1.05), 105);
    EXPECT_EQ(ShopController::engineValue(1.2), 120);
    std::string error;
    // A price table with only one of its percentages is refused as a whole, so the shop cannot run
    // with some prices unset.
    EXPECT_FALSE(assets::parseTuningPrices(nlohmann::json::parse(R"({"tuning":{"suspensionsPercent":5}})"), error));
}

// Prepares the store and the game state for the shop. The shop reads both while it opens, so a
// test that wants another level, token count or set of cars changes them before calling openShop.
class ShopTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // What the operators keep: the level from which each car is sold.
        nlohmann::json levels = nlohmann::json::object();
        // Special cars get no entry in this map, so the map alone says nothing about when they are
        // sold.
        for (const auto& car : assets::carTable())
            if (!car.special) levels[car.id] = car.level;
        store.set("LevelUnlockCars", levels);
        clsOptions::unlockedCars = {"blue", "pink", "rainbow"};
        clsOptions::carNameSelected = menus::carPicture("blue");
        clsOptions::level = 3;
        clsOptions::nToken = 50;
        // Health and gasoline start below 100 so that the purchase test can see both rise to 100
        // with the new car.
        clsOptions::percentageHealthCar = 50;
        clsOptions::percentageGasoline = 60;
    }
    // Opens the shop and lets the marking's reads answer.
    void openShop() {
        // The order matters: the first frames let the shop send its reads, drain answers them, and
        // the last frames let the answers change the items. Checking before that would see cars
        // not yet marked.
        open("CarShop");
        game->frames(2);
        drain();
        game->frames(2);
    }
    // The name must exist in the open scene and carry a Button, because the result is dereferenced
    // without a check.
    engine::ui::Button& button(const std::string& name) { return *find(name)->getComponent<engine::ui::Button>(); }
    engine::ui::Slider& slider(const std::string& name) { return *find(name)->getComponent<engine::ui::Slider>(); }
    void press(const std::string& name) {
        // click() returns false for a button that is switched off, so a press the player could not
        // make fails here. ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(button(name).click()) << name;
        game->frames(1);
    }
    // A car item's state: "owned", "for sale" or "locked".
    std::string state(const std::string& car) {
        // Reads the item by the position of its children: 1 is the upgrade button, 2 the buy
        // button, 3 the lock. A change of that order in the scene breaks this helper. A car for
        // sale shows upgrade and buy together, and any combination outside the three known ones
        // comes back as "mixed", which no test expects.
        auto* item = find("Car_" + car);
        const auto& c = item->children();
        const bool upgrade = c[1]->activeSelf(), buy = c[2]->activeSelf(), lock = c[3]->activeSelf();
        if (upgrade && !buy && !lock) return "owned";
        if (upgrade && buy && !lock) return "for sale";
        if (!upgrade && !buy && lock) return "locked";
        return "mixed";
    }
    // While waitCoin is true a further payment is refused with the wait message, so tests that pay
    // more than once call this in between.
    void coinsArrive() { ASSERT_TRUE(runUntil([&] { return !clsOptions::waitCoin; })); }
    // Opens a car's upgrade panel and lets its reads answer.
    void openUpgrade(const std::string& letterTag) {
        // The tag is the end of the button's name, such as "L3A" for the red car. Two rounds are
        // run because the answers of the first can lead to new reads, which the second then
        // answers.
        press("btnUpgrade" + letterTag);
        for (int i = 0; i < 2; ++i) {
            drain();
            game->frames(2);
        }
    }
};

TEST_F(ShopTest, TheCarsAreMarkedByLevel) {
    struct Case {
        int level;
        const char* car;
        const char* expected;
    };
    // The rows stand around the levels where a car changes state: red is locked at level 1 and for
    // sale at 3, and orange is still locked at 4. Blue and rainbow are in the list of unlocked
    // cars, so they count as owned whatever the level.
    const Case cases[] = {
        {1, "blue", "owned"},      {1, "red", "locked"},     {3, "red", "for sale"},   {3, "yellow", "for sale"},
        {3, "orange", "locked"},   {4, "orange", "locked"},  {5, "white", "for sale"}, {9, "flame", "for sale"},
        {8, "camo", "locked"},     {10, "rainbow", "owned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.car);
        // Set before the shop opens, because the marking is made from the level at that time.
        clsOptions::level = c.level;
        openShop();
        EXPECT_EQ(state(c.car), c.expected);
    }
    // Ten openings have gone by and the list still holds 15 cars, so opening the shop does not add
    // the cars to it again.
    EXPECT_EQ(clsOptions::allCars.size(), 15u);
}

TEST_F(ShopTest, TheLabelsShowThePricesOfTheTable) {
    openShop();
    EXPECT_EQ(text("txtBuyL3A"), Multilanguage::Buy() + ": 600");
    EXPECT_EQ(text("txtBuyL5B"), Multilanguage::Buy() + ": 900");
    EXPECT_EQ(text("txtBuyL9C"), Multilanguage::Buy() + ": 1500");
    EXPECT_EQ(text("txtUpgradeL1A"), Multilanguage::Upgrade());
    EXPECT_EQ(text("txtFree"), Multilanguage::Free());
    EXPECT_EQ(text("txtToken"), "50");
    // The panel's figures belong to the car whose button was pressed. The engine is shown as its
    // factor times 100, so 1.06 reads 106, while fuel and turbo are shown as they are.
    press("btnBuyL3A");
    EXPECT_EQ(text("txtBuyCarName"), "Red Viper");
    EXPECT_EQ(text("txtPrice"), "600");
    EXPECT_EQ(text("txtBuyEngine"), "106");
    EXPECT_EQ(text("txtBuyFuel"), "1.1");
    EXPECT_EQ(text("txtBuyTurbo"), "6");
}

TEST_F(ShopTest, BuyingWithTooFewJustEnoughAndMoreTokens) {
    struct Case {
        const char* tag;
        const char* car;
        int tokens;
        bool bought;
        int left;
    };
    // One token short (599) changes nothing, the exact price (600) leaves 0, and 950 tokens for a
    // car of 900 leave 50.
    const Case cases[] = {
        {"L3A", "red", 599, false, 599},
        {"L3A", "red", 600, true, 0},
        {"L5B", "purple", 950, true, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        clsOptions::level = 5;
        clsOptions::nToken = c.tokens;
        // A purchase in the case before has added a car and selected it. Without putting the list,
        // the selection and waitCoin back, the next case would start with the new car, and its
        // payment could be refused because coins are still on their way.
        clsOptions::unlockedCars = {"blue", "pink", "rainbow"};
        clsOptions::carNameSelected = menus::carPicture("blue");
        clsOptions::waitCoin = false;
        // The token count is kept twice, in the game state and in the player's record. Both get
        // the same number, so that the checks of the one and the other speak of the same charge.
        setRecord("nToken/3", std::to_string(c.tokens));
        openShop();
        press("btnBuy" + std::string(c.tag));
        press("btnBuyInnerCar");
        // Checked before drain on purpose: the game state is charged at the press, and only the
        // record has to wait for the store.
        EXPECT_EQ(clsOptions::nToken, c.left);
        drain();
        EXPECT_EQ(record("nToken/3"), std::to_string(c.left));
        if (!c.bought) {
            // A refusal shows its message in the same panel as the congratulations, writes no
            // record for the car and keeps blue selected.
            EXPECT_TRUE(shown("pnlCongrats"));
            EXPECT_EQ(text("txtCongrats"), Multilanguage::NotEnoughToken());
            EXPECT_FALSE(record("UnlockedCars/3/" + std::string(c.car)).is_object());
            EXPECT_EQ(clsOptions::carNameSelected->name, "blue");
            continue;
        }
        const auto* info = assets::findCar(c.car);
        const nlohmann::json stored = record("UnlockedCars/3/" + std::string(c.car));
        EXPECT_EQ(stored["Gasoline"], 100);
        EXPECT_EQ(stored["Health"], 100);
        EXPECT_EQ(stored["Shield"], 0);
        // The types matter as well as the values: the engine factor is stored as a floating-point
        // number, while the fuel factor and both turbo counts are stored as text. A new car starts
        // with its turbo full, so nTurbo equals nMaxTurbo.
        EXPECT_TRUE(stored["EngineFactor"].is_number_float());
        EXPECT_DOUBLE_EQ(stored["EngineFactor"].get<double>(), info->engineFactor);
        EXPECT_EQ(stored["FuelFactor"], fmt::format("{}", info->fuelFactor));
        EXPECT_EQ(stored["nMaxTurbo"], std::to_string(info->maxTurbo));
        EXPECT_EQ(stored["nTurbo"], std::to_string(info->maxTurbo));
        EXPECT_EQ(record("carSelected/3"), c.car);
        // The game state takes the new car at once.
        EXPECT_EQ(clsOptions::carNameSelected->name, c.car);
        EXPECT_EQ(clsOptions::percentageHealthCar, 100);
        EXPECT_EQ(clsOptions::percentageGasoline, 100);
        EXPECT_EQ(clsOptions::nTurbo, info->maxTurbo);
        EXPECT_EQ(clsOptions::nMaxTurbo, info->maxTurbo);
        EXPECT_FLOAT_EQ(clsOptions::engineFactor, static_cast<float>(info->engineFactor));
        EXPECT_EQ(clsOptions::unlockedCars.back(), c.car);
        // With its button hidden, the open panel cannot sell the same car twice.
        EXPECT_FALSE(find("btnBuyInnerCar")->activeSelf());
        EXPECT_EQ(state(c.car), "owned");
        // The congratulations 3 s later, for 1.5 s.
        seconds(2.8f);
        // The message is due at 3 s and lasts 1.5 s. The checks stand at about 2.8 s (not yet),
        // 3.2 s (shown) and 4.8 s (gone again).
        EXPECT_FALSE(shown("pnlCongrats"));
        seconds(0.4f);
        EXPECT_TRUE(shown("pnlCongrats"));
        // The purchase panel closes by the time the message appears, so the two do not lie on each
        // other.
        EXPECT_FALSE(shown("pnlBuyCar"));
        EXPECT_EQ(text("txtCongrats"), Multilanguage::Congratulations() + "\n" + Multilanguage::NewCarAdded());
        seconds(1.6f);
        EXPECT_FALSE(shown("pnlCongrats"));
        // The label follows the flying coins and not the charge itself, so it is read only after
        // the last coin has arrived.
        coinsArrive();
        EXPECT_EQ(text("txtToken"), std::to_string(c.left));
    }
}

TEST_F(ShopTest, OnePressOneChargeAndNoSecondPurchase) {
    clsOptions::nToken = 2000;
    openShop();
    press("btnBuyL3A");
    auto* inner = find("btnBuyInnerCar")->getComponent<ShopController>();
    // Calls the handler directly, past the button, since the button's own state would otherwise
    // stop the second call. Only the first call may charge: 2000 - 600 = 1400.
    inner->BuyCar();
    inner->BuyCar();  // the same press delivered twice: the car is owned now
    game->frames(1);
    EXPECT_EQ(clsOptions::nToken, 1400);
    coinsArrive();
    // An owned car is never bought again, even through its panel.
    inner->BuyCar();
    EXPECT_EQ(clsOptions::nToken, 1400);
    // A second payment waits for the coins of the first.
    press("btnBuyL3B");
    // This car costs 600 as well, so 1400 becomes 800, and its coins are still flying when the
    // next payment is tried below.
    press("btnBuyInnerCar");
    EXPECT_EQ(clsOptions::nToken, 800);
    openUpgrade("L1A");
    EXPECT_TRUE(clsOptions::waitCoin);
    // The tokens would be enough, so the refusal can only come from the coins still on their way.
    // The count stays at 800.
    press("btnBuySusp");
    EXPECT_EQ(text("txtCongrats"), Multilanguage::PleaseWait());
    EXPECT_EQ(clsOptions::nToken, 800);
}

// The unlock chain of a level-3 car: locked at level 3, then suspensions, tires and RPM in order.
TEST_F(ShopTest, TheUnlockChainWithItsOrderAndLevelLocks) {
    setRecord("UnlockedCars/3/red", {{"EngineFactor", 1.06}, {"FuelFactor", "1.1"}, {"nMaxTurbo", "6"}, {"nTurbo", "6"},
                                      {"Shield", 0}, {"Gasoline", 100}, {"Health", 100}});
    // Ownership also exists twice: the record above holds the car's data, and this list is what
    // the shop goes by in the game state. A test that sets up an owned car fills both.
    clsOptions::unlockedCars.push_back("red");
    clsOptions::nToken = 500;
    clsOptions::level = 3;
    openShop();
    openUpgrade("L3A");
    drain();
    game->frames(2);
    // The tuning of this car opens one level after its sale, at level 4. At level 3 the cover lies
    // over the panel and no button or slider reacts, although the car is owned and the tokens
    // would do.
    EXPECT_EQ(text("txtLevelLock"), "L4");
    EXPECT_TRUE(find("upgradeCover")->activeSelf());
    for (const char* b : {"btnBuySusp", "btnBuyTires", "btnBuyRPM"}) EXPECT_FALSE(button(b).interactable) << b;
    for (const char* s : {"sliderSusp", "sliderTires", "sliderRPM"}) EXPECT_FALSE(slider(s).interactable) << s;
    // The prices can be read while the level lock is on: 5, 10 and 20 percent of the car's 600
    // tokens.
    EXPECT_EQ(text("txtUnlockSusp"), Multilanguage::Unlock() + ": 30");
    EXPECT_EQ(text("txtUnlockTires"), Multilanguage::Unlock() + ": 60");
    EXPECT_EQ(text("txtUnlockRPM"), Multilanguage::Unlock() + ": 120");
    press("btnCloseUpgradeCar");

    // The panel was closed first because the level lock is worked out when it opens. Raising the
    // level alone is not enough; the panel has to be opened again.
    clsOptions::level = 4;
    openUpgrade("L3A");
    drain();
    game->frames(2);
    EXPECT_EQ(text("txtLevelLock"), "");
    EXPECT_FALSE(find("upgradeCover")->activeSelf());
    struct Step {
        const char* press;
        const char* key;
        int tokensAfter;
        bool susp, tires, rpm;  // which unlock buttons can be pressed afterwards
    };
    // Each row pays the price of its unlock: 500 - 30 = 470, 470 - 60 = 410, 410 - 120 = 290.
    // After each step only the next button in the chain can be pressed, and after the last one
    // none. The first row presses nothing and checks the panel as it opens.
    const Step steps[] = {
        {nullptr, nullptr, 500, true, false, false},
        {"btnBuySusp", "SuspensionsSetting", 470, false, true, false},
        {"btnBuyTires", "TiresSetting", 410, false, false, true},
        {"btnBuyRPM", "RPMSetting", 290, false, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.press ? s.press : "open");
        if (s.press) {
            press(s.press);
            EXPECT_FALSE(find(s.press)->activeSelf());
            drain();
            // An unlock writes 500 as an integer, the place where the slider starts. A tuning that
            // the player saves is written as a floating-point number, so the two stay apart in the
            // record.
            EXPECT_EQ(record(std::string("UnlockedCars/3/red/") + s.key), 500);
            EXPECT_TRUE(record(std::string("UnlockedCars/3/red/") + s.key).is_number_integer());
            // The next step pays again and would be refused while these coins are still flying.
            coinsArrive();
        }
        EXPECT_EQ(clsOptions::nToken, s.tokensAfter);
        // A button can be out of use in two ways, hidden once its setting is bought or greyed
        // while it waits for its turn, so both are put into one answer.
        EXPECT_EQ(find("btnBuySusp")->activeSelf() && button("btnBuySusp").interactable, s.susp);
        EXPECT_EQ(find("btnBuyTires")->activeSelf() && button("btnBuyTires").interactable, s.tires);
        EXPECT_EQ(find("btnBuyRPM")->activeSelf() && button("btnBuyRPM").interactable, s.rpm);
    }
    EXPECT_FALSE(find("imgLockTires")->activeSelf());
    EXPECT_FALSE(find("imgLockRPM")->activeSelf());
    for (const char* s : {"sliderSusp", "sliderTires", "sliderRPM"}) EXPECT_TRUE(slider(s).interactable) << s;
}

// The order of the unlock chain holds also when a handler runs while its button is off (a press
// that reaches it anyway): tires wait for the suspensions and the RPM for the tires, with no charge
// and nothing written.
TEST_F(ShopTest, AnUnlockOutOfOrderDoesNothingEvenWithTheButtonOff) {
    setRecord("UnlockedCars/3/red", {{"EngineFactor", 1.06}, {"FuelFactor", "1.1"}, {"nMaxTurbo", "6"}, {"nTurbo", "6"},
                                      {"Shield", 0}, {"Gasoline", 100}, {"Health", 100}});
    clsOptions::unlockedCars.push_back("red");
    clsOptions::nToken = 500;
    clsOptions::level = 4;
    openShop();
    openUpgrade("L3A");
    drain();
    game->frames(2);
    struct Case {
        const char* button;
        void (ShopController::*handler)();
        const char* key;
    };
    auto tryOutOfOrder = [&](const Case& c) {
        SCOPED_TRACE(c.button);
        EXPECT_FALSE(button(c.button).interactable);
        (find(c.button)->getComponent<ShopController>()->*c.handler)();
        drain();
        // The expected count depends on whether the suspensions have been bought: 500 before, 470
        // after. Any charge for the refused unlock would show as a lower number.
        EXPECT_EQ(clsOptions::nToken, 500 - (record("UnlockedCars/3/red/SuspensionsSetting").is_null() ? 0 : 30));
        EXPECT_TRUE(record(std::string("UnlockedCars/3/red/") + c.key).is_null());
    };
    // Nothing unlocked yet: neither the tires nor the RPM.
    tryOutOfOrder({"btnBuyTires", &ShopController::unlockTires, "TiresSetting"});
    tryOutOfOrder({"btnBuyRPM", &ShopController::unlockRPM, "RPMSetting"});
    // The suspensions unlocked: still not the RPM before the tires.
    press("btnBuySusp");
    drain();
    // Without this wait the last attempt could be refused because of the flying coins, and the
    // test would no longer prove the order of tires and RPM.
    coinsArrive();
    ASSERT_EQ(record("UnlockedCars/3/red/SuspensionsSetting"), 500);
    tryOutOfOrder({"btnBuyRPM", &ShopController::unlockRPM, "RPMSetting"});
}

TEST_F(ShopTest, ACarNotOwnedCannotBeTuned) {
    // Level 6 and 500 tokens are both enough, so only the missing ownership can keep the panel
    // covered.
    clsOptions::level = 6;
    clsOptions::nToken = 500;
    openShop();
    openUpgrade("L3A");
    drain();
    game->frames(2);
    EXPECT_TRUE(find("upgradeCover")->activeSelf());
    for (const char* b : {"btnBuySusp", "btnBuyTires", "btnBuyRPM"}) EXPECT_FALSE(button(b).interactable) << b;
    find("btnBuySusp")->getComponent<ShopController>()->unlockSusp();
    drain();
    EXPECT_EQ(clsOptions::nToken, 500);
    // The whole node is checked and not only the setting: a write below it would create a record
    // for a car the player does not have.
    EXPECT_TRUE(record("UnlockedCars/3/red").is_null());
}

// Saving: every slider the player moved is written, wherever it stands (back at 500 too); the others not.
TEST_F(ShopTest, SavingTuningsWithSlidersAt500AndElsewhere) {
    struct Case {
        const char* what;
        float susp, tires;  // where the player leaves each slider; < 0: not moved
        nlohmann::json suspAfter, tiresAfter;
    };
    const Case cases[] = {
        {"only tires moved", -1, 700, 500, 700.0},
        {"suspensions moved back to 500", 500, -1, 500.0, 500},
        {"both moved", 250, 900, 250.0, 900.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back for every case, since the case before has saved its own values. The integer 500
        // means unlocked and not yet tuned, and null leaves the RPM locked.
        setRecord("UnlockedCars/3/blue/SuspensionsSetting", 500);
        setRecord("UnlockedCars/3/blue/TiresSetting", 500);
        setRecord("UnlockedCars/3/blue/RPMSetting", nullptr);
        clsOptions::nToken = 20;
        clsOptions::waitCoin = false;
        openShop();
        openUpgrade("L1A");
        drain();
        game->frames(2);
        EXPECT_FLOAT_EQ(slider("sliderSusp").value(), 500);
        EXPECT_FLOAT_EQ(slider("sliderTires").value(), 500);
        EXPECT_FALSE(find("btnSaveSettings")->activeSelf());
        if (c.susp >= 0) {
            // The slider already stands at 500, so setting 500 would move nothing. Going by way of
            // 800 makes it a real move that ends where it began.
            slider("sliderSusp").setValue(800);
            slider("sliderSusp").setValue(c.susp);
        }
        if (c.tires >= 0) slider("sliderTires").setValue(c.tires);
        // The save button is hidden until a slider has moved, so opening the panel and changing
        // nothing cannot cost tokens.
        EXPECT_TRUE(find("btnSaveSettings")->activeSelf());
        press("btnSaveSettings");
        drain();
        // A save costs 5 tokens whatever the number of sliders moved: 20 - 5 = 15 also in the case
        // with both.
        EXPECT_EQ(clsOptions::nToken, 15);
        EXPECT_EQ(record("nToken/3"), "15");
        const auto susp = record("UnlockedCars/3/blue/SuspensionsSetting");
        const auto tires = record("UnlockedCars/3/blue/TiresSetting");
        EXPECT_EQ(susp, c.suspAfter);
        // The JSON library treats 500 and 500.0 as equal, so the comparison above cannot tell a
        // written slider from one left alone. The number's type does: an untouched setting is
        // still the integer.
        EXPECT_EQ(susp.is_number_float(), c.suspAfter.is_number_float());
        EXPECT_EQ(tires, c.tiresAfter);
        EXPECT_EQ(tires.is_number_float(), c.tiresAfter.is_number_float());
        EXPECT_TRUE(record("UnlockedCars/3/blue/RPMSetting").is_null());  // locked: never written
        // The panel closes 1.5 s later with its sliders back at 500.
        seconds(1.6f);
        EXPECT_FALSE(shown("pnlUpgradeCar"));
        // Checked in every case, also where the tires were left at 700 or 900: the next car's
        // panel must not start from the last car's sliders.
        EXPECT_FLOAT_EQ(slider("sliderTires").value(), 500);
        coinsArrive();
    }
}

TEST_F(ShopTest, SavingCostsFiveTokensAndNeverGoesBelowZero) {
    setRecord("UnlockedCars/3/blue/SuspensionsSetting", 500);
    // 5 tokens are exactly the price and leave 0. With 4 the save is refused and the 4 stay.
    for (int tokens : {5, 4}) {
        SCOPED_TRACE(tokens);
        clsOptions::nToken = tokens;
        clsOptions::waitCoin = false;
        openShop();
        openUpgrade("L1A");
        drain();
        game->frames(2);
        // The target is different in each round, 605 and then 604. The first round saves its
        // value, and setting the same one again might not count as a move, in which case the save
        // button would not appear.
        slider("sliderSusp").setValue(600.f + static_cast<float>(tokens));
        press("btnSaveSettings");
        drain();
        EXPECT_EQ(clsOptions::nToken, tokens == 5 ? 0 : 4);
        if (tokens == 5) {
            EXPECT_EQ(record("nToken/3"), "0");
            // Only the paid round sends coins off, so only here is there something to wait for.
            coinsArrive();
        } else {
            EXPECT_EQ(text("txtCongrats"), Multilanguage::NotEnoughToken());
        }
    }
}

// Buy a car, go to the market and use a wrench: the refill lands on the new car, at most 100.
TEST_F(ShopTest, AfterAPurchaseTheMarketRefillsTheNewCar) {
    // The old car's record stands at 50, so a refill that lands on the wrong car would change this
    // number.
    setRecord("UnlockedCars/3/blue/Health", 50);
    clsOptions::nToken = 700;
    // The packs are set in the game state and in the record, because opening a screen may read
    // them again from the record.
    clsOptions::myWrenchPacks = 2;
    setRecord("myPacks/3/wrench", "2");
    openShop();
    press("btnBuyL3A");
    press("btnBuyInnerCar");
    coinsArrive();
    open("Market");
    game->frames(2);
    // Shows the new car's health and not the 50 of blue, so the market takes the car selected in
    // the shop.
    EXPECT_EQ(text("txtHealth"), "100%");
    find("btnAddWrench")->getComponent<engine::ui::Button>()->click();
    game->frames(1);
    drain();
    EXPECT_EQ(clsOptions::percentageHealthCar, 100);
    EXPECT_EQ(record("UnlockedCars/3/red/Health"), 100);
    EXPECT_EQ(record("UnlockedCars/3/blue/Health"), 50);  // the old car is left alone
    EXPECT_EQ(clsOptions::myWrenchPacks, 2);              // full already: no pack used
}

// A panel opened for a second car drops the answers still due for the first one.
TEST_F(ShopTest, ANewerPanelDropsTheOlderAnswers) {
    setRecord("UnlockedCars/3/blue/SuspensionsSetting", 800.0);
    clsOptions::level = 4;
    openShop();
    // Uses click() and not press(), because press() runs a frame. Without a frame in between, both
    // panels are opened before any answer has arrived.
    button("btnUpgradeL1A").click();  // blue, tuned
    button("btnUpgradeL1B").click();  // pink, never unlocked
    game->frames(1);
    drain();
    game->frames(2);
    EXPECT_EQ(text("txtUpgCarName"), "Pink Panther");
    // An answer for blue that came through would put the slider at 800 and hide the unlock button.
    // Pink shows 500 and can still be unlocked.
    EXPECT_FLOAT_EQ(slider("sliderSusp").value(), 500);
    EXPECT_TRUE(find("btnBuySusp")->activeSelf());
    EXPECT_TRUE(button("btnBuySusp").interactable);
}

TEST_F(ShopTest, LeavingWhileThePanelLoadsIsSafe) {
    openShop();
    button("btnUpgradeL1A").click();
    game->frames(1);
    open("MainMenu");
    // The reads of the upgrade panel are answered only now, when the shop and its panel are gone.
    // The answers must find nothing to write to and must leave the new scene running.
    drain();
    game->frames(3);
    EXPECT_EQ(game->engine().activeScene(), "MainMenu");
}

TEST_F(ShopTest, TheHeaderAndLabelsFollowTheLanguage) {
    // Set before the shop opens, as the header picture and the labels take their language at that
    // time.
    clsOptions::language = "RUS";
    openShop();
    EXPECT_EQ(find("imgHeader")->getComponent<engine::ui::Image>()->sprite->name, "CarShopHeaderRUS");
    EXPECT_EQ(text("txtMarket"), Multilanguage::Market());
    EXPECT_EQ(text("txtBuyL3A"), Multilanguage::Buy() + ": 600");
    EXPECT_EQ(text("txtSuspension"), Multilanguage::Suspensions());
    // Makes sure that the language really is in use: if the texts fell back to English, the
    // comparisons above would pass without showing anything.
    EXPECT_NE(Multilanguage::Buy(), "BUY");
}

}  // namespace
