#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/Database.hpp"
#include "platform/backend/Task.hpp"
#include "support/TempFolder.hpp"

using backend::ErrorKind;
using backend::Task;
using backend::TaskSource;

TEST(Tasks, ContinuationsNeverRunInlineAndRunInIssueOrder) {
    core::MainQueue::global().clear();
    testsupport::TempFolder dir;
    backend::Database db(dir / "s.sqlite", backend::DatabaseOptions::withoutSeed());
    std::vector<int> order;
    // Issued in order 1..4; continuations attached in another order, one of them after a later task.
    auto w1 = db.root().child("a").setValueAsync(1);
    auto r2 = db.root().child("a").getValueAsync();
    auto w3 = db.root().child("a").setValueAsync(2);
    auto r4 = db.root().child("a").getValueAsync();
    r4.continueWith([&](const Task<backend::DataSnapshot>& t) { order.push_back(4); EXPECT_EQ(t.result().value(), 2); });
    w3.continueWith([&](const Task<void>&) { order.push_back(3); });
    r2.continueWith([&](const Task<backend::DataSnapshot>& t) { order.push_back(2); EXPECT_EQ(t.result().value(), 1); });
    w1.continueWith([&](const Task<void>&) { order.push_back(1); });
    EXPECT_TRUE(order.empty()) << "a continuation ran inside the call";
    ASSERT_TRUE(backend::pumpUntil(r4));  // the store answers on its own thread
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    // Attached after delivery: still queued, not inline.
    bool late = false;
    w1.continueWith([&](const Task<void>&) { late = true; });
    EXPECT_FALSE(late);
    backend::pumpAll();
    EXPECT_TRUE(late);
}

TEST(Tasks, OwnerBoundContinuationsAreDroppedWithTheirOwner) {
    core::MainQueue::global().clear();
    TaskSource<int> source;
    auto task = source.task();
    auto owner = std::make_shared<int>(0);
    auto survivor = std::make_shared<int>(0);
    int ranDead = 0, ranAlive = 0;
    task.continueWith(core::Lifetime(owner), [&](const Task<int>&) { ++ranDead; });
    task.continueWith(core::Lifetime(survivor), [&](const Task<int>& t) { ranAlive += t.result(); });
    // Completed on another thread; the owner dies before the main thread runs the queue.
    std::thread([source]() mutable { source.setResult(7); }).join();
    owner.reset();
    backend::pumpAll();
    EXPECT_EQ(ranDead, 0);
    EXPECT_EQ(ranAlive, 7);
}

TEST(Tasks, StatesAndFirstCompletionWins) {
    core::MainQueue::global().clear();
    TaskSource<int> a;
    EXPECT_FALSE(a.task().isCompleted());
    EXPECT_TRUE(a.setError(ErrorKind::Network, "down"));
    EXPECT_FALSE(a.setResult(1));
    EXPECT_TRUE(a.task().isCompleted());
    EXPECT_TRUE(a.task().isFaulted());
    EXPECT_EQ(a.task().errorKind(), ErrorKind::Network);
    EXPECT_EQ(a.task().errorMessage(), "down");
    EXPECT_EQ(a.task().result(), 0);
    TaskSource<void> c;
    c.setCanceled();
    EXPECT_TRUE(c.task().isCanceled());
    EXPECT_TRUE(c.task().isCompleted());
    EXPECT_FALSE(c.task().succeeded());
    backend::pumpAll();
}

TEST(Tasks, AThrowingContinuationStopsNoOther) {
    core::MainQueue::global().clear();
    TaskSource<int> source;
    int ran = 0;
    source.task().continueWith([](const Task<int>&) { throw std::runtime_error("bad answer"); });
    source.task().continueWith([&](const Task<int>& t) { ran += t.result(); });
    source.setResult(5);
    EXPECT_NO_THROW(backend::pumpAll());
    EXPECT_EQ(ran, 5);
}

