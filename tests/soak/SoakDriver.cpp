/*
 * Runs soak tests of the update workflow against an in-process simulator. Each run builds a module
 * (a SimServer with a SoakFaultGate as its fault hook) and writes a generated firmware image and a
 * serial-number/MAC list into a fresh temporary directory. It then starts a SoakRun query and
 * pumps the shared dispatcher until the run ends. After that it checks the result, whether the log
 * was kept, the log's last lines, the module's final mode and which image landed at which offset.
 * A module left in its loader after a clean, non-recovery run stays in module_, and the next pass
 * of Run gives it a recovery case instead of a new one. After each run that frees its module,
 * CheckUsage compares descriptors, threads and resident memory with a baseline taken after
 * warm-up.
 */
#include "SoakDriver.h"

#include "SoakRun.h"

#include "base/MsClock.h"
#include "base/Stopwatch.h"
#include "sim/SimImage.h"
#include "strings/CTevnoTools.h"
#include "strings/StringManager.h"
#include "workflow/QueueEventDispatcher.h"
#include "workflow/UpdateLog.h"

#include <cstdlib>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

// Under a sanitizer freed memory is held back on purpose, so resident memory is not compared.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELTA_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELTA_SOAK_SANITIZED 1
#endif
#endif

namespace {

#ifdef ZELTA_SOAK_SANITIZED
// When kCompareMemory is false the resident-memory check in CheckUsage always passes, but the
// descriptor and thread checks still apply.
constexpr bool kCompareMemory = false;
#else
constexpr bool kCompareMemory = true;
#endif

// This serial number is given to the simulator as its host serial and also written into
// sn_mac.txt, so the listing matches the module.
constexpr const char* kSerialNumber = "0012345678";
// These are the bytes written to sn_mac.txt. After an update that reports a corrected MAC, the
// module's MAC must equal them.
constexpr std::array<uint8_t, 6> kListedMac = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
// A newly flashed region counts as the firmware image if it starts here or has the firmware's
// size.
constexpr uint32_t kApplicationOffset = 0x100000;
// The transfer chunk size; it is used only to size the generated firmware.
constexpr size_t kChunk = 750;

// A run without a fault takes about a second; one with a fault waits out a few time-outs. The
// bound leaves room for a busy machine.
constexpr uint32_t kRunBoundMs = 8000 + 6 * kSoakReadTimeoutMs;
// How long the module may take to settle after a run (a restart the run set off).
constexpr uint32_t kSettleMs = 5000;
// Runs before the process's figures count as warmed up.
constexpr int kWarmUpRuns = 3;
// 4 << 20 is 4194304 bytes, so up to 4 MiB of resident growth over the baseline is allowed.
constexpr int64_t kResidentGrowthLimit = 4 << 20;
// Open descriptors may exceed the baseline by at most two.
constexpr int kDescriptorSlack = 2;

void EnsureEnvironment() {
    // A static local is initialised only once, so the tools and string tables are loaded on the
    // first SoakDriver and skipped for any later one. GetString, which the log checks compare
    // against, depends on these tables.
    static const bool loaded = [] {
        CTevnoTools::Initialize(0);
        StringManager& strings = StringManager::Instance();
        strings.LoadStringTable(136);
        strings.AddStringTable(2055);
        strings.AddStringTable(2056);
        strings.SetLanguage("en");
        return true;
    }();
    (void)loaded;
}

// The wake-ups of the runs; this program's thread owns them.
QueueEventDispatcher& Dispatcher() {
    // A function-local static: it is created on first use and shared by every run in the process.
    static QueueEventDispatcher dispatcher;
    return dispatcher;
}

// pred is checked before each round of RunPending, so a predicate that is already true returns at
// once without running any events. The function returns false once timeoutMs has passed with pred
// still false.
bool ProcessEventsUntil(const std::function<bool()>& pred, uint32_t timeoutMs) {
    Stopwatch watch;
    while (!pred()) {
        if (watch.Elapsed() >= timeoutMs) {
            return false;
        }
        Dispatcher().RunPending(5);
    }
    return true;
}

// A fresh directory for one run's files; removed afterwards unless kept.
class RunDirectory {
public:
    RunDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelta-soak-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the directory. If it fails, path_ stays
        // empty and the destructor removes nothing.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~RunDirectory() {
        std::error_code ec;
        if (!keep_ && !path_.empty()) {
            // The error_code overload keeps a failed removal from throwing inside the destructor.
            std::filesystem::remove_all(path_, ec);
        }
    }
    // Copying is deleted so that only one object can remove the directory.
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    const std::string& Path() const { return path_; }
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

// A firmware image as the inspection and the simulator read it: its five wire characters of
// version before the operating-system banner and the Net+OS version after it, no family marker,
// kSoakFirmwareChunks chunks long.
std::string FirmwareBytes(const std::string& wireVersion, const std::string& netOs) {
    // The tail is the version, three NUL bytes, CR LF, the banner, six spaces, the system version
    // and eight NUL bytes. This is the layout FindImageVersion accepts.
    const std::string tail = wireVersion + std::string(3, '\0') + "\r\n" + "NET+WORKS Version %s" +
                             "      " + netOs + std::string(8, '\0');
    // The size is one half chunk short of kSoakFirmwareChunks full chunks, so the last chunk is
    // half full.
    const size_t size = (kSoakFirmwareChunks - 1) * kChunk + kChunk / 2;
    std::string bytes;
    // Filler bytes cycle through 0 to 250 until filler plus tail reaches the size exactly. A tail
    // already as long as the size gets no filler.
    for (size_t i = 0; bytes.size() + tail.size() < size; ++i) {
        bytes += static_cast<char>(i % 251); // every byte value the codec must stuff
    }
    return bytes + tail;
}

std::string DisplayVersion(const std::string& wire) {
    // Drops one leading zero: "01.47" becomes "1.47", while "10.00" stays as it is.
    std::string text = wire[0] == '0' ? wire.substr(1) : wire;
    return text;
}

std::vector<std::string> FileLines(const std::string& path) {
    // The file is read in binary mode and a trailing CR is removed, so LF and CR LF files give the
    // same lines. A missing file gives no lines.
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

bool IsFrameLine(const std::string& line) {
    // Matches frame dumps such as "[hh:mm:ss.mmm] -> 2D,03", which are dropped by TextLines so the
    // checks of the last lines only see text lines.
    static const std::regex frame(
        R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] (->|<-) [0-9A-F]{2}(,[0-9A-F]{2})*$)");
    return std::regex_match(line, frame);
}

std::vector<std::string> TextLines(const std::vector<std::string>& lines) {
    std::vector<std::string> text;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(text),
                 [](const std::string& l) { return !IsFrameLine(l); });
    return text;
}

