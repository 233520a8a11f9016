// zelta-update against many simulated modules at once (zelta-sim's fleet in-process), through
// the CLI library with the short test pauses.
#include "CliTestSupport.h"

#include "cli/FleetRunner.h"
#include "cli/Inventory.h"
#include "sim/SimFleet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

// The serial number's ten bytes as the log writes them: "30,30,31,...".
std::string SerialFrameText(const std::string& serial) {
    // Each character becomes two uppercase hex digits and a comma, and the last comma is then
    // dropped, so the serial "0012345678" gives "30,30,31,32,33,34,35,36,37,38".
    std::string text;
    for (char c : serial) {
        // Four bytes hold "%02X," (three characters) plus the terminating NUL.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X,", static_cast<unsigned char>(c));
        text += hex;
    }
    text.pop_back();
    return text;
}

// Starts a fleet of in-process simulated modules, runs the CLI library's fleet path against them,
// and checks the JSON events, logs and module states afterwards. Each test calls StartFleet before
// Run, because Run's targets come from the ports StartFleet reads.
class FleetTest : public ::testing::Test {
public:
    // The first module's serial is "0012345678", and later modules count up from it (module j is
    // "00123456" followed by 78 + j). Port 0 leaves each server's real port to be read back after
    // Start.
    void SetUp() override {
        EnsureRunEnvironment();
        options.port = 0;
        options.downMs = 30;
        options.flashPolls = 1;
        options.host.serialNumber = "0012345678";
    }
    // Stops the fleet's servers at the end of each test, before the temporary directory they may
    // use is removed.
    void TearDown() override { fleet.reset(); }

    // Can be called again within a test: the old fleet is replaced and targets is rebuilt, because
    // new servers get new ports.
    SimFleet& StartFleet(int count, const SimFleet::Adjust& adjust = {}) {
        fleet = std::make_unique<SimFleet>(options, count, adjust);
        EXPECT_TRUE(fleet->Start()) << fleet->Error();
        targets.clear();
        for (int i = 0; i < fleet->Count(); ++i) {
            targets.push_back("127.0.0.1:" + std::to_string(fleet->Server(i).Port()));
            (void)fleet->Server(i).State(); // orders the port's read before later restarts
        }
        return *fleet;
    }

    // Writes an image with the OS marker "7.4.2" and a fixed fill of 1800 into the test directory.
    // Only the wire version, device and file name vary.
    std::string Firmware(const std::string& wire = "01.50", const std::string& device = "BRN",
                         const std::string& name = "fw.bin") {
        return dir.Write(name, FirmwareImageBytes(wire, "7.4.2", device, 1800));
    }

