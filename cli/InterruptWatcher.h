#pragma once

#include <functional>
#include <thread>

// Turns interrupt signals into calls of a function on a thread of its own, so that nothing but
// a byte written to a pipe happens inside the signal handler.
class InterruptWatcher {
public:
    // Installs the handlers and starts the thread; onInterrupt runs on that thread once per
    // interrupt.
    explicit InterruptWatcher(std::function<void()> onInterrupt);
    // Stops and joins the thread and restores the system's handling.
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Installed() const { return installed_; }

private:
    std::function<void()> onInterrupt_;
    bool installed_ = false;
    std::thread thread_;
};
