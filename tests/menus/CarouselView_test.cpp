// The car carousel of the main menu: the ring layout, swipes with the wrap, locked cards, a pick that
// stores the car and loads its state, and the special car that freezes it.
#include <gtest/gtest.h>

#include "menus/CarouselView.hpp"
#include "menus/StartRoad.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/ui/Image.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;
using testsupport::TempStore;

namespace {

TEST(CarouselRules, SwipeTableWithTheWrap) {
    struct Case {
        int centre;
        float drag;
        int expected;
    };
    const Case cases[] = {
        {0, 31, 4},   // to the right: the previous card, from the first the last
        {0, 30, 0},   // not beyond the threshold
        {0, -31, 1},  // to the left: the next card
        {4, -31, 0},  // from the last the first
        {2, 200, 1},
        {2, -30, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(CarouselView::centreAfterDrag(c.centre, c.drag, 30, 5), c.expected) << c.centre << " " << c.drag;
}

TEST(CarouselRules, RingPlacesTwoCardsLeftOfTheCentre) {
    // Five cards around centre 0: offsets −2 … 2 hold cards 3, 4, 0, 1, 2.
    std::vector<int> ring;
    for (int i = -2; i <= 2; ++i) ring.push_back(CarouselView::ringCard(0, i, 5));
    EXPECT_EQ(ring, (std::vector<int>{3, 4, 0, 1, 2}));
    EXPECT_EQ(CarouselView::ringCard(4, 1, 5), 0);
}

class CarouselTest : public MenuFixture {
protected:
    CarouselView& carousel() { return *find("Carousel")->getComponent<CarouselView>(); }
    StartRoad& menu() { return *find("MainMenuController")->getComponent<StartRoad>(); }
    void openLoaded() {
        open();
        ASSERT_TRUE(runUntil([&] { return !menu().bLoader; }));
        game->frames(2);
    }
    // A drag of dx reference pixels with touch 0, one frame per phase.
    void drag(float dx, bool release = true) {
        engine::Input::injectTouch(0, {300, 900}, engine::TouchPhase::Began);
        game->frames(1);
        engine::Input::injectTouch(0, {300 + dx, 900}, engine::TouchPhase::Moved);
        game->frames(1);
        if (release) {
            engine::Input::injectTouch(0, {300 + dx, 900}, engine::TouchPhase::Ended);
            game->frames(1);
        }
    }
    float cardX(int index) {
        return carousel().images[static_cast<std::size_t>(index)]->getComponent<engine::ui::RectTransform>()->anchoredPosition.x;
    }
};

TEST_F(CarouselTest, CentresOnTheSelectedCarWithTheOthersAroundIt) {
    setRecord("carSelected/3", "pink");
    openLoaded();
    EXPECT_EQ(carousel().current_index, 1);
    EXPECT_FLOAT_EQ(cardX(1), 0);
    EXPECT_FLOAT_EQ(cardX(2), 390);     // card width 360 + gap 30
    EXPECT_FLOAT_EQ(cardX(0), -390);
    EXPECT_FLOAT_EQ(cardX(14), -780);   // two to the left, wrapping
    EXPECT_FLOAT_EQ(cardX(3), 780);
    EXPECT_EQ(carousel().images[1]->getComponent<engine::ui::Image>()->color, engine::Color::white());
    // The shop's cars the player does not own are locked; the three starting cars never are.
    EXPECT_FALSE(carousel().isLocked(0));
    EXPECT_TRUE(carousel().isLocked(3));
    EXPECT_TRUE(carousel().images[3]->findChild("Lock")->activeSelf());
}

TEST_F(CarouselTest, ASwipePicksTheCarStoresItAndLoadsItsState) {
    setRecord("UnlockedCars/3/pink", {{"nTurbo", 2}, {"nMaxTurbo", 6}, {"EngineFactor", "1.05"}, {"FuelFactor", "1.2"},
                                      {"Gasoline", 60}, {"Health", 80}});
    openLoaded();
    drag(-31);
    EXPECT_EQ(carousel().current_index, 1);
    ASSERT_TRUE(runUntil([&] { return clsOptions::nMaxTurbo == 6; }));
    EXPECT_EQ(clsOptions::carNameSelected->name, "pink");
    EXPECT_EQ(clsOptions::nTurbo, 2);
    EXPECT_FLOAT_EQ(clsOptions::engineFactor, 1.05f);
    EXPECT_FLOAT_EQ(clsOptions::fuelFactor, 1.2f);
    EXPECT_EQ(clsOptions::percentageGasoline, 60);
    EXPECT_EQ(clsOptions::percentageHealthCar, 80);
    EXPECT_EQ(text("txtTurbo"), "2/6") << "the bars are redrawn";
    EXPECT_EQ(text("txtGasoline"), "60%");
    store.settle();
    EXPECT_EQ(record("carSelected/3"), "pink");
    EXPECT_EQ(record("carSelected/2"), "blue") << "only the current difficulty";
}

TEST_F(CarouselTest, ADragAtTheThresholdAndASecondDragInOneTouchDoNothing) {
    openLoaded();
    drag(30);
    EXPECT_EQ(carousel().current_index, 0);
    drag(31, false);
    EXPECT_EQ(carousel().current_index, 14) << "from the first card to the right: the last";
    engine::Input::injectTouch(0, {300 + 200, 900}, engine::TouchPhase::Moved);
    game->frames(1);
    EXPECT_EQ(carousel().current_index, 14) << "one touch moves one card";
}

TEST_F(CarouselTest, ALockedCardLeavesTheSelectionAsItWas) {
    openLoaded();
    drag(-31);
    drag(-31);
    drag(-31);  // card 3, "red", not owned
    game->frames(2);
    EXPECT_EQ(carousel().current_index, 3);
    EXPECT_TRUE(carousel().isLocked(3));
    EXPECT_EQ(clsOptions::carNameSelected->name, "rainbow");
    EXPECT_NE(carousel().images[3]->getComponent<engine::ui::Image>()->color, engine::Color::white());
    store.settle();
    EXPECT_EQ(record("carSelected/3"), "rainbow");
    // Play lays the carousel back on the selected car.
    carousel().SetCarSelected();
    EXPECT_EQ(carousel().current_index, 2);
}

TEST_F(CarouselTest, TheSpecialCarFreezesTheCarousel) {
    setRecord("carSelected/3", "carabinieri");
    setRecord("UnlockedCars/3/carabinieri", {{"nTurbo", 10}, {"nMaxTurbo", 10}, {"EngineFactor", 1.25}, {"FuelFactor", 1.5},
                                             {"Gasoline", 100}, {"Health", 100}});
    openLoaded();
    EXPECT_EQ(clsOptions::carNameSelected->name, "carabinieri");
    EXPECT_EQ(clsOptions::nMaxTurbo, 10);
    const float before = cardX(1);
    drag(-200);
    drag(200);
    EXPECT_EQ(carousel().current_index, 0);
    EXPECT_FLOAT_EQ(cardX(1), before);
    EXPECT_EQ(clsOptions::carNameSelected->name, "carabinieri");
}

}  // namespace
