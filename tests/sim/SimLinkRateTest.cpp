#include "SimClient.h"
#include "io/WaitUntil.h"
#include "sim/SimServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Loader write-data frames with count data bytes in all.
std::vector<uint8_t> WriteDataFrames(size_t count) {
    std::vector<uint8_t> out;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min<size_t>(count - done, 750);
        SimFrame f;
        f.kind = SimFrameKind::Loader;
        f.message.assign(n + 1, 0x5A);
        f.message[0] = 0x03;
        const std::vector<uint8_t> frame = EncodeSimFrame(f);
        out.insert(out.end(), frame.begin(), frame.end());
        done += n;
    }
    return out;
}

// A client that pours bytes in at once sees them taken at the link's rate: the trace's
// counters grow no faster than that, and everything arrives in the end.
TEST(SimLinkRate, ReadsNoFasterThanTheLink) {
    constexpr uint32_t kRate = 40000;
    constexpr size_t kData = 30000;
    SimOptions options;
    options.port = 0;
    options.mode = ModuleMode::Loader;
    options.linkRate = kRate;
    SimServer sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    SimClient client;
    ASSERT_TRUE(client.Connect(sim.Port()));
    const std::vector<uint8_t> bytes = WriteDataFrames(kData);
    // The client's own buffers take it all; the simulator's small window holds it back.
    std::thread sender([&] { client.Send(bytes); });
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint64_t early = sim.Trace().ReceivedBytes();
    EXPECT_GT(early, 0u);
    // A burst of 20 ms of the rate may come on top.
    EXPECT_LE(double(early), kRate * (seconds + 0.02) + 1);
    EXPECT_TRUE(WaitUntil([&] { return sim.Trace().LoaderDataBytes() == kData; }, 5000));
    EXPECT_EQ(sim.Trace().ReceivedBytes(), bytes.size());
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(total, double(bytes.size()) / kRate - 0.05);
    sender.join();
}

} // namespace
