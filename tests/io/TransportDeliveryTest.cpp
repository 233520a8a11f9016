#include "LoopbackServer.h"
#include "WaitUntil.h"
#include "base/MsClock.h"
#include "base/Stopwatch.h"
#include "base/TCP_ConnectionParams.h"
#include "io/SocketApi.h"
#include "io/TCP_UECP_IO_2.h"
#include "support/SlowLinkProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint64_t kMaxAhead = 64 * 1024;
constexpr int kChunk = 760; // about one loader data frame

// The transport connected through a slow link to a server that takes everything.
class SlowLinkTransport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SystemReportsUnacknowledgedBytes()) {
            GTEST_SKIP() << "the system does not report unacknowledged bytes (Wine has no "
                            "SIO_TCP_INFO); the transport then counts sent bytes as "
                            "acknowledged";
        }
    }

    void Connect(uint32_t rate, int delayMs) {
        proxy_ = std::make_unique<SlowLinkProxy>(server_.Port(),
                                                 SlowLinkProxy::Options{rate, delayMs, 4096});
        ASSERT_TRUE(proxy_->Start());
        TCP_ConnectionParams p("127.0.0.1", proxy_->Port());
        p.connectTimeout = 2000;
        p.sendTimeout = 3000;
        p.readTimeout = 2000;
        ASSERT_EQ(io_.Open(p), IDS_ERR_OK);
        ASSERT_TRUE(server_.WaitAccepted(3000));
    }

    // Sends count bytes in chunks; after each, the acknowledged count must stay ahead of what
    // the server holds by no more than kMaxAhead, behind what was sent, and never go back.
    void SendChecked(size_t count) {
        const std::vector<uint8_t> chunk(kChunk, 0x42);
        uint64_t last = 0;
        for (size_t done = 0; done < count; done += kChunk) {
            ASSERT_EQ(io_.Send(chunk.data(), kChunk), IDS_ERR_OK) << done;
            const uint64_t acked = io_.AcknowledgedBytes();
            const uint64_t held = server_.Received().size();
            ASSERT_GE(acked, last);
            ASSERT_LE(acked, io_.SentBytes());
            ASSERT_LE(acked, held + kMaxAhead) << "at " << done;
            last = acked;
        }
    }

    LoopbackServer server_{LoopbackServer::Mode::Hold};
    std::unique_ptr<SlowLinkProxy> proxy_;
    TCP_UECP_IO_2 io_{nullptr};
};

TEST_F(SlowLinkTransport, AcknowledgedCountFollowsWhatArrivesAndTheDrainWaitsForIt) {
    constexpr uint32_t kRate = 50000;
    constexpr size_t kBytes = 96 * 1024;
    Connect(kRate, 100);
    Stopwatch watch;
    SendChecked(kBytes);
    const uint64_t sent = io_.SentBytes();
    EXPECT_EQ(sent, (kBytes + kChunk - 1) / kChunk * kChunk);
    ASSERT_EQ(io_.WaitSendDrained(2000), IDS_ERR_OK);
    EXPECT_EQ(io_.AcknowledgedBytes(), sent);
    // What the link still carried when the drain ended is at most the proxy's own buffers.
    EXPECT_GE(server_.Received().size() + kMaxAhead, sent);
    EXPECT_TRUE(server_.WaitReceived(sent, 3000));
    // The link really was slow, and the rate was measured on the way.
    EXPECT_GE(watch.Elapsed(), sent * 1000 / kRate * 8 / 10);
    EXPECT_GT(io_.AcknowledgeRate(), kRate / 2);
    EXPECT_LT(io_.AcknowledgeRate(), kRate * 2);
    // Nothing outstanding: the wait returns at once.
    Stopwatch again;
    EXPECT_EQ(io_.WaitSendDrained(2000), IDS_ERR_OK);
    EXPECT_LT(again.Elapsed(), 500u);
}

TEST_F(SlowLinkTransport, DrainTimesOutWhenThePeerStopsReadingAndRecoversWhenItGoesOn) {
    Connect(200000, 20);
    proxy_->Hold(true);
    const std::vector<uint8_t> data(32 * 1024, 0x17);
    ASSERT_EQ(io_.Send(data.data(), static_cast<int>(data.size())), IDS_ERR_OK);
    Stopwatch watch;
    EXPECT_EQ(io_.WaitSendDrained(300), IDS_ERR_SEND_TIMEOUT);
    EXPECT_GE(watch.Elapsed(), 300u);
    EXPECT_LT(watch.Elapsed(), 2000u);
    EXPECT_LT(io_.AcknowledgedBytes(), data.size());
    proxy_->Hold(false);
    EXPECT_EQ(io_.WaitSendDrained(2000), IDS_ERR_OK);
    EXPECT_EQ(io_.AcknowledgedBytes(), data.size());
}

TEST_F(SlowLinkTransport, CutLinkEndsTheDrainAndKeepsWhatHadArrived) {
    Connect(20000, 50);
    const std::vector<uint8_t> data(48 * 1024, 0x33);
    ASSERT_EQ(io_.Send(data.data(), static_cast<int>(data.size())), IDS_ERR_OK);
    ASSERT_TRUE(WaitUntil([&] { return io_.AcknowledgedBytes() >= 8 * 1024; }, 3000));
    const uint64_t before = io_.AcknowledgedBytes();
    proxy_->Cut();
    ASSERT_TRUE(WaitUntil([&] { return !proxy_->IsConnected(); }, 2000));
    Stopwatch watch;
    EXPECT_EQ(io_.WaitSendDrained(5000), IDS_ERR_CONNECT);
    EXPECT_LT(watch.Elapsed(), 1000u);
    // The figure stays where the link left it instead of jumping to everything sent.
    const uint64_t after = io_.AcknowledgedBytes();
    EXPECT_GE(after, before);
    EXPECT_LT(after, data.size());
    EXPECT_GE(after, proxy_->ToTarget());
    io_.Close(true);
    EXPECT_EQ(io_.AcknowledgedBytes(), after);
    EXPECT_EQ(io_.WaitSendDrained(100), IDS_ERR_DEVICE_NOT_OPEN);
}

} // namespace
