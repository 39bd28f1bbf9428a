// The background worker: jobs in order, and each job queued counts as work the main-thread queue
// expects until it has run, so a headless frame (which waits for the expected work before it takes
// its answers) sees the answer of a job it started, however long the job takes on the wall clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "platform/backend/Worker.hpp"
#include "platform/core/MainQueue.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Worker, AQueuedJobIsExpectedWorkUntilItHasRunAndPosted) {
    auto& queue = core::MainQueue::global();
    queue.clear();
    ASSERT_TRUE(queue.waitForExpected(0ms));
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    std::vector<int> order;
    {
        backend::Worker worker;
        worker.post([started] { started.wait(); });  // held until the test lets it go
        worker.post([&order] { core::MainQueue::global().post([&order] { order.push_back(2); }); });
        order.push_back(1);
        EXPECT_FALSE(queue.waitForExpected(20ms)) << "two jobs are still to run";
        go.set_value();
        ASSERT_TRUE(queue.waitForExpected(10s));
        EXPECT_EQ(queue.pending(), 1u) << "the answer of the last job is queued by the time nothing is expected";
        queue.drain();
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
        // The jobs the destructor finishes end their expectation too.
        worker.post([] {});
        worker.post([] {});
    }
    EXPECT_TRUE(queue.waitForExpected(0ms));
    queue.clear();
}

}  // namespace
