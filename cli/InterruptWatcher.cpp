/*
 * Runs onInterrupt on a thread of its own for each interrupt WaitForInterrupt reports, until it
 * returns false; when the handlers cannot be installed, no thread starts.
 */
#include "cli/InterruptWatcher.h"

#include "cli/ConsolePlatform.h"

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)) {
    installed_ = InstallInterruptHandlers();
    if (installed_) {
        thread_ = std::thread([this] {
            while (WaitForInterrupt()) {
                onInterrupt_();
            }
        });
    }
}

InterruptWatcher::~InterruptWatcher() {
    if (thread_.joinable()) {
        WakeInterruptWaiter();
        thread_.join();
    }
    if (installed_) {
        RemoveInterruptHandlers();
    }
}
