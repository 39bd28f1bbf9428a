// The server's tree on PostgreSQL, below the HTTP layer: the advisory locks a write takes, the
// statements the queries prepare on a connection, and the seed of a new database.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/backend/Tree.hpp"
#include "server/PgTree.hpp"
#include "support/TestServer.hpp"

using backend::Path;

namespace {

std::vector<Path> randomPaths(std::mt19937& rng, int count, int maxDepth) {
    std::vector<Path> paths;
    for (int i = 0; i < count; ++i) {
        Path p;
        const int depth = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxDepth));
        for (int d = 0; d < depth; ++d) p.push_back(std::string(1, static_cast<char>('a' + rng() % 3)) + std::to_string(rng() % (d < 2 ? 2 : 40)));
        paths.push_back(std::move(p));
    }
    return paths;
}

bool overlap(const Path& a, const Path& b) {
    const size_t n = std::min(a.size(), b.size());
    return std::equal(a.begin(), a.begin() + static_cast<long>(n), b.begin());
}

// Two lock sets keep their writes apart when some key is exclusive in one and taken in the other.
bool conflict(const std::map<long long, bool>& a, const std::map<long long, bool>& b) {
    for (const auto& [k, exclusive] : a) {
        auto it = b.find(k);
        if (it != b.end() && (exclusive || it->second)) return true;
    }
    return false;
}

}  // namespace

// However many and however deep the paths, a write takes a bounded number of locks, and two writes
// that touch one node (one path at or below the other's) still wait for each other.
TEST(WriteLocks, StayWithinTheBoundAndStillKeepOverlappingWritesApart) {
    std::mt19937 rng(7);
    for (int round = 0; round < 120; ++round) {
        const size_t bound = round % 3 == 0 ? 8 : round % 3 == 1 ? 64 : 128;
        auto a = randomPaths(rng, 1 + static_cast<int>(rng() % 300), 1 + static_cast<int>(rng() % 60));
        auto b = randomPaths(rng, 1 + static_cast<int>(rng() % 5), 1 + static_cast<int>(rng() % 8));
        const auto la = server::writeLocks(a, bound), lb = server::writeLocks(b, bound);
        EXPECT_LE(la.size(), bound);
        EXPECT_LE(lb.size(), bound);
        bool touch = false;
        for (const auto& pa : a)
            for (const auto& pb : b) touch = touch || overlap(pa, pb);
        if (touch) { EXPECT_TRUE(conflict(la, lb)) << "round " << round; }
    }
    // Within the bound, writers of two records of one board do not wait for each other.
    const Path board{"Leaderboard", "1", "WW", "LeaderboardStage", "L1S1"};
    Path u1 = board, u2 = board;
    u1.push_back("u1");
    u2.push_back("u2");
    EXPECT_FALSE(conflict(server::writeLocks({u1}, 128), server::writeLocks({u2}, 128)));
    // A stage end's update of a dozen places locks each of them alone.
    std::vector<Path> stageEnd;
    for (int i = 0; i < 12; ++i) stageEnd.push_back({"Player", "uid", "p" + std::to_string(i)});
    EXPECT_EQ(server::writeLocks(stageEnd, 128).size(), 3u + 12u);  // the three above, and each place
}

// Each query shape is one statement whatever child it orders by, so a connection prepares a small
// set of them however many names clients send.
TEST(PgTreeQueries, PrepareABoundedSetOfStatements) {
    KLOV_NEED_POSTGRES();
    testsupport::TestDatabase pg;
    server::PgPool pool(pg.conninfo(), 1);
    server::PgTree tree(pool, {"tempo"});
    ASSERT_FALSE(tree.migrate());
    std::vector<std::pair<Path, nlohmann::json>> records;
    for (int i = 0; i < 5; ++i) records.push_back({{"u" + std::to_string(i)}, {{"tempo", 5 - i}, {"c" + std::to_string(i), i}}});
    ASSERT_FALSE(tree.update({"B"}, records));
    std::string first;
    for (int i = 0; i < 400; ++i) {
        backend::QuerySpec q;
        q.order = backend::QuerySpec::Order::Child;
        q.childPath = {i % 2 ? "n" + std::to_string(i) : "c3"};
        if (i % 3 == 0) q.limitToFirst = 2;
        if (i % 5 == 0) q.equalTo = 3;
        std::string text;
        ASSERT_FALSE(tree.query({"B"}, q, text));
        if (i == 0) first = text;
    }
    EXPECT_EQ(first, R"({"u3":{"c3":3,"tempo":2}})");
    long long prepared = -1;
    ASSERT_FALSE(pool.run([&](pqxx::connection& c) {
        pqxx::nontransaction w(c);
        prepared = w.exec("SELECT count(*) FROM pg_prepared_statements")[0][0].as<long long>();
    }));
    EXPECT_LE(prepared, 20);
}

