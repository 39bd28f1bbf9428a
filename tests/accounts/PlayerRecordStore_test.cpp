// The new record, the registration counters and the daily access log, written through the game's
// database client to a temporary store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "accounts/LoginController.hpp"
#include "foundation/clsOptions.hpp"
#include "support/TempStore.hpp"

using nlohmann::json;
using testsupport::TempDataFolder;
using testsupport::TempStore;

namespace {

// Runs LoginController's writes against a temporary store and reads the resulting nodes back by
// path. The calls only begin the work, so store.settle() has to come between a call and the reads
// that check it. The store's clock is set by hand, which makes the dates and times in the records
// predictable. The static clsOptions is reset before and after each test, so a language set by one
// does not reach the next.
class PlayerRecordStore : public ::testing::Test {
protected:
    void SetUp() override {
        clsOptions::resetForTesting();
        store.clock().set(clock);
    }
    void TearDown() override { clsOptions::resetForTesting(); }
    foundation::Clock::time_point clock = foundation::utcTime(2026, 12, 27, 15, 4);
    // Must stay declared above store, which is built from it. Members are destroyed in reverse
    // order, so the store goes before its folder.
    TempDataFolder folder;
    TempStore store{folder};
};

TEST_F(PlayerRecordStore, NewRecordReplacesAnythingAndReadsAsTheGoldenTree) {
    // Friends is not part of a new record, so the whole-tree comparison below fails if the write
    // merges with the old node instead of replacing it.
    store.set("Player/uid1", {{"Friends", {{"someone", ""}}}, {"pilota", "OLD"}});
    clsOptions::language = "ITA";
    LoginController::writeNewPlayer(*store.services(), "uid1", "blue", "MARIO", "IT", 1, 1, 3);
    store.settle();

    // Built with the same clock value as the store, so the dates agree. The literal checks that
    // follow do not depend on newPlayerTree being right.
    json expected = LoginController::newPlayerTree({"blue", "MARIO", "IT", 1, 1, 3}, "ITA", clock);
    EXPECT_EQ(store.get("Player/uid1"), expected);
    EXPECT_EQ(store.get("Player/uid1/carSelected/3"), "blue");
    EXPECT_EQ(store.get("Player/uid1/nToken/5"), 50);
    EXPECT_EQ(store.get("Player/uid1/TokenBlock/1/Data"), "27/12/2026");
    EXPECT_EQ(store.get("Player/uid1/Language"), "ITA");
}

// The record a sign-up leaves in the database, as text against the checked-in file: a key renamed,
// moved, added or dropped, or a value stored in another form (1.0 for 1, "50" for 50), fails here.
TEST_F(PlayerRecordStore, SignUpWritesExactlyTheGoldenRecord) {
    clsOptions::language = "RUS";
    LoginController::writeNewPlayer(*store.services(), "uid7", "blue", "MARIO", "IT", 1, 1, 3);
    store.settle();
    const std::string stored = store.get("Player/uid7").dump(2) + "\n";

    namespace fs = std::filesystem;
    const fs::path golden = fs::path(KLOV_SOURCE_DIR) / "tests" / "accounts" / "golden" / "new_player_record.json";
    if (std::getenv("KLOV_UPDATE_GOLDEN")) {
        std::ofstream(golden) << stored;
        GTEST_SKIP() << "golden record written to " << golden;
    }
    std::stringstream expected;
    expected << std::ifstream(golden).rdbuf();
    EXPECT_EQ(expected.str(), stored) << "a new record is laid out differently; if that is meant, run with KLOV_UPDATE_GOLDEN=1";
}

TEST_F(PlayerRecordStore, AnInvalidUserIdWritesNothing) {
    // A slash would split the id into two path levels, and the empty id below would leave no node
    // of its own under Player. The country is a valid one, so the missing Counter shows that the
    // whole registration is dropped.
    LoginController::writeNewPlayer(*store.services(), "a/b", "blue", "MARIO", "IT", 1, 1, 3);
    LoginController::writeNewPlayer(*store.services(), "", "blue", "MARIO", "IT", 1, 1, 3);
    store.settle();
    EXPECT_TRUE(store.get("Player").is_null());
    EXPECT_TRUE(store.get("Counter").is_null());
}

TEST_F(PlayerRecordStore, RegistrationCounters) {
    struct Case {
        const char* name;
        // A null stored value means the counter does not exist yet. Each counter is handled on its
        // own: with "four" and 10 stored, the country keeps its text while the world goes to 11.
        json storedCountry, storedWorld;
        json country, world;
    } cases[] = {
        {"absent", nullptr, nullptr, 1, 1},
        {"integers", 4, 10, 5, 11},
        {"texts", "4", "10", 5, 11},
        {"whole floats", 4.0, 10.0, 5, 11},
        {"unparseable country", "four", 10, "four", 11},
        {"unparseable world", 4, 1.5, 5, 1.5},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Clears the counters of the previous row, which would otherwise carry over into the
        // "absent" values of another.
        store.set("Counter", nullptr);
        if (!c.storedCountry.is_null()) store.set("Counter/FR", c.storedCountry);
        if (!c.storedWorld.is_null()) store.set("Counter/WW", c.storedWorld);
        LoginController::writeNewPlayer(*store.services(), "user" + std::to_string(n++), "blue", "JEAN", "FR", 1, 1, 3);
        store.settle();
        EXPECT_EQ(store.get("Counter/FR"), c.country) << c.name;
        EXPECT_EQ(store.get("Counter/WW"), c.world) << c.name;
    }
}

TEST_F(PlayerRecordStore, ACountryThatIsNotACodeOnlyCountsTheWorld) {
    // WW is the key of the world counter itself. Taken as a country it would be counted twice and
    // give 2 instead of 1.
    LoginController::writeNewPlayer(*store.services(), "u1", "blue", "MARIO", "WW", 1, 1, 3);
    store.settle();
    EXPECT_EQ(store.get("Counter"), json({{"WW", 1}}));
}

TEST_F(PlayerRecordStore, DailyAccessLogAcrossMidnight) {
    // A visit at 23:59:30 whose answer arrives after midnight still belongs to the day it began.
    store.clock().set(foundation::utcTime(2026, 12, 31, 23, 59, 30));
    // Not settled until the clock has passed midnight, so the day and the time must both be taken
    // when the call is made.
    LoginController::logAccess(*store.services(), "u1");
    store.clock().set(foundation::utcTime(2027, 1, 1, 0, 0, 30));
    store.settle();
    EXPECT_EQ(store.get("LastAccess"), json({{"2026-12-31", {{"00000_Counter", 1}, {"u1", "11:59 PM"}}}}));

    // The first visit after midnight starts the new day with 1.
    LoginController::logAccess(*store.services(), "u1");
    store.settle();
    // On the 12-hour clock 00:00:30 reads 12:00 AM, not 0:00 AM.
    EXPECT_EQ(store.get("LastAccess/2027-01-01"), json({{"00000_Counter", 1}, {"u1", "12:00 AM"}}));

    // Same user again that day: the counter stays, the time is the later one; a second user counts.
    store.clock().set(foundation::utcTime(2027, 1, 1, 13, 45));
    LoginController::logAccess(*store.services(), "u1");
    store.settle();
    LoginController::logAccess(*store.services(), "u2");
    store.settle();
    // u1 made the count 1 just after midnight and only changes its time at 13:45; u2 then brings
    // it to 2.
    EXPECT_EQ(store.get("LastAccess/2027-01-01"),
              json({{"00000_Counter", 2}, {"u1", "1:45 PM"}, {"u2", "1:45 PM"}}));
    EXPECT_EQ(store.get("LastAccess/2026-12-31/00000_Counter"), 1);
}

}  // namespace
