/*
 * Serves one simulated module on loopback TCP from a single worker thread started by Start and
 * joined by Stop. On each pass, Loop reopens the port after a restart, sends queued frames whose
 * time has come, accepts a client and reads from it at the paced rate. HandleFrame decodes each
 * request, lets the device answer it, and queues the reply frames with due times, plus reset or
 * restart markers behind them. mutex_ guards device_, and changed_ lets other threads wait for
 * state, listening or disconnection. A restart closes the port and the client, restarts the device
 * and keeps the port closed for downMs.
 */
#include "sim/SimServer.h"

#include "sim/SimFaultHook.h"
#include "sim/SimScenario.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kBacklog = 4;
constexpr int kPollMs = 20;           // longest sleep of the server loop between looks
constexpr int kWriteTimeoutMs = 3000; // a client that takes no bytes for this long is dropped
// 50 attempts 100 ms apart give up after about 5 s with a listen-failed line.
constexpr int kListenAttempts = 50;   // re-listening after a restart, 100 ms apart
constexpr int kListenRetryMs = 100;
constexpr size_t kMaxOutgoing = 4096; // frames waiting to go out; a client that floods is dropped
// With a link rate: the receive buffer asked for (Linux doubles it), and the most the reads
// may catch up after a pause, in ms of the rate.
constexpr int kSlowLinkReceiveBuffer = 4096;
// For example, at 1000 bytes/s the reads may catch up by at most 20 bytes after a pause.
constexpr int kSlowLinkBurstMs = 20;

// The trace line for a frame is built when it is queued, because only its encoded bytes are kept.
std::string FrameTraceText(const SimFrame& frame) {
    if (frame.kind == SimFrameKind::Loader) {
        return "tx loader " + HexBytes(frame.message);
    }
    return "tx uecp addr=" + std::to_string(frame.address) +
           " sqc=" + std::to_string(frame.sequence) + " " + HexBytes(frame.message);
}

} // namespace

// options_ holds the resolved options, with the MAC zeroed when lost. port_ starts as the
// requested port, and OpenListener replaces it with the one actually bound. The built-in fault
// layer serves as both the send hook and the device's fault hook.
SimServer::SimServer(const SimOptions& options)
    : options_(ResolveSimOptions(options)), device_(options_, trace_), host_(options_.host, trace_),
      faults_(options_.faults, options_.host.macMflQuirk, trace_), port_(options.port) {
    host_.Install(device_);
    hook_ = &faults_;
    device_.SetFaultHook(&faults_);
}

SimServer::~SimServer() {
    Stop();
}

// An extra hook is chained behind the built-in faults instead of replacing them; hook_ stays
// &faults_.
void SimServer::SetFaultHook(SimFaultHook* hook) {
    faults_.SetNext(hook);
}

bool SimServer::Start() {
    // A second Start while running does nothing and reports success.
    if (thread_.joinable()) {
        return true;
    }
    if (!options_.tracePath.empty() && !trace_.OpenFile(options_.tracePath)) {
        error_ = "cannot create the trace file " + options_.tracePath;
        return false;
    }
    // The trace file is opened first, so the listen line can be written to it.
    if (!wakeup_.IsValid() || !OpenListener()) {
        error_ = "cannot listen on 127.0.0.1:" + std::to_string(options_.port);
        return false;
    }
    // Reset here so a server that was stopped can start again.
    quit_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SimServer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    // Signalling the wakeup handle interrupts a pending WaitReadable, so the thread sees quit_
    // without waiting out its poll.
    quit_ = true;
    wakeup_.Signal();
    thread_.join();
    // Reset only after join, when the thread no longer waits on it.
    wakeup_.Reset();
}

ModuleState SimServer::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock is needed because the worker thread changes device_ while it handles frames.
    return device_.State();
}

// Waits up to timeoutMs for pred to hold for the device state; pred runs under mutex_ and is
// checked again on each notification. The result is pred's last value, so false means the wait
// timed out.
bool SimServer::WaitFor(const std::function<bool(const ModuleState&)>& pred, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return pred(device_.State()); });
}

