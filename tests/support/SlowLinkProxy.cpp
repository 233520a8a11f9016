/*
 * Start opens a loopback listener on a free port and runs Loop on its own thread. Loop serves one
 * client at a time: it connects each client to the target and moves bytes through two Pipe
 * objects, one per direction. Each round fills both pipes from their sources, drains due bytes to
 * the other side, then sleeps 1 ms. The quit, held, cut and connected flags and the byte counters
 * are atomics shared between the test thread and the loop thread.
 */
#include "SlowLinkProxy.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectTimeoutMs = 2000;
constexpr int kBurstMs = 20;
constexpr size_t kReadChunk = 4096;

// One direction of the link: bytes read from one side wait here for their time and their turn
// under the rate.
class Pipe {
public:
    // capacity_ is twice one delay's worth of bytes at the rate, but at least kReadChunk. For
    // example, 50000 B/s with 100 ms gives 50000*100/1000*2 = 10000 bytes, while rate 0 gives 0
    // and so 4096.
    Pipe(uint32_t rate, int delayMs, std::atomic<uint64_t>& counter)
        : rate_(rate), delay_(delayMs), counter_(counter),
          capacity_(std::max<size_t>(kReadChunk, size_t(uint64_t(rate) * delayMs / 1000 * 2))),
          at_(Clock::now()) {}

    // Reads what there is room for; false when from has closed or failed.
    bool Fill(SocketApi::Handle from, bool held) {
        // When held or full, nothing is read, so bytes stay in the socket and the sender's TCP
        // window fills.
        if (held || queued_ >= capacity_) {
            return true;
        }
        std::vector<uint8_t> bytes(std::min(kReadChunk, capacity_ - queued_));
        const int n = SocketApi::Recv(from, bytes.data(), static_cast<int>(bytes.size()));
        if (n == SocketApi::kWouldBlock) {
            return true;
        }
        if (n <= 0) {
            return false;
        }
        bytes.resize(static_cast<size_t>(n));
        queued_ += bytes.size();
        // Each chunk is due delay_ ms after it was read.
        due_.push_back({Clock::now() + std::chrono::milliseconds(delay_), std::move(bytes)});
        return true;
    }

    // Writes what is due and allowed; false when to has failed.
    bool Drain(SocketApi::Handle to) {
        const auto now = Clock::now();
        double allowed = 1e18;
        if (rate_ > 0) {
            // Token bucket: it refills at rate_ bytes per second, capped at 20 ms worth and at
            // least 1 byte. For example, 50000 B/s allows bursts of 1000 bytes, and rate 0 leaves
            // the send unbounded.
            const double burst = std::max(1.0, double(rate_) * kBurstMs / 1000.0);
            tokens_ =
                std::min(burst, tokens_ + std::chrono::duration<double>(now - at_).count() * rate_);
            allowed = tokens_;
        }
        at_ = now;
        while (!due_.empty() && due_.front().first <= now && allowed >= 1.0) {
            std::vector<uint8_t>& bytes = due_.front().second;
            // A partial send removes only the sent prefix, so the rest of the chunk stays first in
            // line.
            const size_t count = std::min(bytes.size(), static_cast<size_t>(allowed));
            const int n = SocketApi::Send(to, bytes.data(), static_cast<int>(count));
            if (n == SocketApi::kWouldBlock) {
                break;
            }
            if (n <= 0) {
                return false;
            }
            allowed -= n;
            if (rate_ > 0) {
                tokens_ -= n;
            }
            counter_.fetch_add(static_cast<uint64_t>(n));
            queued_ -= static_cast<size_t>(n);
            bytes.erase(bytes.begin(), bytes.begin() + n);
            if (bytes.empty()) {
                due_.pop_front();
            }
        }
        return true;
    }

    bool Empty() const { return due_.empty(); }

private:
    const uint32_t rate_;
    const int delay_;
    std::atomic<uint64_t>& counter_;
    const size_t capacity_;
    std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> due_;
    size_t queued_ = 0;
    double tokens_ = 0;
    Clock::time_point at_;
};

} // namespace

SlowLinkProxy::SlowLinkProxy(uint16_t targetPort, const Options& options)
    : targetPort_(targetPort), options_(options) {}

SlowLinkProxy::~SlowLinkProxy() {
    // Sets quit first, then joins, so the loop has ended before the listener it uses is closed.
    quit_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    SocketApi::Close(listener_);
}

bool SlowLinkProxy::Start() {
    listener_ = SocketApi::Listen(SocketApi::LoopbackAddress(), 0, 4, options_.receiveBuffer);
    if (listener_ == SocketApi::kInvalid) {
        return false;
    }
    port_ = SocketApi::LocalPort(listener_);
    // port_ is set before the thread starts, so Port() is valid once Start returns true.
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SlowLinkProxy::Loop() {
    while (!quit_.load()) {
        const SocketApi::Handle client = SocketApi::Accept(listener_);
        if (client == SocketApi::kInvalid) {
            // Waits up to 10 ms for a pending connection, so quit_ is seen promptly.
            SocketApi::WaitReadable(listener_, nullptr, 10);
            continue;
        }
        const SocketApi::Handle target = SocketApi::OpenStream();
        SocketApi::Result r =
            target == SocketApi::kInvalid
                ? SocketApi::Result::Failed
                : SocketApi::StartConnect(target, SocketApi::LoopbackAddress(), targetPort_);
        if (r == SocketApi::Result::Pending) {
            r = SocketApi::WaitConnected(target, nullptr, kConnectTimeoutMs);
        }
        if (r != SocketApi::Result::Ready) {
            SocketApi::Close(target);
            // A reset tells the client at once that the target was unreachable.
            SocketApi::CloseWithReset(client);
            continue;
        }
        // Cleared per connection, so a Cut ends only the connection in progress.
        cut_.store(false);
        connected_.store(true);
        Pipe up(options_.bytesPerSecond, options_.delayMs, toTarget_);
        Pipe down(options_.bytesPerSecond, options_.delayMs, toClient_);
        bool clientOpen = true;
        bool targetOpen = true;
        bool failed = false;
        // Runs while each direction still has an open source or queued bytes, so data read before
        // a close is still delivered.
        while (!quit_.load() && !cut_.load() && !failed && (clientOpen || !up.Empty()) &&
               (targetOpen || !down.Empty())) {
            if (clientOpen && !up.Fill(client, held_.load())) {
                clientOpen = false;
            }
            if (targetOpen && !down.Fill(target, false)) {
                targetOpen = false;
            }
            failed = !up.Drain(target) || !down.Drain(client);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An abnormal end resets both sockets; a normal end closes them.
        if (failed || cut_.load() || quit_.load()) {
            SocketApi::CloseWithReset(client);
            SocketApi::CloseWithReset(target);
        } else {
            SocketApi::Close(client);
            SocketApi::Close(target);
        }
        connected_.store(false);
    }
}
