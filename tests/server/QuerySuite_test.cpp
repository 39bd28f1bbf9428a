// The shared query suite: every case runs against the embedded store and against klov-server on
// PostgreSQL, and the two must answer alike (same children in the same order, same values, same
// refusals) and as the table expects.
#include <gtest/gtest.h>

#include <functional>

#include "platform/backend/HttpClient.hpp"
#include "support/Tasks.hpp"
#include "support/TestServer.hpp"

using backend::Database;
using backend::DatabaseReference;
using backend::Query;
using nlohmann::json;
using testsupport::finished;

namespace {

// The order of the children is kept, so two lists are equal only when the same keys come in the
// same sequence. A snapshot without children gives an empty list.
std::vector<std::string> keysOf(const backend::DataSnapshot& s) {
    std::vector<std::string> keys;
    for (const auto& c : s.children()) keys.push_back(c.key());
    return keys;
}

// Fixture with one empty embedded store and one empty server per test. Tests go through write() or
// set() to change both stores and through both() to read them. Data written to one side only would
// show up as a difference in a later comparison.
class QuerySuite : public ::testing::Test {
protected:
    // The order matters: the gateway needs the connection string of the test database, and the
    // remote client needs a gateway that runs. A failed ASSERT here makes GoogleTest skip the
    // test's body, so no case runs on half a fixture.
    void SetUp() override {
        KLOV_NEED_POSTGRES();
        pg = std::make_unique<testsupport::TestDatabase>();
        server::ServerConfig unseeded;  // both back ends start empty
        unseeded.seed = false;
        gateway = std::make_unique<testsupport::TestServer>(pg->conninfo(), folder / "server", unseeded);
        ASSERT_TRUE(gateway->started());
        embedded = Database(folder / "store.sqlite", backend::DatabaseOptions::withoutSeed());
        remote = gateway->client(gateway->operatorToken());
    }

    // Writes on both back ends; both must succeed or fail alike.
    void write(const std::function<backend::Task<void>(const DatabaseReference&)>& op) {
        // The operation is called twice, once with each root, so it must build its task from the
        // reference it gets and must not name a store itself.
        auto a = finished(op(embedded.root()));
        auto b = finished(op(remote.root()));
        // Only agreement is checked: a write that both stores refuse passes here, which is what
        // the refusal cases rely on. Whether an accepted write had the right effect shows in a
        // later read.
        EXPECT_EQ(a.succeeded(), b.succeeded()) << a.errorMessage() << " / " << b.errorMessage();
        EXPECT_EQ(a.errorKind(), b.errorKind());
    }
    // An empty path means the root itself, which is written directly and not through child(). With
    // a null value that clears the whole tree.
    void set(const std::string& path, const json& v) {
        write([&](const DatabaseReference& r) { return path.empty() ? r.setValueAsync(v) : r.child(path).setValueAsync(v); });
    }

    // Reads on both back ends and compares them; returns the embedded answer.
    backend::DataSnapshot both(const std::function<Query(const DatabaseReference&)>& q, const std::string& what) {
        // The query is built separately on each root, as a query belongs to the store whose
        // reference made it.
        auto a = finished(q(embedded.root()).getValueAsync());
        auto b = finished(q(remote.root()).getValueAsync());
        EXPECT_EQ(a.succeeded(), b.succeeded()) << what << ": " << a.errorMessage() << " / " << b.errorMessage();
        EXPECT_EQ(a.errorKind(), b.errorKind()) << what;
        // Past this point both results are there to be compared. If either read failed, the caller
        // gets a default snapshot, and the expectations above have already recorded any
        // disagreement.
        if (!a.succeeded() || !b.succeeded()) return {};
        EXPECT_EQ(keysOf(a.result()), keysOf(b.result())) << what;
        // The key list covers just the top level, and the dump adds the values and everything
        // nested below. It would also show a store that rounded 9007199254740993, which is 2^53 +
        // 1 and has no exact double.
        EXPECT_EQ(a.result().orderedValue().dump(), b.result().orderedValue().dump()) << what;
        EXPECT_EQ(a.result().exists(), b.result().exists()) << what;
        return a.result();
    }

    // Members are destroyed in reverse order: first the two clients, then the gateway, then the
    // database it uses, and last the folder with the files. Moving a declaration changes that
    // order.
    testsupport::TempFolder folder;
    std::unique_ptr<testsupport::TestDatabase> pg;
    std::unique_ptr<testsupport::TestServer> gateway;
    Database embedded, remote;
};

}  // namespace

