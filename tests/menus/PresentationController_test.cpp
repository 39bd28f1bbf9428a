// The stage presentation: its pages, the charges of its play button (replay 5, normal 1, the
// control-mode choice before the very first stage), the maintenance switch, double presses and the
// zero-token refusal.
#include <gtest/gtest.h>

#include "foundation/Multilanguage.hpp"
#include "menus/PresentationController.hpp"
#include "platform/engine/ui/Button.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;
using testsupport::TempStore;

namespace {

TEST(PresentationRules, ChargeAndNotice) {
    // The replay flag is decided first: 1, 1 costs 5 with it and 0 without it. The zero needs both
    // numbers to be 1, since 1, 2 and 4, 1 cost 1 each.
    EXPECT_EQ(PresentationController::charge(true, 1, 1), 5);
    EXPECT_EQ(PresentationController::charge(false, 1, 1), 0);  // the control mode first
    EXPECT_EQ(PresentationController::charge(false, 1, 2), 1);
    EXPECT_EQ(PresentationController::charge(false, 4, 1), 1);
    EXPECT_EQ(PresentationController::newItemText(3), "LEVEL 3\n" + Multilanguage::NewCarAvailable());
    // For 4 the text still says LEVEL 3, because this notice is about an update to the cars of the
    // level before; for 3 it announces a new car under its own number.
    EXPECT_EQ(PresentationController::newItemText(4), Multilanguage::Car() + " LEVEL 3\n" + Multilanguage::UpdateAvailable());
}

class PresentationTest : public MenuFixture {
protected:
    // The base SetUp() runs first, then these defaults go on top. Level 2, stage 3 keeps clear of
    // the control-mode choice, and 20 tokens cover a normal play as well as a replay.
    void SetUp() override {
        MenuFixture::SetUp();
        clsOptions::level = 2;
        clsStages::idStage = 3;
        clsOptions::nToken = 20;
        clsOptions::maxLevelAvailableLocally = 10;
    }
    // The result of find() is dereferenced unchecked, here and in active(), so the scene must be
    // open and the name must exist in it.
    engine::ui::Button& button(const std::string& name) { return *find(name)->getComponent<engine::ui::Button>(); }
    bool active(const std::string& name) { return find(name)->activeSelf(); }
    // Presses play and waits for the race to be asked for (or the time to pass).
    void play() {
        button("btnPlay").click();
        // The result of the wait is ignored: if the race is not reached, the 3 seconds simply run
        // out and the caller's own checks report it.
        runUntil([&] { return game->engine().activeScene() == "GroundZero"; }, 3);
    }
};

TEST_F(PresentationTest, PagesTable) {
    struct Case {
        bool level, complete;
        bool mapsLevel, next, menu;
    };
    const Case cases[] = {
        {false, false, false, false, false},  // the stage page alone
        {true, false, true, true, true},      // a level's first stage: the level page over it
        {true, true, true, false, false},     // after a level end: the level-complete page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << c.complete);
        // Both flags are set before open(), so the scene sees them from its first frame; each row
        // opens the scene afresh.
        clsOptions::showLevelPresentation = c.level;
        clsOptions::showLevelCompletePresentation = c.complete;
        open("Presentation");
        game->frames(1);
        EXPECT_EQ(active("MapsLevel"), c.mapsLevel);
        EXPECT_EQ(active("btnNext"), c.next);
        EXPECT_EQ(active("btnNextFullScreen"), c.next);
        EXPECT_EQ(active("btnMainMenu"), c.menu);
        EXPECT_TRUE(active("btnPlay"));
        EXPECT_FALSE(active("pnlChoiceControl"));
    }
}

TEST_F(PresentationTest, TheLevelPageUncoversTheStagePage) {
    clsOptions::showLevelPresentation = true;
    open("Presentation");
    button("btnNext").click();
    // No frame is run after the click, so the page has to be hidden within the click itself.
    EXPECT_FALSE(active("MapsLevel"));
    EXPECT_FALSE(active("btnNext"));
}

TEST_F(PresentationTest, AfterALevelEndTheNoticeThenTheNewLevelsPage) {
    clsOptions::showLevelPresentation = true;
    clsOptions::showLevelCompletePresentation = true;
    // Level 3 lies within the 10 levels set up as available, so the new-item notice is due here
    // and not the coming-soon panel.
    clsOptions::level = 3;
    open("Presentation");
    seconds(1.4f);
    EXPECT_TRUE(active("pnlNewItemShop"));
    EXPECT_EQ(text("txtDescriptionNewItemShop"), "LEVEL 3\n" + Multilanguage::NewCarAvailable());
    button("btnContinue").click();
    EXPECT_FALSE(active("pnlNewItemShop"));
    // Continuing clears the flag, which leaves showLevelPresentation alone in force. The buttons
    // then match the row for a level's first stage in PagesTable.
    EXPECT_FALSE(clsOptions::showLevelCompletePresentation);
    EXPECT_TRUE(active("btnNext"));
    EXPECT_TRUE(active("btnMainMenu"));
}

TEST_F(PresentationTest, BeyondTheLastLevelComingSoonThenTheMenu) {
    clsOptions::showLevelPresentation = true;
    clsOptions::showLevelCompletePresentation = true;
    // One past maxLevelAvailableLocally, which SetUp() puts at 10.
    clsOptions::level = 11;
    open("Presentation");
    seconds(1.4f);
    EXPECT_TRUE(active("pnlComingSoon"));
    // No button is pressed: the panel leads back to the menu by itself, within 5.5 s of opening in
    // all.
    seconds(4.1f);
    EXPECT_EQ(game->engine().activeScene(), "MainMenu");
}

TEST_F(PresentationTest, PlayChargesTable) {
    struct Case {
        bool replay;
        int level, stage;
        int tokensAfter;
    };
    // From 20 tokens a normal play leaves 19 and a replay 15. The third row is a replay of level
    // 1, stage 1: it goes straight to the race, without the control-mode choice.
    const Case cases[] = {{false, 2, 3, 19}, {true, 2, 3, 15}, {true, 1, 1, 15}, {false, 4, 1, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.replay << " " << c.level << "/" << c.stage);
        clsOptions::replayCase = c.replay;
        clsOptions::level = c.level;
        clsStages::idStage = c.stage;
        // The play before has charged this shared balance, so it is refilled for each row.
        clsOptions::nToken = 20;
        open("Presentation");
        play();
        EXPECT_EQ(game->engine().activeScene(), "GroundZero");
        EXPECT_EQ(clsOptions::nToken, c.tokensAfter);
        store.settle();
        // The stored balance is checked apart from the one in the game state, as a charge has to
        // reach both.
        EXPECT_EQ(record("nToken/3"), std::to_string(c.tokensAfter));
    }
}

TEST_F(PresentationTest, TheVeryFirstStageAsksForTheControlModeThenCharges) {
    clsOptions::level = 1;
    clsStages::idStage = 1;
    open("Presentation");
    button("btnPlay").click();
    ASSERT_TRUE(runUntil([&] { return active("pnlChoiceControl"); }));
    EXPECT_EQ(clsOptions::nToken, 20) << "nothing charged before the choice";
    button("btnSwipe").click();
    button("btnTwoHands").click();  // a second choice within the 0.25 s
    // The first choice wins; the second press changes neither the mode nor, as the final balance
    // shows, the charge.
    EXPECT_EQ(clsOptions::controlMode, "Swipe");
    // Still inside the 0.25 s, so the race must not have been asked for yet.
    seconds(0.1f);
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
    ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() == "GroundZero"; }, 3));
    // charge() gives 0 for level 1, stage 1, yet the stage is not free: once the mode is chosen
    // the normal 1 token is taken, 20 to 19.
    EXPECT_EQ(clsOptions::nToken, 19);
    store.settle();
    EXPECT_EQ(record("controlMode"), "Swipe");
    EXPECT_EQ(record("nToken/3"), "19");
}

