#include "io/SocketApi.h"
#include "UnansweringHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The dotted forms the resolver's fallback accepts, the same on every system (Windows has its
// own parser for them).
TEST(SocketAddresses, DottedFormsParseAsOnPosix) {
    struct Case {
        const char* text;
        std::uint32_t hostOrder; // 0xFFFFFFFF: rejected
    } cases[] = {
        {"192.168.1.20", 0xC0A80114u},     {"0.0.0.0", 0},
        {"255.255.255.254", 0xFFFFFFFEu},  {"10.1", 0x0A000001u}, // a.b: b fills 24 bits
        {"10.1.2", 0x0A010002u},                                  // a.b.c: c fills 16 bits
        {"3232235796", 0xC0A80114u},                              // one 32-bit number
        {"0x7f.1", 0x7F000001u},                                  // hexadecimal part
        {"0177.0.0.1", 0x7F000001u},                              // octal part
        {"1.2.3.4 trailing", 0x01020304u},                        // white space ends the address
        {"1.2.3.256", 0xFFFFFFFFu},        {"256.1.1.1", 0xFFFFFFFFu},
        {"10.16777216", 0xFFFFFFFFu},      {"1.2.3.4.5", 0xFFFFFFFFu},
        {"1.2.3.", 0xFFFFFFFFu},           {".1.2.3", 0xFFFFFFFFu},
        {"08.1.1.1", 0xFFFFFFFFu}, // 8 is no octal digit
        {"4294967296", 0xFFFFFFFFu},       {"1.2.3.4x", 0xFFFFFFFFu},
        {"host.example", 0xFFFFFFFFu},     {"", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::uint32_t a = SocketApi::ParseDottedIPv4(c.text);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&a);
        const std::uint32_t host =
            std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        EXPECT_EQ(host, c.hostOrder);
    }
    EXPECT_EQ(SocketApi::ParseDottedIPv4(nullptr), 0xFFFFFFFFu);
    std::uint32_t loopback = 0;
    ASSERT_TRUE(SocketApi::ResolveIPv4("127.0.0.1", loopback));
    EXPECT_EQ(loopback, SocketApi::LoopbackAddress());
}

// The wake-up ends a wait on a silent socket at once, stays signalled until Reset, and a reset
// wake-up lets the wait run to its time-out again.
TEST(SocketWaits, WakeupEndsAWaitUntilReset) {
    const SocketApi::Handle listener = SocketApi::Listen(SocketApi::LoopbackAddress(), 0, 4);
    ASSERT_NE(listener, SocketApi::kInvalid);
    SocketApi::Wakeup wake;
    ASSERT_TRUE(wake.IsValid());
    const auto waitMs = [&](int timeoutMs, SocketApi::Result expected) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SocketApi::WaitReadable(listener, &wake, timeoutMs), expected);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    EXPECT_GE(waitMs(100, SocketApi::Result::TimedOut), 100 - 20); // Windows ticks 15.6 ms
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wake.Signal();
    });
    EXPECT_LT(waitMs(10000, SocketApi::Result::Woken), 5000);
    signaller.join();
    wake.Signal(); // twice signalled is still signalled
    EXPECT_LT(waitMs(10000, SocketApi::Result::Woken), 5000);
    wake.Reset();
    waitMs(50, SocketApi::Result::TimedOut);
    SocketApi::Close(listener);
}

} // namespace

// POSIX only: a signal delivered to a thread interrupts its poll(), and the wait must go on
// for what is left of its time. Windows delivers no signals into a socket wait, so the case
// does not exist there.
#ifndef _WIN32

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

void IgnoreSignal(int) {}

// A wait on a silent peer, interrupted by a signal every few ms, still ends at its time-out.
TEST(SocketWaits, SignalsDoNotStretchAWait) {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    constexpr int kTimeoutMs = 300;
    constexpr int kSignalsForMs = 3000; // how long the signals keep coming at most

    const SocketApi::Handle listener = SocketApi::Listen(SocketApi::LoopbackAddress(), 0, 4);
    ASSERT_NE(listener, SocketApi::kInvalid);
    const SocketApi::Handle client = SocketApi::OpenStream();
    SocketApi::Result connected = SocketApi::StartConnect(client, SocketApi::LoopbackAddress(),
                                                          SocketApi::LocalPort(listener));
    if (connected == SocketApi::Result::Pending) {
        connected = SocketApi::WaitConnected(client, nullptr, 2000);
    }
    ASSERT_EQ(connected, SocketApi::Result::Ready);
    UnansweringHost unanswering;

    struct Case {
        const char* name;
        std::function<SocketApi::Result()> wait;
        bool needsUnanswering;
    } cases[] = {
        {"readable, silent peer",
         [client] { return SocketApi::WaitReadable(client, nullptr, kTimeoutMs); }, false},
        {"connect, host that does not answer",
         [&unanswering] {
             const SocketApi::Handle s = SocketApi::OpenStream();
             SocketApi::Result r =
                 SocketApi::StartConnect(s, SocketApi::LoopbackAddress(), unanswering.Port());
             if (r == SocketApi::Result::Pending) {
                 r = SocketApi::WaitConnected(s, nullptr, kTimeoutMs);
             }
             SocketApi::Close(s);
             return r;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUnanswering && !unanswering.IsBlocked()) {
            continue; // this system answers every connect
        }
        std::atomic<bool> done{false};
        SocketApi::Result result = SocketApi::Result::Failed;
        std::chrono::milliseconds took{};
        std::thread waiter([&] {
            const auto start = std::chrono::steady_clock::now();
            result = c.wait();
            took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            done = true;
        });
        const auto stopAt =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kSignalsForMs);
        while (!done && std::chrono::steady_clock::now() < stopAt) {
            pthread_kill(waiter.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        waiter.join();
        EXPECT_EQ(result, SocketApi::Result::TimedOut);
        // Without the deadline every signal would start the wait afresh, until the signals stop.
        EXPECT_LT(took.count(), kSignalsForMs / 2);
    }
    SocketApi::Close(client);
    SocketApi::Close(listener);
    sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace

#endif // !_WIN32