int MsOfDay(const LogTime& t) {
    // Milliseconds since midnight: 01:00:00.500 gives 3600500.
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

// The text of a time-stamped error line whose stamp lies within [from, to] (a second of slack
// either side, across midnight too); nothing for any other line.
std::optional<std::string> StampedText(const std::string& line, const LogTime& from,
                                       const LogTime& to) {
    static const std::regex stamped(R"(^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, stamped)) {
        return std::nullopt;
    }
    // The regex has already ensured that each group is digits, so stoi cannot throw here.
    const LogTime t{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    constexpr int kDay = 86400000;
    const int start = MsOfDay(from) - 1000;
    // The window runs from one second before from to one second after to, measured forward modulo
    // a day, and the double modulo turns C++'s negative remainders positive. Example: from
    // 23:59:59.500 and to 00:00:00.200 give start 86398500 and span 2700. A stamp of 00:00:00.100
    // gives at 1600, which lies inside the window.
    const int span = ((MsOfDay(to) + 1000 - start) % kDay + kDay) % kDay;
    const int at = ((MsOfDay(t) - start) % kDay + kDay) % kDay;
    if (at > span) {
        return std::nullopt;
    }
    return m[5].str();
}

bool MacLost(const std::array<uint8_t, 6>& mac) {
    // Three zero bytes at the end are how a lost MAC looks after ResolveSimOptions.
    return mac[3] == 0 && mac[4] == 0 && mac[5] == 0;
}

std::string Join(const std::vector<int>& values) {
    std::string text;
    for (int v : values) {
        // {3, 7} becomes "3/7", and an empty list becomes "".
        text += (text.empty() ? "" : "/") + std::to_string(v);
    }
    return text;
}

const char* ModuleEndName(ModuleEnd end) {
    return end == ModuleEnd::Loader ? "loader" : "application";
}

// What the run came to, as far as its hooks tell.
struct Observed {
    // end stays empty when the hooks give no final result, and text then reads "no end".
    std::optional<RunEnd> end;
    int result = 0;
    std::string text;
};

Observed Observe(const SoakRun& run) {
    Observed o;
    // The update result comes first, then the loader check, then a failed query. A loader-check
    // outcome other than Failed or DowngradeRefused sets result but leaves end empty, and so does
    // a query that neither failed to connect nor failed to communicate.
    if (run.update) {
        o.result = *run.update;
        o.end = UpdateSucceeded(*run.update) ? RunEnd::Updated : RunEnd::UpdateFailed;
    } else if (run.loaderCheck) {
        o.result = run.loaderCheck->first;
        if (run.loaderCheck->second == LoaderCheckOutcome::Failed) {
            o.end = RunEnd::CheckFailed;
        } else if (run.loaderCheck->second == LoaderCheckOutcome::DowngradeRefused) {
            o.end = RunEnd::DowngradeRefused;
        }
    } else if (run.query && (run.query->first == kQueryConnectFailed ||
                             run.query->first == kQueryCommunicationFailed)) {
        o.result = run.query->first;
        o.end = RunEnd::QueryFailed;
    }
    o.text = o.end ? std::string(RunEndName(*o.end)) + " " + std::to_string(o.result)
                   : std::string("no end");
    return o;
}

} // namespace

SoakDriver::Module::~Module() {
    if (sim) {
        // The simulator is stopped whenever a Module is destroyed, including through
        // module_.reset() in RunOne and Run.
        sim->Stop();
    }
}

// random_ is seeded from settings.seed, so the same seed gives the same sequence of drawn cases
// and versions.
SoakDriver::SoakDriver(const Settings& settings) : settings_(settings), random_(settings.seed) {
    EnsureEnvironment();
}

SoakDriver::~SoakDriver() = default;

std::unique_ptr<SoakDriver::Module> SoakDriver::MakeModule(SoakScenario scenario) {
    SimOptions options;
    options.port = 0;
    // A 30 ms down time keeps restarts short. Scenarios not named here keep the simulator's
    // default options.
    options.downMs = 30;
    options.host.serialNumber = kSerialNumber;
    if (scenario == SoakScenario::LoaderUpdate) {
        options.loaderVersion = "01.05";
        options.nextLoaderVersions = {"01.50", "02.03"};
    }
    options.host.macLost = scenario == SoakScenario::MacRepair ||
                           scenario == SoakScenario::MacRepairWenlo ||
                           scenario == SoakScenario::MacRepairFnd;
    if (scenario == SoakScenario::MacRepairWenlo) {
        options.host.family = HostFamily::Wenlo;
    } else if (scenario == SoakScenario::MacRepairFnd) {
        options.host.family = HostFamily::Fnd;
    }

    auto module = std::make_unique<Module>();
    module->scenario = scenario;
    module->sim = std::make_unique<SimServer>(options);
    module->gate = std::make_unique<SoakFaultGate>(module->sim->Trace());
    // The hook is set before Start, so the gate is in place before any request arrives.
    module->sim->SetFaultHook(module->gate.get());
    if (!module->sim->Start()) {
        std::fprintf(stderr, "soak: the simulator does not start: %s\n",
                     module->sim->Error().c_str());
        // The error goes to stderr and the caller gets null. RunOne then counts the run as failed.
        return nullptr;
    }
    return module;
}

int SoakDriver::Run() {
    // The temporary from to_string lives until the end of the whole printf statement, so its c_str
    // stays valid while printf runs.
    std::printf("soak: %s, seed %llu (replay with --seed %llu)\n",
                settings_.sweep ? "every case once"
                                : (std::to_string(settings_.runs) + " runs").c_str(),
                static_cast<unsigned long long>(settings_.seed),
                static_cast<unsigned long long>(settings_.seed));
    std::fflush(stdout);
    Stopwatch watch;
    int failed = 0;
    const std::vector<SoakCase> sweep =
        settings_.sweep ? SweepCases(random_) : std::vector<SoakCase>{};
    size_t next = 0;
    int runs = 0;
    // In sweep mode the loop also keeps going while a module waits in its loader, so a last case
    // that leaves it there still gets its recovery run. Otherwise exactly settings_.runs runs are
    // made, recovery runs included.
    while (settings_.sweep ? next < sweep.size() || module_ : runs < settings_.runs) {
        SoakCase c;
        if (module_) {
            // The recovery case depends on whether the waiting module's MAC is lost.
            c = RecoveryCase(MacLost(module_->sim->State().mac));
        } else if (settings_.sweep) {
            c = sweep[next++];
        } else {
            c = DrawCase(random_);
        }
        if (!RunOne(++runs, c)) {
            ++failed;
        }
    }
    // The last module is freed before the end figures are taken, so a module still waiting in its
    // loader is not counted in them.
    module_.reset();
    const ProcessUsage end = ProcessUsage::Now();
    std::printf("soak: %d runs, %d failed, %.1f s, seed %llu; slowest run %.1f s (%s)\n", runs,
                failed, watch.Elapsed() / 1000.0, static_cast<unsigned long long>(settings_.seed),
                slowestMs_ / 1000.0, slowestName_.c_str());
    if (baseline_.Known() && end.Known()) {
        std::printf("soak: resident memory %.1f MiB after warm-up, peak %.1f, end %.1f; "
                    "descriptors %d -> %d; threads %d -> %d\n",
                    baseline_.residentBytes / 1048576.0, residentPeak_ / 1048576.0,
                    end.residentBytes / 1048576.0, baseline_.openDescriptors, end.openDescriptors,
                    baseline_.threads, end.threads);
    }
    // The number of failed runs; 0 means every run passed.
    return failed;
}

bool SoakDriver::RunOne(int index, const SoakCase& c) {
    Report report;
    // A recovery run reuses the module that the previous run left in module_; Run only draws a
    // recovery case when module_ is set.
    const bool recovery = c.scenario == SoakScenario::FromLoader;
    if (!recovery) {
        module_ = MakeModule(c.scenario);
        if (!module_) {
            return false;
        }
    }
    SimServer& sim = *module_->sim;
    SoakFaultGate& gate = *module_->gate;
    // before (restart count and flashed list) and traceStart mark what existed before this run.
    // Later checks then only look at what this run added.
    const ModuleState before = sim.State();
    const size_t traceStart = sim.Trace().Lines().size();

    RunDirectory dir;
    const std::filesystem::path directory = dir.Path();
    char wire[8];
    // The wire version is "01.40" to "01.99", drawn anew each run. Five characters plus the NUL
    // fit the 8-byte buffer.
    std::snprintf(wire, sizeof wire, "01.%02d",
                  std::uniform_int_distribution<int>(40, 99)(random_));
    // The Downgrade scenario puts an older system version into the image's banner.
    const std::string netOs = c.scenario == SoakScenario::Downgrade ? "6.9.9" : "7.4.2";
    const std::string firmware = FirmwareBytes(wire, netOs);
    const std::string firmwarePath = (directory / "fw.bin").string();
    std::ofstream(firmwarePath, std::ios::binary) << firmware;
    std::ofstream(directory / "sn_mac.txt", std::ios::binary)
        << kSerialNumber << " , 02:10:20:30:40:50\r\n";

    // A case with no fault of any kind disarms the gate. Otherwise the gate is armed with the
    // faults, the occurrence and the restart count at the start of the run.
    if (c.faults.commands.empty() && !c.faults.flashNeverDone && c.faults.stayAwayAfter == 0 &&
        c.faults.resetAfterChunks == 0 && c.faults.garbageBytes == 0) {
        gate.Disarm();
    } else {
        gate.Arm(c.faults, c.occurrence, before.restarts);
    }

    TCP_ConnectionParams params;
    params.port = sim.Port();
    params.connectTimeout = 1000;
    params.readTimeout = kSoakReadTimeoutMs;
    params.sendTimeout = kSoakReadTimeoutMs;
    WorkflowTimings timings;
    // The pauses are shortened so that a run without faults stays near the second that kRunBoundMs
    // allows for.
    timings.stepTitlePause = WorkflowTimings::Ms(0);
    timings.transferPause = WorkflowTimings::Ms(50);
    timings.flashPollInterval = WorkflowTimings::Ms(2);
    timings.flashPollCount = 30;
    timings.restartPause = WorkflowTimings::Ms(0);
    timings.newLoaderPause = WorkflowTimings::Ms(0);
    timings.reconnectPause = WorkflowTimings::Ms(40);
    timings.reconnectRetryPause = WorkflowTimings::Ms(200);

    const LogTime started = LogTime::Now();
    Stopwatch watch;
    auto run = std::make_unique<SoakRun>(firmwarePath, Dispatcher());
    run->engine.SetTimings(timings);
    run->engine.SetConnectionParams(params);
    run->engine.SetProgramDirectory(directory.string());
    run->engine.SetLogDirectory(directory.string());
    // A failed Check only records a message. The run carries on so that the later checks still
    // report.
    report.Check(run->engine.ChooseFirmwareFile() == FirmwareChoice::Inspected,
                 "firmware not inspected");
    report.Check(run->engine.StartQuery(), "query not started");
    const uint32_t bound = kRunBoundMs + c.extraMs;
    const bool ended =
        ProcessEventsUntil([&run] { return run->ended && !run->engine.WorkerRunning(); }, bound);
    const uint32_t elapsed = watch.Elapsed();
    const LogTime finished = LogTime::Now();
    report.Check(ended, "did not end within " + std::to_string(bound) + " ms");
    if (elapsed > slowestMs_) {
        slowestMs_ = elapsed;
        slowestName_ = c.name;
    }

    // The result.
    const Observed got = Observe(*run);
    Outcome want = c.expected;
    if (want.end == RunEnd::Updated && got.end != RunEnd::Updated &&
        want.image != ImageEnd::Intact) {
        // The module flashed something other than the image, or nothing. Where it still reports its
        // old version the run must end as a failure that says so; where the lost part held no
        // version marker the module reports the new one and nothing can tell.
        want.end = RunEnd::UpdateFailed;
        want.results = {kUpdateVersionMismatch};
    }
    const std::string resultText = run->engine.ResultText(got.result);
    // Both must match: the end, and a result among the accepted codes in want.results.
    const bool resultOk = got.end == want.end && std::find(want.results.begin(), want.results.end(),
                                                           got.result) != want.results.end();
    report.Check(resultOk, std::string("expected ") + RunEndName(want.end) + " " +
                               Join(want.results) + ", got " + got.text);
    if (got.end == RunEnd::QueryFailed) {
        // As going back from the device-information page.
        run->engine.CloseLogAndConnection();
    }
    if (recovery && run->query) {
        report.Check(run->query->first == kQueryLoaderRunning && run->engine.LoaderWasRunning(),
                     "the module in its loader was not found there");
    }
    if (got.end == RunEnd::Updated && want.image == ImageEnd::Intact) {
        report.Check(run->engine.CurrentFirmwareVersion() == DisplayVersion(wire),
                     "reads firmware version " + run->engine.CurrentFirmwareVersion() + " after " +
                         DisplayVersion(wire) + " was flashed");
    }

    // The log: kept for a failure (and a MAC address left lost), with the failure's lines last.
    const std::string logPath = run->engine.LogPath();
    const std::string queryError = run->query ? run->query->second : std::string();
    const std::string firmwareVersion = run->engine.CurrentFirmwareVersion();
    // The log must be kept after a failed check, after a failed update, or after a successful
    // update that left the MAC uncorrected. This is compared with the engine's own KeepLog.
    const bool keep = got.end == RunEnd::CheckFailed || got.end == RunEnd::UpdateFailed ||
                      (got.end == RunEnd::Updated && MacLeftUncorrected(got.result));
    report.Check(run->engine.KeepLog() == keep,
                 "keeps the log: " + std::to_string(run->engine.KeepLog()));
    // The lines are read while the run still exists. After run.reset() the log file must exist
    // exactly when keep is true.
    const std::vector<std::string> lines = TextLines(FileLines(logPath));
    run.reset();
    report.Check(std::filesystem::exists(logPath) == keep,
                 keep ? "the log was not kept" : "the log was not removed");
    const auto last = [&lines](size_t fromEnd) {
        // last(0) is the final line and last(1) the one before it. A log too short gives an empty
        // string, so the comparisons fail instead of reading out of range.
        return lines.size() > fromEnd ? lines[lines.size() - 1 - fromEnd] : std::string();
    };
    if (got.end == RunEnd::QueryFailed) {
        // A failed query must end with two lines: a stamped connection or communication message
        // from inside this run's time, then the query's own error text without a stamp.
        report.Check(StampedText(last(1), started, finished) ==
                             GetString(got.result == kQueryConnectFailed
                                           ? "IDS_CONNECTIONERROR"
                                           : "IDS_COMMUNICATION_PROBLEMS") &&
                         last(0) == queryError,
                     "log does not end with the query's failure: " + last(1) + " / " + last(0));
    } else if (got.end == RunEnd::CheckFailed) {
        // A failed check must end with its error text, stamped within the run's time.
        report.Check(StampedText(last(0), started, finished) ==
                         UpdateRun::UpdateErrorText(got.result),
                     "log does not end with the check's failure: " + last(0));
    } else if (got.end == RunEnd::UpdateFailed) {
        // Once erasing began, a last line says that the module waits in its loader.
        const size_t shift = last(0) == GetString("IDS_MODULE_STAYS_IN_LOADER") ? 1 : 0;
        report.Check(
            StampedText(last(1 + shift), started, finished) == GetString("IDS_FLASHING_FAILED") &&
                last(shift) == resultText,
            "log does not end with the update's failure: " + last(1 + shift) + " / " + last(shift));
    } else if (got.end == RunEnd::Updated) {
        const std::string versionLine =
            GetString("IDS_CURRENT_FIRMWARE_VERSION") + " " + firmwareVersion;
        // These two lines may appear anywhere in the text lines, not only at the end.
        report.Check(std::find(lines.begin(), lines.end(), GetString("IDS_SUCCESS")) !=
                             lines.end() &&
                         std::find(lines.begin(), lines.end(), versionLine) != lines.end(),
                     "log does not tell the update's success and " + versionLine);
        if (MacLeftUncorrected(got.result)) {
            // A MAC left uncorrected must be the log's final line.
            report.Check(last(0) == UpdateRun::UpdateErrorText(got.result),
                         "log does not end with the MAC failure: " + last(0));
        }
    }

    // The request the fault was meant for was made.
    if (!c.faults.commands.empty()) {
        // The gate must have seen at least occurrence matching requests, or at least one when
        // occurrence is below 1.
        report.Check(gate.Seen() >= std::max(c.occurrence, 1),
                     "the run made only " + std::to_string(gate.Seen()) +
                         " of the requests the fault picks");
    }

    // The module: where the result leaves it, with what this run flashed.
    gate.Disarm();
    // A run that switched the module into its loader and failed before anything was erased
    // restarts it into its application and says so in its log; that claim must hold.
    const bool restored =
        std::find(lines.begin(), lines.end(), GetString("IDS_LOG_LOADER_LEFT_NOTHING_WRITTEN")) !=
        lines.end();
    // The log's claim that nothing was written overrides the case's expected module end.
    const ModuleEnd wantModule = restored ? ModuleEnd::Application : want.module;
    const ModuleMode wantMode =
        wantModule == ModuleEnd::Loader ? ModuleMode::Loader : ModuleMode::Application;
    Stopwatch settle;
    // Polls every 5 ms, for up to kSettleMs, until the mode matches, the port listens and no
    // client is connected. The checks below run whether or not it settles.
    while (!(sim.State().mode == wantMode && sim.IsListening() && !sim.IsConnected()) &&
           settle.Elapsed() < kSettleMs) {
        SleepMs(5);
    }
    const ModuleState after = sim.State();
    report.Check(after.mode == wantMode, std::string("module left in its ") +
                                             ModuleModeName(after.mode) + ", expected " +
                                             ModuleEndName(wantModule));
    std::optional<FlashedImage> image;
    // Only flashes added in this run are examined, and the last matching one wins.
    for (size_t i = before.flashed.size(); i < after.flashed.size(); ++i) {
        if (after.flashed[i].offset == kApplicationOffset ||
            after.flashed[i].size == firmware.size()) {
            image = after.flashed[i];
        }
    }
    const uint32_t crc =
        SimCrc32(reinterpret_cast<const uint8_t*>(firmware.data()), firmware.size());
    // The image counts as intact only when both the CRC the simulator recorded and the size match
    // the generated firmware.
    const bool intact = image && image->crc32 == crc && image->size == firmware.size();
    switch (want.image) {
    case ImageEnd::None:
        report.Check(!image, "an image was flashed");
        break;
    case ImageEnd::Intact:
        report.Check(intact && image->offset == kApplicationOffset,
                     "the firmware was not flashed intact");
        // The running version is only checked when the module is back in its application and the
        // update did not fail.
        if (intact && after.mode == ModuleMode::Application && got.end != RunEnd::UpdateFailed) {
            report.Check(after.appVersion == wire, "the module runs " + after.appVersion);
        }
        break;
    case ImageEnd::Lost:
        report.Check(image && !intact && image->offset == kApplicationOffset,
                     "no damaged image at the application offset");
        break;
    case ImageEnd::Misplaced:
        // Misplaced means the intact firmware was flashed at offset 0.
        report.Check(intact && image->offset == 0, "the firmware was not flashed at offset 0");
        break;
    }
    if (got.end == RunEnd::Updated && got.result == kUpdateMacCorrected) {
        report.Check(after.mac == kListedMac, "the MAC address was not written");
    }
    if (recovery) {
        // The run went on from the loader: it did not start the loader again first.
        const std::vector<std::string> trace = sim.Trace().Lines();
        for (size_t i = traceStart; i < trace.size(); ++i) {
            // The scan stops at the first "rx loader 05" line. Any earlier line in this run that
            // holds the request starting the update loader fails the check.
            if (trace[i].find("rx loader 05") == 0) {
                break;
            }
            report.Check(trace[i].find("2D 03 4E 53 03") == std::string::npos,
                         "started the loader that already ran");
        }
    }

    // A module in its loader waits for the next run (once: from there the update must work).
    std::vector<std::string> trace;
    if (settings_.verbose) {
        // The trace is copied here, and only in verbose mode, because the module may be freed
        // below. A failed run prints trace lines only when verbose.
        trace = sim.Trace().Lines();
    }
    // The module is kept only when it is in its loader, the run passed and the run was not a
    // recovery run. CheckUsage runs only once the module is freed, so a live simulator does not
    // count in the figures.
    if (after.mode != ModuleMode::Loader || !report.failures.empty() || recovery) {
        module_.reset();
        CheckUsage(index, report);
    }

    const bool ok = report.failures.empty();
    std::printf("%4d %-13s %-72s %-24s %6.1f s %s\n", index, SoakScenarioName(c.scenario),
                c.name.c_str(), got.text.c_str(), elapsed / 1000.0, ok ? "ok" : "FAILED");
    for (const std::string& f : report.failures) {
        std::printf("       - %s\n", f.c_str());
    }
    if (!ok) {
        // A failed run keeps its directory, with the firmware, the listing and any kept log.
        dir.Keep();
        std::printf("       files kept in %s\n", directory.string().c_str());
        for (size_t i = traceStart; i < trace.size(); ++i) {
            std::printf("       | %s\n", trace[i].c_str());
        }
    }
    std::fflush(stdout);
    return ok;
}

void SoakDriver::CheckUsage(int index, Report& report) {
    const ProcessUsage now = ProcessUsage::Now();
    if (!now.Known()) {
        return;
    }
    // measured_ counts only the calls where the figures are known.
    ++measured_;
    // Both counters must be past three before any comparison is made. Example: measurements at
    // runs 3, 5, 6 and 7 reset the baseline at runs 3 (its index is at most 3), 5 and 6 (measured_
    // at most 3), and run 7 is the first compared.
    if (measured_ <= kWarmUpRuns || index <= kWarmUpRuns) {
        baseline_ = now;
        residentPeak_ = now.residentBytes;
        return;
    }
    // The peak only tracks measurements taken after warm-up, and it is reported in Run's summary.
    residentPeak_ = std::max(residentPeak_, now.residentBytes);
    report.Check(now.openDescriptors <= baseline_.openDescriptors + kDescriptorSlack,
                 "open descriptors grew from " + std::to_string(baseline_.openDescriptors) +
                     " to " + std::to_string(now.openDescriptors));
    // Threads may not grow at all, while descriptors get two of slack.
    report.Check(now.threads <= baseline_.threads, "threads grew from " +
                                                       std::to_string(baseline_.threads) + " to " +
                                                       std::to_string(now.threads));
    // The shift by 10 turns bytes into KiB for the message only; the comparison itself is in
    // bytes.
    report.Check(!kCompareMemory ||
                     now.residentBytes <= baseline_.residentBytes + kResidentGrowthLimit,
                 "resident memory grew from " + std::to_string(baseline_.residentBytes >> 10) +
                     " KiB to " + std::to_string(now.residentBytes >> 10) + " KiB");
}
