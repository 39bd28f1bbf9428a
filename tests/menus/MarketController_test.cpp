// The refill market: the bars drawn from the game state, the offers of the market table, buying at
// the cap, with too few or just enough tokens and while a payment's coins fly, and using packs at
// full and empty values (the game state rises at once; the flying icon only animates).
#include <gtest/gtest.h>

#include "assets/MarketTable.hpp"
#include "foundation/Multilanguage.hpp"
#include "menus/AdsController.hpp"
#include "menus/MarketController.hpp"
#include "menus/MenuServices.hpp"
#include "platform/engine/ui/Button.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;
using Refusal = MarketController::Refusal;
using assets::PackKind;

namespace {

TEST(MarketRules, Bars) {
    // A started ten counts as a full segment: 55 lights six and 91 lights ten, while exactly 90
    // lights nine. Negative values give an empty bar.
    EXPECT_EQ(MarketController::percentBar(55), "######....");
    EXPECT_EQ(MarketController::percentBar(100), "##########");
    EXPECT_EQ(MarketController::percentBar(91), "##########");
    EXPECT_EQ(MarketController::percentBar(90), "#########.");
    EXPECT_EQ(MarketController::percentBar(0), "..........");
    EXPECT_EQ(MarketController::percentBar(-20), "..........");
    // The turbo bar has three states: # for a filled unit, a dot for an empty unit below the car's
    // maximum, and a blank for units the car doesn't have. A count above the maximum is capped, so
    // 7 of 5 shows five.
    EXPECT_EQ(MarketController::turboBar(3, 5), "###..     ");
    EXPECT_EQ(MarketController::turboBar(10, 10), "##########");
    EXPECT_EQ(MarketController::turboBar(7, 5), "#####     ");
    EXPECT_EQ(MarketController::packBar(3), "###.......");
    EXPECT_EQ(MarketController::packBar(12), "##########");
}

TEST(MarketRules, BuyRefusalsInOrder) {
    struct Case {
        int tokens, price, nItemBuy, owned;
        bool coins;
        Refusal expected;
    };
    // The first reason that applies wins: tokens, then the cap, then coins in flight. The last two
    // rows have several reasons at once and fix this order. The cap compares owned + nItemBuy with
    // 10, so 7 + 3 sells and 8 + 3 does not.
    const Case cases[] = {
        {24, 25, 3, 0, false, Refusal::NotEnoughTokens},  // too few
        {25, 25, 3, 0, false, Refusal::None},             // just enough
        {99, 25, 3, 0, false, Refusal::None},             // more
        {99, 25, 3, 8, false, Refusal::Exceeds},          // 11 packs
        {99, 25, 3, 7, false, Refusal::None},             // exactly 10
        {99, 25, 3, 7, true, Refusal::PleaseWait},        // coins of a payment still fly
        {10, 25, 3, 8, true, Refusal::NotEnoughTokens},   // the tokens first
        {99, 25, 3, 8, true, Refusal::Exceeds},           // then the cap
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarketController::buyRefusal(c.tokens, c.price, c.nItemBuy, c.owned, 10, c.coins), c.expected)
            << c.tokens << " " << c.owned << " " << c.coins;
}

TEST(MarketRules, Messages) {
    EXPECT_EQ(MarketController::message(Refusal::NoPacks, PackKind::Health), "YOU HAVE NO HEALTH PACKS");
    EXPECT_EQ(MarketController::message(Refusal::NoPacks, PackKind::Gasoline), "YOU HAVE NO GASOLINE PACKS");
    // Health reads "CAR HEALTH" when full but only "HEALTH" in the other messages, so the kind's
    // word can't simply be shared between them.
    EXPECT_EQ(MarketController::message(Refusal::Full, PackKind::Health), "CAR HEALTH IS ALREADY 100%");
    EXPECT_EQ(MarketController::message(Refusal::Full, PackKind::Turbo), "TURBO IS ALREADY 100%");
    EXPECT_EQ(MarketController::message(Refusal::Exceeds, PackKind::Gasoline), "THIS PACK EXCEEDS YOUR MAX GASOLINE REFILL");
    EXPECT_EQ(MarketController::message(Refusal::NotEnoughTokens, PackKind::Turbo), "NOT ENOUGH TOKENS FOR THIS PACK");
}

TEST(MarketTable, TheBuiltTableSellsEveryKindWithinTheCap) {
    const auto& t = assets::marketTable();
    EXPECT_EQ(t.maxPacks, 10);
    // The tests below take front() and back() of these lists without checking, so an empty kind
    // would break them too.
    for (auto kind : {PackKind::Health, PackKind::Gasoline, PackKind::Turbo}) EXPECT_FALSE(t.of(kind).empty());
    std::string error;
    // The broken tables differ in what is wrong: an unknown kind, an offer of 11 above its own cap
    // of 10, a negative price, and a table without maxPacks.
    EXPECT_FALSE(assets::parseMarketTable(nlohmann::json::parse(R"({"maxPacks":10,"offers":[{"kind":"oil","nItemBuy":1,"price":1}]})"), error));
    EXPECT_FALSE(assets::parseMarketTable(nlohmann::json::parse(R"({"maxPacks":10,"offers":[{"kind":"turbo","nItemBuy":11,"price":1}]})"), error));
    EXPECT_FALSE(assets::parseMarketTable(nlohmann::json::parse(R"({"maxPacks":10,"offers":[{"kind":"turbo","nItemBuy":1,"price":-1}]})"), error));
    EXPECT_FALSE(assets::parseMarketTable(nlohmann::json::parse(R"({"offers":[]})"), error));
}

class MarketTest : public MenuFixture {
protected:
    // The values are set after the base set-up, so they are the ones the scene draws when a test
    // opens it. A test that wants others must set them before openMarket().
    void SetUp() override {
        MenuFixture::SetUp();
        // The game state as the main menu leaves it for the starting car.
        clsOptions::carNameSelected = menus::carPicture("blue");
        clsOptions::nToken = 50;
        clsOptions::nTurbo = 3;
        clsOptions::nMaxTurbo = 5;
        clsOptions::percentageHealthCar = 90;
        clsOptions::percentageGasoline = 55;
        clsOptions::percentageEngine = 0.98f;
    }
    void openMarket() {
        open("Market");
        game->frames(2);
    }
    engine::ui::Button& button(const std::string& name) { return *find(name)->getComponent<engine::ui::Button>(); }
    // The frame after the click lets the scene show the result. A test that needs two presses
    // within one frame must call click() itself.
    void press(const std::string& name) {
        ASSERT_TRUE(button(name).click()) << name;
        game->frames(1);
    }
    // Reads ten segments, prefix0 to prefix9, into the same characters the bar rules use: blank
    // for hidden, # for white, a dot for another colour. The drawn bar can so be compared with the
    // text form directly.
    std::string bar(const std::string& prefix) {
        std::string s;
        for (int i = 0; i < 10; ++i) {
            auto* o = find(prefix + std::to_string(i));
            s += !o->activeSelf() ? ' ' : o->getComponent<engine::ui::Image>()->color == engine::Color::white() ? '#' : '.';
        }
        return s;
    }
    // Text left in a hidden panel doesn't count as a message, so an empty result means that
    // nothing is shown.
    std::string message() { return shown("pnlInfo") ? text("pnlInfo") : ""; }
    AdsController& ads() { return *game->world().findObjectOfType<AdsController>(true); }
    // Lets the coins of a payment arrive.
    void coinsArrive() {
        // waitCoin falls when the last coin has arrived. Until then a further purchase is refused.
        ASSERT_TRUE(runUntil([&] { return !clsOptions::waitCoin; }));
    }
    // An offer's button is found by its kind and its number of packs, so three health packs would
    // be btnBuyWrench3. Two offers of one kind with the same number could not be told apart.
    std::string offerName(PackKind kind, int nItemBuy) {
        const char* prefix = kind == PackKind::Health ? "btnBuyWrench" : kind == PackKind::Gasoline ? "btnBuyGasoline" : "btnBuyTurbo";
        return prefix + std::to_string(nItemBuy);
    }
};

TEST_F(MarketTest, TheStartDrawsTheCarAndThePacks) {
    clsOptions::myWrenchPacks = 2;
    clsOptions::myTurboPacks = 10;
    openMarket();
    EXPECT_EQ(text("txtToken"), "50");
    EXPECT_EQ(text("txtHealth"), "90%");
    EXPECT_EQ(text("txtGasoline"), "55%");
    EXPECT_EQ(text("txtTurbo"), "3/5");
    EXPECT_EQ(bar("HealthCar"), "#########.");
    EXPECT_EQ(bar("Gas"), "######....");
    EXPECT_EQ(bar("Turbo"), "###..     ");
    EXPECT_EQ(text("txtMyWrenchPacks"), "2 / 10");
    EXPECT_EQ(text("txtMyGasolinePacks"), "0 / 10");
    EXPECT_EQ(text("txtMyTurboPacks"), "10 / 10");
    EXPECT_EQ(bar("myPacksHealthCar"), "##........");
    EXPECT_EQ(bar("myPacksTurbo"), "##########");
    EXPECT_FALSE(shown("pnlInfo"));
    EXPECT_EQ(find("imgCar")->getComponent<engine::ui::Image>()->sprite, clsOptions::carNameSelected);
    EXPECT_EQ(text("txtRefill1"), Multilanguage::RefillUse());
    EXPECT_EQ(text("txtMyRefills"), Multilanguage::Refill());
    // Every offer of the table has its button, labelled from the table.
    for (const auto& offer : assets::marketTable().offers) {
        // The lookup ties the table to the scene: an offer added to the table without a matching
        // button fails here.
        auto* b = find(offerName(offer.kind, offer.nItemBuy));
        ASSERT_TRUE(b);
        EXPECT_EQ(text(offerName(offer.kind, offer.nItemBuy)), "+" + std::to_string(offer.nItemBuy));
        // The price is found by position, as the first child of the button's second child, so
        // reordering the button's children breaks this line.
        EXPECT_EQ(b->children()[1]->children()[0]->getComponent<engine::ui::Text>()->text, std::to_string(offer.price));
    }
}

// Each kind bought up to the cap of 10: what the state, the record and the screen show.
TEST_F(MarketTest, EachPackBoughtAtTheCap) {
    struct Case {
        PackKind kind;
        const char* key;
        const char* label;
        int* owned;
    };
    // The pointers lead to the live counters, so the test sets and reads the same values the
    // controller works on.
    const Case cases[] = {
        {PackKind::Health, "wrench", "txtMyWrenchPacks", &clsOptions::myWrenchPacks},
        {PackKind::Gasoline, "gasoline", "txtMyGasolinePacks", &clsOptions::myGasolinePacks},
        {PackKind::Turbo, "turbo", "txtMyTurboPacks", &clsOptions::myTurboPacks},
    };
    // Plenty of tokens, because too few would be reported before the cap and hide the refusal
    // under test.
    clsOptions::nToken = 1000;
    openMarket();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto offers = assets::marketTable().of(c.kind);
        // The counts below are derived from this offer, so the table can change freely. With an
        // offer of 5, owning 6 would make 11 and be refused, and owning 5 would make exactly 10
        // and sell.
        const auto& big = offers.back();
        // Up to 10 - nItemBuy packs owned the offer sells; one more and it is refused.
        *c.owned = 10 - big.nItemBuy + 1;
        const int before = clsOptions::nToken;
        press(offerName(c.kind, big.nItemBuy));
        EXPECT_EQ(message(), MarketController::message(Refusal::Exceeds, c.kind));
        EXPECT_EQ(clsOptions::nToken, before);
        EXPECT_EQ(*c.owned, 10 - big.nItemBuy + 1);
        *c.owned = 10 - big.nItemBuy;
        press(offerName(c.kind, big.nItemBuy));
        EXPECT_EQ(*c.owned, 10);
        EXPECT_EQ(clsOptions::nToken, before - big.price);
        EXPECT_EQ(text(c.label), "10 / 10");
        // The purchase changes the game state at once, but the record can be compared only after
        // the pending writes are through.
        drain();
        // Pack and token counts are stored as strings, so they are compared with "10" and not with
        // 10.
        EXPECT_EQ(record(std::string("myPacks/3/") + c.key), "10");
        EXPECT_EQ(record("nToken/3"), std::to_string(before - big.price));
        // The coins must land before the next kind is bought, or its purchase at the cap would be
        // refused with the wait message. The token label also reaches the new count only now.
        coinsArrive();
        EXPECT_EQ(text("txtToken"), std::to_string(clsOptions::nToken));  // the counter came down by the price
    }
}

