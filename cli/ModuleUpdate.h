#pragma once

#include "cli/CliOptions.h"
#include "cli/JsonEventWriter.h"
#include "cli/ProgressPrinter.h"
#include "cli/RunStatus.h"
#include "cli/UpdatePlan.h"
#include "workflow/QueueEventDispatcher.h"
#include "workflow/UpdateRun.h"
#include "workflow/UpdateRunObserver.h"
#include "workflow/WorkflowTimings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Where an invocation writes: stdout for the result (or the JSON lines), stderr for progress and
// notes.
struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    bool terminal = false; // stderr is a terminal
    int columns = 80;
};

// One invocation of zelta-update against one module: checks the image, drives an UpdateRun
// through query, loader check and update, decides the plan, retries after failures a rerun
// would heal, handles interrupts, and reports through the JSON events or human text.
//
//     QueueEventDispatcher dispatcher;
//     ModuleUpdate update(options, CliTimings(options), dispatcher, streams);
//     InterruptWatcher watcher([&] { update.Interrupt(); });
//     return update.Run();
class ModuleUpdate : public UpdateRunObserver {
public:
    ModuleUpdate(const CliOptions& options, const WorkflowTimings& timings,
                 QueueEventDispatcher& dispatcher, const CliStreams& streams);
    ~ModuleUpdate() override;
    ModuleUpdate(const ModuleUpdate&) = delete;
    ModuleUpdate& operator=(const ModuleUpdate&) = delete;

    // Runs the whole invocation on the calling thread; returns the exit code.
    int Run();
    // Any thread: an interrupt (SIGINT, SIGTERM).
    void Interrupt();

    RunStatus Status() const { return status_; }
    int Attempts() const { return attempt_; }

    // The pause before a retry.
    void SetRetryPause(std::chrono::milliseconds pause) { retryPause_ = pause; }

    // An image file as the invocation checked it.
    struct ImageInfo {
        std::string path;
        bool readable = false;
        std::uint64_t size = 0;
        std::string sha256;
        std::string version; // the image's own version; empty when unknown
        std::string netOs;   // "???" when unknown
        int family = 0;
        // The file as the engine read and inspected it (bytes shared by every run that uses it);
        // null: each engine reads the file itself.
        std::shared_ptr<const FirmwareFileInfo> engineFile;
    };
    // Reads and checks an image file once (for any number of modules).
    static ImageInfo InspectImageFile(const std::string& path);

    // Before Run, for a fleet: the image checked already, in place of reading FIRMWARE.
    void UseImage(const ImageInfo& image);
    // Before Run, for a fleet whose FIRMWARE is a directory: chooses the image once the query
    // has read the module's family (0 when unknown); nothing when there is none for it (the
    // module is refused). first is what the engine holds until then.
    using ImageChooser = std::function<std::optional<ImageInfo>(int family)>;
    void SetImageChooser(ImageChooser chooser, const ImageInfo& first);

    // After Run: what the invocation found and how it ended.
    struct Outcome {
        RunStatus status = RunStatus::Failed;
        std::string message;
        std::string hintId;
        int attempts = 0;
        double durationS = 0;
        std::optional<std::string> beforeApp;
        std::optional<std::string> afterApp;
        int family = 0;
        std::optional<std::string> serial;
        ImageInfo image;     // the image chosen (readable false when none was)
        std::string keptLog; // empty when no log was kept
    };
    Outcome GetOutcome() const;

private:
    enum class Step { Idle, Query, LoaderCheck, Update, Done };

    // UpdateRunObserver
    void OnProgressText(const std::string& text, int target) override;
    void OnPhase(RunPhase phase, int loaderImage) override;
    void OnQueryDone(const QueryReport& report) override;
    void OnLoaderCheckDone(const LoaderCheckReport& report) override;
    void OnUpdateDone(const UpdateReport& report) override;
    void OnTransferProgress(const TransferProgress& progress) override;
    void OnFlashPoll(int poll, int maxPolls) override;

    void InspectImage();
    bool CreateEngine();
    void StartAttempt();
    void HandleInterrupts();
    void AttemptFailed(int updateResult, const std::string& message, const std::string& hintId,
                       bool retryable, RunStatus finalStatus);
    void Finish(RunStatus status, std::optional<int> updateResult, const std::string& message,
                const std::string& hintId);
    void Report();
    void Note(const std::string& text);
    bool Quiet() const { return options_.quiet; }
    std::ostream& HumanOut() { return options_.json ? streams_.err : streams_.out; }
    std::string PlanText(const UpdatePlan& plan) const;

    bool ChooseImage();
    nlohmann::ordered_json ImageJson() const;
    // status, method and key_id of the image's verification; null while unknown.
    nlohmann::ordered_json VerificationJson() const;
    // The outcome's text with the line of a malformed file and the key id filled in.
    std::string VerificationText(const VerificationOutcome& outcome) const;
    nlohmann::ordered_json DirectoryJson() const;
    nlohmann::ordered_json VersionsJson(const std::optional<std::string>& app,
                                        const std::optional<std::string>& loader,
                                        const std::optional<MacAddress>& mac) const;

    const CliOptions options_;
    WorkflowTimings timings_;
    QueueEventDispatcher& dispatcher_;
    CliStreams streams_;
    std::unique_ptr<JsonEventWriter> json_;
    ProgressPrinter printer_;
    std::chrono::milliseconds retryPause_;
    std::chrono::steady_clock::time_point start_;

    ImageInfo image_;
    std::optional<VerificationOutcome> verification_; // known once the engine read the image
    bool imageGiven_ = false;
    ImageChooser chooser_;
    bool imageChosen_ = false;
    double durationS_ = 0;
    std::string keptLog_;
    std::string logPath_;
    std::unique_ptr<UpdateRun> engine_;

    Step step_ = Step::Idle;
    int attempt_ = 0;
    std::optional<std::chrono::steady_clock::time_point> retryAt_;
    std::atomic<int> interrupts_{0};
    int handledInterrupts_ = 0;
    bool stopAfterStep_ = false; // interrupted: stop when the running step has ended
    bool writingWarned_ = false; // interrupted while the flash changes: told to wait
    bool updateCancelled_ = false;
    bool anyErased_ = false; // an attempt of this invocation has begun to write

    // What the invocation found out; kept across attempts.
    int familyRead_ = 0;
    bool queried_ = false;
    std::optional<std::string> beforeApp_;
    std::optional<std::string> beforeLoader_;
    std::optional<MacAddress> beforeMac_;
    std::optional<std::string> deviceType_;
    std::optional<std::string> deviceSerial_;
    std::optional<std::string> afterApp_;
    std::optional<std::string> afterLoader_;
    std::optional<MacAddress> afterMac_;
    std::optional<std::vector<int>> loaderImages_;
    std::string currentApp_; // of the last query, for the human texts

    // Transfer progress.
    std::chrono::steady_clock::time_point transferStart_;
    std::chrono::steady_clock::time_point lastProgressEvent_;
    bool progressEventSent_ = false;

    // The result.
    RunStatus status_ = RunStatus::Failed;
    std::optional<int> updateResult_;
    std::string message_;
    std::string hintId_;
};

// The pauses of a run for these options: the program's own, or short ones with --test-timings;
// --restart-wait sets the reconnect pause and the number of attempts after a restart.
WorkflowTimings CliTimings(const CliOptions& options);

// "02:00:5A:10:20:30".
std::string MacText(const MacAddress& mac);
