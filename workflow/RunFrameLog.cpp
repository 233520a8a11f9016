/*
 * Connects a run's frame log to its update log. CallbackFrameLogWaker forwards each wake, with its
 * direction, to the function the run supplies. OnFrameLogged writes each frame handed to it as a
 * frame line.
 */
#include "workflow/RunFrameLog.h"

#include "io/FrameLogWaker.h"
#include "io/IOHook.h"
#include "workflow/UpdateLog.h"

#include <memory>
#include <utility>

namespace {

// Hands each wake to a function; the frames wait in the log's queues until delivered.
class CallbackFrameLogWaker : public FrameLogWaker {
public:
    explicit CallbackFrameLogWaker(std::function<void(int)> wake) : wake_(std::move(wake)) {}
    void Wake(int direction) override { wake_(direction); }

private:
    std::function<void(int)> wake_;
};

} // namespace

RunFrameLog::RunFrameLog(UpdateLog& log, std::function<void(int direction)> wake)
    : IOFrameLog(std::make_unique<CallbackFrameLogWaker>(std::move(wake))), log_(log) {}

RunFrameLog::~RunFrameLog() {
    Stop();
}

void RunFrameLog::OnFrameLogged(const uint8_t* frame, int len, int direction) {
    // A null or empty frame writes nothing.
    if (frame == nullptr || len <= 0) {
        return;
    }
    // Any direction other than IOHook::kSent is logged as received.
    log_.WriteFrameLine(frame, static_cast<std::size_t>(len),
                        direction == IOHook::kSent ? FrameDirection::Sent
                                                   : FrameDirection::Received);
}