// The order the table pins is missing, false, true, numbers, texts, objects, with ties going by
// key. Ordered by "tempo", "leaf" and u4 have no such child and come first, then u5 with the
// number 65, the texts from u2 to 10, and u6 with an object. Keys that are 32-bit integers sort by
// number before the others, so "007" stands between "2" and "10", while "2147483648" is one too
// large and sorts as text.
TEST_F(QuerySuite, OrderingTable) {
    set("mixed", json::parse(R"({
        "n": null, "f": false, "t": true, "i5": 5, "d2": 2.5, "neg": -3, "big": 10, "huge": 9007199254740993,
        "s10": "10", "sA": "A", "sa": "a", "se": "é", "o": {"x": 1}, "i5b": 5.0, "t2": true, "tiny": 1e-7, "e": ""
    })"));
    set("board", json::parse(R"({
        "u1": {"tempo": "00:01:10.000000", "pilota": "MARIO", "km": 12},
        "u2": {"tempo": "00:00:59.500000", "pilota": "ANNA", "km": 3.5},
        "u3": {"tempo": "00:01:10.000000", "pilota": "ZED", "km": "7"},
        "u4": {"pilota": "NOTIME", "km": 7},
        "u5": {"tempo": 65, "pilota": "NUMBER", "km": true},
        "u6": {"tempo": {"deep": 1}, "pilota": "OBJ", "sub": {"a": {"b": 2}}},
        "10": {"tempo": "00:02:00.000000", "pilota": "TEN", "sub": {"a": {"b": 1}}},
        "9": {"tempo": "00:02:00.000000", "pilota": "NINE", "sub": {"a": 5}},
        "leaf": "a leaf among records"
    })"));
    set("keys", json::parse(R"({"b": 1, "10": 1, "a": 1, "2": 1, "-7": 1, "007": 1, "2147483648": 1, "-2147483648": 1, "Z": 1})"));

    // Each query takes the root as its argument, so one row serves both stores. Rows that return a
    // plain reference are converted to Query by the std::function's return type. Expected keys are
    // listed in answer order. The null under "n" in "mixed" stores nothing, so that key appears in
    // no row.
    struct Row {
        const char* name;
        std::function<Query(const DatabaseReference&)> query;
        std::vector<std::string> expected;
    } rows[] = {
        {"by value", [](auto& r) { return r.child("mixed").orderByValue(); },
         {"f", "t", "t2", "neg", "tiny", "d2", "i5", "i5b", "big", "huge", "e", "s10", "sA", "sa", "se", "o"}},
        {"by child: missing first, objects last, ties by key", [](auto& r) { return r.child("board").orderByChild("tempo"); },
         {"leaf", "u4", "u5", "u2", "u1", "u3", "9", "10", "u6"}},
        {"limitToFirst", [](auto& r) { return r.child("board").orderByChild("tempo").limitToFirst(3); }, {"leaf", "u4", "u5"}},
        {"limitToLast", [](auto& r) { return r.child("board").orderByChild("tempo").limitToLast(3); }, {"9", "10", "u6"}},
        {"equalTo a text", [](auto& r) { return r.child("board").orderByChild("tempo").equalTo("00:01:10.000000"); }, {"u1", "u3"}},
        {"equalTo number 7", [](auto& r) { return r.child("board").orderByChild("km").equalTo(7); }, {"u4"}},
        {"equalTo text 7", [](auto& r) { return r.child("board").orderByChild("km").equalTo("7"); }, {"u3"}},
        {"equalTo 5 matches 5.0", [](auto& r) { return r.child("mixed").orderByValue().equalTo(5); }, {"i5", "i5b"}},
        {"equalTo true", [](auto& r) { return r.child("board").orderByChild("km").equalTo(true); }, {"u5"}},
        {"equalTo false", [](auto& r) { return r.child("mixed").orderByValue().equalTo(false); }, {"f"}},
        {"equalTo null selects missing", [](auto& r) { return r.child("board").orderByChild("km").equalTo(nullptr); },
         {"9", "10", "leaf", "u6"}},
        {"equalTo and limitToFirst", [](auto& r) { return r.child("board").orderByChild("tempo").equalTo("00:02:00.000000").limitToFirst(1); }, {"9"}},
        {"equalTo and limitToLast", [](auto& r) { return r.child("board").orderByChild("tempo").equalTo("00:02:00.000000").limitToLast(1); }, {"10"}},
        {"by key", [](auto& r) { return r.child("keys").orderByKey(); },
         {"-2147483648", "-7", "2", "007", "10", "2147483648", "Z", "a", "b"}},
        {"by key equal to a key", [](auto& r) { return r.child("board").orderByKey().equalTo("u3"); }, {"u3"}},
        {"by key equal to a missing key", [](auto& r) { return r.child("board").orderByKey().equalTo("nobody"); }, {}},
        {"by key limitToLast", [](auto& r) { return r.child("keys").orderByKey().limitToLast(2); }, {"a", "b"}},
        {"by a deeper child", [](auto& r) { return r.child("board").orderByChild("sub/a"); }, {"leaf", "u1", "u2", "u3", "u4", "u5", "9", "10", "u6"}},
        {"by a two-level child", [](auto& r) { return r.child("board").orderByChild("sub/a/b"); }, {"9", "leaf", "u1", "u2", "u3", "u4", "u5", "10", "u6"}},
        {"limit without order", [](auto& r) { return r.child("keys").limitToFirst(2); }, {"-2147483648", "-7"}},
        {"query of a missing node", [](auto& r) { return r.child("none").orderByChild("tempo").limitToFirst(1); }, {}},
        {"query of a leaf", [](auto& r) { return r.child("board/leaf").orderByValue(); }, {}},
        {"plain read", [](auto& r) { return r.child("keys"); }, {"-2147483648", "-7", "2", "007", "10", "2147483648", "Z", "a", "b"}},
        {"read of the root", [](auto& r) { return r; }, {"board", "keys", "mixed"}},
    };
    // The stores are compared with each other inside both(), then the embedded answer with the
    // table, so a mistake the two share still fails.
    for (const auto& row : rows) EXPECT_EQ(keysOf(both(row.query, row.name)), row.expected) << row.name;
}

