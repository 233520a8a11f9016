/*
 * Updates many modules at once, each with its own ModuleUpdate on its own thread, and gathers the
 * results into a summary and an optional state file. Run calls Prepare first, then drops targets
 * the state shows as already done with the current image. It runs the canary targets, then the
 * rest, never more than options_.jobs at a time. mutex_ guards jobs_, each job's done flag and
 * interrupted_ between the launching thread and the job threads. outputLock_ keeps every line on
 * the shared stdout and stderr whole.
 */
#include "cli/FleetRunner.h"

#include "cli/CliText.h"
#include "cli/UpdatePlan.h"
#include "strings/StringManager.h"
#include "workflow/Utf8Path.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// The longest RunBatch waits between checks when changed_ is not signalled.
constexpr auto kWaitStep = std::chrono::milliseconds(200);

// Passes whole lines on to a shared stream, one at a time under a shared lock, so that the
// lines of modules running at once never mix; without a target it drops everything.
class LineBuffer : public std::streambuf {
public:
    LineBuffer(std::ostream* target, std::mutex& lock) : target_(target), lock_(lock) {}
    // A last line without '\n' gets one and is passed on when the job is destroyed, so no written
    // text is lost.
    ~LineBuffer() override {
        if (!line_.empty()) {
            line_ += '\n';
            Pass();
        }
    }

protected:
    // No put area is ever set, so every character goes through overflow or xsputn; EOF is ignored
    // and reported as success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        Put(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) {
            Put(s[i]);
        }
        return n;
    }

private:
    void Put(char c) {
        // Without a target, characters are not even collected, so line_ stays empty.
        if (target_ == nullptr) {
            return;
        }
        line_ += c;
        if (c == '\n') {
            Pass();
        }
    }
    void Pass() {
        // lock_ is the runner's outputLock_, so a module's line never lands inside a summary or
        // message line written by the runner.
        const std::lock_guard<std::mutex> guard(lock_);
        *target_ << line_;
        target_->flush();
        line_.clear();
    }

    std::ostream* target_;
    std::mutex& lock_;
    std::string line_;
};

// Turns a family name, as stored in a state record, back into its code. An empty or unknown name
// gives 0, which NewestFor never matches.
int FamilyCode(const std::string& name) {
    for (int family : {kFirmwareFamilyBRN, kFirmwareFamilyWenlo, kFirmwareFamilyFND}) {
        if (!name.empty() && FamilyName(family) == name) {
            return family;
        }
    }
    return 0;
}

// A file name part made of the host: characters other than letters, digits, '.', '-' and '_'
// become '_'.
std::string FileNamePart(const std::string& text) {
    std::string part = text;
    for (char& c : part) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) {
            c = '_';
        }
    }
    return part;
}

// Only these four statuses count as success. A canary with any other status stops the rest, and
// --quiet hides a module's line only for these.
bool Succeeded(const std::string& status) {
    return status == "updated" || status == "unchanged" || status == "planned" ||
           status == "updated-mac-uncorrected";
}

} // namespace

// One running module: its line buffers onto the shared streams, its event dispatcher, its update,
// and the thread that runs it. That thread sets done under mutex_ once Run has returned.
struct FleetRunner::Job {
    Job(std::size_t i, std::ostream* out, std::ostream* err, std::mutex& lock)
        : index(i), outBuffer(out, lock), errBuffer(err, lock), out(&outBuffer), err(&errBuffer) {}

    std::size_t index;
    LineBuffer outBuffer;
    LineBuffer errBuffer;
    std::ostream out;
    std::ostream err;
    QueueEventDispatcher dispatcher;
    std::unique_ptr<ModuleUpdate> update;
    std::thread thread;
    bool done = false;
};

FleetRunner::FleetRunner(const CliOptions& options, std::vector<FleetTarget> targets,
                         const CliStreams& streams)
    : options_(options), targets_(std::move(targets)), streams_(streams),
      timings_(CliTimings(options)), summary_(targets_) {}

FleetRunner::~FleetRunner() {
    // Every remaining job is interrupted under the lock. The joins come only after unlocking,
    // because each thread must take mutex_ to set done before it can end.
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto& job : jobs_) {
        job->update->Interrupt();
        job->update->Interrupt();
    }
    lock.unlock();
    for (auto& job : jobs_) {
        if (job->thread.joinable()) {
            job->thread.join();
        }
    }
}

void FleetRunner::Interrupt() {
    const std::lock_guard<std::mutex> guard(mutex_);
    // Setting interrupted_ makes StopStarting true, so no new jobs start; notify_all wakes
    // RunBatch at once.
    interrupted_ = true;
    for (auto& job : jobs_) {
        job->update->Interrupt();
    }
    changed_.notify_all();
}

