#pragma once
// Results of back-end requests. A request returns a Task at once; the task finishes later (or at
// once) as succeeded, faulted or cancelled. Continuations always run on the main thread through
// engine::MainQueue::global(), never inside the call that attached them, and the completions of
// tasks are delivered in the order the tasks finished (one client finishes its requests in the order
// they were issued, so its continuations run in issue order).
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/MainQueue.hpp"

namespace backend {

enum class ErrorKind { None, Network, NotFound, InvalidInput, Storage, Auth, Cancelled, Other };

const char* errorKindName(ErrorKind kind);

enum class TaskStatus { Pending, Succeeded, Faulted, Canceled };

namespace detail {

// State shared by a task and the code that completes it. Completion posts one item to the main
// queue; that item runs the continuations attached so far. A continuation attached after that item
// has run is posted on its own.
template <typename T>
struct TaskState {
    std::mutex mutex;
    TaskStatus status = TaskStatus::Pending;
    bool delivered = false;  // the completion item has run on the main thread
    std::optional<T> value;
    std::string message;
    ErrorKind kind = ErrorKind::None;
    std::vector<std::function<void()>> continuations;
};

template <>
struct TaskState<void> {
    std::mutex mutex;
    TaskStatus status = TaskStatus::Pending;
    bool delivered = false;
    std::string message;
    ErrorKind kind = ErrorKind::None;
    std::vector<std::function<void()>> continuations;
};

template <typename State>
void postDelivery(const std::shared_ptr<State>& state) {
    engine::MainQueue::global().post([state] {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(state->mutex);
            state->delivered = true;
            run.swap(state->continuations);
        }
        for (auto& fn : run) fn();
    });
}

}  // namespace detail

template <typename T>
class TaskSource;

template <typename T>
class Task {
public:
    Task() : m_state(std::make_shared<detail::TaskState<T>>()) {}

    TaskStatus status() const { std::lock_guard l(m_state->mutex); return m_state->status; }
    bool isCompleted() const { return status() != TaskStatus::Pending; }  // finished in any state
    bool isFaulted() const { return status() == TaskStatus::Faulted; }
    bool isCanceled() const { return status() == TaskStatus::Canceled; }
    bool succeeded() const { return status() == TaskStatus::Succeeded; }

    // The value of a succeeded task; a default value otherwise (read it only after a success).
    const T& result() const {
        std::lock_guard l(m_state->mutex);
        if (!m_state->value) m_state->value.emplace();
        return *m_state->value;
    }
    std::string errorMessage() const { std::lock_guard l(m_state->mutex); return m_state->message; }
    ErrorKind errorKind() const { std::lock_guard l(m_state->mutex); return m_state->kind; }

    // Runs fn on the main thread once the task has finished in any state.
    const Task& continueWith(std::function<void(const Task<T>&)> fn) const {
        Task self = *this;
        attach([self, fn = std::move(fn)] { fn(self); });
        return *this;
    }
    // As above, dropped when the owner is gone by the time it would run.
    const Task& continueWith(engine::Lifetime owner, std::function<void(const Task<T>&)> fn) const {
        Task self = *this;
        attach([self, owner = std::move(owner), fn = std::move(fn)] {
            if (owner.expired()) return;
            fn(self);
        });
        return *this;
    }

    static Task fromResult(T value) { TaskSource<T> s; s.setResult(std::move(value)); return s.task(); }
    static Task fromError(ErrorKind kind, std::string message) {
        TaskSource<T> s; s.setError(kind, std::move(message)); return s.task();
    }

private:
    friend class TaskSource<T>;
    void attach(std::function<void()> fn) const {
        bool postNow = false;
        {
            std::lock_guard l(m_state->mutex);
            if (m_state->delivered) postNow = true;
            else m_state->continuations.push_back(fn);
        }
        if (postNow) engine::MainQueue::global().post(std::move(fn));
    }
    std::shared_ptr<detail::TaskState<T>> m_state;
};

template <>
class Task<void> {
public:
    Task() : m_state(std::make_shared<detail::TaskState<void>>()) {}

