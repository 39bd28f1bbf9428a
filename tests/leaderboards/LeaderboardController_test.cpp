// The detailed boards: reading the world, a country or the friends, ordering, the podium, the
// player's own place and the rows; the score texts; the replay button and the replay itself.
#include "leaderboards/LeaderboardController.hpp"

#include <gtest/gtest.h>

#include "leaderboards/BoardFilters.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/RowRecycler.hpp"
#include "leaderboards/board_fixture.hpp"
#include "support/LogCapture.hpp"

using leaderboards::BoardKind;
using nlohmann::json;
using testsupport::kmRecord;
using testsupport::timeRecord;

namespace {

// ---------------------------------------------------------------- score texts

struct FormatCase {
    // The time or distance as text, before any formatting. Stage times here carry six fraction
    // digits and level totals seven or none.
    std::string score;
    // Matters for stage times only: with false they get the list indent, while the level totals
    // and distances read the same either way.
    bool podium;
    BoardKind kind;
    std::string shown;
};

// Formatting needs no scene, so this test calls the function directly with plain values.
TEST(LeaderboardView, ScoreTexts) {
    // A stage time in a list row is expected behind twenty blanks; the podium shows the same time
    // without them.
    const std::string pad(20, ' ');
    // Fractions are cut, not rounded: "00:01:23.456789" loses its hours and becomes 01':23".456,
    // while a level total keeps the hours as 01H and a missing fraction reads .000. Distances are
    // rounded to two decimals, drop a leading zero (0.5 gives .50) and accept a comma as decimal
    // sign. The 2.005 case is the delicate one: the nearest double lies just below 2.005, so plain
    // two-decimal printing would give 2.00 instead of the expected 2.01.
    const FormatCase cases[] = {
        {"00:01:23.456789", true, BoardKind::Stage, "01':23\".456"},
        {"00:01:23.456789", false, BoardKind::Stage, pad + "01':23\".456"},
        {"01:02:03.4567000", true, BoardKind::Level, "01H:02':03\".456"},
        {"01:02:03.4567000", false, BoardKind::Level, "01H:02':03\".456"},
        {"00:20:00", false, BoardKind::Level, "00H:20':00\".000"},
        {"1234.5", false, BoardKind::Distance, "1234.50 KM"},
        {"0.5", true, BoardKind::Distance, ".50 KM"},
        {"12,5", false, BoardKind::Distance, "12.50 KM"},
        {"2.005", false, BoardKind::Distance, "2.01 KM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leaderboards::formatViewScore(c.score, c.podium, c.kind), c.shown) << c.score;
}

// ---------------------------------------------------------------- records that are skipped

struct RecordCase {
    const char* name;
    // The raw node as the database would hold it, so it can lack fields or carry the wrong type.
    json record;
    BoardKind kind;
    // True when the record must give an entry; false also demands a log line about the skip.
    bool used;
};

// A bad record must cost only its own place on the board, so each way of being malformed is tried
// alone, with the other fields intact.
TEST(LeaderboardView, MalformedRecordsAreSkipped) {
    // The accepted form depends on the board. A stage time needs its fraction, set off by a dot,
    // whereas a level total may also be whole seconds such as "00:20:00". Hours stop at 23,
    // minutes and seconds at 59, and a total with a day part ("1.02:03:04") is refused. A distance
    // may be a number or numeric text, but must be finite: "1e999" is numeric in form yet too
    // large for a double.
    const RecordCase cases[] = {
        {"stage time", timeRecord("00:01:05.250000", "A", "IT"), BoardKind::Stage, true},
        {"no driver", {{"tempo", "00:01:05.250000"}, {"country", "IT"}}, BoardKind::Stage, false},
        {"no country", {{"tempo", "00:01:05.250000"}, {"pilota", "A"}}, BoardKind::Stage, false},
        {"no time", {{"pilota", "A"}, {"country", "IT"}}, BoardKind::Stage, false},
        {"time as number", {{"tempo", 65.25}, {"pilota", "A"}, {"country", "IT"}}, BoardKind::Stage, false},
        {"short time", timeRecord("00:01", "A", "IT"), BoardKind::Stage, false},
        {"letters in time", timeRecord("00:0x:05.250000", "A", "IT"), BoardKind::Stage, false},
        {"seconds out of range", timeRecord("00:01:75.250000", "A", "IT"), BoardKind::Stage, false},
        {"minutes out of range", timeRecord("00:61:05.250000", "A", "IT"), BoardKind::Stage, false},
        {"comma before the fraction", timeRecord("00:01:05,250000", "A", "IT"), BoardKind::Stage, false},
        {"colon before the fraction", timeRecord("00:01:05:250000", "A", "IT"), BoardKind::Stage, false},
        {"dot between the minutes", timeRecord("00.01:05.250000", "A", "IT"), BoardKind::Stage, false},
        {"dot between the seconds", timeRecord("00:01.05.250000", "A", "IT"), BoardKind::Stage, false},
        {"hours out of range", timeRecord("24:02:03.2500000", "A", "IT"), BoardKind::Level, false},
        {"total with a comma", timeRecord("01:02:03,2500000", "A", "IT"), BoardKind::Level, false},
        {"total with a blank", timeRecord("01:02:03 2500000", "A", "IT"), BoardKind::Level, false},
        {"whole-second total", timeRecord("00:20:00", "A", "IT"), BoardKind::Level, true},
        {"total with fraction", timeRecord("01:02:03.2500000", "A", "IT"), BoardKind::Level, true},
        {"total of a day", timeRecord("1.02:03:04", "A", "IT"), BoardKind::Level, false},
        {"distance", kmRecord(12.5, "A", "IT"), BoardKind::Distance, true},
        {"distance as text", {{"kmPercorsi", "12.5"}, {"pilota", "A"}, {"country", "IT"}}, BoardKind::Distance, true},
        {"distance not a number", {{"kmPercorsi", "far"}, {"pilota", "A"}, {"country", "IT"}}, BoardKind::Distance, false},
        {"distance infinite", {{"kmPercorsi", "inf"}, {"pilota", "A"}, {"country", "IT"}}, BoardKind::Distance, false},
        {"distance beyond a double", {{"kmPercorsi", "1e999"}, {"pilota", "A"}, {"country", "IT"}}, BoardKind::Distance, false},
        {"not a record", "text", BoardKind::Stage, false},
    };
    for (const auto& c : cases) {
        // Made inside the loop because every record has the key u1: a capture shared by the cases
        // would still hold the skip line of an earlier one.
        testsupport::LogCapture log(testsupport::LogCapture::Alone);
        backend::DataSnapshot record("u1", c.record);
        EXPECT_EQ(leaderboards::entryOf(record, c.kind).has_value(), c.used) << c.name;
        // Checked in both directions: a skipped record must be logged under its key, and a used
        // one must leave no such line.
        EXPECT_EQ(log.contains("u1 skipped"), !c.used) << c.name;
    }
}

// ---------------------------------------------------------------- the boards

class LeaderboardScreen : public testsupport::BoardFixture {
protected:
    // The path is fixed to difficulty 1, level 1, stage 2, which is the board openStage() shows;
    // only the area varies. Passing null stands for a board without records.
    void stageBoard(const json& node, const std::string& area = "WW") {
        store().set("Leaderboard/1/" + area + "/LeaderboardStage/L1S2", node);
    }
    // The time board of difficulty 1 for level and stage (0: the level total), as the overview opens it.
    void openTime(int level, int stage) {
        // The selection travels through the shared static state, so it has to be in place before
        // the scene opens and reads it.
        clsOptions::leaderboardDifficulty = 1;
        clsOptions::leaderboardLevel = level;
        clsOptions::leaderboardStage = stage;
        open(leaderboards::kLeaderBoardTimeScene);
    }
    void openStage() { openTime(1, 2); }
    // Looked up on each call, because several tests open the scene more than once and a kept
    // reference would belong to the earlier opening.
    LeaderboardController& board() { return controller<LeaderboardController>(); }
    leaderboards::RowRecycler& rows() { return *board().canvas->getComponent<leaderboards::RowRecycler>(); }
    // An object that does not exist counts as not shown, just like one that is inactive itself or
    // through a parent.
    bool shown(const std::string& name) {
        auto* o = world().find(name, true);
        return o && o->activeInHierarchy();
    }
    // Reads one text of the player's own row, which is kept apart from the list. The two markers
    // separate "no own row at all" from "a row without that part", so a failed comparison tells
    // which it was.
    std::string ownRowText(const std::string& part) {
        auto& mine = *board().myContainer;
        if (mine.children().empty()) return "<none>";
        auto* o = mine.children().front()->findChild(part);
        return o ? o->getComponent<engine::ui::Text>()->text : "<missing>";
    }
};

// One stage board and what the screen must show for it; the podium, the own place and the list are
// checked together because they share one ordering.
struct BoardCase {
    const char* name;
    json board;        // Leaderboard/1/WW/LeaderboardStage/L1S2
    // Podium texts: name, line break, score. The first place has a blank before the break ("ANNA
    // \n..."), the other two do not; an empty string means the place is not taken.
    std::string first, second, third;
    int own;           // the player's place, 0 when not on the board
    int rows;          // rows from the fourth place on
};

// The area entry of a country code (0 when there is none).
int entryOf(const std::string& code) {
    // Starts at 1 because entry 0 is the world, which is also why 0 can serve as "not found".
    for (int i = 1; i <= 249; ++i)
        if (leaderboards::areaCodeOfEntry(i) == code) return i;
    return 0;
}

// Builds n French drivers D0, D1, ... already in order of time, one second apart from one minute
// up. The optional time adds the player under the key "me".
json many(int n, const std::string& ownAt = {}) {
    json node = json::object();
    // Driver 75 gets 1 + 75/60 = 2 minutes and 75 % 60 = 15 seconds, so "00:02:15.000000". The
    // zero-padded key keeps key order equal to number order; without it u10 would come before u2.
    for (int i = 0; i < n; ++i)
        node[fmt::format("u{:04}", i)] = timeRecord(fmt::format("00:{:02}:{:02}.000000", 1 + i / 60, i % 60),
                                                    fmt::format("D{}", i), "FR");
    if (!ownAt.empty()) node["me"] = timeRecord(ownAt, "ME", "IT");
    return node;
}

// Runs the cases through the same scene and the same node, each one replacing the board of the
// case before it.
TEST_F(LeaderboardScreen, StageBoards) {
    const std::string t1 = "01':05\".250", t2 = "01':06\".000";
    // In the tie case BEA is written first, but a json object sorts its keys, so the answer starts
    // with "a" and ANNA leads. For the player seventh, D0 to D5 take 60 to 65 seconds and 65.5
    // comes next; ten entries less the podium leave 7 rows. In the last case the thousandth driver
    // has 17':39", so the player's 59 minutes make place 1001, outside the 1000 entries held: no
    // own place, and 1000 - 3 = 997 rows.
    const BoardCase cases[] = {
        {"empty", json(nullptr), "", "", "", 0, 0},
        {"one row", {{"a", timeRecord("00:01:05.250000", "ANNA", "FR")}}, "ANNA \n" + t1, "", "", 0, 0},
        {"player first",
         {{"a", timeRecord("00:01:06.000000", "ANNA", "FR")}, {"me", timeRecord("00:01:05.250000", "ME", "IT")}},
         "ME \n" + t1, "ANNA\n" + t2, "", 1, 0},
        {"ties keep the answer's order",
         {{"b", timeRecord("00:01:05.250000", "BEA", "FR")}, {"a", timeRecord("00:01:05.250000", "ANNA", "FR")}},
         "ANNA \n" + t1, "BEA\n" + t1, "", 0, 0},
        {"malformed rows skipped",
         {{"a", timeRecord("00:01:05.250000", "ANNA", "FR")},
          {"b", {{"tempo", "00:01:04.000000"}, {"country", "FR"}}},
          {"c", timeRecord("nonsense", "CARL", "FR")},
          {"d", timeRecord("00:01:06.000000", "DORA", "FR")},
          // Sorted as text it would come first; it is not a time, so it takes no place.
          {"e", timeRecord("00:01:03,000000", "EVA", "FR")}},
         "ANNA \n" + t1, "DORA\n" + t2, "", 0, 0},
        {"the player's name twice: the better place is the player's",
         {{"a", timeRecord("00:01:05.250000", "ANNA", "FR")},
          {"me", timeRecord("00:01:06.000000", "ME", "IT")},
          {"b", timeRecord("00:01:07.000000", "BEA", "FR")},
          {"other", timeRecord("00:01:08.000000", "ME", "FR")}},
         "ANNA \n" + t1, "ME\n" + t2, "BEA\n01':07\".000", 2, 1},
        {"three rows: the podium alone, no list", many(3), "D0 \n01':00\".000", "D1\n01':01\".000",
         "D2\n01':02\".000", 0, 0},
        {"ten rows, the player seventh", many(9, "00:01:05.500000"), "D0 \n01':00\".000", "D1\n01':01\".000",
         "D2\n01':02\".000", 7, 7},
        {"the player beyond 1000", many(1000, "00:59:00.000000"), "D0 \n01':00\".000", "D1\n01':01\".000",
         "D2\n01':02\".000", 0, 997},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stageBoard(c.board);
        openStage();
        EXPECT_EQ(text("txtFirst"), c.first);
        EXPECT_EQ(text("txtSecond"), c.second);
        EXPECT_EQ(text("txtThird"), c.third);
        EXPECT_EQ(board().ownPosition(), c.own);
        EXPECT_EQ(rows().rowCount(), c.rows);
        // The list panel depends on there being a fourth place: with three entries it stays hidden
        // although the board is not empty.
        EXPECT_EQ(shown("pnlList"), c.rows > 0);
        EXPECT_FALSE(shown("pnlLoading"));
        // The own row exists only for a player who is on the board, and it repeats the place with
        // a dot, for example "7.".
        EXPECT_EQ(ownRowText("txtPosizione"), c.own ? std::to_string(c.own) + "." : "<none>");
        // Green marks the player in first place; any other leader must be white, including when
        // the player stands lower on the board.
        if (c.own == 1) EXPECT_EQ(board().txtFirst->color, engine::Color::rgb(0, 255, 0));
        else EXPECT_EQ(board().txtFirst->color, engine::Color::white());
    }
}

TEST_F(LeaderboardScreen, RowsFromACountryWithoutAFlagShowNoPicture) {
    // On the podium and in the list; the same images show a flag again at the next load.
    json records = many(5);
    // u0000 is the fastest and lands on the podium; u0004 is fifth and lands in the list, so both
    // drawing paths meet a code without a flag.
    records["u0000"]["country"] = "ZZ";
    records["u0004"]["country"] = "ZZ";
    // The flagless pass has to come first: the second one then shows that nothing of the disabled
    // state is left.
    for (const bool flagless : {true, false}) {
        SCOPED_TRACE(flagless ? "flagless" : "flags again");
        if (!flagless) records = many(5);
        stageBoard(records);
        openStage();
        EXPECT_EQ(board().imgFirst->enabled(), !flagless);
        EXPECT_TRUE(board().imgSecond->enabled());
        ASSERT_EQ(rows().rowCount(), 2);
        // Five entries leave two list rows, places 4 and 5, so index 1 is u0004.
        auto* last = rows().rowObjectFor(1)->findChild("imgFlag")->getComponent<engine::ui::Image>();
        EXPECT_EQ(last->enabled(), !flagless);
        // The sprite itself must be gone too, not merely hidden behind a disabled image.
        EXPECT_EQ(static_cast<bool>(last->sprite), !flagless);
    }
}

TEST_F(LeaderboardScreen, AStageBoardOfAnotherLevelThanThePlayers) {
    // Opened from the overview of level 2 while the player races level 1: the board of level 2.
    store().set("Leaderboard/1/WW/LeaderboardStage/L1S3", {{"a", timeRecord("00:01:05.250000", "ANNA", "FR")}});
    // Both boards are filled for stage 3, so reading the player's level by mistake would show ANNA
    // rather than an empty podium.
    store().set("Leaderboard/1/WW/LeaderboardStage/L2S3", {{"b", timeRecord("00:02:05.250000", "BEA", "IT")}});
    clsOptions::level = 1;
    openTime(2, 3);
    EXPECT_EQ(board().ddStages->value(), 3);
    EXPECT_EQ(text("txtFirst"), "BEA \n02':05\".250");
}

TEST_F(LeaderboardScreen, RowsFromTheFourthPlace) {
    stageBoard(many(9, "00:01:05.500000"));
    openStage();
    auto& r = rows();
    // Place 4 is the first row; the player's place 7 has the own-row background and name.
    auto* first = r.rowObjectFor(0);
    // The recycler gives no object for a row that is out of view, so the pointer is checked before
    // its parts are read.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild("txtPosizione")->getComponent<engine::ui::Text>()->text, "4.");
    EXPECT_EQ(first->findChild("txtPilota")->getComponent<engine::ui::Text>()->text, "D3");
    EXPECT_EQ(first->findChild("txtScore")->getComponent<engine::ui::Text>()->text, std::string(20, ' ') + "01':03\".000");
    // Row index is place minus 4, so place 7 is index 3.
    auto* mine = r.rowObjectFor(3);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->findChild("txtPilota")->getComponent<engine::ui::Text>()->text, "ME");
    EXPECT_EQ(mine->getComponent<engine::ui::Image>()->color, engine::Color::rgb(46, 207, 54));
    EXPECT_NE(first->getComponent<engine::ui::Image>()->color, engine::Color::rgb(46, 207, 54));
    // The same entry appears a second time in the separate own row, with the list's indent and not
    // the podium form.
    EXPECT_EQ(ownRowText("txtScore"), std::string(20, ' ') + "01':05\".500");
}

TEST_F(LeaderboardScreen, AThousandRowsKeepADozenRowObjects) {
    stageBoard(many(1000));
    openStage();
    auto& r = rows();
    EXPECT_EQ(r.rowCount(), 997);
    // The number of row objects follows the visible height and not the 997 rows; the limit fails
    // as soon as objects are made per entry.
    EXPECT_LE(r.rowObjects().size(), 12u);
    // Scrolling to the end shows the last places with the same copies.
    auto* view = r.view.get();
    view->setScrollOffset(view->maxScrollOffset());
    // The rows are given their new places while frames run, so the objects are not examined
    // straight after the offset changes.
    game->frames(2);
    EXPECT_LE(r.rowObjects().size(), 12u);
    // Index 996 is place 1000, the last one the board holds.
    auto* last = r.rowObjectFor(996);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->findChild("txtPosizione")->getComponent<engine::ui::Text>()->text, "1000.");
    // Row 0 has scrolled out of view and its object now serves another place.
    EXPECT_EQ(r.rowObjectFor(0), nullptr);
}

TEST_F(LeaderboardScreen, DistanceBoardIsDescendingWithTwoDecimals) {
    store().set("Leaderboard/3/WW/LeaderboardKM",
                   {{"a", kmRecord(0.5, "ANNA", "FR")}, {"b", kmRecord(1234.5, "BEA", "FR")}, {"me", kmRecord(12.5, "ME", "IT")}});
    // Only the player's own difficulty is set here, unlike openTime(), which sets the board's. The
    // check after opening shows that the distance scene takes it over.
    clsOptions::difficulty = 3;
    open(leaderboards::kLeaderBoardDistanceScene);
    EXPECT_EQ(clsOptions::leaderboardDifficulty, 3);
    EXPECT_EQ(text("txtFirst"), "BEA \n1234.50 KM");
    EXPECT_EQ(text("txtSecond"), "ME\n12.50 KM");
    EXPECT_EQ(text("txtThird"), "ANNA\n.50 KM");
    EXPECT_EQ(board().ownPosition(), 2);
}

TEST_F(LeaderboardScreen, ManyEqualTimesKeepTheAnswersOrder) {
    json node = json::object();
    // Forty entries, because common std::sort implementations handle short ranges by insertion
    // sort, which keeps ties in order by chance; a handful of equal times would not reveal an
    // unstable sort.
    for (int i = 0; i < 40; ++i) node[fmt::format("u{:02}", i)] = timeRecord("00:01:05.250000", fmt::format("D{}", i), "FR");
    stageBoard(node);
    openStage();
    const auto& drawn = board().drawnEntries();
    ASSERT_EQ(drawn.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(drawn[static_cast<std::size_t>(i)].pilota, fmt::format("D{}", i));
}

TEST_F(LeaderboardScreen, DistanceBoardReadsTheThousandLongest) {
    // 1001 drivers: the board holds the 1000 longest distances, the shortest one is left out.
    json node = json::object();
    // Distances grow with the key, from 1 km for D0 to 1001 km for D1000. Taking the first
    // thousand in ascending order would therefore lose the winner; the right selection drops D0
    // and ends with D1 at 2 km.
    for (int i = 0; i <= 1000; ++i) node[fmt::format("u{:04}", i)] = kmRecord(i + 1, fmt::format("D{}", i), "FR");
    store().set("Leaderboard/2/WW/LeaderboardKM", node);
    clsOptions::difficulty = 2;
    open(leaderboards::kLeaderBoardDistanceScene);
    EXPECT_EQ(text("txtFirst"), "D1000 \n1001.00 KM");
    EXPECT_EQ(rows().rowCount(), 997);
    ASSERT_EQ(board().drawnEntries().size(), 1000u);
    EXPECT_EQ(board().drawnEntries().back().pilota, "D1");
}

TEST_F(LeaderboardScreen, LevelTotalBoard) {
    store().set("Leaderboard/1/WW/LeaderboardLevel/L1",
                   {{"a", timeRecord("00:20:00", "ANNA", "FR")}, {"b", timeRecord("00:19:59.5000000", "BEA", "FR")}});
    // Stage 0 selects the level total within the same time scene, which is why the stage list is
    // hidden and the level list stays.
    openTime(1, 0);
    EXPECT_EQ(text("txtFirst"), "BEA \n00H:19':59\".500");
    EXPECT_EQ(text("txtSecond"), "ANNA\n00H:20':00\".000");
    EXPECT_FALSE(shown("ddStages"));
    EXPECT_TRUE(shown("ddLevel"));
    // The select-level entry reads nothing and shows no loading notice.
    store().clearRequests();
    board().ddLevel->setValue(0);
    // Two frames without waiting for the store: the texts must be cleared at once, not when some
    // answer arrives.
    game->frames(2);
    EXPECT_EQ(text("txtFirst"), "");
    EXPECT_FALSE(shown("pnlLoading"));
    settleFrames();
    // Checked after everything has settled, so a read issued late would be caught as well.
    for (const auto& r : store().requests()) EXPECT_EQ(r.find("LeaderboardLevel"), std::string::npos) << r;
}

TEST_F(LeaderboardScreen, CountryFilterReadsTheCountryBoard) {
    stageBoard({{"a", timeRecord("00:01:05.250000", "ANNA", "FR")}}, "WW");
    stageBoard({{"c", timeRecord("00:01:07.000000", "CARLO", "IT")}}, "IT");
    // The country choice is static state and is applied when the scene opens, so it is set to the
    // world before the first expectation.
    clsOptions::flagIndex = 0;
    openStage();
    EXPECT_EQ(text("txtFirst"), "ANNA \n01':05\".250");
    const int italy = entryOf("IT");
    // Entry 0 would select the world, and the country part of the test would then compare the
    // wrong board.
    ASSERT_GT(italy, 0);
    board().ddCountry->setValue(italy);
    settleFrames();
    EXPECT_EQ(text("txtCountryCode"), "IT");
    EXPECT_EQ(clsOptions::flagIndex, italy);
    EXPECT_EQ(text("txtFirst"), "CARLO \n01':07\".000");
    // "WORLD" shows the world again and keeps the stored country.
    board().ddCountry->setValue(0);
    settleFrames();
    // "-1" is the code text for the world; the stored country index is checked separately because
    // the two part ways here.
    EXPECT_EQ(text("txtCountryCode"), "-1");
    EXPECT_EQ(clsOptions::flagIndex, italy);
    EXPECT_EQ(text("txtFirst"), "ANNA \n01':05\".250");
}

TEST_F(LeaderboardScreen, FriendsOnly) {
    stageBoard({{"a", timeRecord("00:01:05.250000", "ANNA", "FR")},
                {"b", timeRecord("00:01:04.000000", "BEA", "IT")},
                {"me", timeRecord("00:01:06.000000", "ME", "IT")},
                {"z", timeRecord("00:01:01.000000", "ZED", "FR")}});
    // The player has no record in this node, so the player's row on the Italian board can come
    // only from the world board.
    stageBoard({{"b", timeRecord("00:01:04.000000", "BEA", "IT")}}, "IT");
    // Friends are the keys of this node with empty values; names and times come from the board
    // records.
    store().set("Player/me/Friends", {{"a", ""}, {"b", ""}});
    openStage();
    board().switchFriendsOnly();
    settleFrames();
    EXPECT_TRUE(clsOptions::showOnlyFriends);
    EXPECT_EQ(buttonText("btnFriendsOnly"), "ON");
    // ZED has the best time but is not a friend, so he is absent and the places are counted among
    // friends and player only.
    EXPECT_EQ(text("txtFirst"), "BEA \n01':04\".000");
    EXPECT_EQ(text("txtSecond"), "ANNA\n01':05\".250");
    EXPECT_EQ(text("txtThird"), "ME\n01':06\".000");
    EXPECT_EQ(board().ownPosition(), 3);

    // On the Italian board only the Italian friend, and the player's own world record.
    board().ddCountry->setValue(entryOf("IT"));
    settleFrames();
    EXPECT_EQ(text("txtFirst"), "BEA \n01':04\".000");
    EXPECT_EQ(text("txtSecond"), "ME\n01':06\".000");
    EXPECT_EQ(text("txtThird"), "");

    // The same call switches back, so the button's text and colour must both return to the off
    // state.
    board().switchFriendsOnly();
    settleFrames();
    EXPECT_EQ(buttonText("btnFriendsOnly"), "OFF");
    EXPECT_EQ(board().btnFriendsOnly->getComponent<engine::ui::Button>()->colors.normal, engine::Color::rgb(255, 0, 0));
}

TEST_F(LeaderboardScreen, FriendsOnlyDrawsEachAnswerAsItArrives) {
    stageBoard({{"a", timeRecord("00:01:05.250000", "ANNA", "FR")},
                {"b", timeRecord("00:01:04.000000", "BEA", "IT")},
                {"me", timeRecord("00:01:06.000000", "ME", "IT")}});
    store().set("Player/me/Friends", {{"a", ""}, {"b", ""}});
    // Opened before the reads are held, so the ordinary first load finishes and only the friends'
    // reads stay pending.
    openStage();
    // The own record and each friend's record are read from the board node: hold them all.
    auto& held = holdReads();
    held.hold("Leaderboard/1/WW/LeaderboardStage/L1S2");
    board().switchFriendsOnly();
    settleFrames();
    ASSERT_EQ(held.held().size(), 3u);  // the own record, then friends a and b
    EXPECT_TRUE(shown("pnlLoading"));
    // Releasing index 0 removes that read and moves the next one up, so the same index twice lets
    // through the own record and then friend a.
    ASSERT_TRUE(held.release("Leaderboard/1/WW/LeaderboardStage/L1S2", 0));
    ASSERT_TRUE(held.release("Leaderboard/1/WW/LeaderboardStage/L1S2", 0));
    settleFrames();
    // Friend a's answer is drawn with the own record; b is still under way, the board is drawn.
    EXPECT_EQ(text("txtFirst"), "ANNA \n01':05\".250");
    EXPECT_EQ(text("txtSecond"), "ME\n01':06\".000");
    EXPECT_FALSE(shown("pnlLoading"));
    // The last answer belongs to the fastest of the three: it must be sorted in at the top, moving
    // the player from second to third, and not appended.
    ASSERT_TRUE(held.release("Leaderboard/1/WW/LeaderboardStage/L1S2", 0));
    settleFrames();
    EXPECT_EQ(text("txtFirst"), "BEA \n01':04\".000");
    EXPECT_EQ(board().ownPosition(), 3);
    EXPECT_FALSE(shown("pnlLoading"));
}

TEST_F(LeaderboardScreen, FriendsOnlyWithoutFriendsShowsThePlayerAlone) {
    // No friends node is written at all. ANNA is faster, so she would take first place if the
    // filter fell back to the whole board.
    stageBoard({{"a", timeRecord("00:01:05.250000", "ANNA", "FR")}, {"me", timeRecord("00:01:06.000000", "ME", "IT")}});
    openStage();
    board().switchFriendsOnly();
    settleFrames();
    EXPECT_EQ(text("txtFirst"), "ME \n01':06\".000");
    EXPECT_EQ(text("txtSecond"), "");
    EXPECT_FALSE(shown("pnlLoading"));
}

TEST_F(LeaderboardScreen, AnOlderAnswerNeverOverwritesANewerLoad) {
    store().set("Leaderboard/1/WW/LeaderboardLevel/L1", {{"a", timeRecord("00:20:00", "ANNA", "FR")}});
    store().set("Leaderboard/1/WW/LeaderboardLevel/L2", {{"b", timeRecord("00:30:00", "BEA", "FR")}});
    openTime(1, 0);
    // Two changes in one frame: both reads are issued, only the second may draw.
    board().ddLevel->setValue(2);
    board().ddLevel->setValue(1);
    settleFrames();
    EXPECT_EQ(text("txtFirst"), "ANNA \n00H:20':00\".000");
    // The harder order: entry 0 issues no read of its own, yet choosing it must still make the
    // pending answer for level 2 stale. Otherwise BEA would appear on a board with no level
    // selected.
    board().ddLevel->setValue(1 + 1);
    board().ddLevel->setValue(0);
    settleFrames();
    EXPECT_EQ(text("txtFirst"), "");
    EXPECT_FALSE(shown("pnlLoading"));
}

// ---------------------------------------------------------------- replay

struct ReplayCase {
    const char* name;
    int finished;  // stages of level 1 finished at the player's difficulty
    // Five is the lowest count that shows the button; the first two cases differ only in this
    // number.
    int tokens;
    int stage;     // the board's stage (0: the level total)
    bool shown;
};

TEST_F(LeaderboardScreen, ReplayButton) {
    // Each refusal has a single cause: the third and fourth cases have 50 tokens, so only the
    // unfinished stage or the level total can hide the button.
    const ReplayCase cases[] = {
        {"finished stage, 5 tokens", 2, 5, 2, true},
        {"finished stage, 4 tokens", 2, 4, 2, false},
        {"stage beyond the finished ones", 1, 50, 2, false},
        {"level total", 3, 50, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the scores of the case before. Without this, S2 from the first two cases would
        // still count as finished in the third, where only S1 may.
        store().set("PersonalScore/me", nullptr);
        for (int s = 1; s <= c.finished; ++s)
            store().set(fmt::format("PersonalScore/me/1/L1/S{}", s), timeRecord("00:01:00.000000", "ME", "IT"));
        clsOptions::nToken = c.tokens;
        clsOptions::leaderboardLevel = 1;
        clsOptions::leaderboardStage = c.stage;
        open(leaderboards::kLeaderBoardTimeScene);
        EXPECT_EQ(shown("btnReplay"), c.shown);
    }
}

TEST_F(LeaderboardScreen, ReplayMarksTheRaceAndOpensThePresentation) {
    // Held in a named variable so that it lives to the end of the test and not just to the end of
    // this statement.
    const auto standIn = testsupport::standInScene("Presentation");
    store().set("PersonalScore/me/1/L1", {{"S1", timeRecord("00:01:00.000000", "ME", "IT")},
                                             {"S2", timeRecord("00:01:00.000000", "ME", "IT")}});
    clsOptions::leaderboardLevel = 1;
    clsOptions::leaderboardStage = 2;
    // Differs from the board's level 1, so the check after Replay() proves that the race takes the
    // board's level and not the player's.
    clsOptions::level = 3;
    openStage();
    ASSERT_TRUE(shown("btnReplay"));
    board().Replay();
    // Read right after the call, before another frame runs: the race must be marked before the
    // next scene can look at it.
    EXPECT_EQ(clsOptions::level, 1);
    EXPECT_EQ(clsStages::idStage, 2);
    EXPECT_TRUE(clsOptions::replayCase);
    EXPECT_FALSE(clsOptions::showLevelPresentation);
    EXPECT_EQ(clsOptions::nToken, 50);  // the presentation charges, not this screen
    // The scene change needs both frames and finished store requests, so each pass advances the
    // two. The limit of 200 turns a change that never happens into a failed expectation rather
    // than an endless loop.
    for (int i = 0; i < 200 && game->engine().activeScene() != "Presentation"; ++i) {
        game->frames(1);
        store().settle(1);
    }
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
}

TEST_F(LeaderboardScreen, AReplayWhoseStageCannotLoadCanBeTriedAgain) {
    const auto standIn = testsupport::standInScene("Presentation");
    testsupport::LogCapture log;
    store().set("PersonalScore/me/1/L1", {{"S1", timeRecord("00:01:00.000000", "ME", "IT")},
                                             {"S2", timeRecord("00:01:00.000000", "ME", "IT")}});
    openStage();
    ASSERT_TRUE(shown("btnReplay"));
    // Damaged only after the button is visible, so the failure falls into the replay itself; the
    // returned value is what the restore needs.
    const std::string good = damageStageDatabase();
    board().Replay();
    settleFrames();
    ASSERT_TRUE(log.contains("Replay: the stage could not be loaded"));
    // A failed load must leave the player on the board, where the button can be pressed again.
    EXPECT_EQ(game->engine().activeScene(), std::string(leaderboards::kLeaderBoardTimeScene));
    // The database is readable again: the same button replays the stage.
    restoreStageDatabase(good);
    // Called on the same open screen, without reopening it, so any "already replaying" state left
    // by the failed attempt would block this second try.
    board().Replay();
    for (int i = 0; i < 200 && game->engine().activeScene() != "Presentation"; ++i) {
        game->frames(1);
        store().settle(1);
    }
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
    // Shows that the stage data was really loaded this time, not only that the scene changed.
    EXPECT_EQ(clsStages::partenza, "Town2");
}

}  // namespace
