#pragma once
// Waiting for back-end requests in tests: the main queue is pumped until the task has finished.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/backend/Database.hpp"
#include "platform/backend/Task.hpp"

namespace testsupport {

// The task, once finished in any state (a failure to finish is a test failure).
template <typename T>
backend::Task<T> finished(const backend::Task<T>& task) {
    EXPECT_TRUE(backend::pumpUntil(task)) << "the request never finished";
    return task;
}

// A read that is expected to succeed.
inline backend::DataSnapshot read(const backend::Query& query) {
    auto t = finished(query.getValueAsync());
    EXPECT_TRUE(t.succeeded()) << query.path() << ": " << t.errorMessage();
    return t.succeeded() ? t.result() : backend::DataSnapshot{};
}

// A write that is expected to succeed.
inline void write(const backend::DatabaseReference& ref, const nlohmann::json& value) {
    auto t = finished(ref.setValueAsync(value));
    EXPECT_TRUE(t.succeeded()) << ref.path() << ": " << t.errorMessage();
}

}  // namespace testsupport
