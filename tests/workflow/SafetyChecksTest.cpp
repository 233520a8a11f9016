/*
 * Checks that a firmware update run refuses a file that cannot be flashed as it was checked, and
 * that a run failing before erasing puts the module back into its application while one failing
 * later leaves it in its loader. It also checks that a version mismatch after flashing is a
 * failure, how version texts are compared, and that a connection failure is reported with its
 * address and reason. Each case starts its own simulator and run, reads the log through
 * TextLines(LogPath()) and resets the run and then the simulator, so the next case starts fresh.
 */
#include "RunTestSupport.h"

#include "workflow/VersionText.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Whether the module was ever asked to start its loader or to do anything there.
bool LoaderTouched(SimServer& sim) {
    // Any trace line of a request received by the loader, or any module restart since the
    // simulator started, counts as touching it.
    return !sim.Trace().Lines("rx loader").empty() || sim.State().restarts != 0;
}

} // namespace

class SafetyChecks : public RunFixture {};

// A file that cannot be flashed as it was checked is refused before the module is touched.
TEST_F(SafetyChecks, ImageRefusedBeforeTheLoaderStarts) {
    // Inspection cases fail when MakeRun checks the file. LoaderCheck cases pass that check and
    // are then altered by `then`, so only the later re-check at the loader step can catch them.
    enum class When { Inspection, LoaderCheck };
    struct Case {
        const char* name;
        When when;
        // Returns the path MakeRun gets; the file may be empty, a directory or a good image.
        std::function<std::string(TempDir&)> make;    // the firmware path
        std::function<void(const std::string&)> then; // after the inspection
        const char* text;
    };
    const auto good = [](TempDir& d) {
        return d.Write("fw.bin", FirmwareImageBytes("01.50", "7.4.2", "BRN", 1800));
    };
    const auto nothing = [](const std::string&) {};
    const Case cases[] = {
        {"empty file", When::Inspection, [](TempDir& d) { return d.Write("fw.bin", ""); }, nothing,
         "The firmware file is empty."},
        {"directory", When::Inspection, [](TempDir& d) { return d.MakeDirectory("fw.bin"); },
         nothing, "The firmware file is not a regular file (a directory?)."},
        {"removed after inspection", When::LoaderCheck, good,
         [](const std::string& path) { std::filesystem::remove(path); },
         "The firmware file was changed or removed after it was checked; nothing was written."},
        {"replaced after inspection", When::LoaderCheck, good,
         [](const std::string& path) {
             // Overwrites the checked file with a 01.60 image, so the path still exists but its
             // contents differ from what was inspected.
             std::ofstream(path, std::ios::binary)
                 << FirmwareImageBytes("01.60", "7.4.2", "BRN", 1800);
         },
         "The firmware file was changed or removed after it was checked; nothing was written."},
    };
    // Each case builds its own TempDir, simulator and run, so no file or module state carries
    // over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir images;
        StartSim();
        const std::string path = c.make(images);
        MakeRun(path);
        // Runs after MakeRun's inspection and before RunToEnd, so the change lands between the
        // check and the loader step.
        c.then(path);
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(run->updates.empty());
        EXPECT_FALSE(run->finished);
        // An Inspection failure stops the run before any loader check or page. Calling
        // StartLoaderCheck afterwards still returns false.
        if (c.when == When::Inspection) {
            EXPECT_FALSE(run->engine.ImageAcceptable());
            EXPECT_TRUE(run->loaderChecks.empty());
            EXPECT_TRUE(run->pages.empty());
            EXPECT_FALSE(run->engine.StartLoaderCheck());
        } else {
            // The file passed inspection, so exactly one loader check ran and reported
            // kUpdateImageChanged.
            ASSERT_EQ(run->loaderChecks.size(), 1u);
            EXPECT_EQ(run->loaderChecks[0].first, kUpdateImageChanged);
        }
        // A refused file keeps the log, and one of its error lines must carry the case's text.
        EXPECT_TRUE(run->engine.KeepLog());
        const std::vector<std::string> lines = TextLines(LogPath());
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const std::string& line) {
            return ErrorLineText(line) == std::string(c.text);
        }));
        // In both kinds of case the module never saw a loader request or a restart and is still in
        // its application.
        EXPECT_FALSE(LoaderTouched(*sim));
        EXPECT_EQ(sim->State().mode, ModuleMode::Application);
        // The run is destroyed before the simulator it talks to, ending the case.
        run.reset();
        sim.reset();
    }
}

