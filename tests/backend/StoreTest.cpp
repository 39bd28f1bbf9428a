// The embedded store itself: its indexes of ordered queries follow every kind of write (also by
// another client on the same file), and what it holds in memory stays bounded.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/Store.hpp"
#include "support/TempFolder.hpp"

using backend::ChildList;
using backend::Path;
using backend::QuerySpec;
using backend::Store;
using nlohmann::json;

namespace {

// Opens a store without seed data, so it holds only what the tests write. An indexFrom of 1 makes
// a client that answers through indexes, and SIZE_MAX is a threshold no board reaches, which makes
// one that scans.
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

// Returns the keys in the order the query delivered them, without sorting, so comparing two
// results also compares their ordering.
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
    // Splits the slash-separated child into path segments: for "c/d" the slash is at 1, so "c" is
    // pushed and start becomes 2, then no slash is found and the rest, "d", ends the loop. A name
    // without a slash gives one segment.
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
    // The eight shapes use four orders: by tempo (four shapes), by c/d, by value and by key (two
    // shapes).
    EXPECT_EQ(indexed->indexCount(), 4u);  // one per order: limits and equalTo share it
    // Mixed types exercise the ordering between kinds of value, and 3, 3.0 and "3" test equal
    // numbers against a string that looks the same.
    const json values[] = {1, 3, 2.5, "b", "a", true, false, nullptr, json{{"d", 1}}, json{{"x", 1}}, 3.0, "3"};
    unsigned seed = 4242;
    // A linear congruential generator with a fixed seed, so a failing step repeats on every run.
    // Unsigned overflow wraps by definition, and the shift drops the low bits, which vary least in
    // such a generator.
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 150; ++step) {
        // About a third of the writes go through the second client, so the indexed one must also
        // notice changes it did not make itself.
        Store& writer = next(3) == 0 ? *other : *indexed;
        std::string key = std::to_string(next(12));
        // Only twelve numbers are drawn, so later steps often hit existing children. A drawn 7 can
        // become "07", and then "k07", which is no longer an integer key.
        if (next(3) == 0) key = fmt::format("0{}", key);  // leading zeros: still an integer key
        if (next(4) == 0) key = fmt::format("k{}", key);
        const json& v = values[next(std::size(values))];
        Path at = board;
        at.push_back(key);
        backend::StoreResult r;
        // The kinds of write differ in depth: a whole child, one nested field, a bare value in
        // place of the child, several paths in one update, and an import.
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
            // At steps 49, 99 and 149 the parent of the board is replaced, leaving z as its only
            // child, so the indexes must also follow a write made above the path they cover.
            ASSERT_FALSE(writer.set({"Leaderboard"}, json{{"1", {{"z", {{"tempo", 2}}}}}}));
        }
        // Opened anew at each step, so it brings no cached answer from before the write.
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
    // Forty different limits, 7 to 280, make forty different answers. Together they return 5740
    // children with a 100-byte string in each, far more than the 65536 bytes allowed, so they
    // cannot all stay cached.
    for (int n = 1; n <= 40; ++n) keysOf(*store, {"B"}, byChild("tempo", static_cast<size_t>(n) * 7));
    EXPECT_LE(store->cachedBytes(), 64u * 1024);
    // Rules out meeting the budget by caching nothing at all.
    EXPECT_GT(store->cachedBytes(), 0u);
}
