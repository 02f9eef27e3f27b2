// Timed routines: C++20 coroutines that read as the sequence they are.
//
//   Routine flash(Node& n) {
//       n.setActive(true);
//       co_await wait(0.5f);      // half a second of scaled time
//       n.setActive(false);
//   }
//   component.startRoutine(flash(node));
//
// A routine runs at once up to its first wait. Waits resume from the scheduler's own loop
// (never from inside another coroutine), which the browser toolchain requires.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/handle.h"
#include "engine/time/coro.h"

namespace eng {

class Component;
using RoutineId = std::uint64_t;

class Routine {
public:
    enum class Wait { none, frame, scaled, unscaled, until };

    struct promise_type {
        Wait wait = Wait::none;
        double remaining = 0;
        std::function<bool()> condition;
        coro::coroutine_handle<promise_type> child;  // a sub-routine to run before resuming
        std::exception_ptr exception;

        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };
    using Frame = coro::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    Frame release() { return std::exchange(handle_, {}); }

    // `co_await other()` inside a routine runs `other` to its end first.
    bool await_ready() const noexcept { return !handle_; }
    void await_suspend(Frame parent) noexcept { parent.promise().child = release(); }
    void await_resume() const noexcept {}

private:
    explicit Routine(Frame h) : handle_(h) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Frame handle_;
};

namespace detail {
struct WaitAwaiter {
    Routine::Wait kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Frame h) const noexcept {
        h.promise().wait = kind;
        h.promise().remaining = seconds;
    }
    void await_resume() const noexcept {}
};
struct UntilAwaiter {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Frame h) {
        h.promise().wait = Routine::Wait::until;
        h.promise().condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Waits `seconds` of scaled time (the frame time times the time scale). Even a wait of 0
// lasts until the next frame; at time scale 0 any longer wait holds.
inline detail::WaitAwaiter wait(float seconds) {
    return {Routine::Wait::scaled, static_cast<double>(seconds)};
}
// Waits real seconds, whatever the time scale.
inline detail::WaitAwaiter waitUnscaled(float seconds) {
    return {Routine::Wait::unscaled, static_cast<double>(seconds)};
}
inline detail::WaitAwaiter nextFrame() { return {Routine::Wait::frame, 0}; }
// Checked once per frame, starting with the next one.
inline detail::UntilAwaiter waitUntil(std::function<bool()> condition) {
    return {std::move(condition)};
}

class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    // Runs the routine at once up to its first wait. With an owner it ends when the owner
    // is destroyed; without, it lives until it finishes or is stopped.
    RoutineId start(Routine routine, Handle<Component> owner, std::uint64_t frame);
    void stop(RoutineId id);
    void stopAllOf(const Component* owner);
    void stopAll();
    bool running(RoutineId id) const;
    std::size_t count() const;

    // Advances every wait by this frame's time and resumes the routines whose wait is over.
    void tick(float scaledDelta, float unscaledDelta, std::uint64_t frame);

private:
    // The routine and the sub-routines it awaits, innermost last. Most routines await none:
    // the first frame is held in place, deeper ones in a list.
    class FrameStack {
    public:
        bool empty() const { return size_ == 0; }
        Routine::Frame back() const { return size_ == 1 ? first_ : deeper_.back(); }
        void push_back(Routine::Frame f) {
            if (size_++ == 0)
                first_ = f;
            else
                deeper_.push_back(f);
        }
        void pop_back() {
            if (--size_ == 0)
                first_ = {};
            else
                deeper_.pop_back();
        }

    private:
        Routine::Frame first_;
        std::vector<Routine::Frame> deeper_;
        std::size_t size_ = 0;
    };

    struct Task {
        RoutineId id = 0;
        Handle<Component> owner;
        const Component* ownerKey = nullptr;  // where the task is listed in byOwner_
        bool owned = false;
        FrameStack stack;
        std::uint64_t suspendedFrame = 0;
        // The innermost frame's wait, copied when it suspended, so a tick counts timed waits
        // down without reading every waiting coroutine's frame.
        Routine::Wait wait = Routine::Wait::none;
        double remaining = 0;
        bool cancelled = false;
        bool running = false;
    };

    void step(Task& task, std::uint64_t frame);
    void cancel(Task& task);
    void markCancelled(Task& task);
    bool waitIsOver(Task& task, float scaledDelta, float unscaledDelta, std::uint64_t frame);
    static void destroyFrames(Task& task);
    Task* find(RoutineId id) const;
    // Drops finished tasks once they are a good share of the list (every start or stop that
    // swept the whole list made thousands of routines quadratic); `always` at the end of a tick,
    // which walks the whole list anyway.
    void removeFinished(bool always = false);

    // In start order, which is id order: ticks resume routines in the order they began.
    std::vector<std::unique_ptr<Task>> tasks_;
    // The tasks of each owner, in start order, so a destroyed component's routines are found
    // without walking every task.
    std::unordered_map<const Component*, std::vector<Task*>> byOwner_;
    std::vector<const Component*> ownersToTidy_;
    std::size_t cancelledInList_ = 0;  // cancelled tasks not yet dropped from tasks_
    RoutineId nextId_ = 1;
    int ticking_ = 0;
};

}  // namespace eng
