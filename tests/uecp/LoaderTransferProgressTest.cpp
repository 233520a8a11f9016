#include "base/TCP_ConnectionParams.h"
#include "sim/SimServer.h"
#include "support/SlowLinkProxy.h"
#include "uecp/Quarvo_UECPMessageHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kMaxAhead = 64 * 1024;

struct SlowLinkCase {
    const char* name;
    bool throughProxy; // else the simulator reads slowly itself
};

// A transfer of loader data over a 50 KB/s link with the default time-outs: the handler's
// acknowledged count follows what the module has taken, the drain wait ends when the module
// has everything, and the next request then gets its answer in time.
TEST(LoaderTransferProgress, FollowsTheModuleOverASlowLink) {
    constexpr uint32_t kRate = 50000;
    constexpr size_t kImage = 48 * 1024;
    const SlowLinkCase cases[] = {{"proxy 50 KB/s, 100 ms", true},
                                  {"simulator --link-rate 50000", false}};
    std::vector<uint8_t> image(kImage);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7);
    }
    for (const SlowLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options;
        options.port = 0;
        options.mode = ModuleMode::Loader;
        options.linkRate = c.throughProxy ? 0 : kRate;
        SimServer sim(options);
        ASSERT_TRUE(sim.Start()) << sim.Error();
        std::unique_ptr<SlowLinkProxy> proxy;
        uint16_t port = sim.Port();
        if (c.throughProxy) {
            proxy = std::make_unique<SlowLinkProxy>(sim.Port(),
                                                    SlowLinkProxy::Options{kRate, 100, 4096});
            ASSERT_TRUE(proxy->Start());
            port = proxy->Port();
        }
        Quarvo_UECPMessageHandler handler;
        handler.SetConnectionParams(TCP_ConnectionParams("127.0.0.1", port));
        ASSERT_EQ(handler.Open(), IDS_ERR_OK);
        handler.ResetLoaderDataCount();

        uint64_t last = 0;
        for (size_t done = 0; done < image.size();) {
            const int count = static_cast<int>(
                std::min<size_t>(image.size() - done, Quarvo_UECPMessageHandler::kMaxWriteData));
            ASSERT_EQ(handler.LoaderWriteData(image.data() + done, count), IDS_ERR_OK);
            done += static_cast<size_t>(count);
            const uint64_t acked = handler.LoaderDataAcknowledged();
            ASSERT_GE(acked, last);
            ASSERT_LE(acked, handler.LoaderDataSent());
            ASSERT_LE(acked, sim.Trace().LoaderDataBytes() + kMaxAhead) << "at " << done;
            last = acked;
        }
        EXPECT_EQ(handler.LoaderDataSent(), kImage);
        ASSERT_EQ(handler.WaitSendDrained(), IDS_ERR_OK);
        EXPECT_EQ(handler.LoaderDataAcknowledged(), kImage);
        EXPECT_EQ(handler.AcknowledgedBytes(), handler.SentBytes());
        // What the module's TCP took but the module had not read yet is small enough for the
        // next request's answer to come within the default read time-out; by then the module
        // has read everything before it.
        std::string version;
        EXPECT_EQ(handler.LoaderGetVersion(version), IDS_ERR_OK);
        EXPECT_EQ(sim.Trace().LoaderDataBytes(), kImage);
        EXPECT_EQ(sim.State().image, image);
    }
}

// Without a connection the counts stay where they were, and the wait says so.
TEST(LoaderTransferProgress, CountsWithoutAConnection) {
    Quarvo_UECPMessageHandler handler;
    EXPECT_EQ(handler.LoaderDataAcknowledged(), 0u);
    EXPECT_EQ(handler.AcknowledgedBytes(), 0u);
    EXPECT_EQ(handler.WaitSendDrained(), IDS_ERR_DEVICE_NOT_OPEN);
}

} // namespace
