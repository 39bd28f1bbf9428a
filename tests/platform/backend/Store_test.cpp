// The embedded store itself: its indexes of ordered queries follow every kind of write (also by
// another client on the same file), and what it holds in memory stays bounded.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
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

namespace {
// The keys a query selects from a node's value, by the ordering rules themselves.
std::vector<std::string> expectedKeys(const json& node, const QuerySpec& shape) {
    auto sortValue = [&](const json& child) -> json {
        if (shape.order == QuerySpec::Order::Value) return child;
        const json* at = &child;
        for (const auto& segment : shape.childPath) {
            if (!at->is_object() || !at->contains(segment)) return nullptr;
            at = &(*at)[segment];
        }
        return *at;
    };
    std::vector<std::pair<json, std::string>> children;
    if (node.is_object())
        for (const auto& [key, child] : node.items())
            if (shape.order == QuerySpec::Order::Key || !shape.equalTo || backend::compareValues(sortValue(child), *shape.equalTo) == 0)
                children.emplace_back(shape.order == QuerySpec::Order::Key ? json() : sortValue(child), key);
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        const int c = backend::compareValues(a.first, b.first);
        return c != 0 ? c < 0 : backend::keyLess(a.second, b.second);
    });
    std::vector<std::string> keys;
    for (const auto& [v, key] : children) keys.push_back(key);
    if (shape.limitToFirst && keys.size() > *shape.limitToFirst) keys.resize(*shape.limitToFirst);
    if (shape.limitToLast && keys.size() > *shape.limitToLast) keys.erase(keys.begin(), keys.end() - static_cast<long>(*shape.limitToLast));
    return keys;
}
}  // namespace

// The indexes keep a copy of each child that is not large beside its order. Through every kind of
// write (a child made large or small again, a leaf child, a deeper write, a removal, by this client
// or another), a client without a cache that reads from the indexes, and one whose node has no
// index, answer with the children the ordering rules select (ties, limitToLast, equalTo and mixed
// types included), each whole, as a plain read of the node has it.
TEST(Store, IndexCopiesOfChildrenFollowEveryWrite) {
    testsupport::TempFolder dir;
    auto file = dir / "store.sqlite";
    auto cold = openStore(file, 1, 0);
    auto other = openStore(file, 1);
    auto unindexed = openStore(dir / "unindexed.sqlite", SIZE_MAX, 0);  // the same writes, read by scans
    const Path board{"Boards", "b"};
    const std::vector<QuerySpec> shapes{byChild("tempo", 4),
                                        byChild("tempo", {}, 3),
                                        byChild("tempo"),
                                        byChild("tempo", {}, {}, json("t")),
                                        byChild("tempo", {}, 2, json(7)),
                                        byChild("tempo", 3, {}, json(nullptr)),
                                        byChild("tempo", {}, {}, json(true)),
                                        byChild("c/d", 5),
                                        ordered(QuerySpec::Order::Value, {}, 4),
                                        ordered(QuerySpec::Order::Key, 3),
                                        ordered(QuerySpec::Order::Key, {}, 3)};
    const std::string large(900, 'x');  // a child holding it is too large to copy
    const json values[] = {7, 7.0, "t", "t", true, false, nullptr, 2.5, json{{"o", 1}}, large, "7", -1};
    unsigned seed = 99;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (Store* s : {cold.get(), unindexed.get()}) ASSERT_FALSE(s->set(board, json{{"first", {{"tempo", 1}}}}));
    for (const auto& q : shapes) keysOf(*cold, board, q);  // builds the indexes
    ASSERT_EQ(cold->indexCount(), 4u);
    for (int step = 0; step < 160; ++step) {
        Store& writer = next(3) == 0 ? *other : *cold;
        const std::string key = fmt::format("{}{}", next(2) ? "k" : "", next(10));
        const json v = values[next(std::size(values))];
        const json d = values[next(5)];
        const bool big = next(2);
        const std::string removed = fmt::format("k{}", next(10));
        const unsigned kind = next(7);
        auto write = [&](Store& s) -> backend::StoreResult {
            Path at = board;
            at.push_back(key);
            switch (kind) {
                case 0: return s.set(at, json{{"tempo", v}, {"pilota", big ? large : "P"}, {"c", {{"d", d}}}});
                case 1: at.push_back("tempo"); return s.set(at, v);
                case 2: at.insert(at.end(), {"c", "d"}); return s.set(at, v);
                case 3: at.push_back("pilota"); return s.set(at, big ? json(large) : json(nullptr));
                case 4: return s.set(at, v);  // a leaf child (null removes it)
                case 5: return s.update(board, {{Path{key, "tempo"}, v}, {Path{removed}, nullptr}});
                default: return s.set(at, nullptr);
            }
        };
        for (Store* s : {&writer, unindexed.get()}) {
            auto r = write(*s);
            ASSERT_FALSE(r) << r->message;
        }
        json whole;
        ASSERT_FALSE(cold->get(board, whole));
        for (size_t i = 0; i < shapes.size(); ++i) {
            for (Store* s : {cold.get(), unindexed.get()}) {
                ChildList answer;
                ASSERT_FALSE(s->query(board, shapes[i], answer));
                std::vector<std::string> keys;
                for (const auto& [k, value] : answer) {
                    keys.push_back(k);
                    ASSERT_EQ(value, whole.at(k)) << "step " << step << " shape " << i << " key " << k;
                }
                ASSERT_EQ(keys, expectedKeys(whole, shapes[i])) << "step " << step << " shape " << i << (s == cold.get() ? " indexed" : " scanned");
            }
        }
    }
    EXPECT_EQ(unindexed->indexCount(), 0u);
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

}

