// The end-of-race panel's buttons in the race scene: the paid restart after a lost race, the paid
// replay after a finished stage (the stage it goes back to, the last stage of a level, level 1
// stage 1), too few tokens, double presses, the next stage only once the stage end has moved on, the
// daily limit of token videos and the panels.
#include "race/Restart.hpp"

#include <gtest/gtest.h>

#include "foundation/Formatting.hpp"
#include "platform/core/MainQueue.hpp"
#include "race/race_fixture.hpp"

using racetest::kUid;

namespace {

// A press only starts a check of the maintenance value; its effect is looked for after
// store.settle() has delivered the answer. Tests that expect a payment or a refusal therefore
// press, settle and then look at the static game state.
class EndPanelTest : public racetest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        store.set("UnderMaintenance", "0");
        startRace();
        run(2);
        // This has to follow the race start and its first frames, which would otherwise put the
        // record's values over these.
        storeCarState();
    }
    // The car as the stage began, with no refill since (the race start takes it from the record).
    static void storeCarState() {
        clsOptions::storedGasoline = 70;
        clsOptions::storedHealthCar = 60;
        clsOptions::storedTurbo = 2;
    }
    Restart& restartOf(const char* button) { return *find(button)->getComponent<Restart>(); }
    // The end of a race as the race leaves it: lost, or finished with the stage end's progress.
    void lostRace() { road().bRaceEnded = true; }
    // The stage just raced stays in the road object, while the static level and stage already
    // point at the next one. A replay has to undo that move, so the tests pass both pairs.
    // bNextStageReady is set before the panel is shown, as if the stage end had finished its work.
    void finished(int raceLevel, int raceStage, int nextLevel, int nextStage) {
        road().bRaceEnded = road().bStageEnd = true;
        road().raceLevel = raceLevel;
        road().raceStage = raceStage;
        clsOptions::level = nextLevel;
        clsStages::idStage = nextStage;
        road().bNextStageReady = true;
        road().ShowPnlEnd();
    }
    // A press as a handler runs it (the panel's buttons are shown by the race's end), then the
    // maintenance answer.
    void press(const char* button) {
        restartOf(button).RestartGame_Click();
    }
    void answers() {
        store.settle();
        run(2);
    }
    std::string zeroText() { return find("pnlZeroToken")->children()[1]->getComponent<engine::ui::Text>()->text; }
    // The value comes back as JSON source, so a text keeps its quotes: tokens stored as text read
    // "\"0\"", while a level stored as a number reads 70.
    std::string player(const std::string& path) { return store.get(std::string("Player/") + kUid + "/" + path).dump(); }
};

