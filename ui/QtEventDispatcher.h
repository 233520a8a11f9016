#pragma once

#include "workflow/EventDispatcher.h"

#include <functional>
#include <memory>

// An EventDispatcher for Qt programs: each waker is a small object on the thread that created
// it, and each wake posts one event to it, which that thread's event loop turns into one call of
// the receiver. Wakes pending when a waker goes are discarded with it.
class QtEventDispatcher : public EventDispatcher {
public:
    std::unique_ptr<RunWaker> CreateWaker(std::function<void()> receiver) override;
};