TEST_F(PresentationTest, MaintenanceSendsToLoginWithoutCharging) {
    store.set("UnderMaintenance", "15");
    open("Presentation");
    button("btnPlay").click();
    ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() == "Login"; }, 3));
    // An untouched balance on arrival at Login means the switch is looked at before the tokens are
    // taken.
    EXPECT_EQ(clsOptions::nToken, 20);
}

TEST_F(PresentationTest, AMissingSwitchDoesNothing) {
    store.set("UnderMaintenance", nullptr);
    open("Presentation");
    button("btnPlay").click();
    // Time passes both before and after drain(), so a scene change set off by the answer would
    // have had its chance to show.
    seconds(0.5f);
    drain();
    seconds(0.1f);
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
    // The button has to be usable again, or the player could not retry without leaving the page.
    EXPECT_TRUE(button("btnPlay").interactable);
}

TEST_F(PresentationTest, ADoublePressIsChargedOnce) {
    open("Presentation");
    button("btnPlay").click();
    button("btnPlay").click();
    // Calling Play() directly goes past the button, so the controller itself has to refuse the
    // repeat. With the click inside play() that makes four requests and one charge.
    find("PresentationController")->getComponent<PresentationController>()->Play();
    play();
    EXPECT_EQ(clsOptions::nToken, 19);
}

TEST_F(PresentationTest, ABalanceShortOfTheChargeIsRefused) {
    clsOptions::replayCase = true;
    // Enough for a normal play at 1 but not for a replay at 5, so the refusal must compare the
    // balance with the actual charge and not with zero.
    clsOptions::nToken = 3;
    open("Presentation");
    button("btnPlay").click();
    ASSERT_TRUE(runUntil([&] { return active("pnlZeroToken"); }, 3));
    EXPECT_EQ(clsOptions::nToken, 3);
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
    EXPECT_TRUE(active("btnMainMenu")) << "the way back";
}

TEST_F(PresentationTest, TheMenuButtonLeavesWithoutPaying) {
    clsOptions::showLevelPresentation = true;
    clsOptions::replayCase = true;
    open("Presentation");
    button("btnMainMenu").click();
    game->frames(1);
    EXPECT_EQ(game->engine().activeScene(), "MainMenu");
    // Leaving has to clear the flag, otherwise the next normal play would be priced as a replay, 5
    // instead of 1.
    EXPECT_FALSE(clsOptions::replayCase);
    EXPECT_EQ(clsOptions::nToken, 20);
}

}  // namespace