// Seeding waits for a write in flight and then finds the tree it wrote: a database gets the seed only
// while nothing was ever in it, never on top of a tree, however the two meet.
TEST(PgTreeSeed, WaitsForAWriteInFlightAndSeedsOnlyANewTree) {
    KLOV_NEED_POSTGRES();
    const nlohmann::json seed = {{"CurrentVersion", "1.0.0"}, {"LevelUnlockCars", {{"blue", 1}}}};
    int loads = 0;
    auto loader = [&](nlohmann::json& out) -> std::optional<std::string> {
        ++loads;
        out = seed;
        return std::nullopt;
    };
    auto treeText = [](server::PgTree& tree) {
        std::string text;
        EXPECT_FALSE(tree.get({}, text));
        return text;
    };
    {
        testsupport::TestDatabase pg;
        server::PgPool pool(pg.conninfo(), 2);
        server::PgTree tree(pool, {"tempo"});
        ASSERT_FALSE(tree.migrate());
        // A player's write, made by the tree and kept aside, so that another connection can hold it
        // uncommitted (under the locks every writer takes) while the seed is tried.
        ASSERT_FALSE(tree.update({"Counter"}, {{{"IT"}, 3}}));
        pqxx::connection setup(pg.conninfo());
        {
            pqxx::work w(setup);
            w.exec("CREATE TABLE written AS SELECT * FROM klov_tree");
            w.exec("DELETE FROM klov_tree");
            w.commit();
        }
        ASSERT_EQ(treeText(tree), "null");
        pqxx::connection writer(pg.conninfo());
        pqxx::work inFlight(writer);
        for (const auto& [key, exclusive] : server::writeLocks({Path{"Counter", "IT"}}, 128))
            inFlight.exec(fmt::format("SELECT pg_advisory_xact_lock{}({})", exclusive ? "" : "_shared", key));
        inFlight.exec("INSERT INTO klov_tree SELECT * FROM written");

        std::atomic<bool> done{false};
        bool seeded = true;
        backend::StoreResult result;
        std::thread seeding([&] {
            result = tree.seedNew(loader, seeded);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(done.load()) << "the seed did not wait for the write in flight";
        inFlight.commit();
        seeding.join();
        EXPECT_FALSE(result) << result->message;
        EXPECT_FALSE(seeded);
        EXPECT_EQ(loads, 0);
        EXPECT_EQ(treeText(tree), R"({"Counter":{"IT":3}})");
        // The tree held something: emptied later, it stays empty.
        ASSERT_FALSE(tree.update({}, {{Path{}, nullptr}}));
        ASSERT_FALSE(tree.seedNew(loader, seeded));
        EXPECT_FALSE(seeded);
        EXPECT_EQ(treeText(tree), "null");
    }
    testsupport::TestDatabase pg;
    server::PgPool pool(pg.conninfo(), 2);
    server::PgTree tree(pool, {"tempo"});
    ASSERT_FALSE(tree.migrate());
    // A loader that fails writes nothing, and the next try seeds.
    bool seeded = true;
    auto failed = tree.seedNew([](nlohmann::json&) { return std::optional<std::string>("no seed"); }, seeded);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "no seed");
    EXPECT_FALSE(seeded);
    EXPECT_EQ(treeText(tree), "null");
    // A new tree gets the seed, once: an emptied seeded tree stays empty too.
    ASSERT_FALSE(tree.seedNew(loader, seeded));
    EXPECT_TRUE(seeded);
    EXPECT_EQ(nlohmann::json::parse(treeText(tree)), seed);
    ASSERT_FALSE(tree.update({}, {{Path{}, nullptr}}));
    ASSERT_FALSE(tree.seedNew(loader, seeded));
    EXPECT_FALSE(seeded);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(treeText(tree), "null");
    // Once seeded, a gateway's start waits for no writer (nor holds one up).
    pqxx::connection writer(pg.conninfo());
    pqxx::work inFlight(writer);
    inFlight.exec(fmt::format("SELECT pg_advisory_xact_lock_shared({})", server::stableHash(backend::joinPath(Path{}))));
    std::atomic<bool> done{false};
    std::thread starting([&] {
        EXPECT_FALSE(tree.seedNew(loader, seeded));
        done = true;
    });
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(done.load()) << "a start on a seeded database waited for a write in flight";
    inFlight.commit();
    starting.join();
}
