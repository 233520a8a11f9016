/*
 * Runs the update command in-process against a simulated module and checks what each outcome
 * gives: the exit code, the JSON status and hint, and the simulator's trace of what was erased,
 * flashed or restarted. Most tests set the fixture's options or hook, call StartSim, call Run with
 * a command line, then read the last JSON line through Result and count trace lines with
 * TraceCount. The outcome table resets options, reruns SetUp and clears the hook for each case, so
 * one case's simulator settings cannot carry into the next. Two standalone tests check that every
 * failure code has hint texts in both languages and that the file digest helper gives known
 * digests.
 */
#include "CliTestSupport.h"

#include "cli/FileSha256.h"
#include "io/SocketApi.h"
#include "workflow/FailureHints.h"

namespace {

// A port on which nothing listens: bound once, then closed.
uint16_t ClosedPort() {
    SimOptions o;
    // Port 0 lets the simulator pick any free port; Start must succeed so that Port reports the
    // port it actually bound.
    o.port = 0;
    SimServer probe(o);
    EXPECT_TRUE(probe.Start());
    const uint16_t port = probe.Port();
    // Stopping the probe releases the port, so a later connection to it finds no listener.
    probe.Stop();
    return port;
}

// One row of the outcome table: the arguments inserted after --json, an optional set-up run before
// the simulator starts, the image's version and family, and what the run must give.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(CliFixture&)> setUp; // simulator options, hook, files
    std::string image = "01.50";            // the image's wire version
    std::string imageFamily = "BRN";
    // Compared both with the process's exit code and with the result's exit_code field, so the two
    // must agree.
    int exitCode;
    const char* status;
    bool writes; // the module's flash is written
};

// Adds nothing to CliFixture; it only groups the exit-code tests.
class ExitCodeTest : public CliFixture {};