// map: the work runs where the task finishes (on the thread that finished it, or in the call when it
// has finished already); failures pass on; the new task answers on the main thread as usual.
TEST(Tasks, MapWorksWhereTheTaskFinishes) {
    core::MainQueue::global().clear();
    TaskSource<int> source;
    std::thread::id ranOn;
    auto doubled = source.task().map<std::string>([&](const int& v) {
        ranOn = std::this_thread::get_id();
        return std::to_string(v * 2);
    });
    std::thread worker([source]() mutable { source.setResult(21); });
    const auto workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(ranOn, workerId) << "the work ran on the finishing thread";
    EXPECT_TRUE(doubled.succeeded());
    bool continued = false;
    doubled.continueWith([&](const Task<std::string>& t) {
        continued = true;
        EXPECT_EQ(t.result(), "42");
    });
    EXPECT_FALSE(continued);
    backend::pumpAll();
    EXPECT_TRUE(continued);

    bool inCall = false;
    auto now = Task<int>::fromResult(1).map<int>([&](const int& v) {
        inCall = true;
        return v + 1;
    });
    EXPECT_TRUE(inCall) << "a finished task is worked on in the call";
    EXPECT_EQ(now.result(), 2);

    auto failed = Task<int>::fromError(ErrorKind::NotFound, "gone").map<int>([](const int&) -> int {
        ADD_FAILURE() << "no work on a failure";
        return 0;
    });
    EXPECT_EQ(failed.errorKind(), ErrorKind::NotFound);
    EXPECT_EQ(failed.errorMessage(), "gone");
    TaskSource<int> cancelled;
    auto stopped = cancelled.task().map<int>([](const int& v) { return v; });
    cancelled.setCanceled("stop");
    EXPECT_TRUE(stopped.isCanceled());
    auto threw = Task<int>::fromResult(1).map<int>([](const int&) -> int { throw std::runtime_error("unreadable"); });
    EXPECT_EQ(threw.errorKind(), ErrorKind::Other);
    EXPECT_EQ(threw.errorMessage(), "unreadable");
    backend::pumpAll();
}

// A prepared read: the work on its answer runs on the client's own thread when it has one (never on
// the main thread, however fast the answer), in the call otherwise; its answer keeps its place among
// the client's answers: its continuation runs before those of the requests issued after it.
TEST(Tasks, APreparedReadWorksWhereTheAnswerIsMadeAndKeepsItsPlace) {
    const auto mainThread = std::this_thread::get_id();
    for (bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "own thread" : "in the call");
        core::MainQueue::global().clear();
        testsupport::TempFolder dir;
        auto options = backend::DatabaseOptions::withoutSeed();
        options.ownThread = ownThread;
        backend::Database db(dir / "s.sqlite", options);
        ASSERT_TRUE(backend::pumpUntil(db.root().child("a").setValueAsync(1)));
        int onMain = 0;
        std::vector<int> order;
        for (int i = 0; i < 100; ++i) {
            auto r1 = db.root().child("a").getPreparedAsync<int>([&](const backend::DataSnapshot& s) {
                if (std::this_thread::get_id() == mainThread) ++onMain;
                return s.value().get<int>() * 10;
            });
            r1.continueWith([&](const Task<int>& t) { order.push_back(t.result()); });
            auto w2 = db.root().child("a").setValueAsync(2);
            w2.continueWith([&](const Task<void>&) { order.push_back(2); });
            auto r3 = db.root().child("a").getValueAsync();
            r3.continueWith([&](const Task<backend::DataSnapshot>& t) { order.push_back(t.result().value().get<int>() * 100); });
            ASSERT_TRUE(backend::pumpUntil(db.root().child("a").setValueAsync(1)));
            EXPECT_EQ(order, (std::vector<int>{10, 2, 200}));
            order.clear();
        }
        EXPECT_EQ(onMain, ownThread ? 0 : 100);
        // A read that cannot be made fails the prepared task with its reason.
        auto refused = db.root().child("a").limitToFirst(0).getPreparedAsync<int>([](const backend::DataSnapshot&) { return 1; });
        EXPECT_EQ(refused.errorKind(), ErrorKind::InvalidInput);
        backend::pumpAll();
    }
}
