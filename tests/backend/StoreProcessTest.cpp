// The store across processes: a writer killed mid-stream loses nothing it acknowledged, and two
// processes see each other's writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "TempDir.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/Store.hpp"

using nlohmann::json;

TEST(StoreProcesses, EveryAcknowledgedRecordSurvivesSigkill) {
    backendtest::TempDir dir;
    auto file = dir / "store.sqlite";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        std::string error;
        backend::StoreOptions options;
        options.seed = false;
        auto store = backend::Store::open(file, options, error);
        if (!store) ::_exit(3);
        for (int i = 0;; ++i) {
            json record{{"tempo", "00:00:10.000000"}, {"pilota", fmt::format("P{}", i)}, {"country", "IT"}};
            if (store->set({"Leaderboard", "board", fmt::format("u{}", i)}, record)) ::_exit(4);
            int ack = i;
            if (::write(fds[1], &ack, sizeof ack) != sizeof ack) ::_exit(5);
        }
    }
    ::close(fds[1]);
    int last = -1, ack = 0;
    while (last < 999 && ::read(fds[0], &ack, sizeof ack) == sizeof ack) last = ack;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    ASSERT_EQ(last, 999) << "the writer stopped early";

    backend::Database db(file, backend::DatabaseOptions::withoutSeed());
    ASSERT_TRUE(db.isOpen()) << db.openError();
    auto task = db.root().child("Leaderboard/board").getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(task));
    ASSERT_TRUE(task.succeeded()) << task.errorMessage();
    const auto& board = task.result().value();
    int missing = 0;
    for (int i = 0; i <= last; ++i)
        if (!board.contains(fmt::format("u{}", i)) || board[fmt::format("u{}", i)]["pilota"] != fmt::format("P{}", i)) ++missing;
    EXPECT_EQ(missing, 0);
    EXPECT_GE(task.result().childrenCount(), 1000u);
}

#ifdef KLOV_DB_EXE
namespace {
int runDb(const std::string& args, std::string* out = nullptr) {
    std::string cmd = std::string(KLOV_DB_EXE) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = ::pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(StoreProcesses, TwoProcessesShareTheStore) {
    backendtest::TempDir dir;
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