// Most writes here are not read back one by one: the whole-tree read further down compares what
// they left, so it has to stay ahead of the final clearing of the root.
TEST_F(QuerySuite, WritesAgree) {
    set("p/name", "MARIO");
    set("p/name/first", "M");  // a leaf turns into a node
    // Read at once, because the next write replaces this node with a number.
    both([](auto& r) { return r.child("p"); }, "leaf into node");
    set("p/name", 7);
    set("p/name/x/y", true);
    set("q", 5);
    set("q/x", nullptr);  // deleting under a leaf changes nothing
    set("a/b/c/d", 1);
    set("a/keep", "k");
    set("a/b/c/d", nullptr);  // emptied parents go, the others stay
    set("e", json::parse(R"({"s": "", "o": {}, "n": null, "arr": [1, null, "x"], "f": 1.5, "big": 1e300})"));
    // Keys of an update are paths below the reference and may differ in depth: u1/tempo sets one
    // leaf, u2 replaces a whole record, and u3/x/y creates the levels in between.
    write([](auto& r) { return r.child("board").updateChildrenAsync({{"u1/tempo", "1"}, {"u2", json{{"tempo", "2"}}}, {"u3/x/y", 3}}); });
    // One update can delete and write together. The null removes the only child of u1, so u1 goes
    // with it, while u2 keeps its place with a new tempo.
    write([](auto& r) { return r.child("board").updateChildrenAsync({{"u1/tempo", nullptr}, {"u2/tempo", "0"}}); });
    // Rewriting or deleting a node leaves alone its neighbours whose keys start with its key.
    set("sib/a", json{{"x", 1}});
    set("sib/a-b", 2);
    set("sib/a!", json{{"y", 3}});
    set("sib/a", json{{"z", 4}});
    set("sib/a", nullptr);
    // In byte order "!" and "-" come before "/", so both neighbours sort close to the paths below
    // "a/". A delete that matched the bare prefix "a" would take them too.
    EXPECT_EQ(keysOf(both([](auto& r) { return r.child("sib"); }, "neighbours of a deleted node")), (std::vector<std::string>{"a!", "a-b"}));
    // A record's leaf that turns into a node (by a write below it, or by a node written over it) no
    // longer sorts or matches as the leaf it was.
    set("turn", json::parse(R"({"u1": {"name": "AAA"}, "u2": {"name": "AAB"}, "u3": {"name": "ANNA"}})"));
    set("turn/u1/name/first", "M");
    set("turn/u2/name", json{{"first", "Z"}});
    // Only u3 still has a text as its name, and texts sort before objects. The names of u1 and u2
    // are both nodes now, which tie and fall back to key order.
    EXPECT_EQ(keysOf(both([](auto& r) { return r.child("turn").orderByChild("name"); }, "leaves turned into nodes")),
              (std::vector<std::string>{"u3", "u1", "u2"}));
    // "AAA" was the leaf of u1 before the write below it. An ordering value left over from then
    // would still bring u1 back here.
    EXPECT_EQ(keysOf(both([](auto& r) { return r.child("turn").orderByChild("name").equalTo("AAA"); }, "the old leaf matches no more")),
              std::vector<std::string>{});
    both([](auto& r) { return r; }, "whole tree after writes");
    both([](auto& r) { return r.child("board").orderByChild("tempo"); }, "board after updates");
    // Refusals: invalid values and overlapping paths fail alike and write nothing.
    write([](auto& r) { return r.child("bad").setValueAsync(json{{"a.b", 1}}); });
    // The array is nested 200 deep and holds no leaf, so its depth alone is what is tried.
    write([](auto& r) { return r.child("bad").setRawJsonValueAsync(std::string(200, '[') + std::string(200, ']')); });
    // One path lies below the other, so the outcome would depend on which was applied first.
    write([](auto& r) { return r.updateChildrenAsync({{"x", 1}, {"x/y", 2}}); });
    // JSON has no infinity, and nlohmann::json dumps it as null, which as a written value would
    // mean a deletion.
    write([](auto& r) { return r.child("bad").setValueAsync(std::numeric_limits<double>::infinity()); });
    both([](auto& r) { return r.child("bad"); }, "nothing written by refused writes");
    set("", nullptr);  // the whole tree
    // Both stores must also agree on what an empty root looks like, including whether it exists.
    both([](auto& r) { return r; }, "empty tree");
}

