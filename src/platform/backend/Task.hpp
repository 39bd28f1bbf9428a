#pragma once
// Results of back-end requests. A request returns a Task at once; the task finishes later (or at
// once) as succeeded, faulted or cancelled. Continuations always run on the main thread through
// core::MainQueue::global(), never inside the call that attached them, and the completions of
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

#include "platform/core/MainQueue.hpp"

namespace backend {

enum class ErrorKind { None, Network, NotFound, InvalidInput, Storage, Auth, Cancelled, Other };

const char* errorKindName(ErrorKind kind);

// Why a step of a request failed, before it becomes the task's error.
struct Failure {
    ErrorKind kind;
    std::string message;
};

enum class TaskStatus { Pending, Succeeded, Faulted, Canceled };

template <typename T>
class Task;
template <typename T>
class TaskSource;

namespace detail {

template <typename T>
struct TaskValue {
    std::optional<T> value;
};
template <>
struct TaskValue<void> {};

// State shared by a task and the code that completes it. Completion posts one item to the main
// queue; that item runs the continuations attached so far. A continuation attached after that item
// has run is posted on its own.
template <typename T>
struct TaskState : TaskValue<T> {
    std::mutex mutex;
    TaskStatus status = TaskStatus::Pending;
    bool delivered = false;  // the completion item has run on the main thread
    std::string message;
    ErrorKind kind = ErrorKind::None;
    std::vector<std::function<void()>> continuations;
    // Work on the outcome that runs where the task finishes, right after it has (whenFinished).
    std::vector<std::function<void(const std::shared_ptr<TaskState>&)>> onFinish;
};

template <typename State>
void postDelivery(const std::shared_ptr<State>& state) {
    core::MainQueue::global().post([state] {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(state->mutex);
            state->delivered = true;
            run.swap(state->continuations);
        }
        for (auto& fn : run) core::MainQueue::runLogged(fn);  // one failing continuation stops no other
    });
}

template <typename T>
class TaskSourceBase;

// What tasks of every result type share: the state, its queries and the continuations.
template <typename T>
class TaskBase {
public:
    TaskStatus status() const { std::lock_guard l(m_state->mutex); return m_state->status; }
    bool isCompleted() const { return status() != TaskStatus::Pending; }  // finished in any state
    bool isFaulted() const { return status() == TaskStatus::Faulted; }
    bool isCanceled() const { return status() == TaskStatus::Canceled; }
    bool succeeded() const { return status() == TaskStatus::Succeeded; }
    std::string errorMessage() const { std::lock_guard l(m_state->mutex); return m_state->message; }
    ErrorKind errorKind() const { std::lock_guard l(m_state->mutex); return m_state->kind; }

    // Runs fn on the main thread once the task has finished in any state.
    const Task<T>& continueWith(std::function<void(const Task<T>&)> fn) const {
        attach(std::move(fn));
        return task();
    }
    // As above, dropped when the owner is gone by the time it would run.
    const Task<T>& continueWith(core::Lifetime owner, std::function<void(const Task<T>&)> fn) const {
        attach([owner = std::move(owner), fn = std::move(fn)](const Task<T>& self) {
            if (owner.expired()) return;
            fn(self);
        });
        return task();
    }

    static Task<T> fromError(ErrorKind kind, std::string message) {
        TaskSource<T> s;
        s.setError(kind, std::move(message));
        return s.task();
    }