TEST_F(MarketTest, TokensTooFewJustEnoughAndMore) {
    const auto offer = assets::marketTable().of(PackKind::Gasoline).front();
    struct Case {
        int tokens;
        bool bought;
    };
    // One token short, the exact price, and some to spare: the exact price must sell and leave 0.
    for (const Case c : {Case{offer.price - 1, false}, Case{offer.price, true}, Case{offer.price + 7, true}}) {
        SCOPED_TRACE(c.tokens);
        clsOptions::nToken = c.tokens;
        clsOptions::myGasolinePacks = 0;
        // A flag left from an earlier pass would turn a sale into a refusal.
        clsOptions::waitCoin = false;
        openMarket();
        press(offerName(PackKind::Gasoline, offer.nItemBuy));
        EXPECT_EQ(clsOptions::nToken, c.bought ? c.tokens - offer.price : c.tokens);
        EXPECT_GE(clsOptions::nToken, 0);
        EXPECT_EQ(clsOptions::myGasolinePacks, c.bought ? offer.nItemBuy : 0);
        EXPECT_EQ(message(), c.bought ? "" : "NOT ENOUGH TOKENS FOR THIS PACK");
        // The next pass opens the market again, so the coins of this sale are allowed to finish
        // first.
        if (c.bought) coinsArrive();
    }
}