// The REST form refuses what the client's query builder refuses, with the same words.
TEST_F(QuerySuite, RestRefusalsMatchTheClient) {
    set("board/u1/tempo", "1");
    // Requests are sent as raw URLs, so the client's query builder cannot refuse them before the
    // server sees them.
    backend::HttpClient http;
    // The parameters are percent-encoded JSON: orderBy=%22tempo%22 is "tempo" with its quotes,
    // %22%24key%22 is "$key", and %7B%22a%22%3A1%7D is {"a":1}. The builder chain beside each must
    // describe the same query, since its error text is the expected answer.
    struct Case {
        std::string query;
        std::function<Query(const DatabaseReference&)> same;
    } cases[] = {
        {"limitToFirst=0&orderBy=%22tempo%22", [](auto& r) { return r.child("board").orderByChild("tempo").limitToFirst(0); }},
        {"orderBy=%22tempo%22&limitToLast=-5", [](auto& r) { return r.child("board").orderByChild("tempo").limitToLast(-5); }},
        {"equalTo=%22x%22", [](auto& r) { return r.child("board").equalTo("x"); }},
        {"orderBy=%22%24key%22&equalTo=5", [](auto& r) { return r.child("board").orderByKey().equalTo(5); }},
        {"orderBy=%22a.b%22", [](auto& r) { return r.child("board").orderByChild("a.b"); }},
        {"orderBy=%22tempo%22&limitToFirst=1&limitToLast=1", [](auto& r) { return r.child("board").orderByChild("tempo").limitToFirst(1).limitToLast(1); }},
        {"orderBy=%22tempo%22&equalTo=%7B%22a%22%3A1%7D", [](auto& r) { return r.child("board").orderByChild("tempo").equalTo(json{{"a", 1}}); }},
    };
    for (const auto& c : cases) {
        auto answer = http.send("GET", gateway->url() + "/board.json?" + c.query, {}, {});
        std::string message;
        EXPECT_EQ(backend::answerError(answer, message), backend::ErrorKind::InvalidInput) << c.query;
        // Building the query is enough: the refusal is held in the Query and nothing is read, so
        // either store's root would do.
        auto expected = c.same(embedded.root());
        EXPECT_FALSE(expected.isValid());
        EXPECT_EQ(message, expected.error()) << c.query;
    }
    // The "#" has to be written as %23, since a bare one would begin the URL's fragment and never
    // reach the server.
    auto bad = http.send("GET", gateway->url() + "/a%23b.json", {}, {});
    EXPECT_EQ(bad.status, 400);
    // A parameter the server does not know is refused and not ignored, so a client never takes an
    // unfiltered answer for a filtered one.
    auto unknown = http.send("GET", gateway->url() + "/board.json?startAt=1", {}, {});
    EXPECT_EQ(unknown.status, 400);
}