namespace {
// A store of an earlier format with an index by tempo over B, as those builds wrote it: format 3,
// or format 2 (whose ordered rows' first column had another name). Each child of B is
// {"tempo": n, "pilota": pilota}.
void makeEarlierStore(const std::filesystem::path& file, int format, const std::vector<std::pair<std::string, int>>& board,
                      const std::string& pilota) {
    const std::string first = format == 2 ? "first_column" : "order_id";
    makeSqlite(file, fmt::format("PRAGMA application_id=1263292246;"
                                 "CREATE TABLE klov_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                                 "CREATE TABLE tree(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                                 "CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);"
                                 "CREATE TABLE orders(id INTEGER PRIMARY KEY, node TEXT NOT NULL, kind INTEGER NOT NULL, "
                                 "child TEXT NOT NULL, UNIQUE(node, kind, child));"
                                 "CREATE TABLE ordered({0} INTEGER NOT NULL, key TEXT NOT NULL, sort BLOB NOT NULL, "
                                 "keyorder BLOB NOT NULL, PRIMARY KEY({0}, key)) WITHOUT ROWID;"
                                 "CREATE INDEX ordered_sorted ON ordered({0}, sort, keyorder);"
                                 "INSERT INTO klov_meta VALUES('format','{1}'),('trimmed','0'),('orders','1');"
                                 "INSERT INTO orders VALUES(1, 'B', 2, 'tempo')",
                                 first, format)
                         .c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* leaf = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tree VALUES(?, ?)", -1, &leaf, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO ordered VALUES(1, ?, ?, ?)", -1, &row, nullptr);
    auto text = [](sqlite3_stmt* q, int i, const std::string& v) { sqlite3_bind_text(q, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); };
    auto blob = [](sqlite3_stmt* q, int i, const std::string& v) { sqlite3_bind_blob(q, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); };
    for (const auto& [key, tempo] : board) {
        for (const auto& [name, value] : {std::pair{"tempo", json(tempo)}, std::pair{"pilota", json(pilota)}}) {
            sqlite3_reset(leaf);
            text(leaf, 1, fmt::format("B/{}/{}", key, name));
            text(leaf, 2, value.dump());
            ASSERT_EQ(sqlite3_step(leaf), SQLITE_DONE);
        }
        sqlite3_reset(row);
        text(row, 1, key);
        blob(row, 2, backend::valueOrderBytes(tempo));
        blob(row, 3, backend::keyOrderBytes(key));
        ASSERT_EQ(sqlite3_step(row), SQLITE_DONE);
    }
    sqlite3_finalize(leaf);
    sqlite3_finalize(row);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

std::string formatOf(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return "unreadable";
    sqlite3_stmt* q = nullptr;
    std::string format = "none";
    if (sqlite3_prepare_v2(db, "SELECT value FROM klov_meta WHERE key='format'", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        format = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return format;
}
}  // namespace

// Stores of the second and third formats open: their ordered rows are made again in today's layout
// in the opening transaction, and their orders answer with whole children and follow new writes.
// When that transaction cannot finish (here: the file may not grow), the file keeps its format and
// opens later.
TEST(Store, StoresOfEarlierFormatsOpenWithTheirOrders) {
    testsupport::TempFolder dir;
    const std::vector<std::pair<std::string, int>> board{{"u0", 4}, {"u1", 3}, {"u2", 2}, {"u3", 1}};
    for (int format : {2, 3}) {
        SCOPED_TRACE(fmt::format("format {}", format));
        auto file = dir / fmt::format("format{}.sqlite", format);
        makeEarlierStore(file, format, board, "ANNA");
        auto upgraded = openStore(file, 1);
        ASSERT_TRUE(upgraded);
        EXPECT_EQ(formatOf(file), "4");
        EXPECT_EQ(upgraded->indexCount(), 1u);
        ChildList answer;
        ASSERT_FALSE(upgraded->query({"B"}, byChild("tempo", 2), answer));
        EXPECT_EQ(answer, (ChildList{{"u3", json{{"tempo", 1}, {"pilota", "ANNA"}}}, {"u2", json{{"tempo", 2}, {"pilota", "ANNA"}}}}));
        ASSERT_FALSE(upgraded->set({"B", "u0", "tempo"}, 0));
        EXPECT_EQ(keysOf(*upgraded, {"B"}, byChild("tempo", 2)), (std::vector<std::string>{"u0", "u3"}));
        auto cold = openStore(file, 1, 0);
        ASSERT_FALSE(cold->query({"B"}, byChild("tempo", 1), answer));
        EXPECT_EQ(answer, (ChildList{{"u0", json{{"tempo", 0}, {"pilota", "ANNA"}}}}));
    }

    // Copies of 300 children do not fit in the pages the file has.
    auto full = dir / "full.sqlite";
    std::vector<std::pair<std::string, int>> large;
    for (int i = 0; i < 300; ++i) large.emplace_back(fmt::format("u{}", i), 300 - i);
    makeEarlierStore(full, 3, large, std::string(200, 'p'));
    long long pages = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(full.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &q, nullptr);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        pages = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
    backend::StoreOptions capped;
    capped.seed = false;
    capped.maxPages = pages;
    std::string error;
    EXPECT_FALSE(Store::open(full, capped, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(formatOf(full), "3");
    auto later = openStore(full, 1);
    ASSERT_TRUE(later);
    EXPECT_EQ(formatOf(full), "4");
    EXPECT_EQ(keysOf(*later, {"B"}, byChild("tempo", 2)), (std::vector<std::string>{"u299", "u298"}));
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
