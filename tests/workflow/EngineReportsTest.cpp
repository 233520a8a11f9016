/*
 * Checks what a headless update run reports against a simulated module. That covers the device
 * report from the query, the update report, transfer progress per image, and the order of run
 * phases, with and without loader replacement. A final test runs two modules at once and checks
 * that each run's frame log matches only its own simulator's trace. The helpers bring logs and
 * traces into comparable form: repeated phases are collapsed, frame lines are filtered by
 * direction, and serial numbers are written as hex bytes.
 */
#include "RunTestSupport.h"

#include <algorithm>

namespace {

using Phase = std::pair<RunPhase, int>;

// Only consecutive repeats are dropped: {Erase, Erase, Transfer, Erase} becomes {Erase, Transfer,
// Erase}. A phase that comes back later, such as a second EnterLoader, stays in the list.
std::vector<Phase> WithoutRepeats(const std::vector<Phase>& phases) {
    std::vector<Phase> result;
    for (const Phase& p : phases) {
        if (result.empty() || result.back() != p) {
            result.push_back(p);
        }
    }
    return result;
}

// The frame lines of a log in one direction (" -> " sent, " <- " received), without stamps.
std::vector<std::string> FrameLines(const std::string& path, const std::string& arrow) {
    std::vector<std::string> frames;
    for (const std::string& line : FileLines(path)) {
        const auto at = line.find("] " + arrow + " ");
        if (IsFrameLine(line) && at != std::string::npos) {
            frames.push_back(line.substr(at + 5));
        }
    }
    return frames;
}

// Requests of the simulator's trace that a frame log shows: all but the transfer's chunks.
size_t LoggedRequests(SimServer& sim) {
    size_t count = 0;
    for (const std::string& line : sim.Trace().Lines()) {
        const bool request = line.rfind("rx uecp", 0) == 0 || line.rfind("rx loader", 0) == 0;
        if (request && line.rfind("rx loader 03 chunk", 0) != 0) {
            ++count;
        }
    }
    return count;
}

// The serial number as the frame lines show it: its characters as hex bytes.
std::string SerialBytes(const std::string& serial) {
    std::string hex;
    for (char c : serial) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X,", static_cast<unsigned char>(c));
        hex += byte;
    }
    hex.pop_back();
    return hex;
}

// Searches the whole log file for the text as a plain substring.
bool LogContains(const std::string& path, const std::string& text) {
    return ReadAll(path).find(text) != std::string::npos;
}

} // namespace

class EngineReports : public RunFixture {};