TEST_F(ExitCodeTest, EveryOutcomeHasItsExitCodeAndStatus) {
    // The table's exit codes group the outcomes: 0 for updated, unchanged or planned, 3 for a
    // refusal before anything is written, 5 for a failure after writing began, and 6 for an update
    // whose lost MAC stayed uncorrected.
    const std::vector<ExitCase> cases = {
        {"updated", {}, nullptr, "01.50", "BRN", 0, "updated", true},
        {"unchanged",
         {},
         [](CliFixture& f) { f.options.appVersion = "01.50"; },
         "01.50",
         "BRN",
         0,
         "unchanged",
         false},
        {"forced",
         {"--force"},
         [](CliFixture& f) { f.options.appVersion = "01.50"; },
         "01.50",
         "BRN",
         0,
         "updated",
         true},
        {"check", {"--check"}, nullptr, "01.50", "BRN", 0, "planned", false},
        {"downgrade",
         {},
         [](CliFixture& f) { f.options.appVersion = "01.60"; },
         "01.50",
         "BRN",
         3,
         "refused",
         false},
        {"older allowed",
         {"--allow-older"},
         [](CliFixture& f) { f.options.appVersion = "01.60"; },
         "01.50",
         "BRN",
         0,
         "updated",
         true},
        {"minor compared as a number",
         {},
         [](CliFixture& f) { f.options.appVersion = "01.9 "; },
         "01.50",
         "BRN",
         0,
         "updated",
         true},
        {"family mismatch", {}, nullptr, "01.50", "PLM", 3, "refused", false},
        {"family mismatch allowed",
         {"--allow-family-mismatch"},
         nullptr,
         "01.50",
         "PLM",
         0,
         "updated",
         true},
        {"loader without family",
         {},
         [](CliFixture& f) { f.options.mode = ModuleMode::Loader; },
         "01.50",
         "BRN",
         3,
         "refused",
         false},
        {"loader with family",
         {"--family", "brn"},
         [](CliFixture& f) { f.options.mode = ModuleMode::Loader; },
         "01.50",
         "BRN",
         0,
         "updated",
         true},
        {"image without version", {}, nullptr, "xx.yy", "BRN", 3, "refused", false},
        {"image without version forced", {"--force"}, nullptr, "xx.yy", "BRN", 0, "updated", true},
        {"flash never ends",
         {"--retries", "0"},
         [](CliFixture& f) { f.options.faults.flashNeverDone = true; },
         "01.50",
         "BRN",
         5,
         "failed",
         true},
        {"other version after the update",
         {},
         [](CliFixture& f) {
             // With this hook the module reports a version other than the flashed image's once the
             // flash is done, so the check afterwards fails with 5 even though the flash was
             // written.
             f.hook = std::make_unique<ReportOtherVersionAfterFlash>("01.50", "01.49");
         },
         "01.50",
         "BRN",
         5,
         "failed",
         true},
        {"lost MAC without table",
         {},
         [](CliFixture& f) { f.options.host.macLost = true; },
         "01.50",
         "BRN",
         6,
         "updated-mac-uncorrected",
         true},
        {"lost MAC from the table",
         {},
         [](CliFixture& f) {
             // Same lost MAC as the case above, but a sn_mac.txt holding this serial number's MAC
             // turns exit 6 into a plain update with 0.
             f.options.host.macLost = true;
             f.dir.Write("sn_mac.txt", std::string(kSerialNumber) + ",02:00:5A:AB:CD:EF\n");
         },
         "01.50",
         "BRN",
         0,
         "updated",
         true},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from default simulator options, a fresh fixture set-up and no hook, so
        // nothing set by the previous case survives.
        options = SimOptions{};
        SetUp();
        hook.reset();
        if (c.setUp) {
            c.setUp(*this);
        }
        // StartSim must follow the case's setUp, because the simulator takes its options when it
        // starts.
        StartSim();
        // --json comes first and the image and target come last, so each case's extra arguments
        // sit between them.
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Firmware(c.image, c.imageFamily));
        args.push_back(Target());
        const CliRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const Json result = run.Result();
        EXPECT_EQ(result.value("status", ""), c.status) << run.out;
        EXPECT_EQ(result.value("exit_code", -1), c.exitCode);
        // A flash trace line must appear exactly when the case marks the module written; failed
        // cases such as flash never ends still count as written because the flash began.
        EXPECT_EQ(TraceCount("flash") > 0, c.writes);
        // A case that must not write must not erase either, which the flash count alone would not
        // show.
        if (!c.writes) {
            EXPECT_EQ(TraceCount("erase"), 0u);
        }
        // Every nonzero outcome must carry a hint in two places: as a string in the JSON result
        // and on stderr after "Hint: ".
        if (c.exitCode != 0) {
            EXPECT_TRUE(result["hint"].is_string()) << run.out;
            EXPECT_NE(run.err.find("Hint: "), std::string::npos) << run.err;
        }
        // Dropping the simulator lets the next case's StartSim build a new one with that case's
        // options.
        sim.reset();
    }
}

TEST_F(ExitCodeTest, ModuleNotReachedIsExitFour) {
    // --retries 1 gives two attempts against a port with no listener, so the result shows attempts
    // 2 and a single retry event lies between the attempts.
    const CliRun run =
        Run({"--json", "--retries", "1", Firmware(), "127.0.0.1:" + std::to_string(ClosedPort())});
    EXPECT_EQ(run.exitCode, 4);
    const Json result = run.Result();
    EXPECT_EQ(result["status"], "unreachable");
    EXPECT_EQ(result["update_result"], kQueryConnectFailed);
    EXPECT_EQ(result["attempts"], 2);
    EXPECT_EQ(run.Events("retry").size(), 1u);
    // The hint is the connect-failed text, looked up with the same GetString the program uses.
    EXPECT_EQ(result["hint"], GetString("IDS_HINT_CONNECT_FAILED"));
}

