/*
 * Provides the base transport's queued send path and its polling IO loop. Send copies the bytes
 * into the ring buffer under its lock, calls OnSendQueued, then checks once per millisecond until
 * the queue is empty or the send time-out passes. On the IO thread, Run alternates
 * FlushSendBuffer, which moves queued bytes out through WriteBytes, with ReadAvailable, which
 * passes received bytes to the hooks and the assembler. The timeout accessors fall back to 1000 ms
 * while no params have been adopted.
 */
#include "io/UECP_IO.h"

#include "base/MsClock.h"
#include "base/Stopwatch.h"
#include "io/IOHook.h"
#include "io/IOHookList.h"

#include <algorithm>
#include <mutex>

namespace {
// The base params' default, used while a transport has none.
constexpr uint32_t kDefaultTimeoutMs = 1000;
} // namespace

UECP_IO::UECP_IO(FrameReader* reader)
    : assembler_(std::make_unique<AutoFrameBuffer>(reader)),
      sendQueue_(std::make_unique<RingBufferCS>(kSendQueueSize)) {}

UECP_IO::~UECP_IO() {
    // Run belongs to this class: the thread must end before this part is gone.
    Stop();
}

UECP_IO_Error UECP_IO::Send(const uint8_t* data, int len) {
    if (!open_.load())
        return IDS_ERR_DEVICE_NOT_OPEN;
    if (len == 0)
        return IDS_ERR_OK;
    {
        std::lock_guard<MyCriticalSection> lock(*sendQueue_);
        if (!sendQueue_->Write(data, len))
            return IDS_ERR_SEND_BUFFER_FULL;
    }
    OnSendQueued();
    const uint32_t timeout = SendTimeout();
    Stopwatch watch;
    auto queued = [this] {
        std::lock_guard<MyCriticalSection> lock(*sendQueue_);
        return sendQueue_->Count();
    };
    // The wait ends only when the whole queue is empty, so bytes queued by another sender lengthen
    // it. Elapsed time is checked after each 1 ms sleep, so even a zero time-out sleeps once
    // before failing.
    while (queued() != 0) {
        SleepMs(1);
        if (watch.Elapsed() >= timeout) {
            OnWriteError();
            return IDS_ERR_SEND_TIMEOUT;
        }
    }
    return IDS_ERR_OK;
}

UECP_IO_Error UECP_IO::WaitSendDrained(uint32_t, const std::atomic<bool>*) {
    return open_.load() ? IDS_ERR_OK : IDS_ERR_DEVICE_NOT_OPEN;
}

void UECP_IO::ClearSendBuffer() {
    std::lock_guard<MyCriticalSection> lock(*sendQueue_);
    sendQueue_->Reset();
}

void UECP_IO::NotifyOpenResult(int code) {
    if (params_ && params_->openCallback != nullptr && IsRunning())
        params_->openCallback(this, 1, code, params_->callbackContext);
}

UECP_IO_Error UECP_IO::SetParams(const UECP_IO_ConnectionParams& p) {
    if (opening_.load() || open_.load())
        return IDS_ERR_DEVICE_ALREADY_OPEN;
    params_ = p.Clone();
    return IDS_ERR_OK;
}

void UECP_IO::SetFrameReader(FrameReader* reader) {
    assembler_->SetFrameReader(reader);
}

void UECP_IO::ReadAvailable() {
    if (!open_.load() || IsStopping())
        return;
    // Reads repeatedly until ReadBytes reports nothing. Only -1 calls OnReadError; any other
    // result of zero or less simply ends the pass.
    while (!IsStopping()) {
        const int n = ReadBytes(scratch_, kScratchSize);
        if (n == -1) {
            OnReadError();
            return;
        }
        if (n <= 0)
            return;
        // The hooks see the bytes before the assembler.
        NotifyHooks(scratch_, n, IOHook::kReceived);
        assembler_->Feed(scratch_, n);
    }
}

void UECP_IO::FlushSendBuffer() {
    if (!open_.load() || IsStopping())
        return;
    // The queue lock is held for the whole pass, so Send's Write and its emptiness check wait
    // until the pass ends.
    std::lock_guard<MyCriticalSection> lock(*sendQueue_);
    int32_t remaining = sendQueue_->Count();
    while (remaining > 0 && !IsStopping()) {
        const int chunk = std::min<int32_t>(remaining, kScratchSize);
        // Peek copies without removing, so bytes leave the queue only after WriteBytes has taken
        // them. For example, 600 queued bytes go out as chunks of 256, 256 and 88.
        if (!sendQueue_->Peek(scratch_, chunk))
            return;
        const int n = WriteBytes(scratch_, chunk);
        // Only -2 counts as a failed link. A result of 0 or any other negative value leaves the
        // bytes queued for the next pass.
        if (n == -2) {
            OnWriteError();
            return;
        }
        if (n <= 0)
            return;
        // Clamps a reported count larger than the chunk, so the hooks, the total and the queue
        // never move past the bytes that were peeked.
        const int written = std::min(n, chunk);
        NotifyHooks(scratch_, written, IOHook::kSent);
        sentTotal_.fetch_add(static_cast<uint64_t>(written));
        // A null destination discards the written bytes from the front of the queue.
        sendQueue_->Read(nullptr, written);
        remaining -= written;
    }
}

void UECP_IO::Run() {
    // Raising this thread to time-critical priority would need privileges on POSIX; the 1 ms
    // polling works without it.
    try {
        while (!IsStopping()) {
            FlushSendBuffer();
            ReadAvailable();
            SleepMs(1);
        }
    } catch (...) {
        // A failing pass ends the loop; the thread then waits for Stop.
    }
}

uint32_t UECP_IO::SendTimeout() const {
    return params_ ? params_->sendTimeout : kDefaultTimeoutMs;
}

uint32_t UECP_IO::ReadTimeout() const {
    return params_ ? params_->readTimeout : kDefaultTimeoutMs;
}

void UECP_IO::NotifyHooks(const uint8_t* data, int len, int direction) {
    IOHookList* hooks = hooks_.load();
    if (hooks != nullptr) {
        hooks->Notify(data, len, direction);
    }
}
