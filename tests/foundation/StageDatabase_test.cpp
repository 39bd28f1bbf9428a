// The stage database: which file is read, how a row fills the stage record, and the six queries.
#include <gtest/gtest.h>

#include <limits>

#include <fstream>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "support/StageFixture.hpp"
#include "support/TempFolder.hpp"

using foundation::StageDatabaseError;
using testsupport::StageFixtureDb;
using testsupport::TempDataFolder;

namespace {

// Copies the list for comparison and turns a null list into an empty vector. The two cases look
// the same afterwards, so a test that cares about the difference has to check the pointer itself.
std::vector<int> ints(const clsStages::IntList& l) { return l ? *l : std::vector<int>{}; }
std::vector<std::string> texts(const clsStages::TextList& l) { return l ? *l : std::vector<std::string>{}; }

// Gives each test a fresh data folder with an ordinary stage database in it, and resets the static
// options and stage record before and after. The stage record keeps values from one load to the
// next, so without these resets the result of a test would depend on what ran before it.
class StageDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
        // Not a test driver's name, so queries read KLOVdb.s3db, the file created on the next
        // line.
        clsOptions::pilotName = "MARIO";
        db = std::make_unique<StageFixtureDb>(folder.data() / "KLOVdb.s3db");
    }
    void TearDown() override {
        db.reset();
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
    }
    // The loader takes no arguments: it reads the wanted level and stage from these two static
    // fields. It returns the number of rows it found, and the fields keep the values set here even
    // when the load finds nothing or throws.
    int load(int level, int stage) {
        clsOptions::level = level;
        clsStages::idStage = stage;
        return dbManager::loadStageFromFile();
    }

    // Declared before db so that it is destroyed after it; the database file lives in this folder.
    TempDataFolder folder;
    std::unique_ptr<StageFixtureDb> db;
    dbManager manager;
};

// Uses no fixture because only names are compared and no file is opened. The whole name must
// match, including case, so an added digit, a leading space or lower case all lead to the ordinary
// file.
TEST(StageDatabaseFile, TestDriverNamesPickTheTestFile) {
    clsOptions::resetForTesting();
    struct Case {
        const char* pilot;
        const char* file;
    } cases[] = {
        {"KESTREL417", "KLOVdbTest.s3db"}, {"KESTREL562", "KLOVdbTest.s3db"}, {"kestrel417", "KLOVdb.s3db"},
        {"KESTREL4170", "KLOVdb.s3db"},    {" KESTREL417", "KLOVdb.s3db"},    {"MARIO", "KLOVdb.s3db"},
        {"", "KLOVdb.s3db"},
    };
    for (const auto& c : cases) EXPECT_EQ(foundation::stageDatabaseFileName(c.pilot), c.file) << c.pilot;

    // Assigning the list replaces the built-in names instead of adding to them, which is why a
    // name accepted above is refused two lines further down.
    clsOptions::testDriverNames = {"TESTER", ""};
    EXPECT_EQ(foundation::stageDatabaseFileName("TESTER"), "KLOVdbTest.s3db");
    EXPECT_EQ(foundation::stageDatabaseFileName("KESTREL417"), "KLOVdb.s3db");
    EXPECT_EQ(foundation::stageDatabaseFileName(""), "KLOVdb.s3db");  // an empty setting matches nobody

    // The text is split at commas and the spaces around each name are dropped, giving ALPHA and
    // BETA.
    clsOptions::setTestDriverNames(" ALPHA , BETA");  // as given on the command line
    EXPECT_EQ(foundation::stageDatabaseFileName("ALPHA"), "KLOVdbTest.s3db");
    EXPECT_EQ(foundation::stageDatabaseFileName("BETA"), "KLOVdbTest.s3db");
    clsOptions::setTestDriverNames("SOLO");
    EXPECT_EQ(foundation::stageDatabaseFileName("SOLO"), "KLOVdbTest.s3db");
    EXPECT_EQ(foundation::stageDatabaseFileName(""), "KLOVdb.s3db");
    clsOptions::resetForTesting();
}