// A run that switched the module into its loader and fails before anything was erased puts it
// back into its application; once erasing began it stays in the loader, and the log says so.
TEST_F(SafetyChecks, ModuleLeftInItsLoaderOnlyOnceErasingBegan) {
    struct Case {
        const char* name;
        std::function<void(SafetyChecks&)> arrange;
        bool erased;
        ModuleMode mode;
    };
    const Case cases[] = {
        {"loader version unanswered",
         [](SafetyChecks& f) {
             // An ignored loader:09 request leaves the loader version unanswered, so the run fails
             // before any erase.
             f.options.faults.commands = {Fault(SimFaultKind::Ignore, "loader:09")};
         },
         false, ModuleMode::Application},
        {"link dropped during the transfer",
         [](SafetyChecks& f) { f.hook = std::make_unique<ResetAfterLoaderCommand>(0x03); }, true,
         ModuleMode::Loader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options go back to defaults and SetUp runs again, so each case starts from the fixture's
        // state. The hook is dropped only after that.
        options = SimOptions{};
        SetUp();
        hook.reset();
        c.arrange(*this);
        StartSim();
        MakeRun(DefaultFirmware());
        ASSERT_TRUE(RunToEnd());
        // The module's return to its application, or its stay in the loader, can follow the run's
        // end, so the check waits up to 5000 ms.
        EXPECT_TRUE(sim->WaitFor([&c](const ModuleState& s) { return s.mode == c.mode; }, 5000));
        const std::vector<std::string> lines = TextLines(LogPath());
        // Exactly one of the two closing log lines appears: the restart line when nothing was
        // erased, the loader line once erasing began.
        EXPECT_EQ(Contains(lines, "The module was restarted into its application; nothing was "
                                  "written."),
                  !c.erased);
        EXPECT_EQ(Contains(lines, "The module waits in its update loader; run the update again to "
                                  "complete it."),
                  c.erased);
        if (c.erased) {
            ASSERT_EQ(run->updateReports.size(), 1u);
            EXPECT_TRUE(run->updateReports[0].erased);
        }
        run.reset();
        sim.reset();
        // The log is removed so the next case's Contains checks see only its own lines.
        std::filesystem::remove(LogPath());
    }
}

// The update ends as a failure when the module does not run the image's version afterwards.
TEST_F(SafetyChecks, VersionAfterTheUpdateMustBeTheImages) {
    StartSim();
    // Cut before its markers: only the file name gives the version.
    const std::string whole = FirmwareImageBytes("01.50", "7.4.2", "BRN", 1800);
    // 1500 of the image's bytes are kept and the file is named fw_BRN_V01_50.bin, so the image
    // counts as 1.50 while the module keeps reporting 1.40. That difference must end as
    // kUpdateVersionMismatch.
    MakeRun(WriteFirmware(whole.substr(0, 1500), "fw_BRN_V01_50.bin"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->updates, std::vector<UpdateResult>{kUpdateVersionMismatch});
    EXPECT_FALSE(run->finished);
    EXPECT_TRUE(run->engine.KeepLog());
    const std::vector<std::string> lines = TextLines(LogPath());
    EXPECT_TRUE(Contains(lines, "The module reports 1.40 after the update; the image has 1.50."));
    const std::string log = LogPath();
    run.reset();
    // A failed update keeps its log, so the file outlives the run.
    EXPECT_TRUE(std::filesystem::exists(log));
}

TEST(VersionTexts, DifferOnlyWhenBothAreKnown) {
    EXPECT_FALSE(VersionsDiffer("01.50", "1.50"));
    EXPECT_TRUE(VersionsDiffer("1.50", "1.40"));
    EXPECT_FALSE(VersionsDiffer("???", "1.40"));
    EXPECT_FALSE(VersionsDiffer("1.40", ""));
    EXPECT_TRUE(VersionsDiffer("0", "1"));
}

// A connection failure names the address it tried and why it failed.
TEST_F(SafetyChecks, ConnectionFailureNamesTheAddressAndTheReason) {
    StartSim();
    const uint16_t port = sim->Port();
    // Destroying the simulator frees the port, so the run's connection attempt is refused.
    sim.reset(); // nobody listens there any more
    MakeRun(DefaultFirmware());
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(run->queries.size(), 1u);
    EXPECT_EQ(run->queries[0].first, kQueryConnectFailed);
    const std::string expected =
        "(127.0.0.1:" + std::to_string(port) + ": the connection was refused.)";
    EXPECT_NE(run->queries[0].second.find(expected), std::string::npos) << run->queries[0].second;
}
