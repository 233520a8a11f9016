#pragma once

#include <functional>
#include <memory>

// One wake-up channel to the owner's thread, made by an EventDispatcher. Each Wake, from any
// thread, makes the dispatcher run the receiver once on the owner's thread, in the order of the
// wakes. Wakes still pending when the waker is destroyed are dropped.
class RunWaker {
public:
    RunWaker() = default;
    RunWaker(const RunWaker&) = delete;
    RunWaker& operator=(const RunWaker&) = delete;
    virtual ~RunWaker() = default;

    virtual void Wake() = 0;
};

// How a front end lets a run reach the front end's thread: a window program posts an event to
// its event loop, a command-line program drains a plain queue. The dispatcher must outlive the
// wakers it makes.
class EventDispatcher {
public:
    virtual ~EventDispatcher() = default;

    // Owner thread: a new waker whose wakes run receiver on the owner's thread.
    virtual std::unique_ptr<RunWaker> CreateWaker(std::function<void()> receiver) = 0;
};
