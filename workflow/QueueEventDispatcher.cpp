/*
 * Turns wakes from any thread into calls made on one owner thread. CreateWaker stores a receiver
 * under a fresh id and returns a QueuedWaker whose Wake queues that id. RunPending, on the owner's
 * thread, pops the ids and calls their receivers with the mutex released. Destroying a waker
 * erases its receiver and its queued ids, so a wake not yet taken from the queue is skipped.
 */
#include "workflow/QueueEventDispatcher.h"

#include <algorithm>
#include <chrono>

class QueueEventDispatcher::QueuedWaker : public RunWaker {
public:
    QueuedWaker(QueueEventDispatcher& owner, uint64_t id) : owner_(owner), id_(id) {}
    // Unregisters on destruction, so owner_ must outlive every waker it created.
    ~QueuedWaker() override { owner_.Remove(id_); }
    void Wake() override { owner_.Wake(id_); }

private:
    QueueEventDispatcher& owner_;
    uint64_t id_;
};

QueueEventDispatcher::~QueueEventDispatcher() = default;

std::unique_ptr<RunWaker> QueueEventDispatcher::CreateWaker(std::function<void()> receiver) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids start at 1 and only grow, so an id freed by Remove is not handed out again.
    const uint64_t id = nextId_++;
    receivers_[id] = std::move(receiver);
    return std::make_unique<QueuedWaker>(*this, id);
}

void QueueEventDispatcher::Wake(uint64_t id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(id);
    }
    wake_.notify_all();
}

void QueueEventDispatcher::Remove(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    receivers_.erase(id);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
}

void QueueEventDispatcher::Interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

int QueueEventDispatcher::RunPending(uint32_t timeoutMs) {
    int ran = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once when a wake is already pending and otherwise after timeoutMs at the latest;
    // the predicate retries a spurious wake-up.
    wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                   [this] { return !pending_.empty() || interrupted_; });
    // The interrupt is consumed here, so it shortens only this one wait.
    interrupted_ = false;
    // Wakes queued while a receiver runs are taken by this same loop before it returns.
    while (!pending_.empty()) {
        const uint64_t id = pending_.front();
        pending_.pop_front();
        const auto found = receivers_.find(id);
        if (found == receivers_.end()) {
            continue;
        }
        // A copy: the receiver may destroy its own waker while it runs.
        std::function<void()> receiver = found->second;
        // Unlocked around the call because the receiver may post wakes or destroy wakers, and both
        // take mutex_.
        lock.unlock();
        if (receiver) {
            receiver();
        }
        ++ran;
        lock.lock();
    }
    return ran;
}