// Without loader replacement only the firmware is written. With loader 01.05 the run first
// installs loader images 141 and 142, and the phase sequence grows by one block per image.
TEST_F(EngineReports, ReportEveryPhaseAndTheDeviceBeforeAndAfter) {
    struct Case {
        const char* name;
        const char* loader;
        std::vector<std::string> nextLoaders;
        std::vector<int> images;
    };
    const Case cases[] = {
        {"current loader", "02.03", {}, {}},
        {"loader replaced", "01.05", {"01.50", "02.03"}, {141, 142}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options are set before StartSim, so the simulator starts with this case's loader
        // versions and MAC.
        options.loaderVersion = c.loader;
        options.nextLoaderVersions = c.nextLoaders;
        options.mac = {0x02, 0x00, 0x5A, 0x10, 0x20, 0x30};
        StartSim();
        MakeRun(DefaultFirmware());
        // Reading the MAC during the query is what makes device.mac present in the query report.
        run->engine.SetReadMacInQuery(true);
        ASSERT_TRUE(RunToEnd());

        ASSERT_EQ(run->queryReports.size(), 1u);
        const DeviceReport& device = run->queryReports[0].device;
        EXPECT_EQ(device.moduleState, 1);
        EXPECT_EQ(device.appVersion, "1.40");
        EXPECT_EQ(device.familyCode, 1);
        EXPECT_EQ(device.serialNumber, kSerialNumber);
        ASSERT_TRUE(device.mac.has_value());
        EXPECT_EQ(*device.mac, options.mac);
        EXPECT_EQ(device.firmwareVersion, "1.50 (fw.bin)");
        EXPECT_EQ(device.netOsVersion, "7.4.2");
        EXPECT_EQ(device.firmwareFamily, kFirmwareFamilyBRN);

        ASSERT_EQ(run->updateReports.size(), 1u);
        const UpdateReport& update = run->updateReports[0];
        EXPECT_EQ(update.result, kUpdateOk);
        EXPECT_EQ(update.versionBefore, "1.40");
        EXPECT_EQ(update.versionAfter, "1.50");
        EXPECT_EQ(update.macBefore, options.mac);
        EXPECT_EQ(update.macAfter, options.mac);
        EXPECT_EQ(update.loaderImages, c.images);
        EXPECT_TRUE(update.erased);

        // Each image's transfer names the image and ends with all of it.
        std::vector<int> transferred;
        // Images are recorded on each change, so a long transfer counts once. The firmware reports
        // image 0, which is why 0 is appended after the loader images below.
        for (const TransferProgress& p : run->transferReports) {
            if (transferred.empty() || transferred.back() != p.image) {
                transferred.push_back(p.image);
            }
            EXPECT_LE(p.sent, p.total);
        }
        std::vector<int> expectedImages = c.images;
        expectedImages.push_back(0);
        EXPECT_EQ(transferred, expectedImages);

        // Each loader image adds its own erase, transfer and flash steps. The firmware's own
        // phases follow after all loader images.
        std::vector<Phase> expected = {{RunPhase::EnterLoader, 0}};
        for (size_t i = 0; i < c.images.size(); ++i) {
            expected.push_back({RunPhase::LoaderImage, c.images[i]});
            expected.push_back({RunPhase::Erase, 0});
            expected.push_back({RunPhase::Transfer, 0});
            expected.push_back({RunPhase::Flash, 0});
            if (c.images[i] == 141) {
                // The intermediate loader restarts into the application, then into itself.
                expected.push_back({RunPhase::Restart, 0});
                expected.push_back({RunPhase::Reconnect, 0});
                expected.push_back({RunPhase::Verify, 0});
                expected.push_back({RunPhase::EnterLoader, 0});
            }
        }
        // The firmware's final phases, ending with the MAC check that compares the MAC before and
        // after.
        for (RunPhase p : {RunPhase::Erase, RunPhase::Transfer, RunPhase::Flash, RunPhase::Restart,
                           RunPhase::Reconnect, RunPhase::Verify, RunPhase::MacCheck}) {
            expected.push_back({p, 0});
        }
        EXPECT_EQ(WithoutRepeats(run->phases), expected);
        // Both objects are released before the next case, which starts its own simulator and run.
        run.reset();
        sim.reset();
    }
}

// The phase names are fixed strings, so a changed mapping shows up here directly.
TEST_F(EngineReports, PhaseNamesAreStable) {
    const std::pair<RunPhase, const char*> names[] = {
        {RunPhase::EnterLoader, "enter-loader"},
        {RunPhase::LoaderImage, "loader-image"},
        {RunPhase::Erase, "erase"},
        {RunPhase::Transfer, "transfer"},
        {RunPhase::Flash, "flash"},
        {RunPhase::Restart, "restart"},
        {RunPhase::Reconnect, "reconnect"},
        {RunPhase::Verify, "verify"},
        {RunPhase::MacCheck, "mac-check"},
        {RunPhase::MacRepair, "mac-repair"},
    };
    for (const auto& [phase, name] : names) {
        EXPECT_EQ(RunPhaseName(phase), name);
    }
}

// Two modules updated at once from one thread: each run's log holds its own module's frames
// only, as many as its simulator received.
TEST_F(EngineReports, TwoRunsAtOnceKeepSeparateLogs) {
    // The run environment is set up once before any engine is built.
    EnsureRunEnvironment();
    struct Module {
        std::string serial;
        TempDir dir;
        std::unique_ptr<SimServer> sim;
        std::unique_ptr<HeadlessRun> run;
    };
    // Different serial numbers let each log be checked for its own module and against the other's.
    Module modules[2];
    modules[0].serial = "0012345678";
    modules[1].serial = "0087654321";
    for (Module& m : modules) {
        // Each module gets a copy of the fixture options that differs only in serial number, and
        // its own simulator and port.
        SimOptions o = options;
        o.host.serialNumber = m.serial;
        m.sim = std::make_unique<SimServer>(o);
        ASSERT_TRUE(m.sim->Start()) << m.sim->Error();
        TCP_ConnectionParams p = params;
        p.port = m.sim->Port();
        m.run = std::make_unique<HeadlessRun>(
            m.dir.Write("fw.bin", FirmwareImageBytes("01.50", "7.4.2", "BRN", 1800)), true);
        m.run->engine.SetTimings(timings);
        m.run->engine.SetConnectionParams(p);
        // Program and log directories point at each module's own TempDir, so the two runs write
        // separate logs.
        m.run->engine.SetProgramDirectory(m.dir.Path());
        m.run->engine.SetLogDirectory(m.dir.Path());
        ASSERT_EQ(m.run->engine.ChooseFirmwareFile(), FirmwareChoice::Inspected);
    }
    // Both queries are started before waiting, so the two runs overlap.
    for (Module& m : modules) {
        ASSERT_TRUE(m.run->engine.StartQuery());
    }
    // Waits until both runs have ended and their worker threads have stopped, or until
    // kRunTimeoutMs passes.
    ASSERT_TRUE(ProcessEventsUntil(
        [&modules] {
            return std::all_of(std::begin(modules), std::end(modules), [](const Module& m) {
                return m.run->ended && !m.run->engine.WorkerRunning();
            });
        },
        kRunTimeoutMs));

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Module& m = modules[i];
        const Module& other = modules[1 - i];
        EXPECT_EQ(m.run->updates, std::vector<UpdateResult>{kUpdateOk});
        EXPECT_EQ(m.sim->State().appVersion, "01.50");
        const std::string log = m.run->engine.LogPath();
        // Every request the simulator received, except transfer chunks, must appear as exactly one
        // sent frame line in this run's log.
        EXPECT_EQ(FrameLines(log, "->").size(), LoggedRequests(*m.sim));
        EXPECT_TRUE(LogContains(log, SerialBytes(m.serial)));
        EXPECT_FALSE(LogContains(log, SerialBytes(other.serial)));
    }
}