// listening_ and connected_ are atomics set by the worker thread just before it calls Notify.
bool SimServer::WaitListening(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return listening_.load(); });
}

bool SimServer::WaitDisconnected(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return !connected_.load(); });
}

// Taking and releasing mutex_ before notifying means a waiter that checked its predicate under the
// lock is already waiting, so it cannot miss a flag set just before.
void SimServer::Notify() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

// With a link rate, the listener asks for a small receive buffer, so the client's sends stall when
// the paced reads fall behind. port_ then takes the bound port, so after a restart the module
// comes back on the same port even when 0 was asked for.
bool SimServer::OpenListener() {
    listener_ = SocketApi::Listen(SocketApi::LoopbackAddress(), port_, kBacklog,
                                  options_.linkRate > 0 ? kSlowLinkReceiveBuffer : 0);
    if (listener_ == SocketApi::kInvalid) {
        return false;
    }
    port_ = SocketApi::LocalPort(listener_);
    ModuleMode mode;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The mode is read under the lock. listening_ is set after the trace line, and waiters are
        // woken last.
        mode = device_.Mode();
    }
    trace_.Line("listen 127.0.0.1:" + std::to_string(port_) + " " + ModuleModeName(mode));
    listening_ = true;
    Notify();
    return true;
}

void SimServer::CloseListener() {
    SocketApi::Close(listener_);
    listener_ = SocketApi::kInvalid;
    listening_ = false;
    Notify();
}

// Each pass comes back from a restart if one is under way, sends what is due, then either waits
// for a client or serves the current one.
void SimServer::Loop() {
    while (!quit_) {
        if (down_) {
            ComeBack();
            continue;
        }
        SendDue();
        // SendDue may have begun a restart.
        if (down_) {
            continue;
        }
        if (client_ == SocketApi::kInvalid) {
            // With no client, waits on the listener for up to 100 ms, or until Stop signals.
            if (SocketApi::WaitReadable(listener_, &wakeup_, kPollMs * 5) ==
                SocketApi::Result::Ready) {
                AcceptClient();
            }
            continue;
        }
        // The wait is cut short, to between 0 and 20 ms, so the next queued frame goes out on
        // time.
        int waitMs = kPollMs;
        if (!outgoing_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                outgoing_.front().due - Clock::now());
            waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, kPollMs));
        }
        const size_t budget = ReadBudget();
        if (budget == 0) {
            // The link's pace: wait for the next bytes' time instead of the socket.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, waitMs)));
        } else if (SocketApi::WaitReadable(client_, &wakeup_, waitMs) == SocketApi::Result::Ready) {
            ReadClient(budget);
        }
        // Also runs while a client is connected, so a new connection replaces the current one.
        AcceptClient();
        if (client_ != SocketApi::kInvalid &&
            Clock::now() - lastTraffic_ > std::chrono::milliseconds(options_.idleTimeoutMs)) {
            DropClient("idle-timeout");
        }
    }
    // On quit, the client is closed and the port released before the thread ends.
    if (client_ != SocketApi::kInvalid) {
        DropClient("closed");
    }
    CloseListener();
}

void SimServer::ComeBack() {
    const auto now = Clock::now();
    // During the down time, the thread sleeps in steps of at most 20 ms so Stop is noticed. After
    // listen-failed the server stays down until Stop.
    if (listenFailed_ || now < downUntil_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(downUntil_ - now).count();
        const long long waitMs = listenFailed_ ? kPollMs : std::clamp<long long>(left, 1, kPollMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return;
    }
    int restarts;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        restarts = device_.State().restarts;
    }
    // The hook is asked only before the first listen attempt. A refusal keeps the module away and
    // is asked again every 20 ms, with a single stay-away trace line for the whole time.
    if (listenAttempts_ == 0 && hook_ != nullptr && !hook_->ComeBack(restarts)) {
        if (!stayingAway_) {
            trace_.Line("stay-away");
            stayingAway_ = true;
        }
        downUntil_ = now + std::chrono::milliseconds(kPollMs);
        return;
    }
    stayingAway_ = false;
    if (OpenListener()) {
        down_ = false;
        listenAttempts_ = 0;
        return;
    }
    // Each failed listen is retried 100 ms later; after 50 failures the module stops trying.
    if (++listenAttempts_ >= kListenAttempts) {
        trace_.Line("listen-failed");
        listenFailed_ = true;
        return;
    }
    downUntil_ = now + std::chrono::milliseconds(kListenRetryMs);
}

