#include "RunTestSupport.h"

#include "support/SlowLinkProxy.h"

#include <algorithm>

namespace {

constexpr size_t kAhead = 64 * 1024;

// A firmware image of about size bytes for the default BRN host: version 1.50, Net+OS 7.4.2.
std::string LargeFirmware(size_t size) {
    return FirmwareImageBytes("01.50", "7.4.2", "BRN", size);
}

} // namespace

class SlowLinkRun : public RunFixture {
public:
    // The transfer's progress and the cut's figure are what TCP acknowledged; where the system
    // cannot tell, the transport counts sent bytes as acknowledged.
    void SkipWithoutAcknowledgedCounts() {
        if (!SystemReportsUnacknowledgedBytes()) {
            GTEST_SKIP() << "the system does not report unacknowledged bytes (Wine has no "
                            "SIO_TCP_INFO); progress then counts sent bytes";
        }
    }

    void SetUp() override {
        RunFixture::SetUp();
        params = TCP_ConnectionParams(); // the program's own time-outs
    }

    // Runs to the end through the proxy; every transfer report is checked, when it arrives,
    // against what the simulator has received by then.
    void RunThrough(SlowLinkProxy& proxy) {
        params.port = proxy.Port();
        run->engine.SetConnectionParams(params);
        ASSERT_TRUE(run->engine.StartQuery());
        size_t checked = 0;
        const bool ended = ProcessEventsUntil(
            [&] {
                for (; checked < run->transferReports.size(); ++checked) {
                    const TransferProgress& p = run->transferReports[checked];
                    if (p.image == 0) {
                        EXPECT_LE(p.sent, sim->Trace().LoaderDataBytes() + kAhead) << checked;
                    }
                }
                return run->ended && !run->engine.WorkerRunning();
            },
            kRunTimeoutMs);
        ASSERT_TRUE(ended);
    }
};

// The transfer ends when the module has the data: the requests after it get their answers
// within the usual read time-out however slowly the image travels.
TEST_F(SlowLinkRun, UpdatesOverASlowLinkWithTheUsualTimeouts) {
    SkipWithoutAcknowledgedCounts();
    if (IsSkipped()) {
        return;
    }
    const struct {
        const char* name;
        uint32_t rate;
        int delayMs;
    } cases[] = {{"20 KB/s", 20000, 0}, {"50 KB/s, 100 ms", 50000, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartSim();
        SlowLinkProxy proxy(sim->Port(), {c.rate, c.delayMs, 4096});
        ASSERT_TRUE(proxy.Start());
        const std::string firmware = LargeFirmware(96 * 1024);
        MakeRun(WriteFirmware(firmware));
        RunThrough(proxy);
        EXPECT_EQ(run->updates, std::vector<UpdateResult>{kUpdateOk});
        EXPECT_EQ(sim->State().appVersion, "01.50");
        ASSERT_FALSE(run->transfers.empty());
        EXPECT_EQ(run->transfers.back(), std::make_pair(firmware.size(), firmware.size()));
        run.reset();
        sim.reset();
    }
}

// After a cut the failure says how much of the image had reached the module.
TEST_F(SlowLinkRun, CutLinkReportsWhatTheModuleReceived) {
    SkipWithoutAcknowledgedCounts();
    if (IsSkipped()) {
        return;
    }
    StartSim();
    SlowLinkProxy proxy(sim->Port(), {50000, 0, 4096});
    ASSERT_TRUE(proxy.Start());
    const std::string firmware = LargeFirmware(200 * 1024);
    MakeRun(WriteFirmware(firmware));
    params.port = proxy.Port();
    run->engine.SetConnectionParams(params);
    ASSERT_TRUE(run->engine.StartQuery());
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return sim->Trace().LoaderDataBytes() > 40000; }, kRunTimeoutMs));
    proxy.Cut();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(run->updateReports.size(), 1u);
    const UpdateReport& report = run->updateReports[0];
    EXPECT_FALSE(UpdateSucceeded(report.result));
    EXPECT_TRUE(report.erased);
    const uint64_t arrived = sim->Trace().LoaderDataBytes();
    // What TCP acknowledged: on this link the proxy's buffer takes a few kilobytes more than the
    // module got before the cut, within the bound the transfer keeps.
    EXPECT_GT(report.bytesReceived, 0u);
    EXPECT_LE(report.bytesReceived, arrived + kAhead);
    EXPECT_GE(report.bytesReceived + kAhead, arrived);
    EXPECT_LT(report.bytesReceived, firmware.size());
    const std::vector<std::string> lines = TextLines(LogPath());
    const std::string line = std::to_string(report.bytesReceived) + " of " +
                             std::to_string(firmware.size()) + " bytes had reached the module.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
}

// A module that takes longer to come back than the usual reconnect attempts allow is waited for
// when the restart wait says so.
TEST_F(SlowLinkRun, RestartWaitCoversASlowRestart) {
    const struct {
        const char* name;
        int restartWaitMs; // 0: the usual attempts
        bool updated;
    } cases[] = {{"usual attempts", 0, false}, {"restart wait", 4000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.downMs = 1500; // longer than the fast timings' pause and ten attempts
        StartSim();
        params = TCP_ConnectionParams();
        params.port = sim->Port();
        timings = FastTimings();
        if (c.restartWaitMs > 0) {
            timings.SetRestartWait(WorkflowTimings::Ms(c.restartWaitMs));
        }
        MakeRun(DefaultFirmware());
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(!run->updates.empty() && run->updates[0] == kUpdateOk, c.updated);
        run.reset();
        sim.reset();
        std::filesystem::remove(LogPath());
    }
}
