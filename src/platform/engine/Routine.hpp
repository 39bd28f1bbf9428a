#pragma once
#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

// A step-wise routine: a C++20 coroutine that resumes after a timed wait, at the end of a physics
// step or in the next frame. Started and stopped by name on a component (Component::startRoutine);
// it dies silently with its owner.
//
//   Routine blink() { for (;;) { hide(); co_await waitForSeconds(0.2f); show(); co_await nextFrame(); } }
class Routine {
public:
    enum class Wait { None, Seconds, FixedUpdate, NextFrame };

    struct promise_type {
        Wait wait = Wait::None;
        float seconds = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { reset(); m_handle = std::exchange(o.m_handle, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() { return std::exchange(m_handle, {}); }
    bool valid() const { return static_cast<bool>(m_handle); }

private:
    void reset() { if (m_handle) { m_handle.destroy(); m_handle = {}; } }
    Handle m_handle;
};

namespace detail {
struct RoutineAwait {
    Routine::Wait wait;
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = wait;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resume after the given scaled time (never before the next frame's timer pass).
inline detail::RoutineAwait waitForSeconds(float seconds) { return {Routine::Wait::Seconds, seconds}; }
// Resume at the end of the next physics step, after its collision and trigger events.
inline detail::RoutineAwait waitForFixedUpdate() { return {Routine::Wait::FixedUpdate, 0}; }
// Resume in the next frame, after its updates.
inline detail::RoutineAwait nextFrame() { return {Routine::Wait::NextFrame, 0}; }

}  // namespace engine
