#include "engine/time/routine.h"

#include <algorithm>

namespace eng {

namespace {
// Float frame times summed over many frames drift a little below the exact total; a wait
// of 0.5 s at 60 frames a second must still end on frame 30.
constexpr double kWaitTolerance = 1e-6;
}  // namespace

RoutineScheduler::~RoutineScheduler() { stopAll(); }

RoutineId RoutineScheduler::start(Routine routine, Handle<Component> owner, std::uint64_t frame) {
    if (!routine.valid()) return 0;
    auto task = std::make_unique<Task>();
    task->id = nextId_++;
    task->owned = static_cast<bool>(owner);
    task->owner = std::move(owner);
    task->stack.push_back(routine.release());
    Task& ref = *task;
    if (ref.owned) {
        ref.ownerKey = ref.owner.get();
        byOwner_[ref.ownerKey].push_back(&ref);
    }
    tasks_.push_back(std::move(task));
    const RoutineId id = ref.id;
    step(ref, frame);
    if (ticking_ == 0) removeFinished();
    return id;
}

void RoutineScheduler::step(Task& task, std::uint64_t frame) {
    task.running = true;
    while (!task.stack.empty() && !task.cancelled) {
        Routine::Frame top = task.stack.back();
        auto& promise = top.promise();
        promise.wait = Routine::Wait::none;
        promise.condition = nullptr;
        top.resume();
        if (promise.exception) {
            std::exception_ptr error = std::exchange(promise.exception, {});
            task.running = false;
            markCancelled(task);
            destroyFrames(task);
            std::rethrow_exception(error);
        }
        if (task.cancelled) break;
        if (top.done()) {
            // The awaiting parent carries on in the same frame, as after a function call.
            top.destroy();
            task.stack.pop_back();
            continue;
        }
        if (promise.child) {
            task.stack.push_back(std::exchange(promise.child, {}));
            continue;
        }
        break;  // waiting
    }
    task.running = false;
    task.suspendedFrame = frame;
    if (!task.stack.empty()) {
        const auto& waiting = task.stack.back().promise();
        task.wait = waiting.wait;
        task.remaining = waiting.remaining;
    }
    if (task.cancelled || task.stack.empty()) {
        markCancelled(task);
        destroyFrames(task);
    }
}

bool RoutineScheduler::waitIsOver(Task& task, float scaledDelta, float unscaledDelta,
                                  std::uint64_t frame) {
    if (task.suspendedFrame >= frame) return false;  // suspended during this very frame
    switch (task.wait) {
        case Routine::Wait::none:
        case Routine::Wait::frame: return true;
        case Routine::Wait::scaled:
            task.remaining -= scaledDelta;
            return task.remaining <= kWaitTolerance;
        case Routine::Wait::unscaled:
            task.remaining -= unscaledDelta;
            return task.remaining <= kWaitTolerance;
        case Routine::Wait::until: {
            const auto& promise = task.stack.back().promise();
            return !promise.condition || promise.condition();
        }
    }
    return true;
}

void RoutineScheduler::tick(float scaledDelta, float unscaledDelta, std::uint64_t frame) {
    ++ticking_;
    try {
        // Routines started during the tick are appended and wait for the next frame.
        const std::size_t count = tasks_.size();
        for (std::size_t i = 0; i < count; ++i) {
            Task& task = *tasks_[i];
            if (task.cancelled) continue;
            if (task.owned && !task.owner) {
                markCancelled(task);
                destroyFrames(task);
                continue;
            }
            if (waitIsOver(task, scaledDelta, unscaledDelta, frame)) step(task, frame);
        }
    } catch (...) {
        --ticking_;
        removeFinished(true);
        throw;
    }
    --ticking_;
    removeFinished(true);
}

void RoutineScheduler::markCancelled(Task& task) {
    if (task.cancelled) return;
    task.cancelled = true;
    ++cancelledInList_;
}

void RoutineScheduler::cancel(Task& task) {
    if (task.cancelled) return;
    markCancelled(task);
    // A routine stopping itself is still on the call stack: its frames go when it suspends,
    // in step().
    if (!task.running) destroyFrames(task);
}

RoutineScheduler::Task* RoutineScheduler::find(RoutineId id) const {
    const auto it = std::lower_bound(tasks_.begin(), tasks_.end(), id,
                                     [](const auto& t, RoutineId wanted) { return t->id < wanted; });
    return it != tasks_.end() && (*it)->id == id ? it->get() : nullptr;
}

void RoutineScheduler::stop(RoutineId id) {
    if (Task* task = find(id)) cancel(*task);
    if (ticking_ == 0) removeFinished();
}

void RoutineScheduler::stopAllOf(const Component* owner) {
    const auto listed = byOwner_.find(owner);
    if (listed == byOwner_.end()) return;
    // A copy: a routine's frames, destroyed here, may start or stop others.
    const std::vector<Task*> tasks = listed->second;
    for (Task* task : tasks)
        if (task->owned && task->owner.get() == owner) cancel(*task);
    if (ticking_ == 0) removeFinished();
}

void RoutineScheduler::stopAll() {
    for (auto& task : tasks_) cancel(*task);
    if (ticking_ == 0) removeFinished();
}

bool RoutineScheduler::running(RoutineId id) const {
    const Task* task = find(id);
    return task && !task->cancelled;
}

std::size_t RoutineScheduler::count() const { return tasks_.size() - cancelledInList_; }

void RoutineScheduler::destroyFrames(Task& task) {
    // Innermost first: a parent's frame owns nothing of its child's.
    while (!task.stack.empty()) {
        task.stack.back().destroy();
        task.stack.pop_back();
    }
}

void RoutineScheduler::removeFinished(bool always) {
    if (cancelledInList_ == 0) return;
    if (!always && cancelledInList_ * 4 < tasks_.size()) return;
    auto finished = [](const Task* t) { return t->cancelled && !t->running; };
    // The owners' lists first, each once, while the tasks still exist: one owner (the battle)
    // may hold thousands of routines.
    std::vector<const Component*>& owners = ownersToTidy_;
    owners.clear();
    for (const auto& t : tasks_)
        if (t->owned && finished(t.get())) owners.push_back(t->ownerKey);
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (const Component* owner : owners) {
        const auto listed = byOwner_.find(owner);
        if (listed == byOwner_.end()) continue;
        std::erase_if(listed->second, finished);
        if (listed->second.empty()) byOwner_.erase(listed);
    }
    cancelledInList_ -= static_cast<std::size_t>(
        std::erase_if(tasks_, [&](const auto& t) { return finished(t.get()); }));
}

}  // namespace eng