    // Runs fn where the task finishes, right after it has, on that thread (a client's own thread,
    // say), or in this call when it has finished already. Not a continuation: it is for work on an
    // answer that must not hold up a frame, and it hands its result to the main thread itself (map).
    void whenFinished(std::function<void(const Task<T>&)> fn) const {
        bool finished = false;
        {
            std::lock_guard l(m_state->mutex);
            finished = m_state->status != TaskStatus::Pending;
            if (!finished)
                m_state->onFinish.push_back([fn](const std::shared_ptr<TaskState<T>>& state) { fn(wrap(state)); });
        }
        if (finished) fn(task());
    }

protected:
    TaskBase() = default;
    std::shared_ptr<TaskState<T>> m_state = std::make_shared<TaskState<T>>();

private:
    friend class TaskSourceBase<T>;
    const Task<T>& task() const { return static_cast<const Task<T>&>(*this); }
    // A continuation waiting in the state holds it weakly (whoever completes the task holds it, and
    // so does its delivery), so a task that never finishes does not keep itself alive through them.
    void attach(std::function<void(const Task<T>&)> fn) const {
        std::weak_ptr<TaskState<T>> weak = m_state;
        bool postNow = false;
        {
            std::lock_guard l(m_state->mutex);
            if (m_state->delivered) postNow = true;
            else
                m_state->continuations.push_back([weak, fn] {
                    if (auto state = weak.lock()) fn(wrap(std::move(state)));
                });
        }
        if (postNow) core::MainQueue::global().post([self = task(), fn = std::move(fn)] { fn(self); });
    }
    static Task<T> wrap(std::shared_ptr<TaskState<T>> state) {
        Task<T> t;
        t.m_state = std::move(state);
        return t;
    }
};

// The completing side shared by every result type. Only the first completion counts.
template <typename T>
class TaskSourceBase {
public:
    Task<T> task() const { return m_task; }
    bool setError(ErrorKind kind, std::string message) {
        return complete([&](TaskState<T>& s) {
            s.status = TaskStatus::Faulted;
            s.kind = kind;
            s.message = std::move(message);
        });
    }
    bool setCanceled(std::string message = "The request was cancelled.") {
        return complete([&](TaskState<T>& s) {
            s.status = TaskStatus::Canceled;
            s.kind = ErrorKind::Cancelled;
            s.message = std::move(message);
        });
    }

protected:
    // Stores the outcome (under the lock) unless the task has finished already, then delivers it.
    template <typename Fill>
    bool complete(Fill&& fill) {
        auto& s = *m_task.m_state;
        std::vector<std::function<void(const std::shared_ptr<TaskState<T>>&)>> onFinish;
        {
            std::lock_guard l(s.mutex);
            if (s.status != TaskStatus::Pending) return false;
            fill(s);
            onFinish.swap(s.onFinish);
        }
        postDelivery(m_task.m_state);
        for (auto& fn : onFinish) fn(m_task.m_state);
        return true;
    }

private:
    Task<T> m_task;
};

}  // namespace detail

template <typename T>
class Task : public detail::TaskBase<T> {
public:
    // The value of a succeeded task; a default value otherwise (read it only after a success).
    const T& result() const {
        std::lock_guard l(this->m_state->mutex);
        if (!this->m_state->value) this->m_state->value.emplace();
        return *this->m_state->value;
    }
    static Task fromResult(T value) { TaskSource<T> s; s.setResult(std::move(value)); return s.task(); }

    // What fn makes of the value, as a task of its own. fn runs where this task finishes
    // (whenFinished): on a client's own thread heavy work on a large answer then never holds up a
    // frame, and with a client that answers in the call (headless runs) it runs in this call, so those
    // runs repeat exactly. A failure or cancellation passes on as it is, and so does an exception fn
    // throws (as a failure). Continuations of the new task run on the main thread as usual, after
    // those of this one and before those of any task that finishes after this one.
    template <typename U>
    Task<U> map(std::function<U(const T&)> fn) const {
        TaskSource<U> out;
        this->whenFinished(into(out, std::move(fn)));
        return out.task();
    }
    // The work map hands to whenFinished: out gets what fn makes of the value, or the failure.
    template <typename U>
    static std::function<void(const Task&)> into(TaskSource<U> out, std::function<U(const T&)> fn) {
        return [out, fn = std::move(fn)](const Task& t) mutable {
            if (t.isCanceled()) {
                out.setCanceled(t.errorMessage());
            } else if (!t.succeeded()) {
                out.setError(t.errorKind(), t.errorMessage());
            } else {
                try {
                    out.setResult(fn(t.result()));
                } catch (const std::exception& e) {
                    out.setError(ErrorKind::Other, e.what());
                }
            }
        };
    }
};

template <>
class Task<void> : public detail::TaskBase<void> {
public:
    void result() const {}
    static Task fromSuccess();
};

template <typename T>
class TaskSource : public detail::TaskSourceBase<T> {
public:
    bool setResult(T value) {
        return this->complete([&](detail::TaskState<T>& s) {
            s.value = std::move(value);
            s.status = TaskStatus::Succeeded;
        });
    }
};

template <>
class TaskSource<void> : public detail::TaskSourceBase<void> {
public:
    bool setResult() {
        return complete([](detail::TaskState<void>& s) { s.status = TaskStatus::Succeeded; });
    }
};

inline Task<void> Task<void>::fromSuccess() { TaskSource<void> s; s.setResult(); return s.task(); }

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