void SimServer::AcceptClient() {
    const SocketApi::Handle s = SocketApi::Accept(listener_);
    if (s == SocketApi::kInvalid) {
        return;
    }
    // Only one client is served at a time; the old one is dropped with a replace line.
    if (client_ != SocketApi::kInvalid) {
        DropClient("replace");
    }
    client_ = s;
    lastTraffic_ = Clock::now();
    // Each connection starts pacing with an empty bucket at the time of accept.
    paceTokens_ = 0;
    paceAt_ = lastTraffic_;
    trace_.Line("accept");
    connected_ = true;
    Notify();
}

// Closes the client, plainly or with a TCP reset, and forgets its partial input and the frames
// queued for it.
void SimServer::DropClient(const char* event, bool withReset) {
    trace_.Line(event);
    if (withReset) {
        SocketApi::CloseWithReset(client_);
    } else {
        SocketApi::Close(client_);
    }
    client_ = SocketApi::kInvalid;
    resetting_ = false;
    // The bytes of a half-received frame must not join the next client's stream.
    assembler_.Reset();
    // A restart already decided on still happens; frames for the lost client do not.
    outgoing_.erase(std::remove_if(outgoing_.begin(), outgoing_.end(),
                                   [](const Outgoing& o) { return !o.restart; }),
                    outgoing_.end());
    connected_ = false;
    Notify();
}

// A token bucket: tokens grow at linkRate per second up to a burst worth 20 ms (at least 1), and
// their whole-number part is the budget. For example, at 1000 bytes/s the cap is 20; 5 ms after
// the last call, 5 tokens have been added, so up to 5 bytes may be read. Without a rate the budget
// is unlimited.
size_t SimServer::ReadBudget() {
    if (options_.linkRate == 0) {
        return SIZE_MAX;
    }
    const auto now = Clock::now();
    const double burst = std::max(1.0, double(options_.linkRate) * kSlowLinkBurstMs / 1000.0);
    const double seconds = std::chrono::duration<double>(now - paceAt_).count();
    paceTokens_ = std::min(burst, paceTokens_ + seconds * options_.linkRate);
    paceAt_ = now;
    return static_cast<size_t>(paceTokens_);
}

void SimServer::ReadClient(size_t budget) {
    // Frames from all reads of this call are gathered first and handled together afterwards.
    uint8_t buffer[16384];
    std::vector<std::vector<uint8_t>> frames;
    // Bounded: at most this many reads before the loop looks at its other duties again.
    for (int reads = 0; reads < 64 && budget > 0; ++reads) {
        const int n =
            SocketApi::Recv(client_, buffer, static_cast<int>(std::min(budget, sizeof buffer)));
        if (n == SocketApi::kWouldBlock) {
            break;
        }
        // Each Recv asks for no more than the budget left, so the tokens never drop below zero.
        if (n > 0) {
            budget -= static_cast<size_t>(n);
            if (options_.linkRate > 0) {
                paceTokens_ -= n;
            }
            trace_.CountReceived(static_cast<uint64_t>(n));
            lastTraffic_ = Clock::now();
            assembler_.Feed(buffer, n, frames);
            continue;
        }
        // n of 0 is an orderly close, and any other non-positive result a failure. Frames that
        // arrived complete before it are still handled before the drop.
        for (const auto& frame : frames) {
            HandleFrame(frame);
        }
        // A handled frame may already have dropped the client, for example through an overrun.
        if (client_ != SocketApi::kInvalid) {
            DropClient(n == 0 ? "peer-closed" : "reset");
        }
        return;
    }
    for (const auto& frame : frames) {
        HandleFrame(frame);
    }
}

