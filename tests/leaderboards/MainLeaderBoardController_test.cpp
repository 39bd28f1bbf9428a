// The overview of a level: the top three of the level totals and of each stage, DETAILS into the
// detailed board, and the filters it starts on.
#include "leaderboards/MainLeaderBoardController.hpp"

#include <gtest/gtest.h>

#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/board_fixture.hpp"

namespace {

using testsupport::timeRecord;

class Overview : public testsupport::BoardFixture {
protected:
    MainLeaderBoardController& overview() { return controller<MainLeaderBoardController>(); }
    // The names of a row's three places (positions 1, 3 and 5 of its first child).
    std::vector<std::string> names(engine::GameObject* row) {
        std::vector<std::string> out;
        for (std::size_t p : {1u, 3u, 5u})
            out.push_back(row->children().front()->children()[p]->getComponent<engine::ui::Text>()->text);
        return out;
    }
    std::string partText(engine::GameObject* row, std::size_t p) {
        auto* o = row->children().front()->children()[p];
        auto* t = o->getComponent<engine::ui::Text>();
        return t ? t->text : o->getComponentInChildren<engine::ui::Text>(true)->text;
    }
    std::vector<engine::GameObject*> stageRows() {
        std::vector<engine::GameObject*> out;
        for (auto* c : overview().content->children())
            if (!c->destroyRequested()) out.push_back(c);
        return out;
    }
    engine::GameObject* levelRow() {
        for (auto* c : overview().containerTotalRow->children())
            if (!c->destroyRequested()) return c;
        return nullptr;
    }
};

TEST_F(Overview, TopThreeOfTheLevelAndOfEachStage) {
    store().set("Leaderboard/1/WW/LeaderboardLevel/L1", {{"a", timeRecord("00:20:00", "ANNA", "FR")},
                                                         {"b", timeRecord("00:19:00.5000000", "BEA", "IT")},
                                                         {"c", timeRecord("00:21:00", "CARLO", "IT")},
                                                         {"d", timeRecord("00:22:00", "DORA", "ES")},
                                                         {"x", {{"pilota", "BROKEN"}}}});
    store().set("Leaderboard/1/WW/LeaderboardStage/L1S1", {{"a", timeRecord("00:01:05.000000", "ANNA", "FR")}});
    store().set("Leaderboard/1/WW/LeaderboardStage/L1S3", {{"a", timeRecord("00:01:05.000000", "ANNA", "FR")},
                                                           {"b", timeRecord("00:01:04.000000", "BEA", "IT")}});
    clsOptions::difficulty = 1;
    clsOptions::level = 1;
    open(leaderboards::kLeaderBoardScene);
    EXPECT_EQ(clsOptions::leaderboardDifficulty, 1);
    EXPECT_EQ(clsOptions::leaderboardLevel, 1);
    ASSERT_NE(levelRow(), nullptr);
    // The record without a time comes first in the query's order and is skipped: it costs a place
    // of the three read, and never more.
    EXPECT_EQ(names(levelRow()), (std::vector<std::string>{"BEA", "ANNA", "-"}));
    auto rows = stageRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(partText(rows[0], 0), "1.");
    EXPECT_EQ(partText(rows[0], 11), "STAGE");
    EXPECT_EQ(partText(rows[0], 7), "DETAILS");
    EXPECT_EQ(names(rows[0]), (std::vector<std::string>{"ANNA", "-", "-"}));
    EXPECT_EQ(names(rows[1]), (std::vector<std::string>{"-", "-", "-"}));  // a stage without records
    EXPECT_EQ(names(rows[2]), (std::vector<std::string>{"BEA", "ANNA", "-"}));
    // Flags of filled places turn white, the others stay dimmed.
    auto* flags = rows[2]->children().front();
    EXPECT_EQ(flags->children()[2]->getComponent<engine::ui::Image>()->color, engine::Color::white());
    EXPECT_EQ(flags->children()[6]->getComponent<engine::ui::Image>()->color, engine::Color::rgb(96, 96, 96));
    EXPECT_FALSE(overview().bLoader);

    // DETAILS of stage 3 opens the detailed board on that stage.
    rows[2]->children().front()->children()[7]->getComponent<engine::ui::Button>()->click();
    game->frames(2);
    EXPECT_EQ(clsOptions::leaderboardStage, 3);
    EXPECT_EQ(game->engine().activeScene(), "LeaderBoardTime");
}

TEST_F(Overview, LevelBeyondTheTenthShowsTheTenthAndNoLevelShowsNothing) {
    clsOptions::difficulty = 2;
    clsOptions::level = 11;
    open(leaderboards::kLeaderBoardScene);
    EXPECT_EQ(overview().ddLevel->value(), 10);
    EXPECT_EQ(clsOptions::leaderboardLevel, 10);
    overview().ddLevel->setValue(0);
    settleFrames();
    EXPECT_FALSE(overview().bLoader);
    EXPECT_TRUE(stageRows().empty());
    ASSERT_NE(levelRow(), nullptr);
    EXPECT_EQ(names(levelRow()), (std::vector<std::string>{"-", "-", "-"}));
    levelRow()->children().front()->children()[7]->getComponent<engine::ui::Button>()->click();
    game->frames(2);
    EXPECT_EQ(clsOptions::leaderboardStage, 0);
    EXPECT_EQ(game->engine().activeScene(), "LeaderBoardTime");
}

TEST_F(Overview, ANewerLoadDropsTheRowsOfAnOlderOne) {
    store().set("Leaderboard/1/WW/LeaderboardStage/L2S1", {{"a", timeRecord("00:01:05.000000", "ANNA", "FR")}});
    clsOptions::leaderboardDifficulty = 1;
    clsOptions::leaderboardLevel = 2;
    open(leaderboards::kLeaderBoardScene);
    EXPECT_EQ(stageRows().size(), 7u);
    overview().ddLevel->setValue(1);
    overview().ddLevel->setValue(2);
    settleFrames();
    EXPECT_EQ(stageRows().size(), 7u);
    EXPECT_EQ(names(stageRows()[0]).front(), "ANNA");
}

}  // namespace