TEST_F(ExitCodeTest, LostMacIsRepairedFromTheGivenTable) {
    options.host.macLost = true;
    StartSim();
    dir.Write("table.csv", std::string(kSerialNumber) + ",02:00:5A:AB:CD:EF\n");
    // --mac-table names the table file explicitly, instead of the sn_mac.txt that the outcome
    // table relies on.
    const CliRun run = Run({"--json", "--mac-table", dir.File("table.csv"), Firmware(), Target()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json result = run.Result();
    // The run still exits with 0, but update_result records the MAC correction, and a single mac
    // trace line shows that it was written once.
    EXPECT_EQ(result["update_result"], kUpdateMacCorrected);
    EXPECT_EQ(result["after"]["mac"], "02:00:5A:AB:CD:EF");
    EXPECT_EQ(TraceCount("mac"), 1u);
}

// --check reads the module and writes nothing: no loader request, no restart, no erase; a
// module found in its loader stays there.
TEST_F(ExitCodeTest, CheckWritesNothing) {
    for (ModuleMode mode : {ModuleMode::Application, ModuleMode::Loader}) {
        SCOPED_TRACE(ModuleModeName(mode));
        options.mode = mode;
        StartSim();
        // --family is given because a module found in its loader is refused without it, as the
        // outcome table's "loader without family" case shows.
        const CliRun run = Run({"--json", "--check", "--family", "brn", Firmware(), Target()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.Result()["status"], "planned");
        const auto plan = run.Events("plan");
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0]["action"], "update");
        // From the application no loader is requested, so loader_images stays null. From the
        // loader, the plan lists an empty array.
        if (mode == ModuleMode::Application) {
            EXPECT_TRUE(plan[0]["loader_images"].is_null());
            EXPECT_EQ(TraceCount("rx loader"), 0u);
        } else {
            EXPECT_EQ(plan[0]["loader_images"], Json::array());
        }
        EXPECT_EQ(TraceCount("restart"), 0u);
        EXPECT_EQ(TraceCount("erase"), 0u);
        EXPECT_EQ(TraceCount("mac "), 0u);
        // The module must stay in whichever mode it was found in.
        EXPECT_EQ(sim->State().mode, mode);
        sim.reset();
    }
}

// A link that drops during the transfer leaves the module in its loader; the second attempt
// finds it there and flashes the image from the loader.
TEST_F(ExitCodeTest, DroppedLinkIsHealedByARetry) {
    // The simulator drops the link after two transfer chunks; the retry's second query then finds
    // the module in its loader and flashes from there.
    options.faults.resetAfterChunks = 2;
    StartSim();
    const CliRun run = Run({"--json", "--retries", "1", Firmware("01.50", "BRN", 6000), Target()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json result = run.Result();
    EXPECT_EQ(result["status"], "updated");
    EXPECT_EQ(result["attempts"], 2);
    // Versions read as 01.40 and 01.50 from the module appear in the JSON without the leading
    // zero.
    EXPECT_EQ(result["before"]["app_version"], "1.40");
    EXPECT_EQ(result["after"]["app_version"], "1.50");
    const auto retries = run.Events("retry");
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_EQ(retries[0]["attempt"], 2);
    EXPECT_EQ(TraceCount("fault"), 1u) << "the link was dropped";
    const auto queries = run.Events("query");
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1]["state"], "loader");
    EXPECT_EQ(sim->State().appVersion, "01.50");
    // Only the successful second attempt reaches the flash, so exactly one flash trace line is
    // expected.
    EXPECT_EQ(TraceCount("flash"), 1u);

    // Without a retry the same drop is a failure after writing began.
    sim.reset();
    // A new simulator with the same options, so the link drops again after two chunks, but now no
    // retry follows.
    StartSim();
    const CliRun once = Run({"--json", "--retries", "0", Firmware("01.50", "BRN", 6000), Target()});
    EXPECT_EQ(once.exitCode, 5);
    const Json failure = once.Result();
    // The hint must be the text that UpdateFailureHintId picks for this run's update_result.
    EXPECT_EQ(failure["hint"], GetString(UpdateFailureHintId(failure["update_result"])));
    EXPECT_EQ(sim->State().mode, ModuleMode::Loader);
}

// Every line is one JSON object with the common fields; every event carries its fields (null
// when unknown, never missing); the last line is the one result.
TEST_F(ExitCodeTest, JsonLinesCarryEveryField) {
    // Every event kind that may appear, with the fields each one must contain; a field may be null
    // but must be present.
    const std::map<std::string, std::vector<std::string>> fields = {
        {"start", {"image"}},
        {"query", {"state", "app_version", "loader_version", "family", "type", "serial", "mac"}},
        {"plan", {"action", "loader_images", "reason"}},
        {"phase", {"name"}},
        {"progress", {"sent", "total", "rate", "eta"}},
        {"flash-poll", {"count"}},
        {"retry", {"attempt", "update_result", "message"}},
        {"result",
         {"status", "exit_code", "update_result", "message", "hint", "before", "after",
          "device_info", "image", "loader_images", "attempts", "duration_s", "log"}},
    };
    // A drop after 40 chunks of a 200000-byte image, plus three flash polls, makes the run produce
    // retry, flash-poll and progress events, so every kind of event occurs in this one run.
    options.faults.resetAfterChunks = 40;
    options.flashPolls = 3;
    StartSim();
    const CliRun run = Run({"--json", Firmware("01.50", "BRN", 200000), Target()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.events.empty());
    // One newline per parsed event shows that stdout holds nothing but the JSON lines.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
              static_cast<long>(run.events.size()));
    std::set<std::string> seen;
    double lastProgress = -1;
    for (size_t i = 0; i < run.events.size(); ++i) {
        const Json& e = run.events[i];
        SCOPED_TRACE(e.dump());
        EXPECT_EQ(e["schema"], 1);
        EXPECT_TRUE(e["time"].is_number());
        EXPECT_EQ(e["device"], Target());
        const std::string name = e.value("event", "");
        ASSERT_TRUE(fields.count(name)) << name;
        seen.insert(name);
        for (const std::string& field : fields.at(name)) {
            EXPECT_TRUE(e.contains(field)) << field;
        }
        // The result event must be the last line, and no earlier line may be a result.
        EXPECT_EQ(name == "result", i + 1 == run.events.size());
        if (name == "progress") {
            // Progress events must be at least about 250 ms apart; the first one and any with sent
            // 0 are exempt, and 0.249 leaves room for rounding in the time field.
            if (lastProgress >= 0 && e["sent"] != 0) {
                EXPECT_GE(e["time"].get<double>() - lastProgress, 0.249);
            }
            lastProgress = e["time"].get<double>();
        }
        if (name == "phase") {
            static const std::set<std::string> phases = {
                "enter-loader", "loader-image", "erase",  "transfer",  "flash",
                "restart",      "reconnect",    "verify", "mac-check", "mac-repair"};
            EXPECT_TRUE(phases.count(e["name"].get<std::string>()));
        }
    }
    EXPECT_EQ(seen.size(), fields.size()) << "every kind of event occurs";
    const Json result = run.Result();
    for (const char* part : {"before", "after"}) {
        for (const char* field : {"app_version", "loader_version", "mac"}) {
            EXPECT_TRUE(result[part].contains(field)) << part << "." << field;
        }
    }
    for (const char* field : {"family", "type", "serial"}) {
        EXPECT_TRUE(result["device_info"].contains(field)) << field;
    }
    for (const char* field : {"path", "size", "sha256", "version", "netos", "family"}) {
        EXPECT_TRUE(result["image"].contains(field)) << field;
    }
    EXPECT_EQ(result["device_info"]["serial"], kSerialNumber);
    EXPECT_EQ(result["image"]["version"], "1.50");
    EXPECT_EQ(result["image"]["family"], "BRN");
    EXPECT_EQ(result["before"]["mac"], "02:00:5A:10:20:30");
    // On success the log file is removed and the result's log field is null.
    EXPECT_TRUE(result["log"].is_null()) << "removed after success";
    EXPECT_FALSE(std::filesystem::exists(dir.File("update.log")));
}

TEST_F(ExitCodeTest, FailureKeepsTheLogAndNamesIt) {
    options.faults.flashNeverDone = true;
    StartSim();
    const CliRun run = Run({"--json", "--retries", "0", Firmware(), Target()});
    EXPECT_EQ(run.exitCode, 5);
    // On failure the log stays on disk, and the result names its path.
    EXPECT_EQ(run.Result()["log"], dir.File("update.log"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("update.log")));
}

TEST_F(ExitCodeTest, HumanOutputWithoutJson) {
    StartSim();
    const CliRun run = Run({Firmware(), Target()});
    EXPECT_EQ(run.exitCode, 0);
    // Without --json only the one-line summary goes to stdout; the phase titles go to stderr.
    EXPECT_EQ(run.out, Target() + ": updated from 1.40 to 1.50.\n");
    for (const char* line : {"Transfer\n", "Module writes its flash\n", "Checking the version\n"}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    }
    // --force makes the second run write again, although the module already holds 01.50 from the
    // first run; --quiet must silence both streams anyway.
    const CliRun quiet = Run({"--quiet", "--force", Firmware(), Target()});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

// An interrupt once the loader has answered, before the update's erase: the run stops without
// erasing and the module runs its application again.
TEST_F(ExitCodeTest, InterruptBeforeTheEraseRestartsTheApplication) {
    StartSim();
    // A 3000 ms pause before each step title gives the interrupt time to land inside the pause
    // before the erase.
    adjustTimings = [](WorkflowTimings& t) { t.stepTitlePause = WorkflowTimings::Ms(3000); };
    // The loader's version request ends the loader check; 300 ms later the update waits in
    // its pause before the erase.
    std::optional<std::chrono::steady_clock::time_point> asked;
    // Polled during the run; the time of the first matching rx line is stored once, so later polls
    // no longer scan the trace.
    interruptWhen = [this, &asked] {
        if (!asked) {
            for (const std::string& line : sim->Trace().Lines("rx")) {
                if (line.rfind("rx loader 09", 0) == 0) {
                    asked = std::chrono::steady_clock::now();
                }
            }
        }
        // Reports the interrupt only 300 ms after that request, which places it inside the pause.
        return asked && std::chrono::steady_clock::now() - *asked > std::chrono::milliseconds(300);
    };
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = Run({"--json", Firmware(), Target()});
    // Finishing well under the 3000 ms pause shows that the interrupt cut the pause short instead
    // of waiting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
        << "the pause before the erase ended early";
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(run.Result()["status"], "interrupted");
    EXPECT_EQ(TraceCount("erase"), 0u);
    // Waits up to 5000 ms for the module to be back in its application with its restart count at
    // 2.
    EXPECT_TRUE(sim->WaitFor(
        [](const ModuleState& s) { return s.mode == ModuleMode::Application && s.restarts == 2; },
        5000));
}

// Every failure has a hint in both languages; the wizard's hints name no command-line option.
TEST(HintTexts, EveryFailureHasAHintInGermanAndEnglish) {
    EnsureRunEnvironment();
    for (HintReader reader : {HintReader::CommandLine, HintReader::Wizard}) {
        // The two query failures come first; the update results are added by the loop below.
        std::vector<std::string> ids = {QueryFailureHintId(kQueryConnectFailed, reader),
                                        QueryFailureHintId(kQueryCommunicationFailed, reader)};
        // Update results 2 through 21 must each have a hint, except 3 and 4, which the loop skips.
        for (int r = 2; r <= 21; ++r) {
            if (r == 3 || r == 4) {
                continue;
            }
            ids.push_back(UpdateFailureHintId(r, reader));
        }
        // Plain success and the MAC-corrected success must have no hint id at all.
        EXPECT_TRUE(UpdateFailureHintId(kUpdateOk, reader).empty());
        EXPECT_TRUE(UpdateFailureHintId(kUpdateMacCorrected, reader).empty());
        for (const std::string& id : ids) {
            ASSERT_FALSE(id.empty());
            for (const char* language : {"de", "en"}) {
                const std::string text = StringManager::Instance().GetString(id, {}, language);
                // The test treats getting the id back as a missing text; more than 20 characters
                // rules out a stub.
                EXPECT_NE(text, id) << id << " " << language;
                EXPECT_GT(text.size(), 20u) << id;
                if (reader == HintReader::Wizard) {
                    // Wizard hints must not contain "--", so that they mention no command-line
                    // option.
                    EXPECT_EQ(text.find("--"), std::string::npos) << id << " " << language;
                }
            }
        }
    }
}

TEST(Sha256, KnownDigests) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [bytes, digest] : cases) {
        std::string hex;
        uint64_t size = 0;
        // Every case rewrites the same file f and hashes it from disk; the cases range from empty
        // input to one million bytes, so the reported size is checked at both ends.
        ASSERT_TRUE(Sha256OfFile(dir.Write("f", bytes), hex, size));
        EXPECT_EQ(hex, digest);
        EXPECT_EQ(size, bytes.size());
    }
    std::string hex;
    uint64_t size = 0;
    // A file that does not exist makes the helper return false.
    EXPECT_FALSE(Sha256OfFile(dir.File("missing"), hex, size));
}

} // namespace