    // Runs the CLI library with the given arguments (after the program name): the short
    // pauses, English texts, logs in the test directory, no MAC table.
    CliRun Run(std::vector<std::string> args) {
        // Unlike the single-module fixture, this always passes a log directory and a MAC table
        // path, and never a single log file. Each module's log is then named after its address.
        std::vector<std::string> argv = {
            "zelta-update", "--test-timings",      "--lang",    "en",
            "--timeouts",   "1000,1000,1000",      "--log-dir", dir.File("logs"),
            "--mac-table",  dir.File("sn_mac.txt")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<const char*> pointers;
        for (const std::string& a : argv) {
            pointers.push_back(a.c_str());
        }
        CliRun run;
        CliOptions cli;
        const CliParse parse =
            ParseCliOptions(static_cast<int>(pointers.size()), pointers.data(), cli);
        // A parse that does not run (help or an argument error) returns only the exit code and the
        // error text. Out stays empty here.
        if (!parse.run) {
            run.exitCode = parse.exitCode;
            run.err = parse.error;
            return run;
        }
        // Every test here must pass arguments that make the parser choose the fleet path;
        // otherwise FleetTargets and FleetRunner run on options meant for one module.
        EXPECT_TRUE(cli.fleet);
        std::vector<FleetTarget> list;
        std::string error;
        std::ostringstream out;
        std::ostringstream err;
        // A target list that cannot be built, such as a bad inventory line, ends with
        // kExitBadCommandLine before any module is contacted, which
        // InventoryWithABadLineStartsNothing relies on.
        if (!FleetTargets(cli, list, error)) {
            run.exitCode = kExitBadCommandLine;
            run.err = error;
            return run;
        }
        {
            FleetRunner runner(cli, list, CliStreams{out, err, false, 80});
            run.exitCode = runner.Run();
        }
        run.out = out.str();
        run.err = err.str();
        if (cli.json) {
            run.events = JsonLines(run.out);
        }
        return run;
    }

    // Targets then the other arguments.
    std::vector<std::string> With(std::vector<std::string> args) const {
        // The targets are appended after the given arguments, so With({"--json", fw}) yields
        // "--json fw t0 t1 ...".
        args.insert(args.end(), targets.begin(), targets.end());
        return args;
    }

    // The result event of a device.
    static Json ResultOf(const CliRun& run, const std::string& device) {
        for (const Json& e : run.Events("result")) {
            if (e.value("device", "") == device) {
                return e;
            }
        }
        return Json();
    }

    // Reads the version straight from the simulator, independent of what the CLI reported.
    std::string AppVersion(int index) { return fleet->Server(index).State().appVersion; }

    TempDir dir;
    SimOptions options;
    std::unique_ptr<SimFleet> fleet;
    std::vector<std::string> targets;
};

TEST_F(FleetTest, FiveModulesTwoAtATimeAllUpdatedEachLogItsOwn) {
    StartFleet(5);
    const std::string fw = Firmware();
    // How many modules have a client at once, sampled while the fleet runs; a count must hold
    // for 20 samples in a row (a closed client is seen by its server a moment later).
    std::atomic<bool> running{true};
    // The sampler thread is the only writer, so the plain load-then-store max cannot lose an
    // update.
    std::atomic<int> mostConnected{0};
    std::thread sampler([&] {
        int last = 0;
        int held = 0;
        while (running.load()) {
            int connected = 0;
            for (int i = 0; i < 5; ++i) {
                connected += fleet->Server(i).IsConnected() ? 1 : 0;
            }
            // A count is recorded only after 20 equal samples in a row (about 20 ms at 1 ms
            // apiece). A short overlap, while a closed client is still counted by its server,
            // therefore cannot push the maximum above the job limit of 2.
            held = connected == last ? held + 1 : 0;
            last = connected;
            if (held >= 20) {
                mostConnected.store(std::max(mostConnected.load(), connected));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const CliRun run = Run(With({"--json", "--jobs", "2", "--keep-log", fw}));
    // The sampler is stopped only after Run returns, so it covers the whole fleet run.
    running.store(false);
    sampler.join();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(mostConnected.load(), 1);
    EXPECT_LE(mostConnected.load(), 2);

    // Every line parses, carries its device, and the last one is the summary.
    ASSERT_FALSE(run.events.empty());
    for (const Json& e : run.events) {
        EXPECT_EQ(e["schema"], 1);
        EXPECT_TRUE(e.contains("device"));
        if (e["event"] != "summary") {
            // The summary line also carries a device field, but it is not one of the targets, so
            // it is left out of this check.
            EXPECT_NE(std::find(targets.begin(), targets.end(), e["device"]), targets.end()) << e;
        }
    }
    const Json summary = run.events.back();
    ASSERT_EQ(summary["event"], "summary");
    EXPECT_EQ(run.Events("summary").size(), 1u);
    EXPECT_EQ(summary["counts"]["updated"], 5);
    EXPECT_TRUE(summary["failed"].empty());
    EXPECT_TRUE(summary["duration_s"].is_number());
    EXPECT_EQ(run.Events("result").size(), 5u);
    // Each module's lines are in its own order: start first, result last.
    for (const std::string& device : targets) {
        std::vector<std::string> names;
        for (const Json& e : run.events) {
            if (e["device"] == device) {
                names.push_back(e["event"]);
            }
        }
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names.front(), "start");
        EXPECT_EQ(names.back(), "result");
    }

    // The fleet starts at 01.40, as the skipped-module checks below show, so 01.50 proves each
    // module was flashed.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(AppVersion(i), "01.50") << i;
        const Json result = ResultOf(run, targets[static_cast<size_t>(i)]);
        EXPECT_EQ(result["status"], "updated");
        ASSERT_TRUE(result["log"].is_string()) << result;
        // The module's log holds its own serial number's frames and no other module's.
        const std::string log = ReadAll(result["log"].get<std::string>());
        for (int j = 0; j < 5; ++j) {
            // For j = 2 this is the text of "0012345680", "30,30,31,32,33,34,35,36,38,30". It must
            // appear only in module 2's own log, which proves the logs are not mixed up between
            // the parallel jobs.
            const std::string serial = SerialFrameText("00123456" + std::to_string(78 + j));
            EXPECT_EQ(log.find(serial) != std::string::npos, i == j) << i << " " << j;
        }
        // The log file name is built from the target's host and port, so two modules on one host
        // still get separate files.
        const std::string name =
            "ZeltaUpdaterLog-127.0.0.1-" + std::to_string(fleet->Server(i).Port()) + ".txt";
        EXPECT_NE(result["log"].get<std::string>().find(name), std::string::npos);
    }
}

TEST_F(FleetTest, MixedFleetEachFamilyGetsItsNewestImage) {
    // Odd indexes (1 and 3) are Wenlo modules and even ones stay BRN. The directory holds two BRN
    // images and one PLM image.
    StartFleet(4, [](int index, SimOptions& o) {
        if (index % 2 == 1) {
            o.host.family = HostFamily::Wenlo;
        }
    });
    const std::string images = dir.File("images");
    std::filesystem::create_directories(images);
    Firmware("01.50", "BRN", "images/brn-150.bin");
    Firmware("01.45", "BRN", "images/brn-145.bin");
    Firmware("01.60", "PLM", "images/wenlo-160.bin");
    const CliRun run = Run(With({"--json", "--jobs", "4", images}));
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    for (int i = 0; i < 4; ++i) {
        const bool wenlo = i % 2 == 1;
        EXPECT_EQ(AppVersion(i), wenlo ? "01.60" : "01.50") << i;
        const std::string device = targets[static_cast<size_t>(i)];
        const Json result = ResultOf(run, device);
        EXPECT_EQ(result["status"], "updated") << result;
        // The result reports the version as "1.50" or "1.60", while the image was written with
        // "01.50" or "01.60".
        EXPECT_EQ(result["image"]["version"], wenlo ? "1.60" : "1.50");
        EXPECT_NE(result["image"]["path"].get<std::string>().find(wenlo ? "wenlo-160" : "brn-150"),
                  std::string::npos);
        // The plan announced before flashing must name the same image the result reports.
        for (const Json& plan : run.Events("plan")) {
            if (plan["device"] == device) {
                EXPECT_EQ(plan["image"]["path"], result["image"]["path"]);
            }
        }
    }

    // A family without an image in the directory is refused with a hint.
    std::filesystem::remove(dir.File("images/wenlo-160.bin"));
    // With no image left for the Wenlo family, only those modules are refused. The BRN ones still
    // end as updated, and one refusal is enough for the fleet exit code.
    const CliRun refused = Run(With({"--json", "--force", images}));
    EXPECT_EQ(refused.exitCode, kExitFleetFailures);
    const Json wenlo = ResultOf(refused, targets[1]);
    EXPECT_EQ(wenlo["status"], "refused");
    EXPECT_TRUE(wenlo["hint"].is_string());
    EXPECT_TRUE(wenlo["image"].is_null());
    EXPECT_EQ(ResultOf(refused, targets[0])["status"], "updated");
}

TEST_F(FleetTest, FailuresStopTheModulesNotYetStarted) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int failing;                       // the module whose server is down
        std::vector<std::string> statuses; // per module
        std::string reason;                // of the skipped ones
    };
    // "canary": module 0 is the only canary and fails, so the other three are never started.
    // "max-failures": with one job and no failure allowed, module 0 updates, module 1 fails, and 2
    // and 3 are skipped.
    const std::vector<Case> cases = {
        {"canary",
         {"--canary", "1"},
         0,
         {"unreachable", "skipped", "skipped", "skipped"},
         "canary"},
        {"max-failures",
         {"--max-failures", "0", "--jobs", "1"},
         1,
         {"updated", "unreachable", "skipped", "skipped"},
         "max-failures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fleet for each case, so the down server and the flashed versions of one case do
        // not carry over into the next.
        StartFleet(4);
        fleet->Server(c.failing).Stop();
        std::vector<std::string> args = {"--json", "--retries", "0", Firmware()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = Run(With(args));
        EXPECT_EQ(run.exitCode, kExitFleetFailures);
        for (size_t i = 0; i < 4; ++i) {
            const Json result = ResultOf(run, targets[i]);
            EXPECT_EQ(result["status"], c.statuses[i]) << i;
            if (c.statuses[i] == "skipped") {
                EXPECT_EQ(result["reason"], c.reason);
                EXPECT_EQ(AppVersion(static_cast<int>(i)), "01.40");
                // A skipped module must not even have been connected to: its server never logged
                // an accept.
                EXPECT_TRUE(fleet->Server(static_cast<int>(i)).Trace().Lines("accept").empty());
            }
        }
        const Json summary = run.events.back();
        const auto skipped = std::count(c.statuses.begin(), c.statuses.end(), "skipped");
        EXPECT_EQ(summary["counts"]["skipped"], skipped);
        // The failed list holds the skipped modules plus the one unreachable module.
        EXPECT_EQ(summary["failed"].size(), static_cast<size_t>(skipped) + 1);
    }
}

TEST_F(FleetTest, RerunWithStateFlashesOnlyWhatWasNotFinished) {
    StartFleet(3);
    const uint16_t downPort = fleet->Server(1).Port();
    fleet->Server(1).Stop();
    const std::string fw = Firmware();
    const std::string state = dir.File("state.json");
    // The state file records modules 0 and 2 as done with this image, and module 1 as not done.
    const CliRun first = Run(With({"--json", "--retries", "0", "--state", state, fw}));
    EXPECT_EQ(first.exitCode, kExitFleetFailures);
    EXPECT_EQ(AppVersion(0), "01.50");
    EXPECT_EQ(AppVersion(2), "01.50");

    // The module comes back on its port; the rerun touches only it.
    SimOptions again = SimFleet::ModuleOptions(options, 1, 3);
    again.port = downPort;
    SimServer back(again);
    ASSERT_TRUE(back.Start()) << back.Error();
    // The accept count is taken before the rerun, so an unchanged count afterwards proves module 0
    // was not contacted.
    const size_t accepted0 = fleet->Server(0).Trace().Lines("accept").size();
    const CliRun rerun = Run(With({"--json", "--state", state, fw}));
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(back.State().appVersion, "01.50");
    EXPECT_EQ(ResultOf(rerun, targets[1])["status"], "updated");
    for (size_t i : {0u, 2u}) {
        EXPECT_EQ(ResultOf(rerun, targets[i])["status"], "skipped");
        EXPECT_EQ(ResultOf(rerun, targets[i])["reason"], "state");
    }
    EXPECT_EQ(fleet->Server(0).Trace().Lines("accept").size(), accepted0);
    back.Stop();

    // Another image: the state file is not reused unless reset.
    const std::string newer = Firmware("01.60", "BRN", "fw160.bin");
    // Same state file, different image: the run is refused as a command-line error that names
    // --reset-state, and nothing is flashed.
    const CliRun other = Run(With({"--state", state, newer}));
    EXPECT_EQ(other.exitCode, kExitBadCommandLine);
    EXPECT_NE(other.err.find("--reset-state"), std::string::npos) << other.err;
    EXPECT_EQ(AppVersion(0), "01.50");
}

TEST_F(FleetTest, InventoryWithABadLineStartsNothing) {
    StartFleet(2);
    const std::string fw = Firmware();
    // The good file mixes a comment line, a label, a blank line and a trailing comment, and all of
    // them must be accepted.
    const std::string good = dir.Write("good.txt", "# studio\n" + targets[0] + " Studio A\n\n" +
                                                       targets[1] + "   # no label\n");
    const CliRun run = Run({"--json", "--inventory", good, fw});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ResultOf(run, targets[0])["status"], "updated");
    EXPECT_EQ(ResultOf(run, targets[1])["status"], "updated");

    struct Case {
        std::string text;
        std::string where;
    };
    // Each bad text is paired with what the error must contain: the file:line position of the
    // first bad line (a port out of range, an empty port, a repeated target), or "no modules" for
    // a file with only comments.
    const std::vector<Case> cases = {
        {targets[0] + "\n" + "127.0.0.1:99999 bad\n", ":2:"},
        {"\n\n127.0.0.1: x\n" + targets[1] + "\n", ":3:"},
        {targets[0] + "\n" + targets[0] + " twice\n", ":2:"},
        {"# nothing\n", "no modules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = fleet->Server(0).Trace().Lines("accept").size() +
                              fleet->Server(1).Trace().Lines("accept").size();
        // bad.txt is overwritten for every case. The summed accept counts must stay the same, so a
        // bad line anywhere means no module is contacted.
        const CliRun bad = Run({"--inventory", dir.Write("bad.txt", c.text), fw});
        EXPECT_EQ(bad.exitCode, kExitBadCommandLine);
        EXPECT_NE(bad.err.find(c.where), std::string::npos) << bad.err;
        EXPECT_EQ(fleet->Server(0).Trace().Lines("accept").size() +
                      fleet->Server(1).Trace().Lines("accept").size(),
                  before);
    }
}

TEST_F(FleetTest, HumanOutputHasALinePerModuleAndATable) {
    StartFleet(2);
    const CliRun run = Run(With({"--jobs", "2", Firmware()}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& device : targets) {
        EXPECT_NE(run.out.find(device + ": updated"), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("Device"), std::string::npos);
    // The table shows old and new versions with an arrow, starting from 1.40.
    EXPECT_NE(run.out.find("1.40 → 1.50"), std::string::npos) << run.out;
}

// The real program: an inventory with labels, then an interrupt that stops the running module
// and starts no other. POSIX only: the test starts the program with posix_spawn and interrupts
// it with SIGINT, which Windows has neither of; ./test --windows runs the real program there.
#ifndef _WIN32
TEST_F(FleetTest, ProgramRunsAnInventoryAndStopsOnAnInterrupt) {
    // Runs the built program as a child process. It uses no --timeouts or --mac-table, so the
    // program's own defaults apply there.
    StartFleet(3);
    const std::string fw = Firmware();
    const std::string inventory = dir.Write("modules.txt", targets[0] + " Studio A\n" + targets[1] +
                                                               "\n" + targets[2] + " Tower\n");
    const std::vector<std::string> common = {"--test-timings", "--lang", "en",          "--log-dir",
                                             dir.File("logs"), "--json", "--inventory", inventory};
    {
        std::vector<std::string> args = common;
        args.push_back(fw);
        CliProcess process(dir, args);
        ASSERT_TRUE(process.Started());
        EXPECT_EQ(process.Wait(20000), 0) << process.Err();
        const std::vector<Json> lines = JsonLines(process.Out());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["event"], "summary");
        EXPECT_EQ(lines.back()["counts"]["updated"], 3);
        // An inventory label is printed in parentheses on stderr.
        EXPECT_NE(process.Err().find("(Studio A)"), std::string::npos) << process.Err();
    }

    // The interrupt comes once the first module has its plan, before anything is erased.
    fleet.reset();
    StartFleet(3);
    const std::string again = dir.Write("modules.txt", targets[0] + " Studio A\n" + targets[1] +
                                                           "\n" + targets[2] + " Tower\n");
    std::vector<std::string> args = common;
    // One job means only module 0 has started when the interrupt arrives.
    args.insert(args.end(), {"--jobs", "1", fw});
    CliProcess process(dir, args);
    ASSERT_TRUE(process.Started());
    // Compact JSON has no spaces, so this matches the first plan event on stdout.
    ASSERT_TRUE(process.WaitForOutput("\"event\":\"plan\"", 20000));
    process.Signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the code Wait reports for a child killed by SIGINT. It is
    // also what a program gives by exiting with 130 itself.
    EXPECT_EQ(process.Wait(20000), 130) << process.Err();
    const std::vector<Json> lines = JsonLines(process.Out());
    ASSERT_FALSE(lines.empty());
    const Json summary = lines.back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["counts"]["interrupted"], 1);
    EXPECT_EQ(summary["counts"]["skipped"], 2);
    for (int i : {1, 2}) {
        EXPECT_TRUE(fleet->Server(i).Trace().Lines("accept").empty()) << i;
    }
    // The interrupt came before anything was erased, so module 0 keeps its starting version.
    EXPECT_EQ(AppVersion(0), "01.40");
}

#endif // _WIN32

TEST(FleetSimTest, ModulesHaveTheirOwnPortsSerialsAndMacs) {
    SimOptions options;
    options.port = 0;
    options.host.serialNumber = "0012345678";
    // Index 2 of 3 adds 2 to the serial: 0012345678 becomes 0012345680.
    const SimOptions third = SimFleet::ModuleOptions(options, 2, 3);
    EXPECT_EQ(third.host.serialNumber, "0012345680");
    EXPECT_EQ(third.mac[5], 0x32);
    // A fixed base port is offset by the index, so index 1 gets 7001. Adding 1 to the last three
    // MAC bytes FF FF FF carries through, and both checked bytes become 00.
    options.port = 7000;
    options.mac = {0x02, 0x00, 0x5A, 0xFF, 0xFF, 0xFF};
    const SimOptions next = SimFleet::ModuleOptions(options, 1, 2);
    EXPECT_EQ(next.port, 7001);
    EXPECT_EQ(next.mac[3], 0x00);
    EXPECT_EQ(next.mac[5], 0x00);
}

} // namespace