// --- The invocation ---------------------------------------------------------------------------

int FleetRunner::Run() {
    start_ = Clock::now();
    int exitCode = 0;
    if (!Prepare(exitCode)) {
        return exitCode;
    }
    // The canaries are the first options_.canary targets that state does not skip, in target
    // order, and all other targets go to rest. With canary 0 every target goes to rest.
    std::vector<std::size_t> canaries;
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (SkippedByState(i)) {
            continue;
        }
        if (static_cast<int>(canaries.size()) < options_.canary) {
            canaries.push_back(i);
        } else {
            rest.push_back(i);
        }
    }
    {
        // RunBatch adopts this held lock and returns with it still held.
        std::unique_lock<std::mutex> lock(mutex_);
        if (!canaries.empty()) {
            RunBatch(canaries, true);
        }
        bool canaryFailed = false;
        // An interrupted canary also counts as failed. In that case rest still goes to RunBatch,
        // which starts nothing and skips every target as "interrupted".
        for (std::size_t i : canaries) {
            canaryFailed = canaryFailed || !Succeeded(summary_.At(i).status);
        }
        if (canaryFailed && !interrupted_) {
            // mutex_ is released before skipping; Skip only writes output and rows, and does not
            // touch jobs_.
            lock.unlock();
            for (std::size_t i : rest) {
                Skip(i, "canary");
            }
        } else {
            RunBatch(rest, false);
        }
    }

    const double duration = std::chrono::duration<double>(Clock::now() - start_).count();
    if (options_.json) {
        // The summary event names no device, so WriteEvent writes null for it.
        WriteEvent({}, "summary", summary_.Json(duration));
    } else if (!options_.quiet) {
        const std::lock_guard<std::mutex> guard(outputLock_);
        streams_.out << '\n';
        summary_.PrintTable(streams_.out);
        streams_.out.flush();
    }
    const int code = summary_.ExitCode();
    if (code != 0) {
        Say(CliText("IDS_CLI_FLEET_FAILED_COUNT", {std::to_string(summary_.Failures())}));
    }
    return code;
}

bool FleetRunner::Prepare(int& exitCode) {
    // Every refusal below returns the bad-command-line code, except the empty image directory,
    // which returns the Refused code.
    exitCode = kExitBadCommandLine;
    images_.Load(options_.firmwarePath);
    // A single unreadable file does not stop the run here; only a directory without readable
    // images does.
    if (images_.IsDirectory() && images_.Images().empty()) {
        Say(CliText("IDS_CLI_IMAGE_UNREADABLE", {options_.firmwarePath}) + " " +
            CliText("IDS_CLI_FLEET_NO_IMAGES", {options_.firmwarePath}));
        exitCode = RunStatusExitCode(RunStatus::Refused);
        return false;
    }
    if (!options_.statePath.empty()) {
        std::string error;
        if (options_.resetState) {
            // With --reset-state the run starts from an empty state, and the first save overwrites
            // the file with it.
            state_.Clear();
        } else if (!state_.Load(options_.statePath, error)) {
            Say(error);
            Say(CliText("IDS_CLI_STATE_RESET_HINT"));
            return false;
        } else {
            for (const auto& [device, record] : state_.Records()) {
                // Any record whose image is not among the current images refuses the run before
                // any module is contacted.
                if (!record.sha256.empty() && !images_.Has(record.sha256)) {
                    Say(CliText("IDS_CLI_STATE_OTHER_IMAGE", {options_.statePath, device}));
                    Say(CliText("IDS_CLI_STATE_RESET_HINT"));
                    return false;
                }
            }
        }
    }
    std::error_code ec;
    // Errors from create_directories are ignored; the directory test that follows decides.
    std::filesystem::create_directories(PathFromUtf8(options_.logDir), ec);
    if (!std::filesystem::is_directory(PathFromUtf8(options_.logDir), ec)) {
        Say(CliText("IDS_CLI_LOG_DIR_UNUSABLE", {options_.logDir}));
        return false;
    }
    exitCode = 0;
    return true;
}

// A target is skipped only when its record says "updated" or "unchanged" with a known SHA-256, and
// that equals the SHA-256 of the image it would get now. That image is the newest one for the
// recorded family when FIRMWARE is a directory, otherwise the single file. Example: a record
// "updated" with hash H runs again once the newest image of its family has any other hash.
bool FleetRunner::SkippedByState(std::size_t index) {
    const FleetTarget& target = targets_[index];
    const FleetState::Record* record = state_.Find(target.Device());
    if (record == nullptr || (record->status != "updated" && record->status != "unchanged") ||
        record->sha256.empty()) {
        return false;
    }
    std::optional<ModuleUpdate::ImageInfo> now;
    if (images_.IsDirectory()) {
        now = images_.NewestFor(FamilyCode(record->family));
    } else if (!images_.Images().empty() && images_.Images().front().readable) {
        now = images_.Images().front();
    }
    if (!now || now->sha256 != record->sha256) {
        return false;
    }
    FleetSummary::Row& row = summary_.At(index);
    // No module is asked in this case, so the row's family comes from the record.
    row.family = record->family;
    Skip(index, "state");
    return true;
}

