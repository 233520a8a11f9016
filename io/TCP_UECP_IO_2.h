#pragma once

#include "base/TCP_ConnectionParams.h"
#include "io/SocketApi.h"
#include "io/UECP_IO.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The UECP transport over one IPv4 TCP connection; the device is the server.
//
// Open connects without blocking for longer than connectTimeout (or, with asyncOpen, leaves the
// connect to the IO thread and reports through the open callback). Send writes directly on the
// caller's thread, bounded by sendTimeout, and shows exactly the accepted bytes to the hooks.
// The IO thread sleeps until data arrives, the peer closes or a stop is requested. Close(false)
// ends the sending direction and drains the connection for at most readTimeout; Close(true)
// ends it at once.
//
// When the peer closes, the IO thread ends and IsOpen() stays true: later sends fail with 5
// after sendTimeout, and the protocol layer's waits time out.
//
// The socket's send buffer is bounded (to about half a second of the link's rate, at least
// 64 KiB), so that Send keeps pace with the link instead of queueing a whole image locally. The
// transport counts what it sent and asks the system how much of it the peer's TCP has not
// acknowledged yet; from that it offers the acknowledged total, the rate at which the peer
// acknowledges, and a bounded wait for the send queue to drain. Where the system cannot tell,
// everything sent counts as acknowledged.
class TCP_UECP_IO_2 : public UECP_IO {
public:
    // The socket's send buffer as asked of the system (Linux doubles it for its bookkeeping):
    // kMinSendBuffer at connect, then sized to hold about kSendQueueMs of what the peer
    // acknowledges per second, within kMinSendBuffer..kMaxSendBuffer.
    static constexpr int kMinSendBuffer = 64 * 1024;
    static constexpr int kMaxSendBuffer = 4 * 1024 * 1024;
    static constexpr uint32_t kSendQueueMs = 500;
    // The rate assumed by WaitSendDrained's overall bound while none has been measured.
    static constexpr uint32_t kMinDrainRate = 1024;

    explicit TCP_UECP_IO_2(FrameReader* reader);
    ~TCP_UECP_IO_2() override;

    // Why the last connect failed, for the operator: the name did not resolve, the peer
    // refused (or the connect failed at once), or nothing answered within the connect time-out.
    enum class ConnectFailure { None, Unresolved, Refused, TimedOut };

    // 4 when already open or opening, 8 when the link cannot be established, else 0.
    UECP_IO_Error Open(const TCP_ConnectionParams& p);
    ConnectFailure LastConnectFailure() const { return connectFailure_.load(); }

    // Resets the stop wake-up, then starts the IO thread.
    bool Start() override;
    void Close(bool abort) override;
    // 0 at once for len <= 0; 3 without a socket; 5 (after OnWriteError) when not every byte
    // went out within sendTimeout.
    UECP_IO_Error Send(const uint8_t* data, int len) override;
    // Not used: this transport writes directly. Always 0.
    int WriteBytes(const uint8_t* data, int len) override;
    int ReadBytes(uint8_t* buf, int size) override;

    // Counted from the last successful connect.
    uint64_t SentBytes() const override { return sent_.load(); }
    uint64_t AcknowledgedBytes() override;
    // Polls every few ms. The overall bound is stallMs plus twice the time the bytes
    // outstanding at the start need at AcknowledgeRate() (kMinDrainRate while unknown).
    UECP_IO_Error WaitSendDrained(uint32_t stallMs,
                                  const std::atomic<bool>* cancel = nullptr) override;
    // Bytes per second the peer acknowledges while there is something to acknowledge (a
    // smoothed figure, looked at every 50 ms or so during sends and drain waits); 0 while
    // unknown.
    uint32_t AcknowledgeRate();

    // The address the transport connects (or connected) to, in network byte order, after the
    // host name was resolved; the host text and port copied at open.
    uint32_t Address() const { return address_; }

private:
    std::atomic<ConnectFailure> connectFailure_{ConnectFailure::None};

public:
    uint16_t Port() const { return port_; }
    const char* Host() const { return host_; }

protected:
    // Hook, called on the IO thread when the peer has ended the connection.
    virtual void OnPeerClosed() {}

    void Run() override;
    void OnStopRequested() override;

    UECP_IO_Error Connect();
    void CloseSocket(bool abort);

private:
    // Resizes the send buffer to the measured rate (Send calls it now and then).
    void FitSendBuffer(uint32_t rate);
    // Refreshes the acknowledged total and the rate; returns as RefreshAcknowledged.
    long long Look();
    // Asks the system for the bytes outstanding and moves the acknowledged total on. Returns
    // the bytes outstanding (0 when the system cannot tell) or SocketApi::kLinkDown.
    long long RefreshAcknowledged();
    // Waits, after an attempt that moved nothing, until another attempt makes sense.
    void WaitBeforeRetry(SocketApi::Handle s, int attempt, uint32_t elapsed, uint32_t timeout);

    std::atomic<SocketApi::Handle> socket_{SocketApi::kInvalid};
    SocketApi::Wakeup wakeup_; // signalled by a stop request
    char host_[TCP_ConnectionParams::kHostSize] = {};
    uint32_t address_ = 0;
    uint16_t port_ = 0;
    bool peerClosed_ = false; // IO thread only
    bool readFailed_ = false; // IO thread only

    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> acked_{0};
    std::mutex rateMutex_;                // guards the look fields and the rate
    std::atomic<uint32_t> lastLookMs_{0}; // written under rateMutex_
    uint64_t lastLookAcked_ = 0;
    bool lastLookBusy_ = false;
    uint32_t rate_ = 0;
    int sendBuffer_ = 0; // caller's thread (Send) only
};
