// The replay picker: the stage list of a level with the unfinished stages locked, and the replay
// a pick starts.
#include "leaderboards/ReplayController.hpp"

#include <gtest/gtest.h>

#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/board_fixture.hpp"
#include "support/LogCapture.hpp"

namespace {

using testsupport::timeRecord;

// Each test sets the player's level and stored scores first and then opens the scene, as the
// picker builds its list from them. After that the tests work through the dropdown and the
// buttons, running frames until the reads have answered.
class Replay : public testsupport::BoardFixture {
protected:
    ReplayController& picker() { return controller<ReplayController>(); }
    // Buttons of a replaced list can still hang under the canvas while their destruction is
    // pending, so they are left out. The order of the children is kept, and the tests rely on it:
    // index 0 is stage 1.
    std::vector<engine::GameObject*> buttons() {
        std::vector<engine::GameObject*> out;
        for (auto* c : picker().canvas->children())
            if (!c->destroyRequested()) out.push_back(c);
        return out;
    }
    // Stores one time record per stage, from stage 1 upwards, for player "me" at difficulty 1.
    // finished(2, 3) writes L2/S1, L2/S2 and L2/S3, which leaves stages 4 to 7 of level 2 without
    // a record.
    void finished(int level, int stages) {
        for (int s = 1; s <= stages; ++s)
            store().set(fmt::format("PersonalScore/me/1/L{}/S{}", level, s), timeRecord("00:01:00.000000", "ME", "IT"));
    }
};

TEST_F(Replay, FinishedStagesOpenTheOthersLocked) {
    finished(2, 3);
    clsOptions::level = 2;
    open(leaderboards::kReplayScene);
    auto list = buttons();
    ASSERT_EQ(list.size(), 7u);
    for (int s = 1; s <= 7; ++s) {
        SCOPED_TRACE(s);
        auto* b = list[static_cast<std::size_t>(s - 1)];
        EXPECT_EQ(b->children()[0]->getComponent<engine::ui::Text>()->text, "STAGE " + std::to_string(s));
        EXPECT_EQ(b->children()[1]->getComponent<engine::ui::Text>()->text, fmt::format("Rio{}\nRio{}", s, s + 1));
        const bool open = s <= 3;
        EXPECT_EQ(b->getComponent<engine::ui::Button>()->interactable, open);
        // The third child is the lock picture: it stays in place on an open stage and is only made
        // transparent.
        EXPECT_EQ(b->children()[2]->getComponent<engine::ui::Image>()->color,
                  open ? engine::Color::clear() : engine::Color::white());
    }
    // Another level, none finished at this difficulty: every button locked.
    picker().ddLevel->setValue(1);
    // The new list arrives through reads, so the buttons have to be fetched again once these have
    // settled.
    settleFrames();
    list = buttons();
    ASSERT_EQ(list.size(), 3u);
    for (auto* b : list) EXPECT_FALSE(b->getComponent<engine::ui::Button>()->interactable);
}

TEST_F(Replay, APlayerPastTheLastLevelStartsOnTheTenth) {
    clsOptions::level = 11;
    open(leaderboards::kReplayScene);
    EXPECT_EQ(picker().ddLevel->value(), 10);
}

TEST_F(Replay, APickMarksAReplayOfItsOwnLevelAndStage) {
    const auto standIn = testsupport::standInScene("Presentation");
    finished(2, 3);
    clsOptions::level = 2;
    clsOptions::nToken = 12;
    open(leaderboards::kReplayScene);
    auto* stage2 = buttons()[1];
    ASSERT_TRUE(stage2->getComponent<engine::ui::Button>()->click());
    // No frame has run since the click, so these values must be set by the click itself, before
    // the scene changes.
    EXPECT_EQ(clsOptions::level, 2);
    EXPECT_EQ(clsStages::idStage, 2);
    EXPECT_TRUE(clsOptions::replayCase);
    EXPECT_FALSE(clsOptions::showLevelPresentation);
    // The stage loads over several frames, and each turn advances both game and store. The limit
    // of 200 turns makes a missing scene change fail the check below instead of hanging the test.
    for (int i = 0; i < 200 && game->engine().activeScene() != "Presentation"; ++i) {
        game->frames(1);
        store().settle(1);
    }
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
    EXPECT_EQ(clsOptions::nToken, 12);  // the presentation charges the replay
}

TEST_F(Replay, AButtonOfAnOlderListKeepsItsOwnLevel) {
    // The player's level and the level now chosen both differ from the list's: a click on a button
    // still on screen replays the stage it names.
    const auto standIn = testsupport::standInScene("Presentation");
    finished(2, 3);
    clsOptions::level = 1;
    open(leaderboards::kReplayScene);
    picker().ddLevel->setValue(2);
    settleFrames();
    auto list = buttons();
    ASSERT_EQ(list.size(), 7u);
    // Three levels are now in play: 5 for the player, 1 in the dropdown and 2 for the list on
    // screen. Only the button's own level gives the expected 2.
    clsOptions::level = 5;
    picker().ddLevel->setValue(1);  // its list is not there yet
    // No frames run between the dropdown change and this click, so the pointers in the list still
    // refer to live buttons. Index 2 is stage 3.
    ASSERT_TRUE(list[2]->getComponent<engine::ui::Button>()->click());
    EXPECT_EQ(clsOptions::level, 2);
    EXPECT_EQ(clsStages::idStage, 3);
    EXPECT_TRUE(clsOptions::replayCase);
    for (int i = 0; i < 200 && game->engine().activeScene() != "Presentation"; ++i) {
        game->frames(1);
        store().settle(1);
    }
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
}

TEST_F(Replay, APickWhoseStageCannotLoadCanBeMadeAgain) {
    const auto standIn = testsupport::standInScene("Presentation");
    testsupport::LogCapture log;
    finished(2, 3);
    clsOptions::level = 2;
    open(leaderboards::kReplayScene);
    auto list = buttons();
    ASSERT_EQ(list.size(), 7u);
    // The returned text is the intact database, kept so that it can be put back before the second
    // pick.
    const std::string good = damageStageDatabase();
    // The click is accepted even though the load then fails; the failure shows only in the log and
    // in the scene staying the same.
    ASSERT_TRUE(list[1]->getComponent<engine::ui::Button>()->click());
    settleFrames();
    ASSERT_TRUE(log.contains("Replay: the stage could not be loaded"));
    EXPECT_EQ(game->engine().activeScene(), std::string(leaderboards::kReplayScene));
    // The database is readable again: the next pick replays its stage.
    restoreStageDatabase(good);
    // This button comes from the list fetched before the failure, so the failed pick must leave
    // the list in place and usable.
    ASSERT_TRUE(list[2]->getComponent<engine::ui::Button>()->click());
    for (int i = 0; i < 200 && game->engine().activeScene() != "Presentation"; ++i) {
        game->frames(1);
        store().settle(1);
    }
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
    // Stage 3 runs from Rio3 to Rio4, so this start proves that the second pick was loaded and not
    // the failed stage 2.
    EXPECT_EQ(clsStages::partenza, "Rio3");
}

}  // namespace
