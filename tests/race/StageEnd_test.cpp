// The stage end: ranking, tokens, medal and cup, the records written, the progress to the next stage
// or level; on the real embedded store, read back after a race crossed the line.
#include <tuple>

#include "foundation/Multilanguage.hpp"
#include "platform/engine/ui/Image.hpp"
#include "stage_end_fixture.hpp"
#include "support/HeldReads.hpp"
#include "support/LogCapture.hpp"

using nlohmann::json;
using racetest::kUid;
using racetest::StageEndFixture;
using foundation::TimeSpan;

namespace {

// ---------------------------------------------------------------- rules without the scene

std::vector<race::BoardRow> rows(const std::vector<std::pair<std::string, json>>& in) {
    std::vector<race::BoardRow> out;
    // Entries that race::boardRow cannot turn into a row are dropped here, so an expected position
    // counts usable rows alone. The order of the input is kept.
    for (const auto& [key, value] : in)
        if (auto r = race::boardRow(key, value)) out.push_back(*r);
    return out;
}
json rec(const char* tempo, const char* pilota) { return {{"tempo", tempo}, {"pilota", pilota}, {"country", "FR"}}; }

// The stage position is one more than the number of times at or ahead of the new one. The player's
// own row is recognised by the driver name passed in, and changes the answer: if it is as fast as
// the new time or faster, the result is -1, meaning no improvement and not a place.
TEST(StageEndRules, StagePositionAgainstABoard) {
    const TimeSpan mine = *foundation::parseTimeSpan("00:01:23.500000");
    std::vector<std::pair<std::string, json>> thousandFaster;
    // All thousand rows are 23.5 s faster than the new time, so the position is 1000 + 1 = 1001,
    // one past the largest board the game asks the store for.
    for (int i = 0; i < 1000; ++i) thousandFaster.push_back({fmt::format("u{}", i), rec("00:01:00.000000", "OTHER")});
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, json>> board;
        int position;
    };
    // An equal time is treated in two ways: from another driver it counts as ahead (1:23.5 against
    // 1:23.5 gives 2), from the player it gives -1. A slower own row does not push the player
    // down: with 1:00 ahead and an own 1:40 the result is 2. In the malformed case just a and b
    // are usable, so the answer is 3, although the row without a driver holds a much faster 10 s.
    const Case cases[] = {
        {"empty board", {}, 1},
        {"better than all", {{"a", rec("00:01:30.000000", "A")}, {"b", rec("00:02:00.000000", "B")}}, 1},
        {"between two", {{"a", rec("00:01:10.000000", "A")}, {"b", rec("00:02:00.000000", "B")}}, 2},
        {"a tie counts as ahead", {{"a", rec("00:01:23.500000", "A")}, {"b", rec("00:02:00.000000", "B")}}, 2},
        {"worse than all", {{"a", rec("00:01:00.000000", "A")}, {"b", rec("00:01:10.000000", "B")}}, 3},
        {"worse than the 1000th", thousandFaster, 1001},
        {"own time faster", {{"a", rec("00:01:00.000000", "A")}, {kUid, rec("00:01:20.000000", "TESTER")}}, -1},
        {"own time equal", {{kUid, rec("00:01:23.500000", "TESTER")}}, -1},
        {"own time slower", {{"a", rec("00:01:00.000000", "A")}, {kUid, rec("00:01:40.000000", "TESTER")}}, 2},
        {"malformed neighbours skipped",
         {{"a", rec("00:01:00.000000", "A")},
          {"nopilot", {{"tempo", "00:00:10.000000"}, {"country", "FR"}}},
          {"notime", {{"pilota", "X"}, {"country", "FR"}}},
          {"badtime", rec("1:2:3:4", "Y")},
          {"notobject", "00:00:01.000000"},
          {"b", rec("00:01:10.000000", "B")}},
         3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(race::rankStage(rows(c.board), mine, "TESTER"), c.position) << c.what;
}

// Unlike the stage ranking, a tie does not count as ahead here: against 20:00, the 19:00 row is
// faster, the equal 20:00 and the slower 21:00 are not, so the position is 2. An empty board gives
// 1.
TEST(StageEndRules, LevelPositionCountsOnlyFasterRows) {
    const TimeSpan sum = *foundation::parseTimeSpan("00:20:00");
    EXPECT_EQ(race::rankLevel({}, sum), 1);
    EXPECT_EQ(race::rankLevel(rows({{"a", rec("00:19:00", "A")}, {"b", rec("00:20:00", "B")}, {"c", rec("00:21:00", "C")}}), sum), 2);
    // rankLevel gets no driver name, so it cannot single out the player's row. The rows at 19:00
    // and 19:30 are both faster than 20:00, which makes the position 3, and there is no -1 result
    // as for a stage.
    EXPECT_EQ(race::rankLevel(rows({{"a", rec("00:19:00", "A")}, {"me", rec("00:19:30", "TESTER")}}), sum), 3)
        << "the player's own old row counts like any other";
}

// The bool argument tells a frontier stage, the one the player's progress stands on, from a
// replay. A change to the reward table has to keep both columns, because the same position pays
// differently: first place gives 35 on the frontier and 6 on a replay.
TEST(StageEndRules, TokensAndSoundsByPosition) {
    struct Case { int position; int frontier, replay, soundFrontier, soundReplay, level; };
    // The edges are the rows to watch. Between positions 10 and 11 the frontier tokens reach their
    // floor of 10, the level tokens their floor of 3, and the sound drops from 4 to 0. Position
    // -1, no improvement, still pays 10 on the frontier but 1 on a replay, and it is the one case
    // where the two sounds differ.
    const Case cases[] = {
        {1, 35, 6, 1, 1, 50},  {2, 30, 6, 2, 2, 40},  {3, 26, 6, 3, 3, 30},  {4, 23, 6, 4, 4, 20},
        {5, 21, 6, 4, 4, 15},  {6, 19, 6, 4, 4, 12},  {7, 17, 6, 4, 4, 10},  {8, 15, 6, 4, 4, 9},
        {9, 14, 6, 4, 4, 7},   {10, 13, 6, 4, 4, 5},  {11, 10, 6, 0, 0, 3},  {1000, 10, 6, 0, 0, 3},
        {1001, 10, 6, 0, 0, 3}, {-1, 10, 1, 0, 5, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(race::stageTokens(c.position, true), c.frontier) << c.position;
        EXPECT_EQ(race::stageTokens(c.position, false), c.replay) << c.position;
        EXPECT_EQ(race::stageSound(c.position, true), c.soundFrontier) << c.position;
        EXPECT_EQ(race::stageSound(c.position, false), c.soundReplay) << c.position;
        EXPECT_EQ(race::levelTokens(c.position), c.level) << c.position;
    }
}

TEST(StageEndRules, PositionLookups) {
    // The exclamations below are the English texts. The language is static state, so it is set
    // here and not left to whatever ran before.
    clsOptions::language = "ENG";
    struct Case { int position; const char* suffix; const char* exclamation; const char* medal; const char* cup; };
    // The limits differ by lookup: exclamations end after position 10, medals and cups after 3.
    // Past its limit a lookup gives an empty string, and so does -1, which lets callers pass any
    // position without a check.
    const Case cases[] = {
        {1, "st", "EXCELLENT!!!", "Medal1st", "Cup1st"}, {2, "nd", "AMAZING!!", "Medal2nd", "Cup2nd"},
        {3, "rd", "AWESOME!", "Medal3rd", "Cup3rd"},     {4, "th", "COOL!", "", ""},
        {10, "th", "COOL!", "", ""},                     {11, "th", "", "", ""},
        {12, "th", "", "", ""},                          {13, "th", "", "", ""},
        {21, "th", "", "", ""},                          {22, "th", "", "", ""},
        {101, "st", "", "", ""},                         {102, "nd", "", "", ""},
        {903, "rd", "", "", ""},                         {911, "th", "", "", ""},
        {1001, "th", "", "", ""},                        {-1, "th", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StageEnd::getSuffix(c.position), c.suffix) << c.position;
        EXPECT_EQ(StageEnd::getExclamation(c.position), c.exclamation) << c.position;
        EXPECT_EQ(StageEnd::getMedal(c.position), c.medal) << c.position;
        EXPECT_EQ(StageEnd::getCup(c.position), c.cup) << c.position;
    }
}

// ---------------------------------------------------------------- the chain on the store

class StageEndChain : public StageEndFixture {};

// 83.5 s gives the stage time text "00:01:23.500000".
constexpr float kRace = 83.5f;
const char* kTime = "00:01:23.500000";

// The raced stage is the one the progress names, so it counts as the frontier: first place pays
// 35, and the 20 tokens at the start become 55. An empty board must lead to position 1 and a full
// set of records, not to an early end of the chain.
TEST_F(StageEndChain, FirstFinishOnAnEmptyBoardWritesTheRecordsAndMovesOn) {
    player(2, 3);
    raceTo(2, 3, kRace);
    EXPECT_EQ(chain().endedAt, "done");
    EXPECT_EQ(chain().stagePosition, 1);
    EXPECT_EQ(road().tokenWinStage, 35);
    EXPECT_TRUE(road().firstPosition);
    EXPECT_EQ(clsOptions::nToken, 55);

    const json record = {{"tempo", kTime}, {"pilota", "TESTER"}, {"country", "IT"}};
    // 140 is the length of the stage in km: a finish is a covered distance equal to the stage
    // length.
    const json km = {{"kmPercorsi", 140}, {"pilota", "TESTER"}, {"country", "IT"}};
    // The whole tree is compared, not single paths, so a stray write fails too, for example a
    // LeaderboardLevel record for a level that still lacks its last stage.
    EXPECT_EQ(at("Leaderboard"),
              json({{"1",
                     {{"WW", {{"LeaderboardStage", {{"L2S3", {{kUid, record}}}}}, {"LeaderboardKM", {{kUid, km}}}}},
                      {"IT", {{"LeaderboardStage", {{"L2S3", {{kUid, record}}}}}, {"LeaderboardKM", {{kUid, km}}}}}}}}));
    EXPECT_EQ(at("PersonalScore"), json({{kUid, {{"1", {{"L2", {{"S3", record}}}}}}}}));
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage"), json({{"1", 4}}));
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentLevel"), json({{"1", 2}}));
    // The token count is stored as text while the progress above is stored as numbers. The JSON
    // comparison tells "55" from 55, so a change of type on the way to the store shows up here.
    EXPECT_EQ(at(std::string("Player/") + kUid + "/nToken/1"), "55");
    EXPECT_EQ(at(std::string("Player/") + kUid + "/UnlockedCars/1/blue/Gasoline"), 100);

    // The game state names the next stage, and the panel and HUD show the result.
    EXPECT_EQ(clsOptions::level, 2);
    EXPECT_EQ(clsStages::idStage, 4);
    EXPECT_TRUE(road().bNextStageReady);
    EXPECT_FALSE(clsOptions::showLevelPresentation);
    EXPECT_TRUE(find("FinalStage")->activeSelf());
    EXPECT_FALSE(find("FinalLevel")->activeSelf());
    // Text 0 of a result panel is the exclamation or message, text 1 the position. With no place
    // to show, text 1 is empty.
    EXPECT_EQ(panelText("FinalStage", 0), "EXCELLENT!!!");
    EXPECT_EQ(panelText("FinalStage", 1), "STAGE\nPOSITION\n1st");
    EXPECT_EQ(medal("FinalStage"), "Medal1st");
    EXPECT_EQ(text(road().txtHighScoreStage), "01' 23''500");
    EXPECT_EQ(text(road().txtDriverHighScoreStage), "TESTER");
    EXPECT_EQ(road().nextStageText()->text, "NEXT STAGE\n\nVenezia\nTrieste");
}

// The new best time of the stage shows on the HUD with the driver's name and flag.
TEST_F(StageEndChain, ANewBestStageTimeShowsTheDriversFlag) {
    player(2, 3);
    raceTo(2, 3, kRace);
    ASSERT_EQ(text(road().txtDriverHighScoreStage), "TESTER");
    auto* flag = road().txtDriverHighScoreStage->gameObject().getComponentInChildren<engine::ui::Image>(true);
    // An assertion that stops the test, because the next two lines dereference both the image and
    // its sprite.
    ASSERT_TRUE(flag && flag->sprite);
    EXPECT_EQ(flag->sprite->name, "IT");
    EXPECT_EQ(flag->color, engine::Color::white());
}

// The order is part of the check: progress first, since it decides between frontier and replay,
// then the stage board, then the player's own records by key. The board query stops at 1000 rows,
// so a slow own row may not be among them, and the separate query by key finds it. The update
// comes last and names no currentLevel path, because the level does not change on this stage.
TEST_F(StageEndChain, TheReadsAreTheOrderedQueriesOfTheBoards) {
    player(2, 3);
    raceTo(2, 3, kRace);
    const std::string uid = std::string("\"") + kUid + "\"";
    const std::vector<std::string> expected = {
        "get Player orderByKey equalTo=" + uid,
        "get Leaderboard/1/WW/LeaderboardStage/L2S3 orderByChild=tempo limitToFirst=1000",
        "get Leaderboard/1/WW/LeaderboardStage/L2S3 orderByKey equalTo=" + uid,
        "get Leaderboard/1/WW/LeaderboardKM orderByKey equalTo=" + uid,
        "get Leaderboard/1/WW/LeaderboardLevel/L2 orderByKey equalTo=" + uid,
        "get Leaderboard/1/WW/LeaderboardLevel/L2 orderByKey equalTo=" + uid,
        // What the outcome changes, in one update once the last read has answered.
        std::string("update  [Leaderboard/1/IT/LeaderboardKM/") + kUid + ", Leaderboard/1/IT/LeaderboardStage/L2S3/" + kUid +
            ", Leaderboard/1/WW/LeaderboardKM/" + kUid + ", Leaderboard/1/WW/LeaderboardStage/L2S3/" + kUid +
            ", PersonalScore/" + kUid + "/1/L2/S3, Player/" + kUid + "/UnlockedCars/1/blue/Gasoline, Player/" + kUid +
            "/UnlockedCars/1/blue/Health, Player/" + kUid + "/currentStage/1, Player/" + kUid + "/nToken/1]",
    };
    std::vector<std::string> chainRequests;
    for (const auto& r : requests)
        if (r != "get x") chainRequests.push_back(r);  // the test's own waits
    EXPECT_EQ(chainRequests, expected);
}

// The stored 1:10 beats the new 1:23.5, so the position is -1 although just one other driver is
// ahead. The frontier still pays its floor of 10 tokens, and the progress moves on: both depend on
// finishing, not on improving.
TEST_F(StageEndChain, OwnFasterTimeKeepsTheRecord) {
    player(2, 3);
    const json mine = timeRecord("00:01:10.000000", "TESTER", "IT");
    store.set(stageBoard(2, 3), {{kUid, mine}, {"other", timeRecord("00:01:00.000000", "OTHER")}});
    raceTo(2, 3, kRace);
    EXPECT_EQ(chain().stagePosition, -1);
    EXPECT_EQ(road().tokenWinStage, 10);
    EXPECT_FALSE(road().firstPosition);
    EXPECT_EQ(panelText("FinalStage", 0), Multilanguage::TimeAbovePersonal());
    EXPECT_EQ(panelText("FinalStage", 1), "");
    EXPECT_EQ(medal("FinalStage"), "");
    EXPECT_EQ(at(stageBoard(2, 3) + "/" + kUid), mine);
    // A default json is null, which is what at() gives for a path that holds nothing. The personal
    // scores were not filled above, so null shows that no record was written.
    EXPECT_EQ(at(std::string("PersonalScore/") + kUid), json()) << "no record written";
    EXPECT_EQ(clsStages::idStage, 4) << "a finished stage still moves the player on";
}

// An equal time gives -1 like a slower one, yet the record is written. The personal score path
// starts empty here, so finding the time there proves the write; the stage board could not, as it
// held the same time before.
TEST_F(StageEndChain, OwnEqualTimeRewritesTheRecord) {
    player(2, 3);
    store.set(stageBoard(2, 3), {{kUid, timeRecord(kTime, "TESTER", "IT")}});
    raceTo(2, 3, kRace);
    EXPECT_EQ(chain().stagePosition, -1);
    EXPECT_EQ(at(std::string("PersonalScore/") + kUid + "/1/L2/S3/tempo"), kTime);
}

TEST_F(StageEndChain, NotQualifiedBehindAThousandFasterTimes) {
    json board = json::object();
    for (int i = 0; i < 1000; ++i) board[fmt::format("u{:04}", i)] = timeRecord("00:01:00.000000", fmt::format("D{}", i));
    // The same board is raced twice, with the progress on the raced stage 3 and then past it on
    // stage 4. The position is 1001 both times, but the tokens are 10 and then 6.
    for (bool frontier : {true, false}) {
        SCOPED_TRACE(frontier ? "frontier" : "replay");
        player(2, frontier ? 3 : 4);
        store.set(stageBoard(2, 3), board);
        clsOptions::nToken = 20;
        raceTo(2, 3, kRace);
        EXPECT_EQ(chain().stagePosition, 1001);
        EXPECT_EQ(road().tokenWinStage, frontier ? 10 : 6);
        EXPECT_EQ(panelText("FinalStage", 0), Multilanguage::NotQualified());
        EXPECT_EQ(panelText("FinalStage", 1), "");
        // The scene, the static game state and the recorded requests outlive a round, so each is
        // cleared before the next one. The store is not: player() and the set of the stage board
        // at the top of the loop overwrite what that round reads.
        engine.reset();
        racetest::fillGameState();
        requests.clear();
    }
}

// Two notions of the next stage part ways on a replay. The game state moves to stage 3, the one
// after the raced stage 2, while the stored progress stays at 4. Writing the game state's stage as
// progress would throw the player back.
TEST_F(StageEndChain, ReplayedStageGivesSixTokensAndLeavesTheProgress) {
    player(2, 4);  // the player is already on stage 4
    raceTo(2, 2, kRace);
    EXPECT_EQ(chain().stagePosition, 1);
    EXPECT_EQ(road().tokenWinStage, 6);
    EXPECT_TRUE(road().firstPosition) << "a first place is a first place on a replay too";
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage/1"), 4) << "no step back";
    // The value alone could not tell an untouched 4 from a 4 written again, so the writes to the
    // path are counted as well.
    EXPECT_EQ(writesOf(std::string("Player/") + kUid + "/currentStage/1"), 0);
    EXPECT_EQ(clsStages::idStage, 3) << "the game state names the stage after the one raced";
}

TEST_F(StageEndChain, MalformedNeighboursNeverBlockTheRanking) {
    player(2, 3);
    testsupport::LogCapture log;
    // Just a and e can be ranked, and both are faster than 1:23.5, so the position is 3 and pays
    // 26 tokens. Row b lacks the driver, c has an unreadable time and d a number instead of text.
    // Counting b would give 4.
    store.set(stageBoard(2, 3), {{"a", timeRecord("00:01:00.000000", "A")},
                                                   {"b", {{"tempo", "00:00:30.000000"}, {"country", "FR"}}},
                                                   {"c", timeRecord("not a time", "C")},
                                                   {"d", {{"tempo", 12.5}, {"pilota", "D"}, {"country", "FR"}}},
                                                   {"e", timeRecord("00:01:20.000000", "E")}});
    raceTo(2, 3, kRace);
    EXPECT_EQ(chain().stagePosition, 3);
    EXPECT_EQ(road().tokenWinStage, 26);
    EXPECT_EQ(chain().endedAt, "done");
    EXPECT_EQ(at(std::string("PersonalScore/") + kUid + "/1/L2/S3/tempo"), kTime);
    EXPECT_TRUE(log.contains("Board row b without pilota, country or tempo: skipped"));
}

TEST_F(StageEndChain, SecondPlaceGivesConfettiNotFireworks) {
    player(2, 3);
    store.set(stageBoard(2, 3), {{"a", timeRecord("00:01:00.000000", "A")}});
    raceTo(2, 3, kRace);
    EXPECT_EQ(chain().stagePosition, 2);
    EXPECT_FALSE(road().firstPosition);
    EXPECT_TRUE(road().secondPosition);
    EXPECT_EQ(medal("FinalStage"), "Medal2nd");
    EXPECT_EQ(panelText("FinalStage", 1), "STAGE\nPOSITION\n2nd");
}

// Level 2 has four stages. The first three times are in the store, the fourth comes from this race
// and is not stored yet when the total is summed, as the whole outcome goes out in one update. The
// sum therefore has to take the new time from what the chain has gathered.
TEST_F(StageEndChain, LastStageOfALevelRanksTheTotalAndOpensTheNextLevel) {
    player(2, 4);
    const std::string scores = std::string("PersonalScore/") + kUid + "/1/L2/";
    for (int s = 1; s <= 3; ++s) store.set(scores + "S" + std::to_string(s), timeRecord("00:05:00.250000", "TESTER", "IT"));
    store.set(levelBoard(2), {{"fast", timeRecord("00:10:00", "FAST")}, {"slow", timeRecord("00:30:00", "SLOW")}});
    raceTo(2, 4, kRace);
    EXPECT_EQ(chain().endedAt, "done");
    // 3 × 5:00.25 + 1:23.5 = 16:24.25
    const json total = {{"tempo", "00:16:24.2500000"}, {"pilota", "TESTER"}, {"country", "IT"}};
    // A level total is stored with seven decimals, a stage time with six. Both are compared as
    // text, so the number of digits matters.
    EXPECT_EQ(at(levelBoard(2) + "/" + kUid), total);
    EXPECT_EQ(at(std::string("Leaderboard/1/IT/LeaderboardLevel/L2/") + kUid), total);
    // The total of 16:24.25 lies between the 10:00 and 30:00 rows, which makes the position 2 and
    // pays 40 tokens on top of the stage's 35.
    EXPECT_EQ(chain().levelPosition, 2);
    EXPECT_EQ(road().tokenWinLevel, 40);
    EXPECT_EQ(road().tokenWinStage, 35);
    EXPECT_EQ(clsOptions::nToken, 20 + 35 + 40);
    EXPECT_EQ(at(std::string("Player/") + kUid + "/nToken/1"), "95");
    EXPECT_TRUE(find("FinalLevel")->activeSelf());
    EXPECT_EQ(panelText("FinalLevel", 0), "AMAZING!!");
    EXPECT_EQ(panelText("FinalLevel", 1), "LEVEL\nPOSITION\n2nd");
    EXPECT_EQ(medal("FinalLevel"), "Cup2nd");
    // The next level, in one step, in the game state and the record.
    EXPECT_EQ(clsOptions::level, 3);
    EXPECT_EQ(clsStages::idStage, 1);
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentLevel/1"), 3);
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage/1"), 1);
    EXPECT_TRUE(clsOptions::showLevelPresentation);
    EXPECT_TRUE(clsOptions::showLevelCompletePresentation);
    EXPECT_TRUE(road().bNextStageReady);
    EXPECT_EQ(road().nextStageText()->text, "GO TO NEXT LEVEL");
    EXPECT_EQ(writesOf(std::string("Player/") + kUid + "/currentLevel/1"), 1);
    EXPECT_EQ(writesOf(std::string("Player/") + kUid + "/currentStage/1"), 1);
    EXPECT_EQ(updates().size(), 1u) << "level and stage with the rest of the outcome";
}

// Level 3 ends with stage 3 and no level follows, so game state and stored progress both stay on
// 3/3 while the level is still ranked and paid. No earlier stage time is stored here, so the total
// is this race alone, 1:23.5.
TEST_F(StageEndChain, AfterTheLastStageOfTheLastLevelThePlayerStays) {
    player(3, 3);
    raceTo(3, 3, kRace);
    EXPECT_EQ(chain().endedAt, "done");
    EXPECT_EQ(chain().levelPosition, 1);
    EXPECT_EQ(road().tokenWinLevel, 50);
    EXPECT_EQ(at(levelBoard(3) + "/" + kUid + "/tempo"), "00:01:23.5000000");
    EXPECT_EQ(clsOptions::level, 3);
    EXPECT_EQ(clsStages::idStage, 3);
    EXPECT_FALSE(road().bNextStageReady) << "no next stage to offer";
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentLevel/1"), 3);
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage/1"), 3);
    EXPECT_FALSE(clsOptions::showLevelPresentation);
}

TEST_F(StageEndChain, NewBestOnAMiddleStageOfACompleteLevelRewritesTheTotal) {
    player(3, 1);  // level 2 is complete
    const std::string scores = std::string("PersonalScore/") + kUid + "/1/L2/";
    for (int s = 1; s <= 4; ++s) store.set(scores + "S" + std::to_string(s), timeRecord("00:02:00", "TESTER", "IT"));
    // The old stage time is needed for the correction, which takes it out of the old total and
    // adds the new one: 8:00 − 2:00 + 1:23.5 = 7:23.5. Here that equals the fresh sum of the stage
    // times, so the two ways to the total agree.
    store.set(stageBoard(2, 3) + "/" + kUid, timeRecord("00:02:00", "TESTER", "IT"));
    store.set(levelBoard(2) + "/" + kUid, timeRecord("00:08:00", "TESTER", "IT"));
    raceTo(2, 3, kRace);
    // The total of the level: 3 × 2:00 + 1:23.5, written by the level finish after the correction.
    EXPECT_EQ(writesOf(std::string("Leaderboard/1/WW/LeaderboardLevel/L2/") + kUid), 1)
        << "the correction of the total and the total summed again are one write of the record";
    EXPECT_EQ(at(levelBoard(2) + "/" + kUid + "/tempo"), "00:07:23.5000000");
    EXPECT_EQ(road().tokenWinStage, 6);
    EXPECT_EQ(road().tokenWinLevel, 0) << "no level tokens for a stage already raced";
    EXPECT_TRUE(find("FinalLevel")->activeSelf());
    EXPECT_EQ(clsOptions::level, 2) << "the level does not advance";
    EXPECT_EQ(clsStages::idStage, 4);
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentLevel/1"), 3);
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage/1"), 1);
}

TEST_F(StageEndChain, AnUnreadableOwnStageTimeLeavesTheCorrectedTotal) {
    player(3, 1);  // level 2 is complete
    const std::string scores = std::string("PersonalScore/") + kUid + "/1/L2/";
    // S1 is not the raced stage, so the new time does not replace the unreadable one and the sum
    // fails. The chain ends early at that step, and what it had gathered by then must still reach
    // the store.
    store.set(scores + "S1", timeRecord("garbage", "TESTER", "IT"));
    for (int s = 2; s <= 4; ++s) store.set(scores + "S" + std::to_string(s), timeRecord("00:02:00", "TESTER", "IT"));
    store.set(stageBoard(2, 3) + "/" + kUid, timeRecord("00:02:00", "TESTER", "IT"));
    store.set(levelBoard(2) + "/" + kUid, timeRecord("00:08:00", "TESTER", "IT"));
    raceTo(2, 3, kRace);
    // The level sum cannot be made, so the total corrected from the old one stands:
    // 8:00 − 2:00 + 1:23.5.
    EXPECT_EQ(chain().endedAt, "personal scores");
    EXPECT_EQ(at(levelBoard(2) + "/" + kUid + "/tempo"), "00:07:23.5000000");
    EXPECT_EQ(at(std::string("Leaderboard/1/IT/LeaderboardLevel/L2/") + kUid + "/tempo"), "00:07:23.5000000");
    EXPECT_EQ(clsStages::idStage, 4) << "the next stage was already applied";
}

TEST_F(StageEndChain, TheLevelPanelStaysHiddenFromTheThousandthPlace) {
    player(2, 4);
    json board = json::object();
    // 999 faster totals put the player exactly on 1000, the first position for which the panel
    // stays hidden. The tokens, the record and the move to the next level do not depend on the
    // panel.
    for (int i = 0; i < 999; ++i) board[fmt::format("u{:04}", i)] = timeRecord("00:00:10", fmt::format("D{}", i));
    store.set(levelBoard(2), board);
    raceTo(2, 4, kRace);
    EXPECT_EQ(chain().levelPosition, 1000);
    EXPECT_FALSE(find("FinalLevel")->activeSelf());
    EXPECT_TRUE(find("FinalStage")->activeSelf());
    EXPECT_EQ(road().tokenWinLevel, 3);
    EXPECT_EQ(at(levelBoard(2) + "/" + kUid + "/tempo"), "00:01:23.5000000") << "written whatever the position";
    EXPECT_EQ(clsOptions::level, 3);
}

// What is not written is the progress: the stored 3/2 is already past level 3 stage 1, where the
// game state goes. The improved total is written as usual, 8:00 − 2:00 + 1:23.5 = 7:23.5, and no
// level tokens are paid a second time.
TEST_F(StageEndChain, ReplayOfTheLastStageOfACompleteLevelMovesOnWithoutWriting) {
    player(3, 2);
    const std::string scores = std::string("PersonalScore/") + kUid + "/1/L2/";
    for (int s = 1; s <= 4; ++s) store.set(scores + "S" + std::to_string(s), timeRecord("00:02:00", "TESTER", "IT"));
    store.set(stageBoard(2, 4) + "/" + kUid, timeRecord("00:02:00", "TESTER", "IT"));
    store.set(levelBoard(2) + "/" + kUid, timeRecord("00:08:00", "TESTER", "IT"));
    raceTo(2, 4, kRace);
    EXPECT_EQ(road().tokenWinLevel, 0);
    EXPECT_EQ(at(levelBoard(2) + "/" + kUid + "/tempo"), "00:07:23.5000000");
    EXPECT_EQ(clsOptions::level, 3);
    EXPECT_EQ(clsStages::idStage, 1);
    EXPECT_EQ(writesOf(std::string("Player/") + kUid + "/currentLevel/1"), 0);
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage/1"), 2);
}

// Without progress keys the raced stage cannot be shown to be the frontier, so the lower replay
// reward applies. The error is logged and the chain still runs to its end.
TEST_F(StageEndChain, AnUnreadableProgressCountsAsNone) {
    testsupport::LogCapture log;
    nlohmann::json record = racetest::playerRecord();
    store.set(std::string("Player/") + kUid, record);  // no progress keys
    raceTo(2, 3, kRace);
    EXPECT_TRUE(log.contains("ERRORE CARICAMENTO LIVELLO E STAGE"));
    EXPECT_EQ(road().tokenWinStage, 6) << "not the frontier: a replay's tokens";
    EXPECT_EQ(chain().endedAt, "done");
}

TEST_F(StageEndChain, TheChainIsDroppedWithTheRaceScene) {
    player(2, 3);
    startAt(2, 3);
    // A covered distance equal to the stage length is what the next step takes as crossing the
    // line.
    road().fKmPercorsi = road().fStagelength;
    run(1);  // the finish: the progress read is under way
    // The order matters: the scene goes while the first read is pending, and settling afterwards
    // lets that answer arrive. With nothing gathered yet, it must leave neither a record nor a
    // changed game state.
    engine.reset();
    store.settle();
    EXPECT_EQ(at(std::string("PersonalScore/") + kUid), json());
    EXPECT_EQ(clsStages::idStage, 3);
}

// The correction of the stored level total is gathered, not yet stored, when the level board is
// read: the ranking still sees the player's own row as corrected (here a stored total that had
// fallen out of step with the stage times: 7:40 − 2:00 + 1:23.5 = 7:03.5, ahead of the sum 7:23.5).
TEST_F(StageEndChain, TheLevelRankingSeesTheCorrectedOwnTotal) {
    player(3, 1);  // level 2 is complete
    const std::string scores = std::string("PersonalScore/") + kUid + "/1/L2/";
    for (int s = 1; s <= 4; ++s) store.set(scores + "S" + std::to_string(s), timeRecord("00:02:00", "TESTER", "IT"));
    store.set(stageBoard(2, 3) + "/" + kUid, timeRecord("00:02:00", "TESTER", "IT"));
    store.set(levelBoard(2), {{"fast", timeRecord("00:06:00", "FAST")}, {kUid, timeRecord("00:07:40", "TESTER", "IT")}});
    raceTo(2, 3, kRace);
    // The 6:00 row and the corrected own 7:03.5 are both ahead of the sum 7:23.5, hence 3. Had the
    // ranking read the stored 7:40, the own row would be behind and the position 2.
    EXPECT_EQ(chain().levelPosition, 3);
    EXPECT_EQ(panelText("FinalLevel", 1), "LEVEL\nPOSITION\n3rd");
    EXPECT_EQ(at(levelBoard(2) + "/" + kUid + "/tempo"), "00:07:23.5000000");
}

// A player who leaves the race before the chain has ended keeps what it had gathered so far.
TEST_F(StageEndChain, LeavingBeforeTheEndKeepsWhatWasGathered) {
    player(2, 3);
    auto held = std::make_shared<testsupport::HeldReads>(store.database().client());
    // The wrapped client has to be in the services before the race starts, so that the chain's
    // reads go through it and those of the level board can be held back.
    store.services()->database = std::make_shared<backend::Database>(held);
    held->hold(levelBoard(2));
    raceTo(2, 3, kRace);
    ASSERT_EQ(held->held().size(), 2u) << "the level record reads are under way";
    engine.reset();
    store.settle();
    const json record = timeRecord(kTime, "TESTER", "IT");
    EXPECT_EQ(at(std::string("Player/") + kUid + "/nToken/1"), "55");
    EXPECT_EQ(at(stageBoard(2, 3) + "/" + kUid), record);
    EXPECT_EQ(at(std::string("PersonalScore/") + kUid + "/1/L2/S3"), record);
    EXPECT_EQ(at(std::string("Leaderboard/1/WW/LeaderboardKM/") + kUid + "/kmPercorsi"), 140);
    // The stage stays at 3 although tokens and stage records were stored: whether to move on to a
    // stage or a level is settled after the level record has answered.
    EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage/1"), 3) << "the progress needed the level record";
    held->releaseAll();
}

// ---------------------------------------------------------------- one outcome, all or nothing

// The store's client, except that once armed only the first n writes reach the store: the game died
// there. Reads go on as before.
class DiesAfterWrites : public backend::DatabaseClient {
public:
    explicit DiesAfterWrites(std::shared_ptr<backend::DatabaseClient> store) : m_store(std::move(store)) {}
    // Writes before this call pass uncounted, so a test can set up the race first and count from
    // the finish.
    void arm(int n) {
        m_armed = true;
        m_left = n;
    }
    backend::Task<backend::DataSnapshot> read(const backend::Path& p, const std::optional<backend::QuerySpec>& shape) override {
        return m_store->read(p, shape);
    }
    // A dropped write reports success, not an error. The caller then carries on as it would have,
    // and what differs is just the content of the store.
    backend::Task<void> write(const backend::Path& p, const nlohmann::json& v) override {
        return reaches() ? m_store->write(p, v) : backend::Task<void>::fromSuccess();
    }
    // An update takes one unit of the budget however many paths it holds, and it passes whole or
    // not at all. That is how an outcome sent as one update stays undivided.
    backend::Task<void> update(const backend::Path& base, const std::vector<std::pair<backend::Path, nlohmann::json>>& w) override {
        return reaches() ? m_store->update(base, w) : backend::Task<void>::fromSuccess();
    }
    bool isOpen() const override { return m_store->isOpen(); }
    std::string openError() const override { return m_store->openError(); }
    std::string location() const override { return m_store->location(); }

private:
    // The budget is touched only once armed, as the left side of the test ends it otherwise. With
    // n = 2 the results are true, true, then false; later calls count further below zero and stay
    // false.
    bool reaches() { return !m_armed || m_left-- > 0; }
    std::shared_ptr<backend::DatabaseClient> m_store;
    bool m_armed = false;
    int m_left = 0;
};

// The parameter is the number of writes that still reach the store once the finish begins.
class StageEndCrash : public StageEndFixture, public ::testing::WithParamInterface<int> {};

// The last stage of a level finished for the first time changes the tokens, the stage, level and
// distance records and the progress. Wherever the game dies among its writes, the store holds all
// of that outcome or none of it.
TEST_P(StageEndCrash, ACrashAmongTheWritesLeavesAllOfTheOutcomeOrNone) {
    player(2, 4);
    const std::string uid = kUid;
    const std::string scores = "PersonalScore/" + uid + "/1/L2/";
    for (int s = 1; s <= 3; ++s) store.set(scores + "S" + std::to_string(s), timeRecord("00:05:00.250000", "TESTER", "IT"));
    auto dies = std::make_shared<DiesAfterWrites>(store.database().client());
    store.services()->database = std::make_shared<backend::Database>(dies);

    // These are the values after a complete outcome. The total is 3 × 5:00.25 + 1:23.5 = 16:24.25.
    // The level board is empty, so both positions are 1 and the tokens go from 20 to 20 + 35 + 50
    // = 105.
    const json stage = timeRecord(kTime, "TESTER", "IT");
    const json level = timeRecord("00:16:24.2500000", "TESTER", "IT");
    const json km = {{"kmPercorsi", 140}, {"pilota", "TESTER"}, {"country", "IT"}};
    // path: value before, value after
    const std::vector<std::tuple<std::string, json, json>> outcome = {
        {"Player/" + uid + "/nToken/1", "20", "105"},
        {stageBoard(2, 4) + "/" + uid, nullptr, stage},
        {"Leaderboard/1/IT/LeaderboardStage/L2S4/" + uid, nullptr, stage},
        {scores + "S4", nullptr, stage},
        {levelBoard(2) + "/" + uid, nullptr, level},
        {"Leaderboard/1/IT/LeaderboardLevel/L2/" + uid, nullptr, level},
        {"Leaderboard/1/WW/LeaderboardKM/" + uid, nullptr, km},
        {"Leaderboard/1/IT/LeaderboardKM/" + uid, nullptr, km},
        {"Player/" + uid + "/currentLevel/1", 2, 3},
        {"Player/" + uid + "/currentStage/1", 4, 1},
    };

    startAt(2, 4);
    run(1);
    road().fTime = kRace;
    road().fKmPercorsi = road().fStagelength;
    // Armed right before the finish, so that writes made while the race starts do not use up the
    // budget.
    dies->arm(GetParam());
    run(1);  // the finish
    settleChain();
    engine.reset();  // the race scene goes too
    store.settle();

    int before = 0, after = 0;
    std::string seen;
    for (const auto& [path, was, becomes] : outcome) {
        const json now = at(path);
        // The two values of a path differ, so a path adds to one count at most. A path holding
        // something else adds to neither, and then neither count can reach n.
        before += now == was;
        after += now == becomes;
        seen += path + " = " + now.dump() + "\n";
    }
    const int n = static_cast<int>(outcome.size());
    EXPECT_TRUE(before == n || after == n) << "dead after " << GetParam() << " writes:\n" << seen;
}

// The range runs from 0 to 15 writes. At 0 nothing arrives and the old values must stand; the
// upper end exceeds the ten paths checked, so an outcome split into one write per path would be
// cut at each point between them.
INSTANTIATE_TEST_SUITE_P(EveryCrashPoint, StageEndCrash, ::testing::Range(0, 16));

// The records and the distance total are written for the player who raced, with the driver name
// and country of the race end, although another player is signed in when the answers arrive.
TEST_F(StageEndChain, TheOutcomeBelongsToThePlayerWhoRaced) {
    struct Case {
        const char* end;
        bool finish;
    };
    for (const Case c : {Case{"finish", true}, Case{"out of fuel", false}}) {
        SCOPED_TRACE(c.end);
        // The second round expects 40 km and no trace of the first, so the three trees are
        // emptied, and the game state is filled again because the previous round left another
        // player signed in.
        store.set("Player", nullptr);
        store.set("Leaderboard", nullptr);
        store.set("PersonalScore", nullptr);
        racetest::fillGameState();
        player(2, 3);
        startAt(2, 3);
        run(1);
        road().fTime = kRace;
        if (c.finish) {
            road().fKmPercorsi = road().fStagelength;
            run(1);  // the finish: the chain's first read is under way
        } else {
            road().fKmPercorsi = 40;
            road().OutOfFuelEnd();  // the distance total's read is under way
        }
        // The switch falls between the end of the race and the first answer. Code that reads these
        // statics when an answer arrives would write under someoneElse and FR; the identity has to
        // be taken at the race end.
        clsOptions::userID = "someoneElse";
        clsOptions::pilotName = "OTHER";
        clsOptions::userCountry = "FR";
        settleChain();

        const json km = {{"kmPercorsi", c.finish ? 140 : 40}, {"pilota", "TESTER"}, {"country", "IT"}};
        EXPECT_EQ(at(std::string("Leaderboard/1/WW/LeaderboardKM/") + kUid), km);
        EXPECT_EQ(at(std::string("Leaderboard/1/IT/LeaderboardKM/") + kUid), km);
        // Checking the expected paths alone would miss a second copy, so the other player's
        // country, player record and personal scores must all be empty.
        EXPECT_EQ(at("Leaderboard/1/FR"), json());
        EXPECT_EQ(at("Player/someoneElse"), json());
        EXPECT_EQ(at("PersonalScore/someoneElse"), json());
        if (c.finish) {
            const json record = timeRecord(kTime, "TESTER", "IT");
            EXPECT_EQ(at(stageBoard(2, 3) + "/" + kUid), record);
            EXPECT_EQ(at(std::string("Leaderboard/1/IT/LeaderboardStage/L2S3/") + kUid), record);
            EXPECT_EQ(at(std::string("PersonalScore/") + kUid + "/1/L2/S3"), record);
            EXPECT_EQ(at(std::string("Player/") + kUid + "/currentStage/1"), 4);
        }
        engine.reset();
    }
}

}  // namespace
