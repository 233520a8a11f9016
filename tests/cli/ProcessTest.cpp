// The real zelta-update program: command-line errors and interrupts.

#include "CliTestSupport.h"

#ifdef _WIN32

// These tests start the program with posix_spawn and interrupt it with SIGINT; Windows has
// neither (a console program gets its Ctrl+C through the console). On Windows the real program
// is run by ./test --windows instead: zelta-update.exe under Wine for a whole update against
// the simulator.
TEST(ProcessTest, RealProgramInAChildProcess) {
    GTEST_SKIP() << "POSIX child processes and signals; ./test --windows runs zelta-update.exe "
                    "for a whole update instead";
}

#else

namespace {

constexpr int kExitMs = 20000;

class ProcessTest : public CliFixture {
public:
    std::vector<std::string> Args(std::vector<std::string> args) {
        std::vector<std::string> all = {"--test-timings", "--lang", "en", "--log",
                                        dir.File("update.log")};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

// Bad arguments end with 2 (or 3 for an image that cannot be read) and a message that says
// what is wrong, before anything is sent.
TEST_F(ProcessTest, BadArgumentsSendNothing) {
    StartSim();
    const std::string fw = Firmware();
    // A directory of images is a fleet's FIRMWARE; one without any image is refused.
    const std::string noImages = dir.File("no-images");
    std::filesystem::create_directories(noImages);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{dir.File("missing.bin"), Target()}, 3, "is missing or cannot be read"},
        {{noImages, Target()}, 3, "is missing or cannot be read"},
        {{fw, "127.0.0.1:0"}, 2, "Bad module address"},
        {{fw, "127.0.0.1:70000"}, 2, "Bad module address"},
        {{fw, "127.0.0.1:66x"}, 2, "Bad module address"},
        {{fw, ":6666"}, 2, "Bad module address"},
        {{"--timeouts", "1000,1000", fw, Target()}, 2, "Bad time-outs"},
        {{"--timeouts", "1000,1000,60001", fw, Target()}, 2, "Bad time-outs"},
        {{"--timeouts", "1000,-1,1000", fw, Target()}, 2, "Bad time-outs"},
        {{"--retries", "-1", fw, Target()}, 2, "Bad command line"},
        {{"--family", "xyz", fw, Target()}, 2, "Bad command line"},
        {{"--restart-wait", "abc", fw, Target()}, 2, "Bad command line"},
        {{"--quiet", "--verbose", fw, Target()}, 2, "Bad command line"},
        {{"--no-such-option", fw, Target()}, 2, "Bad command line"},
        {{fw}, 2, "Bad command line"},
        {{"--trusted-key", "RWnotakey", fw, Target()}, 2, "Bad trusted key \"RWnotakey\""},
        {{"--trusted-key", dir.File("missing.pub"), fw, Target()}, 2, "Bad trusted key"},
        {{"--trusted-key", fw, fw, Target()}, 2, "Bad trusted key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        CliProcess process(dir, Args(c.args));
        ASSERT_TRUE(process.Started());
        EXPECT_EQ(process.Wait(kExitMs), c.exitCode);
        EXPECT_NE(process.Err().find(c.message), std::string::npos) << process.Err();
    }
    EXPECT_EQ(TraceCount("accept"), 0u) << "nothing was sent";
}

TEST_F(ProcessTest, HelpAndVersion) {
    CliProcess help(dir, {"--help"});
    EXPECT_EQ(help.Wait(kExitMs), 0);
    for (const char* text : {"--check", "--json", "--restart-wait", "Exit codes:", "130"}) {
        EXPECT_NE(help.Out().find(text), std::string::npos) << text;
    }
    CliProcess version(dir, {"--version"});
    EXPECT_EQ(version.Wait(kExitMs), 0);
    EXPECT_EQ(version.Out(), std::string("zelta-update ") + ZELTA_VERSION_TEXT + "\n");
}

// SIGINT while the query waits for the module: the run stops before the loader starts.
TEST_F(ProcessTest, InterruptBeforeTheLoaderStarts) {
    options.faults.commands.push_back(Fault(SimFaultKind::Slow, "*/1", 1500));
    StartSim();
    CliProcess process(dir, Args({"--json", Firmware(), Target()}));
    const auto start = std::chrono::steady_clock::now();
    while (TraceCount("rx uecp") == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(TraceCount("rx uecp"), 0u);
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(kExitMs), 130) << process.Err();
    const auto events = JsonLines(process.Out());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "result");
    EXPECT_EQ(events.back()["status"], "interrupted");
    EXPECT_EQ(events.back()["exit_code"], 130);
    EXPECT_EQ(TraceCount("rx loader"), 0u);
    EXPECT_EQ(TraceCount("restart"), 0u);
    EXPECT_EQ(sim->State().mode, ModuleMode::Application);
}

// SIGINT while the module is being switched into its loader: the run stops there and restarts
// the module into its application, as the wizard's Cancel does.
TEST_F(ProcessTest, InterruptDuringTheLoaderStartLeavesTheLoader) {
    options.downMs = 400;
    StartSim();
    CliProcess process(dir, Args({"--json", Firmware(), Target()}));
    ASSERT_TRUE(process.WaitForOutput("\"enter-loader\"", kExitMs)) << process.Err();
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(kExitMs), 130) << process.Err();
    EXPECT_EQ(JsonLines(process.Out()).back()["status"], "interrupted");
    EXPECT_EQ(TraceCount("erase"), 0u);
    EXPECT_TRUE(sim->WaitFor(
        [](const ModuleState& s) { return s.mode == ModuleMode::Application && s.restarts == 2; },
        5000))
        << "back in the application";
}

class TransferInterruptTest : public ProcessTest {
public:
    void SetUp() override {
        ProcessTest::SetUp();
        // Each chunk answered 3 ms late: the 1 MiB transfer takes a few seconds.
        options.faults.commands.push_back(Fault(SimFaultKind::Slow, "loader:03", 3));
        StartSim();
        process = std::make_unique<CliProcess>(
            dir, Args({"--json", Firmware("01.50", "BRN", 1 << 20), Target()}));
        ASSERT_TRUE(process->WaitForOutput("\"event\":\"progress\"", kExitMs)) << process->Err();
        process->Signal(SIGINT);
    }
    std::unique_ptr<CliProcess> process;
};

// Once the flash is erased a first interrupt only warns: the update goes on to its end.
TEST_F(TransferInterruptTest, FirstInterruptDuringTheTransferGoesOn) {
    EXPECT_EQ(process->Wait(60000), 0) << process->Err();
    EXPECT_NE(process->Err().find("must not be interrupted"), std::string::npos) << process->Err();
    EXPECT_EQ(JsonLines(process->Out()).back()["status"], "updated");
    EXPECT_EQ(sim->State().appVersion, "01.50");
}

// A second interrupt stops at once and leaves the module in its loader for a rerun.
TEST_F(TransferInterruptTest, SecondInterruptStopsAtOnce) {
    ASSERT_TRUE(process->WaitUntilErr("must not be interrupted", kExitMs)) << process->Err();
    process->Signal(SIGINT);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(process->Wait(kExitMs), 130) << process->Err();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    const Json result = JsonLines(process->Out()).back();
    EXPECT_EQ(result["status"], "interrupted");
    EXPECT_EQ(result["hint"], GetString("IDS_HINT_INTERRUPTED_WRITING"));
    EXPECT_EQ(sim->State().mode, ModuleMode::Loader);
}

} // namespace

#endif // _WIN32