TEST_F(EndPanelTest, RestartOrReplayAgainstTokensAndProgress) {
    struct Case {
        const char* what;
        bool finishedStage;
        int tokens;
        int raceLevel, raceStage, level, stage;  // the stage raced; the game state after the stage end
        bool paid;
        int tokensAfter, levelAfter, stageAfter;
        // A "-" asks only that the notice is shown, without checking its text.
        const char* zeroPanel;  // the notice's text when refused ("" not shown)
    };
    // A restart after a lost race costs 1 token and keeps the stage; a replay costs 5 and returns
    // to the stage raced. With 3 tokens 2 are missing, which is the number in the notice. From
    // level 3 stage 1 the replay goes back to level 2 stage 6, leaving 12 - 5 = 7 tokens. In the
    // last row the stage end had nowhere to move on to, so the replay must stay at 10/4 and not
    // step back to 10/3.
    const Case cases[] = {
        {"lost race, one token", false, 1, 2, 3, 2, 3, true, 0, 2, 3, ""},
        {"lost race, no token", false, 0, 2, 3, 2, 3, false, 0, 2, 3, "-"},
        {"finished, 3 tokens", true, 3, 2, 3, 2, 4, false, 3, 2, 4, "Not enough token, watch 2 video!"},
        {"finished, 5 tokens", true, 5, 2, 3, 2, 4, true, 0, 2, 3, ""},
        {"finished a level's last stage", true, 12, 2, 6, 3, 1, true, 7, 2, 6, ""},
        {"finished level 1 stage 1", true, 9, 1, 1, 1, 2, true, 4, 1, 1, ""},
        {"finished the last stage of the last level (no move)", true, 5, 10, 4, 10, 4, true, 0, 10, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRace();
        run(2);
        storeCarState();
        // These are static and outlive a race, so each row sets them again; otherwise a payment in
        // one row would still show in the next.
        clsOptions::nToken = c.tokens;
        clsOptions::tokenWin = 0;
        clsOptions::tokenType = "";
        clsOptions::replayCase = false;
        if (c.finishedStage) finished(c.raceLevel, c.raceStage, c.level, c.stage);
        else {
            // lostRace() sets only the race's flag, so the level and stage are put in place by
            // hand.
            lostRace();
            clsOptions::level = c.level;
            clsStages::idStage = c.stage;
        }
        press("btnRestart");
        store.settle();
        EXPECT_EQ(clsOptions::nToken, c.tokensAfter);
        EXPECT_EQ(clsOptions::level, c.levelAfter);
        EXPECT_EQ(clsStages::idStage, c.stageAfter);
        EXPECT_EQ(clsOptions::tokenType, c.paid ? "PayToRestart" : "");
        // tokenWin holds the price paid, 5 for a replay and 1 for a restart, and stays 0 after a
        // refusal.
        EXPECT_EQ(clsOptions::tokenWin, c.paid ? (c.finishedStage ? 5 : 1) : 0);
        EXPECT_EQ(clsOptions::replayCase, c.paid && c.finishedStage);
        EXPECT_EQ(find("pnlZeroToken")->activeSelf(), *c.zeroPanel != '\0');
        if (*c.zeroPanel && std::string(c.zeroPanel) != "-") { EXPECT_EQ(zeroText(), c.zeroPanel); }
        store.settle();
        if (c.paid) {
            EXPECT_EQ(player("nToken/1"), "\"" + std::to_string(c.tokensAfter) + "\"");
            EXPECT_EQ(player("UnlockedCars/1/blue/Gasoline"), "70") << "the car as the stage began";
            EXPECT_EQ(player("UnlockedCars/1/blue/Health"), "60");
            EXPECT_EQ(player("UnlockedCars/1/blue/nTurbo"), "2");
        }
        // The notice is put away so that the next row starts with it hidden.
        find("pnlZeroToken")->setActive(false);
    }
}

// Two moments are covered: a press while the first check is still waiting for its answer, and one
// after the payment. A second charge would leave 12 - 10 = 2 tokens instead of 7.
TEST_F(EndPanelTest, ADoublePressChargesOnce) {
    clsOptions::nToken = 12;
    finished(2, 3, 2, 4);
    press("btnRestart");
    press("btnRestart");  // while the first press's check is under way
    store.settle();
    press("btnRestart");  // after it has paid
    store.settle();
    EXPECT_EQ(clsOptions::nToken, 7);
    EXPECT_EQ(clsStages::idStage, 3) << "stepped back once";
}

// Whatever blocks a double press has to be released when the press is refused, or the player could
// not pay after earning a token.
TEST_F(EndPanelTest, RefusedPressesLeaveTheButtonUsable) {
    clsOptions::nToken = 0;
    lostRace();
    press("btnRestart");
    store.settle();
    EXPECT_TRUE(find("pnlZeroToken")->activeSelf());
    clsOptions::nToken = 1;  // a video later
    press("btnRestart");
    store.settle();
    EXPECT_EQ(clsOptions::nToken, 0);
    EXPECT_EQ(clsOptions::tokenType, "PayToRestart");
}

TEST_F(EndPanelTest, NoAnswerOrMaintenance) {
    clsOptions::nToken = 5;
    lostRace();
    // A null takes the value out of the store's answer, which must not be read as "no
    // maintenance". The token count stays at 5 until the value is "0" again, and then one restart
    // brings it to 4.
    store.set("UnderMaintenance", nullptr);
    press("btnRestart");
    store.settle();
    EXPECT_EQ(clsOptions::nToken, 5) << "no maintenance value: nothing happens";
    store.set("UnderMaintenance", "0");
    press("btnRestart");
    store.settle();
    EXPECT_EQ(clsOptions::nToken, 4) << "and the button works again";
}

TEST_F(EndPanelTest, AnAnswerAfterTheSceneIsGoneDoesNothing) {
    clsOptions::nToken = 5;
    lostRace();
    press("btnRestart");
    // The button that asked is gone while its answer is still on the way. The token count is
    // static and survives the reload, so a late charge would show as 4 even though the new scene
    // has a new button.
    engine->loadSceneNow(race::kGroundZeroScene);  // the race left (and made again) before the answer
    store.settle();
    run(2);
    EXPECT_EQ(clsOptions::nToken, 5);
    EXPECT_EQ(clsOptions::tokenType, "");
}

TEST_F(EndPanelTest, TheNextStageIsOfferedOnlyOnceTheStageEndHasMovedOn) {
    road().bRaceEnded = road().bStageEnd = true;
    road().bNextStageReady = false;
    road().ShowNextStage();
    run(60);
    EXPECT_FALSE(find("btnNextStage")->activeSelf());
    // replayCase serves as the probe here: an accepted press on the next stage clears it, so a
    // value still true shows that the press was refused.
    clsOptions::replayCase = true;
    restartOf("btnNextStage").NextStage_Click();
    EXPECT_TRUE(clsOptions::replayCase) << "refused while the stage end runs";
    road().bNextStageReady = true;
    // ShowNextStage keeps looking at the flag by itself; the button appears within 0.6 s of the
    // flag being set, with no second call.
    runSeconds(0.6f);
    EXPECT_TRUE(find("btnNextStage")->activeSelf()) << "shown at its next look";
    // The calls still scheduled are dropped first, so the hint's timing below is measured from one
    // fresh ShowNextStage.
    road().cancelInvoke();
    road().ShowNextStage();
    auto* hint = find("btnNextStage")->children()[1];
    EXPECT_FALSE(hint->activeSelf());
    runSeconds(2.1f);
    EXPECT_TRUE(hint->activeSelf()) << "the tap hint blinks";
    runSeconds(0.45f);
    EXPECT_FALSE(hint->activeSelf());
    restartOf("btnNextStage").NextStage_Click();
    EXPECT_FALSE(clsOptions::replayCase) << "the stage after a replay is charged as a normal stage";
}

// One button serves both cases. restartAfterDeath starts as true and the finish clears it, along
// with the change of label, so the price and the label have to change together.
TEST_F(EndPanelTest, TheFinishTurnsTheRestartIntoTheReplay) {
    EXPECT_TRUE(restartOf("btnRestart").restartAfterDeath);
    finished(2, 3, 2, 4);
    EXPECT_FALSE(restartOf("btnRestart").restartAfterDeath);
    EXPECT_TRUE(find("containerButtons")->activeSelf());
    EXPECT_EQ(find("txtRestart")->getComponent<engine::ui::Text>()->text, "REPLAY");
}

TEST(RestartRules, StageBeforeTable) {
    // Level 2 has six stages, level 9 reports none and the others have five, so a step back over a
    // level's start shows which level was asked.
    auto stages = [](int level) { return level == 2 ? 6 : level == 9 ? 0 : 5; };
    struct Case {
        int level, stage, levelBefore, stageBefore;
    };
    // From 3/1 the step goes to the last stage of level 2, 2/6. 1/1 has nothing before it and
    // stays. From 10/1 the level before reports 0 stages, yet the result is 9/1, never stage 0. A
    // level of 0 is brought up to 1/1.
    const Case cases[] = {{2, 4, 2, 3}, {3, 1, 2, 6}, {1, 1, 1, 1}, {1, 2, 1, 1}, {10, 1, 9, 1}, {0, 1, 1, 1}};
    for (const auto& c : cases) {
        const auto [l, s] = Restart::stageBefore(c.level, c.stage, stages);
        EXPECT_EQ(l, c.levelBefore) << c.level << "/" << c.stage;
        EXPECT_EQ(s, c.stageBefore) << c.level << "/" << c.stage;
    }
}

TEST(RestartRules, TokenVideoLimitTable) {
    struct Case {
        int tokens;
        const char* day;
        int count;
        bool bank;
        bool refused;
    };
    // A refusal needs everything at once: some tokens left, five videos already counted, the same
    // day and a button other than the Bank. The other rows each break one of these conditions; the
    // count of 9 from another day shows that an old count does not carry over.
    const Case cases[] = {
        {10, "14/03/2026", 5, false, true},   // the sixth of the day
        {10, "14/03/2026", 4, false, false},
        {10, "13/03/2026", 9, false, false},  // another day
        {0, "14/03/2026", 5, false, false},   // no tokens: always offered
        {10, "14/03/2026", 5, true, false},   // the Bank button
    };
    for (const auto& c : cases)
        EXPECT_EQ(Restart::tokenVideosUsedUp(c.tokens, c.day, c.count, "14/03/2026", c.bank), c.refused)
            << c.tokens << " " << c.day << " " << c.count << (c.bank ? " bank" : "");
}

TEST_F(EndPanelTest, TheSixthTokenVideoOfADayShowsTheNoticeUnlessOnTheBank) {
    clsOptions::nToken = 10;
    // The day comes from the store's own clock in the format the rule compares, so the five videos
    // count as today's whenever the test runs.
    clsOptions::dataTokenClick = foundation::utcDateDmy(store.clock().now());
    clsOptions::nTokenClick = 5;
    restartOf("btnVideoToken").ShowRewardedVideoToken();
    runSeconds(0.4f);
    EXPECT_TRUE(find("pnlBlockTokenVideo")->activeSelf());
    EXPECT_FALSE(find("AdPlayer")) << "no video";
    find("pnlBlockTokenVideo")->setActive(false);
    find("pnlZeroToken")->setActive(true);
    // Tokens, day and count are the same as for the refused press, so only the button makes the
    // difference.
    restartOf("Bank").ShowRewardedVideoToken();
    runSeconds(0.4f);
    EXPECT_FALSE(find("pnlBlockTokenVideo")->activeSelf());
    EXPECT_TRUE(find("AdPlayer")) << "the video plays";
    EXPECT_FALSE(find("Bank")->activeSelf()) << "the Bank button hides itself";
}

TEST_F(EndPanelTest, AVideoFromTheRefillPanelRewards) {
    clsOptions::percentageHealthCar = 40;
    find("containerButtons")->setActive(true);
    // The refill goes through the buttons' own clicks, not through direct calls, so the wiring of
    // the panel is tested as well.
    ASSERT_TRUE(find("btnOpenRefill")->getComponent<engine::ui::Button>()->click());
    EXPECT_TRUE(find("pnlRefill")->activeSelf());
    ASSERT_TRUE(find("btnVideoHealth")->getComponent<engine::ui::Button>()->click());
    runSeconds(0.4f);
    ASSERT_TRUE(find("AdPlayer"));
    runSeconds(1.2f);
    ASSERT_TRUE(find("btnCloseAd")->getComponent<engine::ui::Button>()->click());
    run(3);
    store.settle();
    EXPECT_EQ(clsOptions::percentageHealthCar, 100);
    // The stored level has to rise with the current one, from the 60 of the set-up to 100. A paid
    // restart writes the stored levels to the record, so a stale 60 would take the refill away
    // again.
    EXPECT_EQ(clsOptions::storedHealthCar, 100);
    EXPECT_EQ(player("UnlockedCars/1/blue/Health"), "100");
    ASSERT_TRUE(find("btnCloseRefill")->getComponent<engine::ui::Button>()->click());
    EXPECT_FALSE(find("pnlRefill")->activeSelf());
}

}  // namespace