    TaskStatus status() const { std::lock_guard l(m_state->mutex); return m_state->status; }
    bool isCompleted() const { return status() != TaskStatus::Pending; }
    bool isFaulted() const { return status() == TaskStatus::Faulted; }
    bool isCanceled() const { return status() == TaskStatus::Canceled; }
    bool succeeded() const { return status() == TaskStatus::Succeeded; }
    void result() const {}
    std::string errorMessage() const { std::lock_guard l(m_state->mutex); return m_state->message; }
    ErrorKind errorKind() const { std::lock_guard l(m_state->mutex); return m_state->kind; }

    const Task& continueWith(std::function<void(const Task<void>&)> fn) const {
        Task self = *this;
        attach([self, fn = std::move(fn)] { fn(self); });
        return *this;
    }
    const Task& continueWith(engine::Lifetime owner, std::function<void(const Task<void>&)> fn) const {
        Task self = *this;
        attach([self, owner = std::move(owner), fn = std::move(fn)] {
            if (owner.expired()) return;
            fn(self);
        });
        return *this;
    }

    static Task fromSuccess();
    static Task fromError(ErrorKind kind, std::string message);

private:
    friend class TaskSource<void>;
    void attach(std::function<void()> fn) const {
        bool postNow = false;
        {
            std::lock_guard l(m_state->mutex);
            if (m_state->delivered) postNow = true;
            else m_state->continuations.push_back(fn);
        }
        if (postNow) engine::MainQueue::global().post(std::move(fn));
    }
    std::shared_ptr<detail::TaskState<void>> m_state;
};

// The completing side of a task. Only the first completion counts.
template <typename T>
class TaskSource {
public:
    Task<T> task() const { return m_task; }
    bool setResult(T value) {
        auto& s = *m_task.m_state;
        {
            std::lock_guard l(s.mutex);
            if (s.status != TaskStatus::Pending) return false;
            s.value = std::move(value);
            s.status = TaskStatus::Succeeded;
        }
        detail::postDelivery(m_task.m_state);
        return true;
    }
    bool setError(ErrorKind kind, std::string message) { return finish(TaskStatus::Faulted, kind, std::move(message)); }
    bool setCanceled(std::string message = "The request was cancelled.") {
        return finish(TaskStatus::Canceled, ErrorKind::Cancelled, std::move(message));
    }

private:
    bool finish(TaskStatus status, ErrorKind kind, std::string message) {
        auto& s = *m_task.m_state;
        {
            std::lock_guard l(s.mutex);
            if (s.status != TaskStatus::Pending) return false;
            s.status = status;
            s.kind = kind;
            s.message = std::move(message);
        }
        detail::postDelivery(m_task.m_state);
        return true;
    }
    Task<T> m_task;
};

template <>
class TaskSource<void> {
public:
    Task<void> task() const { return m_task; }
    bool setResult() {
        auto& s = *m_task.m_state;
        {
            std::lock_guard l(s.mutex);
            if (s.status != TaskStatus::Pending) return false;
            s.status = TaskStatus::Succeeded;
        }
        detail::postDelivery(m_task.m_state);
        return true;
    }
    bool setError(ErrorKind kind, std::string message) { return finish(TaskStatus::Faulted, kind, std::move(message)); }
    bool setCanceled(std::string message = "The request was cancelled.") {
        return finish(TaskStatus::Canceled, ErrorKind::Cancelled, std::move(message));
    }

private:
    bool finish(TaskStatus status, ErrorKind kind, std::string message) {
        auto& s = *m_task.m_state;
        {
            std::lock_guard l(s.mutex);
            if (s.status != TaskStatus::Pending) return false;
            s.status = status;
            s.kind = kind;
            s.message = std::move(message);
        }
        detail::postDelivery(m_task.m_state);
        return true;
    }
    Task<void> m_task;
};

inline Task<void> Task<void>::fromSuccess() { TaskSource<void> s; s.setResult(); return s.task(); }
inline Task<void> Task<void>::fromError(ErrorKind kind, std::string message) {
    TaskSource<void> s; s.setError(kind, std::move(message)); return s.task();
}

// For tests and tools without a frame loop: drains the main queue until the task has finished and
// its continuations have run, or the timeout passes. Returns whether the task finished.
bool pumpUntilImpl(const std::function<bool()>& done, std::chrono::milliseconds timeout);
template <typename T>
bool pumpUntil(const Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return pumpUntilImpl([task] { return task.isCompleted(); }, timeout);
}
// Drains the main queue until nothing is left (items posted while draining included).
void pumpAll();

}  // namespace backend
