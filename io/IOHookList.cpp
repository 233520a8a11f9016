/*
 * Keeps a list's hooks in attach order and calls them under the list's own lock. Removal only
 * nulls an entry. The vector is compacted only when no Notify is running, so the indices of a
 * running loop stay valid.
 */
#include "io/IOHookList.h"

#include "io/IOHook.h"

#include <algorithm>
#include <mutex>

IOHookList::~IOHookList() {
    std::lock_guard<MyCriticalSection> lock(*this);
    for (IOHook* hook : hooks_) {
        if (hook != nullptr) {
            hook->list_ = nullptr;
        }
    }
    hooks_.clear();
}

void IOHookList::Notify(const uint8_t* data, int len, int direction) {
    if (data == nullptr || len <= 0) {
        return;
    }
    std::lock_guard<MyCriticalSection> lock(*this);
    ++notifyDepth_;
    // By index: a hook may attach or detach hooks (itself included) from its callback.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        if (IOHook* hook = hooks_[i]) {
            hook->OnData(data, len, direction);
        }
    }
    // Only the outermost Notify compacts, after its loop; a nested Notify on the same list leaves
    // the nulled entries to it.
    if (--notifyDepth_ == 0) {
        Compact();
    }
}

int IOHookList::Count() {
    std::lock_guard<MyCriticalSection> lock(*this);
    return static_cast<int>(std::count_if(hooks_.begin(), hooks_.end(),
                                          [](const IOHook* hook) { return hook != nullptr; }));
}

void IOHookList::Add(IOHook* hook) {
    std::lock_guard<MyCriticalSection> lock(*this);
    // Add does not check for duplicates, so a hook added twice is called twice per Notify.
    hook->list_ = this;
    hooks_.push_back(hook);
}

void IOHookList::Remove(IOHook* hook) {
    std::lock_guard<MyCriticalSection> lock(*this);
    // Every entry equal to hook is nulled, so a hook that was added twice is removed completely by
    // one call.
    for (IOHook*& entry : hooks_) {
        if (entry == hook) {
            entry = nullptr;
        }
    }
    hook->list_ = nullptr;
    if (notifyDepth_ == 0) {
        Compact();
    }
}

void IOHookList::Compact() {
    hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), nullptr), hooks_.end());
}
