#pragma once

#include "workflow/EventDispatcher.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// An EventDispatcher for programs without an event loop: wakes queue up, and the owner's thread
// runs them with RunPending.
class QueueEventDispatcher : public EventDispatcher {
public:
    QueueEventDispatcher() = default;
    QueueEventDispatcher(const QueueEventDispatcher&) = delete;
    QueueEventDispatcher& operator=(const QueueEventDispatcher&) = delete;
    ~QueueEventDispatcher() override;

    std::unique_ptr<RunWaker> CreateWaker(std::function<void()> receiver) override;

    // Owner thread: waits up to timeoutMs for a wake when none is pending, then runs the pending
    // ones (also those woken while they run). Returns how many ran.
    int RunPending(uint32_t timeoutMs);

    // Any thread: makes a waiting RunPending return early (it then runs nothing new).
    void Interrupt();

private:
    class QueuedWaker;
    friend class QueuedWaker;

    void Wake(uint64_t id);
    void Remove(uint64_t id);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<uint64_t> pending_;
    std::map<uint64_t, std::function<void()>> receivers_;
    uint64_t nextId_ = 1;
    bool interrupted_ = false;
};
