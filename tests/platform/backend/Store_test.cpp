// The embedded store itself: its indexes of ordered queries follow every kind of write (also by
// another client on the same file), and what it holds in memory stays bounded.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/Database.hpp"
#include "platform/backend/Store.hpp"
#include "support/Files.hpp"
#include "support/TempFolder.hpp"

using backend::ChildList;
using backend::Path;
using backend::QuerySpec;
using backend::Store;
using nlohmann::json;

namespace {

std::unique_ptr<Store> openStore(const std::filesystem::path& file, size_t indexFrom, size_t cacheBytes = 16u << 20) {
    backend::StoreOptions options;
    options.seed = false;
    options.indexFrom = indexFrom;
    options.cacheBytes = cacheBytes;
    std::string error;
    auto store = Store::open(file, options, error);
    EXPECT_TRUE(store) << error;
    return store;
}

std::vector<std::string> keysOf(Store& store, const Path& path, const QuerySpec& shape) {
    ChildList children;
    auto e = store.query(path, shape, children);
    EXPECT_FALSE(e) << (e ? e->message : "");
    std::vector<std::string> keys;
    for (const auto& [k, v] : children) keys.push_back(k);
    return keys;
}

QuerySpec byChild(const std::string& child, std::optional<size_t> first = {}, std::optional<size_t> last = {},
                  std::optional<json> equal = {}) {
    QuerySpec q;
    q.order = QuerySpec::Order::Child;
    q.childPath = backend::Path{};
    size_t start = 0;
    while (true) {
        size_t slash = child.find('/', start);
        q.childPath.push_back(child.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    q.limitToFirst = first;
    q.limitToLast = last;
    q.equalTo = equal;
    return q;
}

QuerySpec ordered(QuerySpec::Order order, std::optional<size_t> first = {}, std::optional<size_t> last = {}) {
    QuerySpec q;
    q.order = order;
    q.limitToFirst = first;
    q.limitToLast = last;
    return q;
}

}  // namespace

// Two clients write a fixed pseudo-random mix into one file; after each step the answers of a client
// that reads through the indexes (and its cache) equal those of a fresh client that scans.
TEST(Store, IndexedAnswersEqualAScanAfterEveryWrite) {
    testsupport::TempFolder dir;
    auto file = dir / "store.sqlite";
    auto indexed = openStore(file, 1);
    auto other = openStore(file, 1);
    const Path board{"Leaderboard", "1"};
    const std::vector<QuerySpec> shapes{byChild("tempo", 5), byChild("tempo", {}, 3), byChild("c/d"),
                                        ordered(QuerySpec::Order::Value), ordered(QuerySpec::Order::Key, 4),
                                        byChild("tempo", {}, {}, json(3)), byChild("tempo", 2, {}, json(nullptr)),
                                        ordered(QuerySpec::Order::Key, {}, 2)};
    ASSERT_FALSE(indexed->set(board, json{{"a", {{"tempo", 1}}}}));
    for (const auto& q : shapes) keysOf(*indexed, board, q);  // builds the indexes
    EXPECT_EQ(indexed->indexCount(), 4u);  // one per order: limits and equalTo share it
    const json values[] = {1, 3, 2.5, "b", "a", true, false, nullptr, json{{"d", 1}}, json{{"x", 1}}, 3.0, "3"};
    unsigned seed = 4242;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 150; ++step) {
        Store& writer = next(3) == 0 ? *other : *indexed;
        std::string key = std::to_string(next(12));
        if (next(3) == 0) key = fmt::format("0{}", key);  // leading zeros: still an integer key
        if (next(4) == 0) key = fmt::format("k{}", key);
        const json& v = values[next(std::size(values))];
        Path at = board;
        at.push_back(key);
        backend::StoreResult r;
        switch (next(6)) {
            case 0: r = writer.set(at, json{{"tempo", v}, {"c", {{"d", values[next(std::size(values))]}}}}); break;
            case 1: at.push_back("tempo"); r = writer.set(at, v); break;
            case 2: at.push_back("c"); at.push_back("d"); r = writer.set(at, v); break;
            case 3: r = writer.set(at, v); break;
            case 4: r = writer.update(board, {{Path{key, "tempo"}, v}, {Path{fmt::format("k{}", next(5))}, nullptr}}); break;
            default: {
                std::istringstream in(json{{key, {{"tempo", v}}}}.dump());
                size_t n = 0;
                r = writer.importJson(board, in, n);
            }
        }
        ASSERT_FALSE(r) << r->message;
        if (step % 50 == 49) {
            ASSERT_FALSE(writer.set({"Leaderboard"}, json{{"1", {{"z", {{"tempo", 2}}}}}}));
        }
        auto scanning = openStore(file, SIZE_MAX);
        for (size_t i = 0; i < shapes.size(); ++i)
            ASSERT_EQ(keysOf(*indexed, board, shapes[i]), keysOf(*scanning, board, shapes[i])) << "step " << step << " shape " << i;
        // Whole values too, not only the order.
        ChildList a, b;
        ASSERT_FALSE(indexed->query(board, shapes[0], a));
        ASSERT_FALSE(scanning->query(board, shapes[0], b));
        ASSERT_EQ(a, b) << "step " << step;
    }
}

TEST(Store, CachedAnswersStayWithinTheirBudget) {
    testsupport::TempFolder dir;
    auto store = openStore(dir / "store.sqlite", 1, 64 * 1024);
    json board = json::object();
    for (int i = 0; i < 300; ++i) board[fmt::format("u{}", i)] = {{"tempo", i}, {"pilota", std::string(100, 'x')}};
    ASSERT_FALSE(store->set({"B"}, board));
    for (int n = 1; n <= 40; ++n) keysOf(*store, {"B"}, byChild("tempo", static_cast<size_t>(n) * 7));
    EXPECT_LE(store->cachedBytes(), 64u * 1024);
    EXPECT_GT(store->cachedBytes(), 0u);
}

namespace {
void makeSqlite(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}
}  // namespace

// A file that is not a store of ours is refused before a byte of it changes.
TEST(Store, ForeignAndBrokenFilesAreRefusedAndLeftUnchanged) {
    testsupport::TempFolder dir;
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"not SQLite", [](const auto& f) { std::ofstream(f, std::ios::binary) << std::string(8192, 'x'); }},
        {"SQLite header, garbage after", [](const auto& f) {
             std::ofstream(f, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(4080, '\x7f');
         }},
        {"another program's table", [](const auto& f) { makeSqlite(f, "CREATE TABLE users(id INTEGER, name TEXT)"); }},
        {"only a view and a user_version", [](const auto& f) { makeSqlite(f, "CREATE VIEW v AS SELECT 1; PRAGMA user_version=7"); }},
        {"only a user_version", [](const auto& f) { makeSqlite(f, "PRAGMA user_version=3"); }},
        {"its own klov_meta table", [](const auto& f) { makeSqlite(f, "CREATE TABLE klov_meta(k, v); INSERT INTO klov_meta VALUES(1, 2)"); }},
        {"our tables and another", [](const auto& f) {
             makeSqlite(f,
                        "CREATE TABLE klov_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                        "CREATE TABLE tree(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                        "CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);"
                        "CREATE TABLE extra(x); INSERT INTO klov_meta VALUES('format','1')");
         }},
        {"our tables, an unknown format", [](const auto& f) {
             makeSqlite(f,
                        "CREATE TABLE klov_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                        "CREATE TABLE tree(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                        "CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);"
                        "INSERT INTO klov_meta VALUES('format','99')");
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto file = dir / fmt::format("f{}.sqlite", n++);
        c.make(file);
        const std::string before = testsupport::readFile(file);
        backend::StoreOptions options;  // seeding on: a refused file must not be seeded either
        std::string error;
        EXPECT_FALSE(Store::open(file, options, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(testsupport::readFile(file), before) << c.what << ": the file changed";
    }
    // A store of the first format is ours: opened, upgraded, its tree kept.
    auto old = dir / "old.sqlite";
    makeSqlite(old,
               "CREATE TABLE klov_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
               "CREATE TABLE tree(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
               "CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);"
               "INSERT INTO klov_meta VALUES('format','1'),('trimmed','0');"
               "INSERT INTO tree VALUES('Player/u1/pilota','\"ANNA\"')");
    auto store = openStore(old, 1);
    ASSERT_TRUE(store);
    json v;
    ASSERT_FALSE(store->get({"Player"}, v));
    EXPECT_EQ(v, json::parse(R"({"u1": {"pilota": "ANNA"}})"));

    // A store of the second format, whose ordered rows' first column had another name: opened,
    // the column renamed, its orders still answering.
    auto second = dir / "second.sqlite";
    {
        auto made = openStore(second, 1);
        ASSERT_TRUE(made);
        json board = json::object();
        for (int i = 0; i < 4; ++i) board[fmt::format("u{}", i)] = {{"tempo", 4 - i}};
        ASSERT_FALSE(made->set({"B"}, board));
        ASSERT_EQ(keysOf(*made, {"B"}, byChild("tempo", 2)), (std::vector<std::string>{"u3", "u2"}));
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(second.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE ordered RENAME COLUMN order_id TO first_column;"
                                "UPDATE klov_meta SET value='2' WHERE key='format'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto upgraded = openStore(second, 1);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(keysOf(*upgraded, {"B"}, byChild("tempo", 2)), (std::vector<std::string>{"u3", "u2"}));
    ASSERT_FALSE(upgraded->set({"B", "u0", "tempo"}, 0));
    EXPECT_EQ(keysOf(*upgraded, {"B"}, byChild("tempo", 2)), (std::vector<std::string>{"u0", "u3"}));
}

// Reads take no write lock: while another connection holds one (with a write not yet committed),
// reads answer at once with the last committed tree.
TEST(Store, ReadsDoNotWaitForAWriter) {
    testsupport::TempFolder dir;
    auto file = dir / "store.sqlite";
    auto store = openStore(file, 1);
    json board = json::object();
    for (int i = 0; i < 5; ++i) board[fmt::format("u{}", i)] = {{"tempo", 5 - i}};
    ASSERT_FALSE(store->set({"B"}, board));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM tree;", nullptr, nullptr, nullptr), SQLITE_OK);
    auto reader = openStore(file, 1);  // opening needs no write lock either
    ASSERT_TRUE(reader);
    auto start = std::chrono::steady_clock::now();
    json v;
    ASSERT_FALSE(reader->get({"B", "u1", "tempo"}, v));
    EXPECT_EQ(v, 4);
    EXPECT_EQ(keysOf(*reader, {"B"}, byChild("tempo", 2)), (std::vector<std::string>{"u4", "u3"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// One-shot writers (a process that opens the store, writes once and ends) keep the change log bounded.
TEST(Store, TheChangeLogStaysBoundedWhateverTheWriters) {
    testsupport::TempFolder dir;
    auto file = dir / "store.sqlite";
    backend::StoreOptions options;
    options.seed = false;
    options.changeLogRows = 40;
    for (int i = 0; i < 120; ++i) {
        std::string error;
        auto once = Store::open(file, options, error);
        ASSERT_TRUE(once) << error;
        ASSERT_FALSE(once->set({"Counter", fmt::format("k{}", i % 7)}, i));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM changes", -1, &q, nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_LE(sqlite3_column_int64(q, 0), 40);
    sqlite3_finalize(q);
    sqlite3_close(db);
    // A client that fell behind the trimmed log still sees every write.
    auto behind = openStore(file, SIZE_MAX);
    keysOf(*behind, {"Counter"}, ordered(QuerySpec::Order::Value));
    for (int i = 0; i < 60; ++i) {
        std::string error;
        auto once = Store::open(file, options, error);
        ASSERT_FALSE(once->set({"Counter", "k0"}, 1000 + i));
    }
    EXPECT_EQ(keysOf(*behind, {"Counter"}, ordered(QuerySpec::Order::Value)).back(), "k0");
}

// Write requests that share one commit keep their own outcome: the one that cannot be written is
// undone whole, the others land, an index over their node follows them, and another client sees them.
TEST(Store, WritesSharingACommitSucceedOrFailEachOnItsOwn) {
    testsupport::TempFolder dir;
    backend::StoreOptions options;
    options.seed = false;
    options.indexFrom = 4;
    options.maxPages = 60;  // a full disk for the large request
    std::string error;
    auto store = Store::open(dir / "store.sqlite", options, error);
    ASSERT_TRUE(store) << error;
    const Path board{"Leaderboard", "b"};
    for (int i = 0; i < 6; ++i)
        ASSERT_FALSE(store->set({"Leaderboard", "b", fmt::format("u{}", i)}, json{{"tempo", fmt::format("00:00:{:02}", 10 + i)}}));
    ASSERT_EQ(keysOf(*store, board, byChild("tempo", 2)), (std::vector<std::string>{"u0", "u1"}));  // builds the index

    json big = json::object();
    for (int i = 0; i < 400; ++i) big[fmt::format("k{}", i)] = std::string(1000, 'x');
    std::vector<backend::StoreWrite> requests{
        {{"Leaderboard", "b", "u5"}, {{{"tempo"}, "00:00:01"}}},
        {{"Leaderboard", "b"}, {{{"u9"}, json{{"tempo", "00:00:00"}}}, {{"big"}, big}}},  // too large: none of it
        {{"Player", "p1"}, {{{"nToken", "1"}, "7"}, {{"currentStage", "1"}, 2}}},
        {{"Leaderboard", "b", "u0"}, {{{}, nullptr}}},
    };
    auto results = store->updateAll(requests);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[0]) << results[0]->message;
    ASSERT_TRUE(results[1]);
    EXPECT_NE(results[1]->message.find("full"), std::string::npos) << results[1]->message;
    EXPECT_FALSE(results[2]) << results[2]->message;
    EXPECT_FALSE(results[3]) << results[3]->message;

    auto expectTree = [&](Store& s) {
        EXPECT_EQ(keysOf(s, board, byChild("tempo", 3)), (std::vector<std::string>{"u5", "u1", "u2"}));
        json player, nine, bigNode;
        ASSERT_FALSE(s.get({"Player", "p1"}, player));
        EXPECT_EQ(player, json::parse(R"({"nToken": {"1": "7"}, "currentStage": {"1": 2}})"));
        ASSERT_FALSE(s.get({"Leaderboard", "b", "u9"}, nine));
        EXPECT_TRUE(nine.is_null());
        ASSERT_FALSE(s.get({"Leaderboard", "b", "big"}, bigNode));
        EXPECT_TRUE(bigNode.is_null());
    };
    expectTree(*store);
    auto other = openStore(dir / "store.sqlite", 4);
    expectTree(*other);
    // The failed request leaves the change log consistent: a later write by the other client still
    // reaches this one's kept answers.
    ASSERT_FALSE(other->set({"Leaderboard", "b", "u4"}, json{{"tempo", "00:00:00.5"}}));
    EXPECT_EQ(keysOf(*store, board, byChild("tempo", 3)), (std::vector<std::string>{"u4", "u5", "u1"}));
}

// The store across processes: a writer killed mid-stream loses nothing it acknowledged, and two
// processes see each other's writes.
namespace {

json recordOf(int i) { return json{{"tempo", "00:00:10.000000"}, {"pilota", fmt::format("P{}", i)}, {"country", "IT"}}; }

// Runs writer in a child process that writes records u0, u1, ... of Leaderboard/board and reports the
// number of each acknowledged one on the descriptor it is given; kills it with SIGKILL once 1000 are
// acknowledged, and returns their numbers.
std::set<int> acknowledgedBeforeSigkill(const std::function<void(int fd)>& writer) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(fds[0]);
        writer(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::set<int> acknowledged;
    int ack = 0;
    while (acknowledged.size() < 1000 && ::read(fds[0], &ack, sizeof ack) == sizeof ack) acknowledged.insert(ack);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    return acknowledged;
}

void acknowledge(int fd, int i) {
    if (::write(fd, &i, sizeof i) != sizeof i) ::_exit(5);
}

// Every acknowledged record is in the store, whole.
void expectAllKept(const std::filesystem::path& file, const std::set<int>& acknowledged) {
    ASSERT_EQ(acknowledged.size(), 1000u) << "the writer stopped early";
    backend::Database db(file, backend::DatabaseOptions::withoutSeed());
    ASSERT_TRUE(db.isOpen()) << db.openError();
    auto task = db.root().child("Leaderboard/board").getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(task));
    ASSERT_TRUE(task.succeeded()) << task.errorMessage();
    const auto& board = task.result().value();
    int missing = 0;
    for (int i : acknowledged)
        if (!board.contains(fmt::format("u{}", i)) || board[fmt::format("u{}", i)] != recordOf(i)) ++missing;
    EXPECT_EQ(missing, 0);
}

}  // namespace

TEST(StoreProcesses, EveryAcknowledgedRecordSurvivesSigkill) {
    testsupport::TempFolder dir;
    auto file = dir / "store.sqlite";
    expectAllKept(file, acknowledgedBeforeSigkill([&](int fd) {
        std::string error;
        backend::StoreOptions options;
        options.seed = false;
        auto store = backend::Store::open(file, options, error);
        if (!store) ::_exit(3);
        for (int i = 0;; ++i) {
            if (store->set({"Leaderboard", "board", fmt::format("u{}", i)}, recordOf(i))) ::_exit(4);
            acknowledge(fd, i);
        }
    }));
}

// The same through the game's client on its own thread, whose waiting writes share commits: a
// write counts as acknowledged once its continuation has run, and none of those is lost.
TEST(StoreProcesses, EveryAcknowledgedClientWriteSurvivesSigkill) {
    testsupport::TempFolder dir;
    auto file = dir / "store.sqlite";
    expectAllKept(file, acknowledgedBeforeSigkill([&](int fd) {
        auto options = backend::DatabaseOptions::withoutSeed();
        options.ownThread = true;
        backend::Database db(file, options);
        if (!db.isOpen()) ::_exit(3);
        auto board = db.root().child("Leaderboard/board");
        for (int i = 0;; i += 20) {
            // Twenty writes in flight at once, so they wait in line together.
            for (int j = i; j < i + 20; ++j)
                board.child(fmt::format("u{}", j)).setValueAsync(recordOf(j)).continueWith([fd, j](const backend::Task<void>& t) {
                    if (!t.succeeded()) ::_exit(4);
                    acknowledge(fd, j);
                });
            if (!backend::pumpUntil(board.child(fmt::format("u{}", i + 19)).getValueAsync())) ::_exit(6);
        }
    }));
}

#ifdef KLOV_DB_EXE
namespace {
int runDb(const std::string& args, std::string* out = nullptr) {
    auto run = testsupport::runCommand(std::string(KLOV_DB_EXE) + " " + args + " 2>&1");
    if (out) *out = run.output;
    return run.status;
}
}  // namespace

TEST(StoreProcesses, TwoProcessesShareTheStore) {
    testsupport::TempFolder dir;
    auto file = dir / "store.sqlite";
    backend::Database db(file, backend::DatabaseOptions::withoutSeed());
    auto ref = db.root().child("Leaderboard/b");
    auto w = ref.setValueAsync(json::parse(R"({"u1": {"tempo": "00:00:20.000000"}, "u2": {"tempo": "00:00:30.000000"}})"));
    ASSERT_TRUE(backend::pumpUntil(w));
    auto first = ref.orderByChild("tempo").limitToFirst(1).getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(first));
    EXPECT_EQ(first.result().children().at(0).key(), "u1");

    // The other process reads our write and writes a better time.
    std::string out;
    const std::string store = "--store '" + file.string() + "'";
    ASSERT_EQ(runDb(store + " get Leaderboard/b --order-by-child tempo --limit-to-last 1", &out), 0) << out;
    EXPECT_NE(out.find("u2"), std::string::npos) << out;
    EXPECT_EQ(out.find("u1"), std::string::npos) << out;
    ASSERT_EQ(runDb(store + " set Leaderboard/b/u3 '{\"tempo\": \"00:00:05.000000\"}'", &out), 0) << out;
    // Its output lists children in query order, not by key.
    ASSERT_EQ(runDb(store + " get Leaderboard/b --order-by-child tempo", &out), 0) << out;
    ASSERT_NE(out.find("u3"), std::string::npos);
    EXPECT_LT(out.find("u3"), out.find("u1")) << out;
    EXPECT_LT(out.find("u1"), out.find("u2")) << out;
    auto again = ref.orderByChild("tempo").limitToFirst(1).getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(again));
    EXPECT_EQ(again.result().children().at(0).key(), "u3");

    // Its bad input is refused with a clear error and changes nothing.
    EXPECT_NE(runDb(store + " set Leaderboard/b '{broken'", &out), 0);
    EXPECT_NE(out.find("invalid JSON"), std::string::npos) << out;
    EXPECT_NE(runDb(store + " remove 'Leaderboard/b.x'", &out), 0);
    EXPECT_NE(out.find("forbidden"), std::string::npos) << out;
    auto count = ref.getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(count));
    EXPECT_EQ(count.result().childrenCount(), 3u);
    // import keeps the siblings it does not name; export prints the tree.
    std::FILE* f = std::fopen((dir / "champ.json").c_str(), "w");
    std::fputs(R"({"Championship": {"1": {"WW": {"u9": {"points": 3}}}}})", f);
    std::fclose(f);
    ASSERT_EQ(runDb(store + " import '" + (dir / "champ.json").string() + "'", &out), 0) << out;
    ASSERT_EQ(runDb(store + " export", &out), 0) << out;
    EXPECT_NE(out.find("\"points\": 3"), std::string::npos);
    EXPECT_NE(out.find("u3"), std::string::npos);
    EXPECT_EQ(runDb("--help", &out), 0);
    EXPECT_NE(runDb(store + " frobnicate", &out), 0);
}
#endif

#ifdef KLOV_DB_EXE
// A full disk is said to be full, whether the store is new or was there before (a store needs room
// beside its file even to be read), never that the file is not a valid store. The disk is a small
// memory file system in a mount namespace of the test's own; where the machine allows neither, the
// test is skipped.
TEST(StoreOpen, AFullDiskIsReportedAsFull) {
    testsupport::TempFolder dir;
    const std::string d = (dir / "disk").string();
    std::filesystem::create_directories(d);
    const std::string db = std::string("'") + KLOV_DB_EXE + "' --store '" + d;
    const std::string script = "mount -t tmpfs -o size=256k tmpfs '" + d + "' 2>/dev/null || { echo no-mount; exit 0; }; " + db +
                               "/old.sqlite' set A 1 >/dev/null 2>&1; dd if=/dev/zero of='" + d +
                               "/fill' bs=4k >/dev/null 2>&1; echo '== new'; " + db + "/new.sqlite' get A 2>&1; echo '== old'; " +
                               db + "/old.sqlite' get A 2>&1; echo '== end'";
    const auto run = testsupport::runCommand("unshare -m sh -c \"" + script + "\" 2>&1");
    if (run.output.find("== end") == std::string::npos) GTEST_SKIP() << "no mount namespace here: " << run.output;
    const auto section = [&](const char* from, const char* to) {
        const auto a = run.output.find(from), b = run.output.find(to);
        return run.output.substr(a, b - a);
    };
    for (const auto& [what, said] : {std::pair{"a new store", section("== new", "== old")},
                                     std::pair{"a store made before", section("== old", "== end")}}) {
        EXPECT_NE(said.find("the disk is full"), std::string::npos) << what << ":\n" << said;
        EXPECT_EQ(said.find("not a valid store"), std::string::npos) << what << ":\n" << said;
    }
}
#endif
