/*
 * Runs the tree database against real SQLite files in temporary folders and checks which keys it
 * accepts, the order its queries deliver, how writes reshape the tree, and what happens when the
 * file is foreign, locked or full. Most tests change the tree through a reference and read a
 * snapshot back; where a failure is expected, the test keeps the task, drives it to its end and
 * looks at its error kind and message. Fixture tests start from an empty, unseeded store, while
 * the DatabaseFiles tests open their own to choose seeding, options or a broken file. Several
 * tests open a second client or a raw SQLite connection on the same file, to see what reached the
 * disk or to hold the write lock.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/core/Paths.hpp"
#include "platform/backend/Database.hpp"
#include "support/Tasks.hpp"
#include "support/TempFolder.hpp"

using backend::DataSnapshot;
using backend::Database;
using backend::ErrorKind;
using nlohmann::json;
using testsupport::finished;
using testsupport::read;
using testsupport::write;

namespace {

// Keeps the order in which the snapshot yields its children, so comparing the result with a vector
// checks order as well as membership.
std::vector<std::string> keysOf(const DataSnapshot& s) {
    std::vector<std::string> keys;
    for (const auto& c : s.children()) keys.push_back(c.key());
    return keys;
}

// GoogleTest builds a new fixture for each TEST_F, so no test sees another's data.
class DatabaseTest : public ::testing::Test {
protected:
    // Must stay above db: members are built in order and destroyed in reverse, so the folder
    // exists before the store is opened in it and outlives the client.
    testsupport::TempFolder dir;
    // Unseeded, so the root is missing at first and a test can compare the whole tree with just
    // what it wrote.
    Database db{dir / "store.sqlite", backend::DatabaseOptions::withoutSeed()};
};

TEST(TreeKeys, SegmentRule) {
    // Text outside ASCII is fine as long as it is UTF-8: "città" passes, while the bytes FF FE,
    // which never occur in UTF-8, do not. Control characters are refused at both ends of the ASCII
    // range (01, tab, 7F), and so is a key of 769 bytes.
    struct Case { std::string key; bool valid; } cases[] = {
        {"abc", true}, {"Player", true}, {"00000_Counter", true}, {"2026-12-27", true}, {"L1", true},
        {"a b", true}, {"città", true}, {"", false}, {"a/b", false}, {"a.b", false}, {"a#", false},
        {"$x", false}, {"[0]", false}, {"a]", false}, {std::string("a\x01"), false}, {"tab\t", false},
        {"\x7f", false}, {std::string("\xff\xfe"), false}, {std::string(769, 'k'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(backend::isValidKey(c.key), c.valid) << "key: " << c.key;
}

TEST_F(DatabaseTest, InvalidPathsFaultWithInvalidInputAndWriteNothing) {
    // The first four have an empty segment (the whole path, the middle, the end, the start); the
    // others hold a character that no key may contain.
    const std::string bad[] = {"", "a//b", "a/", "/a", "a.b", "x#y", "p$", "l[0]", "r]", std::string("c\nd")};
    for (const auto& path : bad) {
        // A bad path does not fail here. child() hands back an invalid reference, and the error
        // arrives as a faulted task once that reference is read or written.
        auto ref = db.root().child(path);
        EXPECT_FALSE(ref.isValid()) << path;
        auto w = ref.setValueAsync(1);
        ASSERT_TRUE(backend::pumpUntil(w));
        EXPECT_TRUE(w.isFaulted()) << path;
        EXPECT_EQ(w.errorKind(), ErrorKind::InvalidInput);
        EXPECT_FALSE(w.errorMessage().empty());
        auto r = ref.getValueAsync();
        ASSERT_TRUE(backend::pumpUntil(r));
        EXPECT_EQ(r.errorKind(), ErrorKind::InvalidInput) << path;
    }
    // Bad keys inside values and update paths are refused the same way.
    auto w1 = db.root().child("ok").setValueAsync(json{{"bad.key", 1}});
    // One good path beside a bad one: the missing root at the end shows that ok/x was not written
    // on its own.
    auto w2 = db.root().updateChildrenAsync({{"ok/x", 1}, {"no#", 2}});
    auto w3 = db.root().child("ok").setRawJsonValueAsync("{\"a\": ");
    // The brackets balance, so the syntax is sound; it is the nesting, 5000 levels deep, that gets
    // this refused.
    auto w4 = db.root().child("ok").setRawJsonValueAsync(std::string(5000, '[') + std::string(5000, ']'));
    for (auto* t : {&w1, &w2, &w3, &w4}) {
        ASSERT_TRUE(backend::pumpUntil(*t));
        EXPECT_EQ(t->errorKind(), ErrorKind::InvalidInput) << t->errorMessage();
    }
    EXPECT_FALSE(read(db.root()).exists());
}

TEST_F(DatabaseTest, LimitsNeedAPositiveCount) {
    write(db.root().child("board"), json{{"a", 1}, {"b", 2}});
    auto board = db.root().child("board").orderByValue();
    // A plain int variable beside the literals: its sign has to survive the conversion to the
    // parameter's type, as "not -1" in the message proves.
    const int minusOne = -1;
    // The lowest 64-bit value has no positive counterpart, so code that negated the count would
    // overflow on it. The last row has two good counts and is refused only because the second
    // limit meets an already limited query.
    struct Case {
        const char* what;
        backend::Query query;
        const char* message;
    } cases[] = {
        {"first 0", board.limitToFirst(0), "limitToFirst needs a positive count, not 0"},
        {"first -1", board.limitToFirst(minusOne), "limitToFirst needs a positive count, not -1"},
        {"last 0", board.limitToLast(0), "limitToLast needs a positive count, not 0"},
        {"last -5", board.limitToLast(-5), "limitToLast needs a positive count, not -5"},
        {"lowest", board.limitToLast(std::numeric_limits<std::int64_t>::min()), "limitToLast needs a positive count"},
        {"limited twice", board.limitToFirst(1).limitToLast(1), "a query can be limited only once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mistake is known as soon as the query is built, yet running the query still gives a
        // task, and that task carries the message.
        EXPECT_FALSE(c.query.isValid());
        auto t = finished(c.query.getValueAsync());
        EXPECT_EQ(t.errorKind(), ErrorKind::InvalidInput);
        EXPECT_NE(t.errorMessage().find(c.message), std::string::npos) << t.errorMessage();
    }
    // The limit calls above returned queries of their own and left board unlimited; otherwise this
    // one would be refused as a second limit.
    EXPECT_EQ(keysOf(read(board.limitToLast(1))), (std::vector<std::string>{"b"}));
}

// The ordering table: each row is a node, a query and the keys it must deliver in order.
TEST_F(DatabaseTest, OrderingTable) {
    // "n" is null and therefore not stored, so no expected list has it. i5 and i5b hold 5 and 5.0,
    // which compare as equal and fall back to key order.
    write(db.root().child("mixed"), json::parse(R"({
        "n": null, "f": false, "t": true, "i5": 5, "d2": 2.5, "neg": -3, "big": 10,
        "s10": "10", "sA": "A", "sa": "a", "se": "é", "o": {"x": 1}, "i5b": 5.0, "t2": true
    })"));
    // tempo is missing in u4, a number in u5, an object in u6 and a text elsewhere, with u1 and u3
    // tied, and 10 and 9 tied. km mixes integers, a float, a text and a boolean, and is missing in
    // u6, 10 and 9.
    write(db.root().child("board"), json::parse(R"({
        "u1": {"tempo": "00:01:10.000000", "pilota": "MARIO", "km": 12},
        "u2": {"tempo": "00:00:59.500000", "pilota": "ANNA", "km": 3.5},
        "u3": {"tempo": "00:01:10.000000", "pilota": "ZED", "km": "7"},
        "u4": {"pilota": "NOTIME", "km": 7},
        "u5": {"tempo": 65, "pilota": "NUMBER", "km": true},
        "u6": {"tempo": {"deep": 1}, "pilota": "OBJ"},
        "10": {"tempo": "00:02:00.000000", "pilota": "TEN"},
        "9": {"tempo": "00:02:00.000000", "pilota": "NINE"}
    })"));
    // Taken as numbers the first keys are -7, 2, 7 and 10, which puts 007 between 2 and 10; a and
    // b follow as texts.
    write(db.root().child("keys"), json::parse(R"({"b": 1, "10": 1, "a": 1, "2": 1, "-7": 1, "007": 1})"));

    auto mixed = db.root().child("mixed");
    auto board = db.root().child("board");
    auto keys = db.root().child("keys");
    // By tempo the whole board runs u4, u5, u2, u1, u3, 9, 10, u6. The first three are thus u4,
    // u5, u2, and the last three are 9, 10, u6, still ascending rather than counted back from the
    // end. The last row passes a bare reference as its query, so plain reads get the same checks.
    struct Row { const char* name; backend::Query query; std::vector<std::string> expected; } rows[] = {
        {"by value: null < false < true < numbers < texts < objects; ties by key", mixed.orderByValue(),
         {"f", "t", "t2", "neg", "d2", "i5", "i5b", "big", "s10", "sA", "sa", "se", "o"}},
        {"by child: missing first, numbers before texts, objects last, ties by key (integer keys first)",
         board.orderByChild("tempo"), {"u4", "u5", "u2", "u1", "u3", "9", "10", "u6"}},
        {"limitToFirst", board.orderByChild("tempo").limitToFirst(3), {"u4", "u5", "u2"}},
        {"limitToLast delivers ascending", board.orderByChild("tempo").limitToLast(3), {"9", "10", "u6"}},
        {"equalTo a text on a child", board.orderByChild("tempo").equalTo("00:01:10.000000"), {"u1", "u3"}},
        {"equalTo is type-sensitive: number 7 is not text \"7\"", board.orderByChild("km").equalTo(7), {"u4"}},
        {"equalTo a text \"7\"", board.orderByChild("km").equalTo("7"), {"u3"}},
        {"equalTo a number matches integer and float alike", mixed.orderByValue().equalTo(5), {"i5", "i5b"}},
        {"equalTo true", board.orderByChild("km").equalTo(true), {"u5"}},
        {"equalTo null selects missing", board.orderByChild("km").equalTo(nullptr), {"9", "10", "u6"}},
        {"equalTo with limitToFirst", board.orderByChild("tempo").equalTo("00:02:00.000000").limitToFirst(1), {"9"}},
        {"by key: 32-bit integer keys first, numerically", keys.orderByKey(), {"-7", "2", "007", "10", "a", "b"}},
        {"by key equal to a key", board.orderByKey().equalTo("u3"), {"u3"}},
        {"by key equal to a missing key", board.orderByKey().equalTo("nobody"), {}},
        {"by key limitToLast", keys.orderByKey().limitToLast(2), {"a", "b"}},
        {"by child pilota equal to a text", board.orderByChild("pilota").equalTo("ANNA"), {"u2"}},
        {"query of a missing node", db.root().child("none").orderByChild("tempo").limitToFirst(1), {}},
        {"plain read lists children in key order", keys, {"-7", "2", "007", "10", "a", "b"}},
    };
    for (const auto& row : rows) {
        auto snap = read(row.query);
        EXPECT_EQ(keysOf(snap), row.expected) << row.name;
        EXPECT_EQ(snap.childrenCount(), row.expected.size()) << row.name;
        // A query that selects no child reports a missing value, just like a read of a node that
        // is not there.
        EXPECT_EQ(snap.exists(), !row.expected.empty()) << row.name;
    }
    // The snapshot of a query carries whole children; the ordered value keeps query order.
    auto top = read(board.orderByChild("tempo").limitToLast(2));
    // The last two by tempo are 10 and u6. pilota is there although the query only ordered by
    // tempo.
    EXPECT_EQ(top.child("10/pilota").value(), "TEN");
    EXPECT_EQ(top.orderedValue().begin().key(), "10");
}

TEST_F(DatabaseTest, QueryOrderFollowsLaterWrites) {
    auto board = db.root().child("b");
    // By t the order starts as b (1), c (2), a (3).
    write(board, json::parse(R"({"a": {"t": 3}, "b": {"t": 1}, "c": {"t": 2}})"));
    EXPECT_EQ(keysOf(read(board.orderByChild("t").limitToFirst(2))), (std::vector<std::string>{"b", "c"}));
    write(board.child("a/t"), 0);
    // With b gone and a now at 0, what is left is a (0) and c (2).
    write(board.child("b"), nullptr);
    EXPECT_EQ(keysOf(read(board.orderByChild("t").limitToFirst(2))), (std::vector<std::string>{"a", "c"}));
    // Replaces the tree from the root, above the node that was queried, so an order remembered for
    // b has to go even though the write names no path inside it.
    write(db.root(), json{{"b", {{"z", {{"t", 9}}}}}});
    EXPECT_EQ(keysOf(read(board.orderByChild("t"))), (std::vector<std::string>{"z"}));
}

TEST_F(DatabaseTest, Writes) {
    auto root = db.root();
    // A leaf turned into a node, and a node turned back into a leaf.
    write(root.child("p/name"), "MARIO");
    // The text MARIO gives way to an object that holds only first.
    write(root.child("p/name/first"), "M");
    EXPECT_EQ(read(root.child("p")).value(), json::parse(R"({"name": {"first": "M"}})"));
    write(root.child("p/name"), 7);
    EXPECT_EQ(read(root.child("p/name")).value(), 7);
    // Writing under a leaf and deleting under a leaf.
    write(root.child("p/name/x/y"), true);
    EXPECT_EQ(read(root.child("p")).value(), json::parse(R"({"name": {"x": {"y": true}}})"));
    write(root.child("q"), 5);
    // q is a leaf, so there is nothing at q/x to delete. Unlike the write of a value below a leaf,
    // this must not turn the 5 into an object.
    write(root.child("q/x"), nullptr);
    EXPECT_EQ(read(root.child("q")).value(), 5);
    // A null delete removes emptied parents, and only those.
    write(root.child("a/b/c/d"), 1);
    write(root.child("a/keep"), "k");
    // Removing d empties c and then b, so both go; the removal stops at a, which still has keep.
    write(root.child("a/b/c/d"), nullptr);
    EXPECT_FALSE(read(root.child("a/b")).exists());
    EXPECT_EQ(read(root.child("a")).value(), json::parse(R"({"keep": "k"})"));
    // removeValueAsync prunes in the same way: keep is the last child of a, so a goes with it.
    auto rm = root.child("a/keep").removeValueAsync();
    finished(rm);
    EXPECT_FALSE(read(root.child("a")).exists());
    // An empty text stays; empty objects and nulls inside a value vanish; arrays become keyed objects.
    write(root.child("e"), json::parse(R"({"s": "", "o": {}, "n": null, "arr": [1, null, "x"]})"));
    // The null at index 1 vanishes, but "x" keeps its index 2 instead of moving up.
    EXPECT_EQ(read(root.child("e")).value(), json::parse(R"({"s": "", "arr": {"0": 1, "2": "x"}})"));
    // Types survive: integer, double, bool, text.
    write(root.child("types"), json::parse(R"({"i": 3, "d": 3.0, "b": false, "t": "3", "big": 9007199254740993})"));
    auto types = read(root.child("types")).value();
    // 3 and 3.0 compare as equal in JSON, so comparing values would not notice a lost type; hence
    // the checks of the type itself.
    EXPECT_TRUE(types["i"].is_number_integer());
    EXPECT_TRUE(types["d"].is_number_float());
    EXPECT_TRUE(types["b"].is_boolean());
    EXPECT_TRUE(types["t"].is_string());
    // This is 2^53 + 1, the first positive integer a double cannot hold. A detour through floating
    // point would give a value ending in 992.
    EXPECT_EQ(types["big"].get<int64_t>(), 9007199254740993LL);
    // Raw JSON.
    auto raw = root.child("raw").setRawJsonValueAsync(R"({"tempo": "00:00:10.000000", "pilota": "A", "country": "IT"})");
    finished(raw);
    EXPECT_TRUE(raw.succeeded());
    EXPECT_EQ(read(root.child("raw/country")).value(), "IT");
    EXPECT_EQ(read(root.child("raw")).key(), "raw");
}

TEST_F(DatabaseTest, UpdateChildrenIsAtomic) {
    auto p = db.root().child("Player/u1");
    write(p, json{{"nToken", {{"1", "10"}}}, {"old", 1}});
    // Paths are relative to p. nToken/1 is replaced, carSelected is created on the way to its
    // child, and the null deletes old.
    auto ok = p.updateChildrenAsync({{"nToken/1", "9"}, {"carSelected/1", "blue"}, {"old", nullptr}});
    finished(ok);
    ASSERT_TRUE(ok.succeeded()) << ok.errorMessage();
    EXPECT_EQ(read(p).value(), json::parse(R"({"nToken": {"1": "9"}, "carSelected": {"1": "blue"}})"));
    // One bad entry refuses the whole update.
    auto bad = p.updateChildrenAsync({{"nToken/1", "0"}, {"x.y", 1}});
    // Setting nToken and also a child inside it contradicts itself, so the update is refused
    // rather than settled by the order of its entries.
    auto overlap = p.updateChildrenAsync({{"nToken", "0"}, {"nToken/1", "1"}});
    // A path and one below it with another between them in text order ('-' sorts before '/').
    auto apart = p.updateChildrenAsync({{"nToken", "0"}, {"nToken-x", "0"}, {"nToken/1", "1"}});
    finished(bad);
    finished(overlap);
    finished(apart);
    EXPECT_EQ(bad.errorKind(), ErrorKind::InvalidInput);
    EXPECT_EQ(overlap.errorKind(), ErrorKind::InvalidInput);
    // Sorted, the paths run nToken, nToken-x, nToken/1. A check that compared each path only with
    // its neighbour would miss that the first contains the third.
    EXPECT_EQ(apart.errorKind(), ErrorKind::InvalidInput) << apart.errorMessage();
    // Still the 9 of the first update: the refused ones left nothing behind, not even the entry of
    // bad that was valid by itself.
    EXPECT_EQ(read(p.child("nToken/1")).value(), "9");
}

TEST_F(DatabaseTest, WritesSurviveReopenAndAreSeenByAnotherClient) {
    write(db.root().child("x/y"), "v");
    // db stays open meanwhile, so two clients share the file. The value is found because a
    // finished write has already reached it.
    Database other(dir / "store.sqlite", backend::DatabaseOptions::withoutSeed());
    EXPECT_EQ(read(other.root().child("x/y")).value(), "v");
    // A write by the other client reaches the first one's next read, also ordered queries.
    write(db.root().child("b"), json::parse(R"({"a": {"t": 2}, "b": {"t": 3}})"));
    // Asking db for the order first gives it something to remember; the other client's t = 1 for b
    // must then turn a, b into b, a.
    EXPECT_EQ(keysOf(read(db.root().child("b").orderByChild("t"))), (std::vector<std::string>{"a", "b"}));
    write(other.root().child("b/b/t"), 1);
    write(other.root().child("x"), nullptr);
    EXPECT_EQ(keysOf(read(db.root().child("b").orderByChild("t"))), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(read(db.root().child("x")).exists());
    write(other.root().child("b/b"), 4);  // a node turned into a leaf elsewhere
    EXPECT_EQ(read(db.root().child("b")).value(), json::parse(R"({"a": {"t": 2}, "b": 4})"));
}

TEST(DatabaseFiles, SeedsAFreshStore) {
    testsupport::TempFolder dir;
    // Opened without options, which means with seeding: a new file starts out with the tree
    // checked below.
    Database db(dir / "store.sqlite");
    ASSERT_TRUE(db.isOpen()) << db.openError();
    auto root = read(db.root()).value();
    EXPECT_EQ(root["CurrentVersion"], core::Paths::version());
    EXPECT_EQ(root["UnderMaintenance"], "0");
    EXPECT_EQ(root["LastAvailableLevel"], 10);
    EXPECT_EQ(root["LevelUnlockCars"]["red"], 3);
    EXPECT_EQ(root["LevelUnlockCars"]["flame"], 9);
    // L1 to L10 is the same range as LastAvailableLevel above. A missing setting would read as
    // null and fail the integer check.
    for (int level = 1; level <= 10; ++level) {
        auto best = root["BestValueSettings"][fmt::format("L{}", level)];
        for (const char* k : {"Suspensions", "Tires", "RPM"}) EXPECT_TRUE(best[k].is_number_integer()) << level << k;
    }
    // A store that an operator emptied is not seeded again.
    write(db.root(), nullptr);
    Database again(dir / "store.sqlite");
    EXPECT_FALSE(read(again.root()).exists());
}

TEST(DatabaseFiles, AFileThatIsNotAStoreIsRefusedAndLeftAlone) {
    testsupport::TempFolder dir;
    // SQLite takes an empty file for a new database, so the file needs content: 8192 bytes that
    // lack the header text SQLite looks for.
    const std::string garbage(8192, 'x');
    {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the database opens it.
        std::ofstream(dir / "junk.sqlite", std::ios::binary) << garbage;
    }
    // Opening a bad file does not throw. The object stays usable, keeps the reason in openError,
    // and answers each request below with a Storage fault.
    Database db(dir / "junk.sqlite");
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.openError().empty());
    auto r = db.root().child("a").getValueAsync();
    auto w = db.root().child("a").setValueAsync(1);
    // Only w is pumped; r was issued earlier and must be answered by then.
    ASSERT_TRUE(backend::pumpUntil(w));
    EXPECT_EQ(r.errorKind(), ErrorKind::Storage);
    EXPECT_EQ(w.errorKind(), ErrorKind::Storage);
    std::ifstream in(dir / "junk.sqlite", std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, garbage);
    // A folder, or a folder that does not exist, gives a clear error too.
    EXPECT_FALSE(Database(dir.path()).isOpen());
    EXPECT_FALSE(Database(dir / "missing" / "store.sqlite").isOpen());
}

// The sorted lists a client keeps between queries follow every kind of write: after each step of a
// fixed pseudo-random mix of writes, the client's answers equal those of a fresh client.
TEST_F(DatabaseTest, CachedOrderMatchesAFreshClientAfterEveryWrite) {
    auto board = db.root().child("Leaderboard/1");
    // The fresh client below gets the same six queries, and the two lists are compared by index,
    // so a query added or moved here needs the same change there.
    std::vector<backend::Query> queries{board.orderByChild("tempo").limitToFirst(5), board.orderByChild("tempo").limitToLast(3),
                                        board.orderByChild("c/d"), board.orderByValue(), board.orderByKey().limitToFirst(4),
                                        board.orderByChild("tempo").equalTo(3)};
    for (const auto& q : queries) read(q);  // build the lists
    // Numbers, texts, a boolean, objects, and null, which deletes: a write can move a child from
    // one sort group to another as well as within its group.
    const json values[] = {1, 3, 2.5, "b", "a", true, nullptr, json{{"d", 1}}, json{{"x", 1}}};
    unsigned seed = 12345;
    // A linear congruential generator with a fixed start, so a failing step can be replayed.
    // Unsigned arithmetic wraps by definition, and the shift skips the low bits, whose pattern
    // repeats quickly. n must not be 0.
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 120; ++step) {
        // Keys run from 0 to 11, and about a third get a k in front, so integer and text keys both
        // occur and repeat often enough to be overwritten and deleted.
        std::string key = std::to_string(next(12));
        if (next(3) == 0) key = fmt::format("k{}", key);
        const json& v = values[next(std::size(values))];
        switch (next(5)) {
            case 0: write(board.child(key), json{{"tempo", v}, {"c", {{"d", values[next(std::size(values))]}}}}); break;
            case 1: write(board.child(key).child("tempo"), v); break;
            case 2: write(board.child(key).child("c/d"), v); break;
            case 3: write(board.child(key), v); break;
            default: {
                // One update that touches two children. If both picks name the same child, say
                // k3/tempo and k3, the paths overlap and the update is refused, so its success is
                // not asserted; both clients must then agree on the unchanged tree.
                auto u = board.updateChildrenAsync({{key + "/tempo", v}, {fmt::format("k{}", next(5)), nullptr}});
                finished(u);
            }
        }
        // After steps 39, 79 and 119 the parent is replaced and the board holds only z: the lists
        // must also follow a write above their node.
        if (step % 40 == 39) write(db.root().child("Leaderboard"), json{{"1", {{"z", {{"tempo", 2}}}}}});
        // Opened anew at each step, so it has no lists from earlier reads and answers from the
        // file alone.
        Database fresh(dir / "store.sqlite", backend::DatabaseOptions::withoutSeed());
        auto freshBoard = fresh.root().child("Leaderboard/1");
        std::vector<backend::Query> freshQueries{freshBoard.orderByChild("tempo").limitToFirst(5), freshBoard.orderByChild("tempo").limitToLast(3),
                                                 freshBoard.orderByChild("c/d"), freshBoard.orderByValue(), freshBoard.orderByKey().limitToFirst(4),
                                                 freshBoard.orderByChild("tempo").equalTo(3)};
        for (size_t i = 0; i < queries.size(); ++i)
            ASSERT_EQ(keysOf(read(queries[i])), keysOf(read(freshQueries[i]))) << "step " << step << " query " << i;
    }
}

TEST(DatabaseFiles, AWriteBlockedByAnotherProcessFailsClearlyAndChangesNothing) {
    testsupport::TempFolder dir;
    auto options = backend::DatabaseOptions::withoutSeed();
    // A blocked write gives up after about 50 ms, which keeps the test short.
    options.busyTimeoutMs = 50;
    Database db(dir / "store.sqlite", options);
    write(db.root().child("Player/u1/nToken/1"), "10");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "store.sqlite").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would wait for its first
    // statement and block nobody.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto blocked = db.root().child("Player/u1/nToken/1").setValueAsync("9");
    ASSERT_TRUE(backend::pumpUntil(blocked));
    EXPECT_EQ(blocked.errorKind(), ErrorKind::Storage);
    EXPECT_NE(blocked.errorMessage().find("locked"), std::string::npos) << blocked.errorMessage();
    // The lock is still held here; it keeps other writers out, but not readers.
    EXPECT_EQ(read(db.root().child("Player/u1/nToken/1")).value(), "10");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    write(db.root().child("Player/u1/nToken/1"), "9");
    EXPECT_EQ(read(db.root().child("Player/u1/nToken/1")).value(), "9");
}

TEST_F(DatabaseTest, RequestObserverLogsEachRequest) {
    std::vector<std::string> log;
    // The observer is set for the whole process and refers to the local log, so it must be unset
    // before this test ends.
    backend::setRequestObserver([&](const std::string& line) { log.push_back(line); });
    read(db.root().child("Leaderboard/1").orderByChild("tempo").limitToFirst(1000));
    read(db.root().child("Player").orderByKey().equalTo("u1"));
    write(db.root().child("Player/u1/nToken/1"), "3");
    finished(db.root().child("Player/u1").updateChildrenAsync({{"a", 1}, {"b/c", 2}}));
    finished(db.root().child("Player/u1/a").removeValueAsync());
    backend::setRequestObserver(nullptr);
    // One line per request: the verb, the path, then the query's order and filters. equalTo is
    // printed as JSON, hence the quotes around u1, and an update lists its relative paths without
    // their values.
    EXPECT_EQ(log, (std::vector<std::string>{"get Leaderboard/1 orderByChild=tempo limitToFirst=1000",
                                             "get Player orderByKey equalTo=\"u1\"", "set Player/u1/nToken/1",
                                             "update Player/u1 [a, b/c]", "remove Player/u1/a"}));
}

TEST(DatabaseFiles, AFullStoreRefusesTheWriteAndKeepsWhatItHad) {
    testsupport::TempFolder dir;
    auto options = backend::DatabaseOptions::withoutSeed();
    options.maxPages = 40;  // the store file cannot grow past 160 KiB: as good as a full disk
    Database db(dir / "store.sqlite", options);
    ASSERT_TRUE(db.isOpen()) << db.openError();
    write(db.root().child("keep"), "safe");
    json big = json::object();
    // 400 texts of 1000 bytes make about 400,000 bytes, more than twice the 163,840 that 40 pages
    // of 4 KiB can hold.
    for (int i = 0; i < 400; ++i) big[fmt::format("k{}", i)] = std::string(1000, 'x');
    auto w = db.root().child("big").setValueAsync(big);
    ASSERT_TRUE(backend::pumpUntil(w));
    EXPECT_EQ(w.errorKind(), ErrorKind::Storage);
    EXPECT_NE(w.errorMessage().find("full"), std::string::npos) << w.errorMessage();
    EXPECT_FALSE(read(db.root().child("big")).exists());
    EXPECT_EQ(read(db.root().child("keep")).value(), "safe");
    // Reads the file through a new client without the page limit, so the result does not rest on
    // anything db remembers.
    Database reopened(dir / "store.sqlite", backend::DatabaseOptions::withoutSeed());
    EXPECT_EQ(read(reopened.root()).value(), json::parse(R"({"keep": "safe"})"));
}

// A client on its own thread: while another process holds the store's write lock, the
// requests return at once (pending), later ones wait in line behind the blocked write, and all of
// them finish in the order issued once the lock is free.
TEST(DatabaseFiles, RequestsWaitingForTheFileLeaveTheCallerFreeAndFinishInOrder) {
    testsupport::TempFolder dir;
    auto options = backend::DatabaseOptions::withoutSeed();
    // The wait for the lock then happens on the database's thread, and this one can go on to check
    // the tasks and release the lock.
    options.ownThread = true;
    Database db(dir / "store.sqlite", options);
    write(db.root().child("Player/u1/nToken/1"), "10");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "store.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::string> finishedOrder;
    auto ref = db.root().child("Player/u1/nToken/1");
    // Each read shows its place in the line: r1 must see the 9 of w1 and not yet the 8 of w2,
    // while r2 must see both entries of w2.
    auto w1 = ref.setValueAsync("9");
    auto r1 = ref.getValueAsync();
    auto w2 = db.root().child("Player/u1").updateChildrenAsync({{"nToken/1", "8"}, {"currentStage/1", 3}});
    auto r2 = db.root().child("Player/u1").getValueAsync();
    w1.continueWith([&](const backend::Task<void>&) { finishedOrder.push_back("w1"); });
    r1.continueWith([&](const backend::Task<DataSnapshot>&) { finishedOrder.push_back("r1"); });
    w2.continueWith([&](const backend::Task<void>&) { finishedOrder.push_back("w2"); });
    r2.continueWith([&](const backend::Task<DataSnapshot>&) { finishedOrder.push_back("r2"); });
    // Not one of them can have been answered yet: the first waits for the lock.
    EXPECT_FALSE(w1.isCompleted());
    EXPECT_FALSE(r1.isCompleted());
    EXPECT_FALSE(r2.isCompleted());
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Waiting for the last request is enough, since the earlier ones have to finish before it.
    ASSERT_TRUE(backend::pumpUntil(r2));
    EXPECT_EQ(finishedOrder, (std::vector<std::string>{"w1", "r1", "w2", "r2"}));
    EXPECT_TRUE(w1.succeeded()) << w1.errorMessage();
    EXPECT_EQ(r1.result().value(), "9");
    EXPECT_EQ(r2.result().value(), json::parse(R"({"nToken": {"1": "8"}, "currentStage": {"1": 3}})"));
}

// Many writes issued at once (they share commits) each keep their own answer, and the reads after
// them see every one.
TEST(DatabaseFiles, WritesIssuedTogetherAllLandInOrder) {
    testsupport::TempFolder dir;
    auto options = backend::DatabaseOptions::withoutSeed();
    options.ownThread = true;
    Database db(dir / "store.sqlite", options);
    std::vector<backend::Task<void>> writes;
    for (int i = 0; i < 300; ++i) {
        // 300 writes go to 100 children, three each: u0 is written at 0, 100 and 200 and ends with
        // tempo 200. Padding to three digits makes the order of the texts equal that of the
        // numbers.
        writes.push_back(db.root().child(fmt::format("Leaderboard/b/u{}", i % 100)).setValueAsync(json{{"tempo", fmt::format("{:03}", i)}}));
        // Mixes in 43 writes to one counter, at 0, 7, 14 and so on; the last multiple of 7 below
        // 300 is 294.
        if (i % 7 == 0) writes.push_back(db.root().child("Player/u1/count").setValueAsync(i));
    }
    auto board = db.root().child("Leaderboard/b").orderByChild("tempo").limitToFirst(3).getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(board));
    for (const auto& w : writes) EXPECT_TRUE(w.succeeded()) << w.errorMessage();
    EXPECT_EQ(keysOf(board.result()), (std::vector<std::string>{"u0", "u1", "u2"}));
    EXPECT_EQ(board.result().child("u0/tempo").value(), "200");
    EXPECT_EQ(read(db.root().child("Player/u1/count")).value(), 294);
    Database other(dir / "store.sqlite", backend::DatabaseOptions::withoutSeed());
    EXPECT_EQ(read(other.root().child("Leaderboard/b")).childrenCount(), 100u);
}

}  // namespace