TEST_F(MarketTest, ASecondPurchaseWaitsForTheFirstPaymentsCoins) {
    clsOptions::nToken = 100;
    openMarket();
    const auto offer = assets::marketTable().of(PackKind::Health).front();
    const std::string name = offerName(PackKind::Health, offer.nItemBuy);
    // Two presses in one frame: one charge.
    button(name).click();
    // No frame runs between the two clicks, so the first one must block further purchases right
    // away. If that waited for the next physics step, the second click would charge again.
    button(name).click();
    game->frames(1);
    EXPECT_EQ(clsOptions::nToken, 100 - offer.price);
    EXPECT_EQ(clsOptions::myWrenchPacks, offer.nItemBuy);
    EXPECT_EQ(message(), Multilanguage::PleaseWait());
    coinsArrive();
    // Once the coins are in, the same offer sells again. This needs two of the offer to fit both
    // the 100 tokens and the cap of 10.
    press(name);
    EXPECT_EQ(clsOptions::nToken, 100 - 2 * offer.price);
    coinsArrive();
    EXPECT_EQ(text("txtToken"), std::to_string(100 - 2 * offer.price));
}

// Each kind used when empty of packs, when full, and in between.
TEST_F(MarketTest, EachPackUsedAtFullAndEmptyValues) {
    struct Case {
        const char* what;
        PackKind kind;
        int packs;
        int value;     // health or gasoline percent, or nTurbo of 5
        const char* refusal;
        int after;     // the value in the game state and the record at once
    };
    // One pack adds 10 percent of health or gasoline, or one turbo. At 95 the step is cut so that
    // the value ends at 100, and the refusals leave the value as it was.
    const Case cases[] = {
        {"no wrench", PackKind::Health, 0, 50, "YOU HAVE NO HEALTH PACKS", 50},
        {"healthy", PackKind::Health, 2, 100, "CAR HEALTH IS ALREADY 100%", 100},
        {"at 90", PackKind::Health, 2, 90, "", 100},
        {"at 95", PackKind::Health, 2, 95, "", 100},  // never above 100
        {"wrecked", PackKind::Health, 1, 0, "", 10},
        {"no can", PackKind::Gasoline, 0, 20, "YOU HAVE NO GASOLINE PACKS", 20},
        {"full tank", PackKind::Gasoline, 3, 100, "GASOLINE IS ALREADY 100%", 100},
        {"empty tank", PackKind::Gasoline, 3, 0, "", 10},
        {"no turbo pack", PackKind::Turbo, 0, 2, "YOU HAVE NO TURBO PACKS", 2},
        {"turbo full", PackKind::Turbo, 1, 5, "TURBO IS ALREADY 100%", 5},
        {"turbo 4 of 5", PackKind::Turbo, 1, 4, "", 5},
        {"turbo empty", PackKind::Turbo, 1, 0, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three counts are the same and the other two values are neither empty nor full, so a
        // refusal can come only from the kind under test.
        clsOptions::myWrenchPacks = clsOptions::myGasolinePacks = clsOptions::myTurboPacks = c.packs;
        clsOptions::percentageHealthCar = c.kind == PackKind::Health ? c.value : 60;
        clsOptions::percentageGasoline = c.kind == PackKind::Gasoline ? c.value : 60;
        clsOptions::nTurbo = c.kind == PackKind::Turbo ? c.value : 2;
        clsOptions::nMaxTurbo = 5;
        // Each case opens the scene anew, because the bars and the buttons are set from the game
        // state at the start.
        openMarket();
        const char* use = c.kind == PackKind::Health ? "btnAddWrench" : c.kind == PackKind::Gasoline ? "btnAddGasoline" : "btnAddTurbo";
        const char* key = c.kind == PackKind::Health ? "Health" : c.kind == PackKind::Gasoline ? "Gasoline" : "nTurbo";
        const char* packKey = c.kind == PackKind::Health ? "wrench" : c.kind == PackKind::Gasoline ? "gasoline" : "turbo";
        // A reference, not a copy: the later checks must see what the controller has written
        // since.
        int& state = c.kind == PackKind::Health ? clsOptions::percentageHealthCar
                     : c.kind == PackKind::Gasoline ? clsOptions::percentageGasoline
                                                    : clsOptions::nTurbo;
        // Taken before the press. A refused use must leave the record exactly like this, even when
        // nothing was stored yet.
        const nlohmann::json stored = record("UnlockedCars/3/blue/" + std::string(key));
        press(use);
        EXPECT_EQ(message(), c.refusal);
        EXPECT_EQ(state, c.after);  // at once, before any icon arrives
        drain();
        // A non-empty refusal text marks a refused case. Nothing is used up then, so the icon and
        // the button need no check.
        if (*c.refusal) {
            EXPECT_EQ(record("UnlockedCars/3/blue/" + std::string(key)), stored);
            continue;
        }
        // The car's values are stored as numbers, while the pack count on the next line is a
        // string. A change of type on either side fails here.
        EXPECT_EQ(record("UnlockedCars/3/blue/" + std::string(key)), c.after);
        EXPECT_EQ(record(std::string("myPacks/3/") + packKey), std::to_string(c.packs - 1));
        // The button is locked while the icon flies, so a second pack can't be spent during the
        // animation.
        EXPECT_FALSE(button(use).interactable);
        // The icon arrives: the state stays where it is, the label shows it.
        seconds(4);
        EXPECT_EQ(state, c.after);
        const char* label = c.kind == PackKind::Health ? "txtHealth" : c.kind == PackKind::Gasoline ? "txtGasoline" : "txtTurbo";
        // After a refill the turbo label has spaces around the slash, "5 / 5", while the scene's
        // start draws it as "3/5".
        EXPECT_EQ(text(label), std::to_string(c.after) + (c.kind == PackKind::Turbo ? " / 5" : "%"));
        // Usable again only while there are packs and room.
        EXPECT_EQ(button(use).interactable, c.packs - 1 > 0 && c.after < (c.kind == PackKind::Turbo ? 5 : 100));
    }
}

TEST_F(MarketTest, TheMessageHidesAfterASecondAndAHalf) {
    // Using a pack without owning one is a refusal that needs no payment or icon, so only the
    // message is being timed.
    clsOptions::myWrenchPacks = 0;
    openMarket();
    press("btnAddWrench");
    EXPECT_TRUE(shown("pnlInfo"));
    // The two waits end at about 1.3 and 1.7 s and so enclose the limit of 1.5 s.
    seconds(1.3f);
    EXPECT_TRUE(shown("pnlInfo"));
    seconds(0.4f);
    EXPECT_FALSE(shown("pnlInfo"));
}

TEST_F(MarketTest, TheHeaderAndLabelsFollowTheLanguage) {
    // Set before the scene opens, because the header and the labels are chosen at that point.
    clsOptions::language = "RUS";
    openMarket();
    EXPECT_EQ(find("imgHeader")->getComponent<engine::ui::Image>()->sprite->name, "MarketHeaderRUS");
    EXPECT_EQ(text("txtCarShop"), Multilanguage::CarShop());
    EXPECT_EQ(text("txtCarhealth"), Multilanguage::HealthCar());
    // Makes sure the translation really differs. If the lookup fell back to English, the label
    // check above would pass without proving anything.
    EXPECT_NE(Multilanguage::CarShop(), "CAR SHOP");
}

}  // namespace