// A record written into a board that is already there must be found from every level above it: in
// the board's own queries, in a query over the board's parent and in plain reads further up, whether
// it came by a set at its own path or by a multi-path update, and whether the board held only leaves.
TEST_F(QuerySuite, NewRecordsAreFoundFromEveryLevelAbove) {
    set("Stage/WW/L1S1", json::parse(R"({"u1": {"tempo": "00:01:00.000", "pilota": "A"}, "u2": {"tempo": "00:00:50.000", "pilota": "B"}})"));
    set("Stage/WW/L1S2/note", "only a leaf so far");
    set("Stage/WW/L1S1/u3", json{{"tempo", "00:00:40.000"}, {"pilota", "C"}});
    set("Stage/WW/L1S2/u9", json{{"tempo", "00:02:00.000"}, {"pilota", "D"}});
    write([](auto& r) { return r.child("Stage/WW").updateChildrenAsync({{"L1S1/u4", json{{"tempo", "00:00:45.000"}, {"pilota", "E"}}}}); });
    // Nothing exists under IT yet, so this one path creates the country level, the board and the
    // record together.
    write([](auto& r) { return r.child("Stage").updateChildrenAsync({{"IT/L1S1/u5", json{{"tempo", "00:03:00.000"}, {"pilota", "F"}}}}); });

    // The tempos run 40, 45, 50 and 60 seconds. u3 came by a set and u4 by an update, and both
    // must sort among the records written with the board.
    EXPECT_EQ(keysOf(both([](auto& r) { return r.child("Stage/WW/L1S1").orderByChild("tempo"); }, "the board by tempo")),
              (std::vector<std::string>{"u3", "u4", "u2", "u1"}));
    EXPECT_EQ(keysOf(both([](auto& r) { return r.child("Stage/WW/L1S2").orderByKey(); }, "a board that held a leaf")),
              (std::vector<std::string>{"note", "u9"}));
    auto boards = both([](auto& r) { return r.child("Stage/WW").orderByKey(); }, "the boards' parent by key");
    // Two records came with the board, one by a set and one by an update.
    EXPECT_EQ(boards.child("L1S1").childrenCount(), 4u);
    EXPECT_EQ(boards.child("L1S2").child("u9").child("pilota").value(), "D");
    auto limited = both([](auto& r) { return r.child("Stage/WW").orderByKey().limitToLast(1); }, "the last board");
    EXPECT_TRUE(limited.child("L1S2").child("u9").exists());
    // Ordering does not filter: WW has no L1S1/u5 and sorts as missing, yet it is counted along
    // with IT.
    EXPECT_EQ(both([](auto& r) { return r.child("Stage").orderByChild("L1S1/u5/pilota"); }, "by a record's field two levels down")
                  .childrenCount(),
              2u);
    auto whole = both([](auto& r) { return r.child("Stage"); }, "a plain read two levels up");
    EXPECT_EQ(whole.child("IT").child("L1S1").child("u5").child("tempo").value(), "00:03:00.000");
    EXPECT_EQ(whole.child("WW").child("L1S1").childrenCount(), 4u);
    both([](auto& r) { return r; }, "the root");
    // The server's answer itself lists a record's fields in key order (9 before 10), as the embedded
    // store's JSON does.
    set("Stage/WW/L1S1/u6", json{{"tempo", "00:00:30.000"}, {"10", 2}, {"9", 1}, {"B", true}});
    backend::HttpClient http;
    // At 30 seconds u6 is the fastest, so a limit of one returns it alone.
    auto raw = http.send("GET", gateway->url() + "/Stage/WW/L1S1.json?orderBy=%22tempo%22&limitToFirst=1", {}, {});
    // The body is compared as text because parsing it into nlohmann::json would sort the keys as
    // strings, "10" before "9", and hide the order the server sent.
    EXPECT_EQ(raw.body, R"({"u6":{"9":1,"10":2,"B":true,"tempo":"00:00:30.000"}})");
}