// Both files hold level 1, stage 1 with different towns, so the answer shows which file was read.
// The same manager is used before and after the pilot name changes: the file is chosen at each
// query, not once when the manager is made.
TEST_F(StageDatabaseTest, QueriesReadTheFileOfTheDriver) {
    db->stage(1, 1, StageFixtureDb::basic("Roma", "Napoli", 20));
    StageFixtureDb test(folder.data() / "KLOVdbTest.s3db");
    test.stage(1, 1, StageFixtureDb::basic("TestStart", "TestEnd", 5));

    EXPECT_EQ(manager.getStartFromDB("1", "1"), "Roma");
    clsOptions::pilotName = "KESTREL562";
    EXPECT_EQ(manager.getStartFromDB("1", "1"), "TestStart");
    EXPECT_EQ(foundation::stageDatabasePath(), folder.data() / "KLOVdbTest.s3db");
}

TEST_F(StageDatabaseTest, FullRowFillsEveryField) {
    // A row maps column positions to SQL literals, so text values carry their own quotes. basic()
    // supplies the columns that a row needs, among them the "hills" start panorama expected below,
    // and insert adds optional ones.
    auto row = StageFixtureDb::basic("Roma", "Napoli", 42);
    row.insert({{7, "10"}, {8, "'sea'"}, {9, "20"}, {10, "'town'"}, {11, "30"}, {12, "'mountain'"},
                {13, "5"}, {14, "'bridgeA'"}, {15, "15"}, {16, "'bridgeB'"},
                {23, "8"}, {24, "'narrowA'"},
                {33, "3"}, {34, "2"},
                {35, "12"}, {36, "'curve_left'"}, {37, "25"}, {38, "'curve_right'"}});
    db->stage(2, 4, row);

    EXPECT_EQ(load(2, 4), 1);
    EXPECT_EQ(clsStages::idStage, 4);
    EXPECT_EQ(clsStages::partenza, "Roma");
    EXPECT_EQ(clsStages::arrivo, "Napoli");
    EXPECT_EQ(clsStages::stageLenght, 42);
    EXPECT_EQ(clsStages::startPanorama, "hills");
    EXPECT_EQ(clsStages::panorama2, "sea");
    EXPECT_EQ(clsStages::panorama3, "town");
    EXPECT_EQ(clsStages::panorama4, "mountain");
    // Collected from positions 7, 9 and 11, while the panoramas come from 8, 10 and 12 between
    // them.
    EXPECT_EQ(ints(clsStages::kmLinkList), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(ints(clsStages::kmBridgeList), (std::vector<int>{5, 15}));
    EXPECT_EQ(texts(clsStages::spriteBridgeList), (std::vector<std::string>{"bridgeA", "bridgeB"}));
    EXPECT_EQ(ints(clsStages::kmBridgeNarrowList), (std::vector<int>{8}));
    EXPECT_EQ(texts(clsStages::spriteBridgeNarrowList), (std::vector<std::string>{"narrowA"}));
    EXPECT_EQ(clsStages::nCones, 3);
    EXPECT_EQ(clsStages::nManAtWork, 2);
    EXPECT_EQ(ints(clsStages::kmCurveList), (std::vector<int>{12, 25}));
    EXPECT_EQ(texts(clsStages::spriteNameCurveList), (std::vector<std::string>{"curve_left", "curve_right"}));
}

// NULL has two meanings here. A single value such as a panorama or the cone count is left as the
// previous stage set it, but lists start again from empty. After stage 2 the cone count is still 3
// from stage 1, while the link list has no entries.
TEST_F(StageDatabaseTest, NullColumnsKeepTheValuesOfTheStageBefore) {
    auto first = StageFixtureDb::basic("A", "B", 10);
    first.insert({{7, "3"}, {8, "'sea'"}, {9, "6"}, {10, "'town'"}, {11, "9"}, {12, "'snow'"}, {33, "3"}, {34, "1"}});
    db->stage(1, 1, first);
    db->stage(1, 2, StageFixtureDb::basic("B", "C", 11));  // every optional column NULL

    ASSERT_EQ(load(1, 1), 1);
    ASSERT_EQ(load(1, 2), 1);
    EXPECT_EQ(clsStages::partenza, "B");
    EXPECT_TRUE(ints(clsStages::kmLinkList).empty());
    ASSERT_TRUE(clsStages::kmLinkList);  // a new, empty list
    EXPECT_EQ(clsStages::panorama2, "sea");
    EXPECT_EQ(clsStages::panorama3, "town");
    EXPECT_EQ(clsStages::panorama4, "snow");
    EXPECT_EQ(clsStages::nCones, 3);
    EXPECT_EQ(clsStages::nManAtWork, 1);
}

// A NULL is skipped in its own list only, so the same index in the two lists need not come from
// the same pair. Here 7 was stored next to bridgeB, yet it is entry 0 of the km list, where the
// picture list has bridgeA.
TEST_F(StageDatabaseTest, KmAndPictureListsOfAPairAreFilledIndependently) {
    auto row = StageFixtureDb::basic("A", "B", 10);
    row.insert({{13, "NULL"}, {14, "'bridgeA'"}, {15, "7"}, {16, "'bridgeB'"}, {35, "4"}, {36, "NULL"}});
    db->stage(1, 1, row);
    ASSERT_EQ(load(1, 1), 1);
    EXPECT_EQ(ints(clsStages::kmBridgeList), (std::vector<int>{7}));
    EXPECT_EQ(texts(clsStages::spriteBridgeList), (std::vector<std::string>{"bridgeA", "bridgeB"}));
    EXPECT_EQ(ints(clsStages::kmCurveList), (std::vector<int>{4}));
    EXPECT_TRUE(texts(clsStages::spriteNameCurveList).empty());
    // Readers go through the guarded accessor.
    EXPECT_EQ(clsStages::entry(clsStages::spriteNameCurveList, 0), std::nullopt);
    // entry() gives no value for an index past the end or for a null list, so lists of unequal
    // length can be read without checking sizes first.
    EXPECT_EQ(clsStages::entry(clsStages::kmBridgeList, 0), 7);
    EXPECT_EQ(clsStages::entry(clsStages::kmBridgeList, 1), std::nullopt);
    EXPECT_EQ(clsStages::entry(clsStages::IntList{}, 0), std::nullopt);
}

TEST_F(StageDatabaseTest, NumbersConvertWhateverTheirStorageClass) {
    struct Case {
        const char* literal;
        int expected;
    } cases[] = {
        {"17", 17},   {"17.4", 17}, {"17.6", 18},   {"12.5", 12}, {"13.5", 14},  // halves to even
        {"'42'", 42}, {"' 7 '", 7}, {"'3.6'", 4},   {"'2,4'", 2}, {"-3", -3},
    };
    int stage = 1;
    for (const auto& c : cases) {
        auto row = StageFixtureDb::basic("A", "B", 10);
        // The literal goes into a required number, an optional number and a list entry, so all
        // three must convert alike. Assigning through [] replaces the length that basic() already
        // set.
        row[5] = c.literal;   // length
        row[33] = c.literal;  // cones
        row[13] = c.literal;  // a bridge km
        db->stage(1, stage, row);
        ASSERT_EQ(load(1, stage), 1) << c.literal;
        EXPECT_EQ(clsStages::stageLenght, c.expected) << c.literal;
        EXPECT_EQ(clsStages::nCones, c.expected) << c.literal;
        EXPECT_EQ(ints(clsStages::kmBridgeList), std::vector<int>{c.expected}) << c.literal;
        // Each literal needs a stage number of its own: a second row under the same number would
        // make load return 2.
        ++stage;
    }
    // A stage number stored as text still selects its row, and position 2 converts.
    db->exec("UPDATE Stages SET Stage = '30' WHERE Stage = 1");
    EXPECT_EQ(load(1, 30), 1);
    EXPECT_EQ(clsStages::idStage, 30);
}

TEST_F(StageDatabaseTest, MissingStageChangesNothing) {
    auto row = StageFixtureDb::basic("Roma", "Napoli", 20);
    row.insert({{13, "5"}, {14, "'b'"}, {33, "4"}});
    db->stage(1, 1, row);
    ASSERT_EQ(load(1, 1), 1);
    // Holds the list object itself, so the last check can tell an untouched list from a new one
    // with equal contents.
    auto bridges = clsStages::kmBridgeList;

    EXPECT_EQ(load(1, 9), 0);
    EXPECT_EQ(clsStages::idStage, 9);  // the number the caller set
    EXPECT_EQ(clsStages::partenza, "Roma");
    EXPECT_EQ(clsStages::stageLenght, 20);
    EXPECT_EQ(clsStages::nCones, 4);
    EXPECT_EQ(clsStages::kmBridgeList, bridges);  // the same list object
}

TEST_F(StageDatabaseTest, ALoadStoresNewListsAndLeavesOldReferencesAlone) {
    auto a = StageFixtureDb::basic("A", "B", 10);
    a.insert({{13, "1"}, {14, "'x'"}});
    auto b = StageFixtureDb::basic("B", "C", 10);
    b.insert({{13, "2"}, {14, "'y'"}, {15, "3"}, {16, "'z'"}});
    db->stage(1, 1, a);
    db->stage(1, 2, b);
    ASSERT_EQ(load(1, 1), 1);
    // Keeps the list of the first stage alive across the next load. It must still hold 1
    // afterwards, so a load has to put new lists in place and must not clear or refill the old
    // ones.
    auto kept = clsStages::kmBridgeList;
    ASSERT_EQ(load(1, 2), 1);
    EXPECT_EQ(*kept, std::vector<int>{1});
    EXPECT_EQ(ints(clsStages::kmBridgeList), (std::vector<int>{2, 3}));
}

// Rows for the same stage are applied one after another. The second row replaces the towns and the
// length, but its cone column is NULL, so the 5 from the first row stays; list entries are added
// in row order.
TEST_F(StageDatabaseTest, SeveralRowsKeepTheLastScalarsAndEveryListEntry) {
    auto a = StageFixtureDb::basic("A", "B", 10);
    a.insert({{13, "1"}, {14, "'x'"}, {33, "5"}});
    auto b = StageFixtureDb::basic("C", "D", 12);
    b.insert({{13, "2"}, {14, "'y'"}});
    db->stage(1, 1, a);
    db->stage(1, 1, b);
    ASSERT_EQ(load(1, 1), 2);
    EXPECT_EQ(clsStages::partenza, "C");
    EXPECT_EQ(clsStages::stageLenght, 12);
    EXPECT_EQ(clsStages::nCones, 5);
    EXPECT_EQ(ints(clsStages::kmBridgeList), (std::vector<int>{1, 2}));
    EXPECT_EQ(texts(clsStages::spriteBridgeList), (std::vector<std::string>{"x", "y"}));
}

TEST_F(StageDatabaseTest, AnUnreadableColumnFailsTheLoadAndChangesNothing) {
    db->stage(1, 1, StageFixtureDb::basic("Roma", "Napoli", 20));
    ASSERT_EQ(load(1, 1), 1);
    struct Case {
        int position;
        const char* literal;
    } cases[] = {{13, "'five'"}, {5, "NULL"}, {3, "NULL"}, {33, "X'00'"}, {35, "'1e40'"}, {7, "'inf'"}};
    int stage = 2;
    for (const auto& c : cases) {
        auto row = StageFixtureDb::basic("Bad", "Row", 99);
        row[c.position] = c.literal;
        db->stage(1, stage, row);
        EXPECT_THROW(load(1, stage), StageDatabaseError) << c.position << " " << c.literal;
        // The bad rows also carry readable values, "Bad" and 99. Seeing the old ones here shows
        // that nothing is stored until the complete row has been converted.
        EXPECT_EQ(clsStages::partenza, "Roma");
        EXPECT_EQ(clsStages::stageLenght, 20);
        ++stage;
    }
}

TEST_F(StageDatabaseTest, CountStartEndAndNextStage) {
    db->stage(3, 1, StageFixtureDb::basic("Madrid", "Toledo", 10));
    db->stage(3, 2, StageFixtureDb::basic("Toledo", "Cordoba", 10));
    db->stage(3, 3, StageFixtureDb::basic("Cordoba", "Sevilla", 10));
    db->stage(4, 1, StageFixtureDb::basic("Paris", "Lyon", 10));

    EXPECT_EQ(manager.getNStageFromDB(3), 3);
    EXPECT_EQ(manager.getNStageFromDB(4), 1);
    // A level without rows counts as 0 and is not an error.
    EXPECT_EQ(manager.getNStageFromDB(7), 0);

    EXPECT_EQ(manager.getStartFromDB("3", "2"), "Toledo");
    EXPECT_EQ(manager.getEndFromDB("3", "2"), "Cordoba");
    // A missing stage gives an empty string here, whereas the query for the next stage below gives
    // no value at all.
    EXPECT_EQ(manager.getStartFromDB("3", "9"), "");
    EXPECT_EQ(manager.getEndFromDB("8", "1"), "");
    EXPECT_EQ(manager.getStartFromDB(3, 3), "Cordoba");
    EXPECT_EQ(manager.getEndFromDB(3, 3), "Sevilla");

    clsOptions::level = 3;
    clsStages::idStage = 1;
    // Takes the level and the current stage from the static fields and looks up the stage after
    // it: with idStage at 1 the answer is the row of stage 2.
    auto next = manager.getNextStartAndEndStageFromDB();
    EXPECT_EQ(next.start, "Toledo");
    EXPECT_EQ(next.finish, "Cordoba");
    clsStages::idStage = 3;  // the last stage of the level
    next = manager.getNextStartAndEndStageFromDB();
    EXPECT_EQ(next.start, std::nullopt);
    EXPECT_EQ(next.finish, std::nullopt);
    // Stage ids at the edges of the integer range have no neighbour past the edge.
    db->stage(3, std::numeric_limits<int>::max(), StageFixtureDb::basic("Edge", "Edge", 10));
    // Adding 1 to the largest int is undefined behaviour, so the query has to notice this case
    // before it adds. The row stored at that number must not come back as its own successor
    // either.
    clsStages::idStage = std::numeric_limits<int>::max();
    next = manager.getNextStartAndEndStageFromDB();
    EXPECT_EQ(next.start, std::nullopt);
    clsStages::idStage = std::numeric_limits<int>::min();
    EXPECT_EQ(manager.getStartFromDB(3, clsStages::idStage), "");
}

TEST_F(StageDatabaseTest, RegionNameOfTheLevel) {
    db->level(1, "ITALY");
    db->level(2, "SPAIN");
    clsOptions::country = "before";
    clsOptions::level = 2;
    manager.getCountryFromLevelDB();
    EXPECT_EQ(clsOptions::country, "SPAIN");
    clsOptions::level = 11;
    manager.getCountryFromLevelDB();
    EXPECT_EQ(clsOptions::country, "SPAIN");  // no row: unchanged
}

// Level and stage numbers may be given as text, but each must be a whole number; leading space is
// accepted. "1.5" is refused although a fraction stored in a column is rounded. The bad text is
// tried as the level in one query and as the stage in the other.
TEST_F(StageDatabaseTest, TextArgumentsThatAreNotNumbersAreRefused) {
    db->stage(1, 1, StageFixtureDb::basic("Roma", "Napoli", 20));
    for (const char* bad : {"1 OR 1=1", "1; DROP TABLE Stages", "", "one", "1.5"}) {
        EXPECT_THROW(manager.getStartFromDB(bad, "1"), StageDatabaseError) << bad;
        EXPECT_THROW(manager.getEndFromDB("1", bad), StageDatabaseError) << bad;
    }
    EXPECT_EQ(manager.getStartFromDB(" 1", "1"), "Roma");
    EXPECT_EQ(manager.getNStageFromDB(1), 1);  // the table is still there
}

TEST_F(StageDatabaseTest, QueriesFailWithoutAFileOrTableAndNeverCreateTheFile) {
    // The fixture lets go of its database before the file is deleted.
    db.reset();
    std::filesystem::remove(folder.data() / "KLOVdb.s3db");
    EXPECT_THROW(manager.getNStageFromDB(1), StageDatabaseError);
    EXPECT_THROW(manager.getCountryFromLevelDB(), StageDatabaseError);
    EXPECT_THROW(dbManager::loadStageFromFile(), StageDatabaseError);
    // A failed query must not leave an empty database behind, since later queries would then find
    // a file without its tables.
    EXPECT_FALSE(std::filesystem::exists(folder.data() / "KLOVdb.s3db"));

    {
        // Makes the file again and then removes one table. The region query fails without Levels,
        // while counting stages still works because it does not need that table. The block ends
        // before the queries, so the fixture object is gone by then.
        StageFixtureDb other(folder.data() / "KLOVdb.s3db");
        other.exec("DROP TABLE Levels");
    }
    EXPECT_THROW(manager.getCountryFromLevelDB(), StageDatabaseError);
    EXPECT_EQ(manager.getNStageFromDB(1), 0);  // the connection of the failed query was closed

    std::filesystem::resize_file(folder.data() / "KLOVdb.s3db", 0);
    {
        // The inner block closes the stream, so the text is written to the file before the query
        // opens it.
        std::ofstream damaged(folder.data() / "KLOVdb.s3db", std::ios::binary);
        damaged << "this is not a database file, only some text that is long enough to be looked at";
    }
    // A file that exists but holds no database is reported with the same exception type as a
    // missing one, so callers need only one handler.
    EXPECT_THROW(manager.getNStageFromDB(1), StageDatabaseError);
}

}  // namespace