void SimServer::HandleFrame(const std::vector<uint8_t>& frame) {
    if (goingDown_ || resetting_ || client_ == SocketApi::kInvalid) {
        return; // the module is restarting, dropping this connection, or the client was dropped
    }
    SimReply reply;
    {
        // Decoding depends on the device's mode (UECP or loader), so it happens under the same
        // lock as the handling.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto request =
            DecodeSimFrame(frame.data(), static_cast<int>(frame.size()), device_.Mode());
        if (!request) {
            trace_.Line("malformed " + HexBytes(frame));
            return;
        }
        reply = device_.Handle(*request);
    }
    // Waiters in WaitFor get to check the state this request produced.
    changed_.notify_all();

    // Reply frames queue behind anything still waiting, and each frame's delay adds to the one
    // before it. For example, with an empty queue and delays of 0 and 200, the frames are due now
    // and 200 ms later.
    auto due = outgoing_.empty() ? Clock::now() : std::max(Clock::now(), outgoing_.back().due);
    for (const SimFrame& f : reply.frames) {
        Outgoing out;
        out.bytes = EncodeSimFrame(f);
        if (hook_ != nullptr) {
            // The hook sees each frame and its encoded bytes before they are queued.
            hook_->BeforeSend(f, out.bytes);
        }
        due += std::chrono::milliseconds(std::max(0, f.delayMs));
        out.due = due;
        out.traceText = FrameTraceText(f);
        outgoing_.push_back(std::move(out));
    }
    // A queue of more than 4096 entries drops the client; restart markers already queued survive
    // the drop.
    if (outgoing_.size() > kMaxOutgoing) {
        DropClient("overrun");
        return;
    }
    // The reset and restart markers share the due time of the last frame, so every frame of the
    // reply goes out before them.
    if (reply.reset) {
        Outgoing out;
        out.due = due;
        out.reset = true;
        outgoing_.push_back(std::move(out));
        resetting_ = true;
    }
    if (reply.restart) {
        Outgoing out;
        out.due = due;
        out.restart = true;
        out.restartMode = reply.restartMode;
        outgoing_.push_back(std::move(out));
        goingDown_ = true;
    }
}

void SimServer::SendDue() {
    // Handles every entry whose time has come, in queue order.
    while (!outgoing_.empty() && outgoing_.front().due <= Clock::now()) {
        Outgoing out = std::move(outgoing_.front());
        outgoing_.pop_front();
        if (out.restart) {
            // A restart clears the queue, so handling stops here.
            BeginRestart(out.restartMode);
            return;
        }
        // Entries queued for a client that is gone are discarded.
        if (client_ == SocketApi::kInvalid) {
            continue;
        }
        if (out.reset) {
            DropClient("reset", true);
            continue;
        }
        trace_.Line(out.traceText);
        if (!WriteAll(out.bytes)) {
            DropClient("reset");
        }
    }
}

// Repeats partial sends until all bytes are out, waiting up to 20 ms at a time for room. A hard
// failure, a failed wait or the 3 s deadline ends it with false.
bool SimServer::WriteAll(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    while (sent < bytes.size()) {
        const int n =
            SocketApi::Send(client_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == SocketApi::kFailed || Clock::now() >= deadline) {
            return false;
        }
        if (SocketApi::WaitWritable(client_, kPollMs) == SocketApi::Result::Failed) {
            return false;
        }
    }
    return true;
}

// The restart runs in this order: trace line, close the port, drop the client, empty the queue,
// restart the device, then stay down for downMs.
void SimServer::BeginRestart(ModuleMode mode) {
    trace_.Line(std::string("restart ") + ModuleModeName(mode) +
                " down=" + std::to_string(options_.downMs));
    // The port closes first: whoever sees the connection go finds the port closed too.
    CloseListener();
    if (client_ != SocketApi::kInvalid) {
        DropClient("closed");
    }
    // Removes whatever DropClient kept, such as other restart markers, and any frames left when no
    // client was connected.
    outgoing_.clear();
    // New requests are taken again once the module is back.
    goingDown_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        device_.Restart(mode);
    }
    Notify();
    down_ = true;
    // ComeBack reopens the port once this time has passed, which with downMs 0 is the next pass.
    downUntil_ = Clock::now() + std::chrono::milliseconds(options_.downMs);
}
