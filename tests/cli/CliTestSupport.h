#pragma once

// zelta-update against the in-process simulator: through the CLI library with the short test
// pauses, or as the real program in a child process.

#include "../workflow/RunTestSupport.h"

#include "cli/CliOptions.h"
#include "cli/ModuleUpdate.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

using Json = nlohmann::json;

// One invocation's output.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<Json> events; // the JSON lines of out (with --json)

    // The events of one kind, in order.
    std::vector<Json> Events(const std::string& name) const {
        std::vector<Json> found;
        for (const Json& e : events) {
            if (e.value("event", "") == name) {
                found.push_back(e);
            }
        }
        return found;
    }
    Json Result() const {
        const auto results = Events("result");
        return results.empty() ? Json() : results.back();
    }
};

// Parses every line of text as JSON; a line that is not JSON fails the test.
inline std::vector<Json> JsonLines(const std::string& text) {
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const Json parsed = Json::parse(line, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << line;
        if (!parsed.is_discarded()) {
            lines.push_back(parsed);
        }
    }
    return lines;
}

// Replaces the application version the module reports after a flash: the running image then
// differs from what was written.
class ReportOtherVersionAfterFlash : public SimFaultHook {
public:
    ReportOtherVersionAfterFlash(std::string real, std::string reported)
        : real_(std::move(real)), reported_(std::move(reported)) {}
    void AfterRequest(const SimRequest& request, SimReply& reply) override {
        if (request.kind == SimFrameKind::Loader) {
            flashed_ = true;
            return;
        }
        if (!flashed_) {
            return;
        }
        for (SimFrame& frame : reply.frames) {
            auto at =
                std::search(frame.message.begin(), frame.message.end(), real_.begin(), real_.end());
            if (at != frame.message.end()) {
                std::copy(reported_.begin(), reported_.end(), at);
            }
        }
    }

private:
    std::string real_;
    std::string reported_;
    bool flashed_ = false;
};

class CliFixture : public ::testing::Test {
public:
    static constexpr const char* kSerialNumber = "0012345678";

    void SetUp() override {
        EnsureRunEnvironment();
        options.port = 0;
        options.downMs = 30;
        options.host.serialNumber = kSerialNumber;
    }
    void TearDown() override { sim.reset(); }

    SimServer& StartSim() {
        sim = std::make_unique<SimServer>(options);
        if (hook) {
            sim->SetFaultHook(hook.get());
        }
        EXPECT_TRUE(sim->Start()) << sim->Error();
        // The server writes its port again each time it listens after a restart: read it once,
        // here, and order the read before the server's next request through its lock.
        target = "127.0.0.1:" + std::to_string(sim->Port());
        (void)sim->State();
        return *sim;
    }

    std::string Target() const { return target; }

    // Version 1.50 for a BRN device, Net+OS 7.4.2 (the demo image's markers).
    std::string Firmware(const std::string& wire = "01.50", const std::string& device = "BRN",
                         size_t fill = 1800, const std::string& name = "fw.bin") {
        return dir.Write(name, FirmwareImageBytes(wire, "7.4.2", device, fill));
    }

    // Runs the CLI library on this thread with the given arguments (after the program name),
    // the short pauses, English texts, a log in the test directory and no MAC table.
    CliRun Run(std::vector<std::string> args) {
        std::vector<std::string> argv = {"zelta-update", "--test-timings", "--lang",
                                         "en",           "--log",          dir.File("update.log"),
                                         "--timeouts",   "1000,1000,1000"};
        if (std::find(args.begin(), args.end(), "--mac-table") == args.end()) {
            argv.insert(argv.end(), {"--mac-table", dir.File("sn_mac.txt")});
        }
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<const char*> pointers;
        for (const std::string& a : argv) {
            pointers.push_back(a.c_str());
        }
        CliRun run;
        CliOptions cli;
        const CliParse parse =
            ParseCliOptions(static_cast<int>(pointers.size()), pointers.data(), cli);
        if (!parse.run) {
            run.exitCode = parse.exitCode;
            run.out = parse.output;
            run.err = parse.error;
            return run;
        }
        std::ostringstream out;
        std::ostringstream err;
        QueueEventDispatcher dispatcher;
        WorkflowTimings timings = CliTimings(cli);
        if (adjustTimings) {
            adjustTimings(timings);
        }
        ModuleUpdate update(cli, timings, dispatcher, CliStreams{out, err, false, 80});
        std::thread interrupter;
        if (interruptWhen) {
            // An interrupt from another thread, as the signal watcher gives it, once the
            // condition holds (bounded).
            interrupter = std::thread([this, &update] {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!interruptWhen() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                update.Interrupt();
            });
        }
        run.exitCode = update.Run();
        if (interrupter.joinable()) {
            interrupter.join();
        }
        run.out = out.str();
        run.err = err.str();
        if (cli.json) {
            run.events = JsonLines(run.out);
        }
        return run;
    }

    // Trace lines of the simulator that start with word.
    size_t TraceCount(const std::string& word) { return sim->Trace().Lines(word).size(); }

    TempDir dir;
    SimOptions options;
    std::function<void(WorkflowTimings&)> adjustTimings; // applied to the test pauses
    std::function<bool()> interruptWhen;                 // interrupts the run once it holds
    std::unique_ptr<SimFaultHook> hook;
    std::unique_ptr<SimServer> sim;
    std::string target;
};

#ifndef _WIN32
// The real program in a child process, its stdout and stderr in files; every wait is bounded.
// (POSIX only: ProcessTest.cpp says what stands in for it on Windows.)
class CliProcess {
public:
    CliProcess(const TempDir& dir, const std::vector<std::string>& args)
        : outPath_(dir.File("stdout.txt")), errPath_(dir.File("stderr.txt")) {
        std::vector<std::string> argv = {ZELTA_UPDATE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& a : argv) {
            pointers.push_back(a.data());
        }
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CliProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) { kill(pid_, signal); }
    std::string Out() const { return ReadAll(outPath_); }
    std::string Err() const { return ReadAll(errPath_); }

    // Waits until stdout holds text; false after timeoutMs.
    bool WaitForOutput(const std::string& text, int timeoutMs) {
        return WaitUntil([&] { return Out().find(text) != std::string::npos; }, timeoutMs);
    }

    bool WaitUntilErr(const std::string& text, int timeoutMs) {
        return WaitUntil([&] { return Err().find(text) != std::string::npos; }, timeoutMs);
    }

    // The exit code (128 + signal when killed), or -1 when it did not end within timeoutMs.
    int Wait(int timeoutMs) {
        WaitUntil(
            [this] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    exited_ = true;
                    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return exited_;
            },
            timeoutMs);
        return exited_ ? code_ : -1;
    }

private:
    static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
};
#endif // !_WIN32
