// The overview of a level: the top three of the level totals and of each stage, DETAILS into the
// detailed board, and the filters it starts on.
#include "leaderboards/MainLeaderBoardController.hpp"

#include <gtest/gtest.h>

#include <map>

#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/board_fixture.hpp"
#include "support/LogCapture.hpp"

namespace {

using nlohmann::json;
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
    // The record without a time comes first in the query's order; it is skipped and takes no place.
    EXPECT_EQ(names(levelRow()), (std::vector<std::string>{"BEA", "ANNA", "CARLO"}));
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

TEST_F(Overview, MalformedRecordsAmongTheFirstThreeTakeNoPlace) {
    // Records without a time come first in time order; one with a broken time sorts among the
    // texts. Neither takes a place, and the places are filled from the valid records after them.
    json stage = {{"m1", {{"pilota", "NOTIME1"}, {"country", "FR"}}},
                  {"m2", {{"pilota", "NOTIME2"}, {"country", "FR"}}},
                  {"a", timeRecord("00:01:05.000000", "ANNA", "FR")},
                  {"m3", timeRecord("00:01:05,500000", "COMMA", "FR")},
                  {"b", timeRecord("00:01:06.000000", "BEA", "IT")},
                  {"c", timeRecord("00:01:07.000000", "CARLO", "IT")},
                  {"d", timeRecord("00:01:08.000000", "DORA", "ES")}};
    store().set("Leaderboard/1/WW/LeaderboardStage/L1S2", stage);
    // Many records without a time: the row reads on until it has its three.
    json level = json::object();
    for (int i = 0; i < 20; ++i) level[fmt::format("m{:02}", i)] = {{"pilota", "NOTIME"}, {"country", "FR"}};
    level["z"] = timeRecord("00:30:00", "ZOE", "FR");
    level["y"] = timeRecord("00:29:00", "YVES", "FR");
    store().set("Leaderboard/1/WW/LeaderboardLevel/L1", level);
    // A board of only two valid records and one broken one: two places, and the reads end.
    store().set("Leaderboard/1/WW/LeaderboardStage/L1S3",
                {{"m", {{"pilota", "NOTIME"}, {"country", "FR"}}}, {"a", timeRecord("00:01:05.000000", "ANNA", "FR")},
                 {"b", timeRecord("00:01:06.000000", "BEA", "IT")}});
    clsOptions::level = 1;
    testsupport::LogCapture log(testsupport::LogCapture::Alone);
    open(leaderboards::kLeaderBoardScene);
    ASSERT_NE(levelRow(), nullptr);
    EXPECT_EQ(names(levelRow()), (std::vector<std::string>{"YVES", "ZOE", "-"}));
    auto rows = stageRows();
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, std::vector<std::string>> byStage;
    for (auto* r : rows) byStage[partText(r, 0)] = names(r);
    EXPECT_EQ(byStage["2."], (std::vector<std::string>{"ANNA", "BEA", "CARLO"}));
    EXPECT_EQ(byStage["3."], (std::vector<std::string>{"ANNA", "BEA", "-"}));
    EXPECT_TRUE(log.contains("m3 skipped"));
    EXPECT_FALSE(overview().bLoader);
}

TEST_F(Overview, TheLoadingNoticeEndsWithTheLastRow) {
    auto& held = holdReads();
    held.hold("Leaderboard/1/WW/LeaderboardStage/L1S2");
    clsOptions::level = 1;
    open(leaderboards::kLeaderBoardScene);
    // The level row and stages 1 and 3 are drawn; stage 2 is still under way.
    EXPECT_EQ(stageRows().size(), 2u);
    EXPECT_TRUE(overview().bLoader);
    EXPECT_TRUE(overview().pnlLoading->activeSelf());
    ASSERT_TRUE(held.release("Leaderboard/1/WW/LeaderboardStage/L1S2"));
    settleFrames();
    EXPECT_EQ(stageRows().size(), 3u);
    EXPECT_FALSE(overview().bLoader);
    EXPECT_FALSE(overview().pnlLoading->activeSelf());

    // A read that fails ends its part of the load too: once the other held read answers, the
    // notice goes, and does not stay for ever.
    overview().ddLevel->setValue(2);
    settleFrames();
    held.hold("Leaderboard/1/WW/LeaderboardStage/L1S1");
    overview().ddLevel->setValue(1);
    settleFrames();
    EXPECT_TRUE(overview().bLoader);
    ASSERT_TRUE(held.fail("Leaderboard/1/WW/LeaderboardStage/L1S1"));
    settleFrames();
    EXPECT_TRUE(overview().bLoader);  // stage 2 is still under way
    ASSERT_TRUE(held.release("Leaderboard/1/WW/LeaderboardStage/L1S2"));
    settleFrames();
    EXPECT_EQ(stageRows().size(), 2u);
    EXPECT_FALSE(overview().bLoader);
    EXPECT_FALSE(overview().pnlLoading->activeSelf());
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