// Called with mutex_ held; adopt_lock takes that lock over, and release at the end hands it back
// still held. Each round reaps ended jobs, fills up to options_.jobs, and then waits for changed_
// or for kWaitStep.
void FleetRunner::RunBatch(const std::vector<std::size_t>& list, bool canary) {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    std::size_t next = 0;
    for (;;) {
        Reap(lock);
        while (!StopStarting() && next < list.size() &&
               static_cast<int>(jobs_.size()) < options_.jobs) {
            Launch(list[next++]);
        }
        // The loop ends only when no job is running and nothing more may start, so running jobs
        // always finish first, even after an interrupt or too many failures.
        if (jobs_.empty() && (next >= list.size() || StopStarting())) {
            break;
        }
        changed_.wait_for(lock, kWaitStep);
    }
    // The reason recorded for targets never started. An interrupt takes precedence; otherwise
    // targets of a canary batch get "canary" and those of the rest get "max-failures". When every
    // target was started, this loop skips nothing.
    const std::string reason = interrupted_ ? "interrupted" : canary ? "canary" : "max-failures";
    lock.unlock();
    for (; next < list.size(); ++next) {
        Skip(list[next], reason);
    }
    lock.lock();
    lock.release(); // the caller's lock stays held
}

// Starting stops only after strictly more failures than --max-failures: with 2, the third failure
// stops new starts. Without that option, only an interrupt stops them.
bool FleetRunner::StopStarting() const {
    return interrupted_ || (options_.maxFailures && summary_.Failures() > *options_.maxFailures);
}

void FleetRunner::Launch(std::size_t index) {
    const FleetTarget& target = targets_[index];
    // A module's stdout is passed on only with --json (its events), and its stderr only with
    // --verbose; otherwise both are dropped.
    auto job = std::make_unique<Job>(index, options_.json ? &streams_.out : nullptr,
                                     options_.verbose ? &streams_.err : nullptr, outputLock_);
    CliOptions options = options_;
    options.host = target.host;
    options.port = target.port;
    options.quiet = !options_.verbose;
    // A single module of a fleet may have its log named by --log.
    options.logFile = !options_.logFile.empty()
                          ? options_.logFile
                          : Utf8FromPath(PathFromUtf8(options_.logDir) /
                                         ("ZeltaUpdaterLog-" + FileNamePart(target.host) + "-" +
                                          std::to_string(target.port) + ".txt"));
    const CliStreams streams{job->out, job->err, false, streams_.columns};
    job->update = std::make_unique<ModuleUpdate>(options, timings_, job->dispatcher, streams);
    if (images_.IsDirectory()) {
        const FleetImages* images = &images_;
        // With a directory, each module asks for the newest image of its family. The callback
        // reads images_, which Prepare loads once before any job starts.
        job->update->SetImageChooser([images](int family) { return images->NewestFor(family); },
                                     images_.Images().front());
    } else {
        // Images() cannot be empty here, because a single-file Load always adds one image and an
        // empty directory is refused in Prepare.
        job->update->UseImage(images_.Images().front());
    }
    if (interrupted_) {
        job->update->Interrupt();
    }
    Job* running = job.get();
    // The Job stays in jobs_ until Reap has joined this thread, so the pointer stays valid. The
    // thread takes mutex_ only after Run returns.
    job->thread = std::thread([this, running] {
        running->update->Run();
        const std::lock_guard<std::mutex> guard(mutex_);
        running->done = true;
        changed_.notify_all();
    });
    jobs_.push_back(std::move(job));
}

// Each ended job is joined and reported with mutex_ released, so other jobs can set their done
// flags meanwhile. jobs_ changes only on the thread running RunBatch, so the iterator stays valid.
void FleetRunner::Reap(std::unique_lock<std::mutex>& lock) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (!(*it)->done) {
            ++it;
            continue;
        }
        std::unique_ptr<Job> job = std::move(*it);
        it = jobs_.erase(it);
        lock.unlock();
        job->thread.join();
        Ended(*job);
        // Destroying the job passes on any last partial line still held in its buffers.
        job.reset();
        lock.lock();
    }
}

