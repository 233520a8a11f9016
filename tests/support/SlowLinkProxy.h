#pragma once

#include "io/SocketApi.h"

#include <atomic>
#include <cstdint>
#include <thread>

// A TCP proxy on 127.0.0.1 that imitates a slow link, for tests: it accepts one client at a
// time, connects it to 127.0.0.1:targetPort and passes bytes both ways no faster than
// bytesPerSecond, each byte delayed by delayMs. Its receive buffer towards the client is
// small, and it holds only about one delay's worth of bytes itself, so the client's TCP sees
// the link's pace as a real slow link would show it.
//
//     SlowLinkProxy proxy(sim.Port(), {50000, 100});
//     ASSERT_TRUE(proxy.Start());
//     ... connect to 127.0.0.1:proxy.Port() ...
//
// Hold() stops it reading from the client (a peer that no longer takes data); Cut() resets
// both connections at once. Every wait inside is bounded; the destructor ends the thread.
class SlowLinkProxy {
public:
    struct Options {
        uint32_t bytesPerSecond = 0; // 0: no limit
        int delayMs = 0;             // one way
        int receiveBuffer = 4096;    // asked for the client side (Linux doubles it)
    };

    SlowLinkProxy(uint16_t targetPort, const Options& options);
    ~SlowLinkProxy();
    SlowLinkProxy(const SlowLinkProxy&) = delete;
    SlowLinkProxy& operator=(const SlowLinkProxy&) = delete;

    // Listens and starts the thread; false when the port cannot be opened.
    bool Start();
    uint16_t Port() const { return port_; }

    void Hold(bool held) { held_.store(held); }
    void Cut() { cut_.store(true); }

    // Bytes passed on to the target, and to the client, so far.
    uint64_t ToTarget() const { return toTarget_.load(); }
    uint64_t ToClient() const { return toClient_.load(); }
    bool IsConnected() const { return connected_.load(); }

private:
    void Loop();

    const uint16_t targetPort_;
    const Options options_;
    SocketApi::Handle listener_ = SocketApi::kInvalid;
    uint16_t port_ = 0;
    std::atomic<bool> quit_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> cut_{false};
    std::atomic<bool> connected_{false};
    std::atomic<uint64_t> toTarget_{0};
    std::atomic<uint64_t> toClient_{0};
    std::thread thread_;
};

// Whether the system reports the unacknowledged bytes of a connection (asked of a fresh
// loopback connection). Wine does not answer the Windows request for them; the transport then
// counts sent bytes as acknowledged, which these tests cannot tell from a fast link.
inline bool SystemReportsUnacknowledgedBytes() {
    const SocketApi::Handle listener = SocketApi::Listen(SocketApi::LoopbackAddress(), 0, 1);
    const SocketApi::Handle client = SocketApi::OpenStream();
    long long figure = SocketApi::kUnknown;
    if (listener != SocketApi::kInvalid && client != SocketApi::kInvalid) {
        SocketApi::Result r = SocketApi::StartConnect(client, SocketApi::LoopbackAddress(),
                                                      SocketApi::LocalPort(listener));
        if (r == SocketApi::Result::Pending) {
            r = SocketApi::WaitConnected(client, nullptr, 2000);
        }
        if (r == SocketApi::Result::Ready) {
            figure = SocketApi::UnacknowledgedBytes(client);
        }
    }
    SocketApi::Close(client);
    SocketApi::Close(listener);
    return figure != SocketApi::kUnknown;
}
