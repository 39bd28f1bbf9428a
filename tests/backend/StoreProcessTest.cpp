// The store across processes: a writer killed mid-stream loses nothing it acknowledged, and two
// processes see each other's writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "platform/backend/Database.hpp"
#include "platform/backend/Store.hpp"
#include "support/Files.hpp"
#include "support/TempFolder.hpp"

using nlohmann::json;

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