void FleetRunner::Ended(Job& job) {
    const ModuleUpdate::Outcome o = job.update->GetOutcome();
    const FleetTarget& target = targets_[job.index];
    FleetSummary::Row& row = summary_.At(job.index);
    row.status = RunStatusName(o.status);
    row.family = FamilyName(o.family);
    row.serial = o.serial.value_or("");
    row.before = o.beforeApp.value_or("");
    row.after = o.afterApp.value_or("");
    row.attempts = o.attempts;
    row.durationS = o.durationS;
    row.ended = true;

    // An interrupted module leaves its earlier record, if any, unchanged. The state is saved after
    // each ended module, so the results so far are on disk even if the run stops later.
    if (!options_.statePath.empty() && o.status != RunStatus::Interrupted) {
        FleetState::Record record;
        record.status = row.status;
        // An unreadable image records an empty hash, which SkippedByState never matches.
        record.sha256 = o.image.readable ? o.image.sha256 : std::string();
        record.image = o.image.path;
        record.family = row.family;
        record.label = target.label;
        state_.Set(target.Device(), record);
        SaveState();
    }

    if (options_.quiet && Succeeded(row.status)) {
        return;
    }
    const std::string label = target.label.empty() ? "" : " (" + target.label + ")";
    std::string line =
        CliText("IDS_CLI_FLEET_MODULE_DONE", {target.Device() + label, row.status, o.message});
    if (!o.hintId.empty()) {
        line += "\n  " + CliText("IDS_CLI_HINT", {GetString(o.hintId)});
    }
    if (!o.keptLog.empty()) {
        line += "\n  " + CliText("IDS_CLI_LOG_KEPT", {o.keptLog});
    }
    const std::lock_guard<std::mutex> guard(outputLock_);
    // With --json, stdout carries only events, so human-readable lines go to stderr.
    std::ostream& out = options_.json ? streams_.err : streams_.out;
    out << line << '\n';
    out.flush();
}

void FleetRunner::Skip(std::size_t index, const std::string& reason) {
    const FleetTarget& target = targets_[index];
    FleetSummary::Row& row = summary_.At(index);
    row.status = "skipped";
    row.skipReason = reason;
    row.ended = true;
    // The message identifier is built from the reason: "max-failures" gives
    // IDS_CLI_FLEET_SKIPPED_MAX_FAILURES.
    const std::string message = CliText("IDS_CLI_FLEET_SKIPPED_" + [&] {
        std::string id = reason;
        for (char& c : id) {
            c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return id;
    }());
    if (options_.json) {
        const Json none(nullptr);
        const Json versions{{"app_version", none}, {"loader_version", none}, {"mac", none}};
        WriteEvent(
            target.Device(), "result",
            Json{{"status", "skipped"},
                 {"reason", reason},
                 {"exit_code", reason == "state" ? 0 : kExitFleetFailures},
                 {"update_result", none},
                 {"message", message},
                 {"hint", none},
                 {"before", versions},
                 {"after", versions},
                 {"device_info", Json{{"family", row.family.empty() ? none : Json(row.family)},
                                      {"type", none},
                                      {"serial", none}}},
                 {"image", none},
                 {"loader_images", none},
                 {"attempts", 0},
                 {"duration_s", 0},
                 {"log", none},
                 {"label", target.label.empty() ? none : Json(target.label)}});
    }
    if (!options_.quiet) {
        const std::string label = target.label.empty() ? "" : " (" + target.label + ")";
        const std::lock_guard<std::mutex> guard(outputLock_);
        std::ostream& out = options_.json ? streams_.err : streams_.out;
        out << CliText("IDS_CLI_FLEET_MODULE_DONE", {target.Device() + label, "skipped", message})
            << '\n';
        out.flush();
    }
}

void FleetRunner::WriteEvent(const std::string& device, const std::string& event,
                             const Json& fields) {
    Json line;
    line["schema"] = 1;
    line["event"] = event;
    // The time is seconds since start_, rounded to milliseconds: 1.23456 s becomes 1.235.
    line["time"] =
        std::round(std::chrono::duration<double>(Clock::now() - start_).count() * 1000) / 1000;
    line["device"] = device.empty() ? Json(nullptr) : Json(device);
    // The fields come after schema, event, time and device; a field with one of those names
    // overwrites it in place.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        line[it.key()] = it.value();
    }
    const std::lock_guard<std::mutex> guard(outputLock_);
    // The replace handler writes U+FFFD for invalid UTF-8, where dump would otherwise throw.
    streams_.out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    streams_.out.flush();
}

void FleetRunner::Say(const std::string& line) {
    const std::lock_guard<std::mutex> guard(outputLock_);
    streams_.err << line << '\n';
    streams_.err.flush();
}

// A failed save is reported but does not stop the run.
void FleetRunner::SaveState() {
    std::string error;
    if (!state_.Save(options_.statePath, error)) {
        Say(error);
    }
}
