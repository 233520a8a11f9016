#pragma once

#include "io/IOFrameLog.h"

#include <functional>

class UpdateLog;

// The frame log of one run: each complete frame of the run's connection becomes a frame line of
// the run's update log. The run delivers the frames on its owner's thread: wake is called (on
// the thread that saw the frame) once per queued frame, and the run answers each call with one
// DeliverNext(direction) on its own thread.
class RunFrameLog : public IOFrameLog {
public:
    RunFrameLog(UpdateLog& log, std::function<void(int direction)> wake);
    ~RunFrameLog() override;

protected:
    void OnFrameLogged(const uint8_t* frame, int len, int direction) override;

private:
    UpdateLog& log_;
};
