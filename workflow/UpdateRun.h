#pragma once

#include "base/TCP_ConnectionParams.h"
#include "base/UECP_IO_Error.h"
#include "io/IOHookList.h"
#include "uecp/DeviceInfo.h"
#include "uecp/Quarvo_UECPMessageHandler.h"
#include "workflow/EventDispatcher.h"
#include "workflow/FirmwareFile.h"
#include "workflow/FirmwareImage.h"
#include "workflow/ImageVerification.h"
#include "workflow/ProgressTarget.h"
#include "workflow/QueryResult.h"
#include "workflow/RunFrameLog.h"
#include "workflow/RunPhase.h"
#include "workflow/RunReports.h"
#include "workflow/UpdateLog.h"
#include "workflow/UpdateResult.h"
#include "workflow/UpdateRunObserver.h"
#include "workflow/WorkflowTimings.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class UpdateRunObserver;

// One update run against a Zelta module: the device query, the update-loader check, the update
// with its loader replacement and restarts, the MAC address repair, and the update log, in which
// every frame of the run's connection becomes a line.
//
// Ownership. A front end owns the run and drives it: it starts the query, the loader check and
// the update, and cancels; the run reports everything through one UpdateRunObserver. Nothing of
// a run is process-wide: its connection, hooks, frame log and log file are its own, so one
// process can drive several runs at once.
//
// Threads. The run belongs to the thread that creates it (the owner). Each Start... operation
// runs one worker thread; at most one runs at a time. A worker reports its progress and its one
// result through a locked queue and wakes the owner through the front end's EventDispatcher,
// where the observer's callbacks run in the order the worker posted them. The workflow fields a
// worker writes are therefore read safely by the owner once the result has been handled; while a
// worker runs, the accessors must not be used. The worker is joined when its result is handled,
// and stopped and joined when the run is destroyed.
class UpdateRun {
public:
    static constexpr int kStatusApplication = 1;
    static constexpr int kStatusLoader = 2;
    static constexpr int32_t kMacWriteTimeoutMs = 5000;

    // firmwarePath may be empty (then ChooseFirmwareFile finds or asks for one); unattended
    // moves on after each step that succeeds. The observer and the dispatcher must outlive the
    // run.
    UpdateRun(std::string firmwarePath, bool unattended, UpdateRunObserver& observer,
              EventDispatcher& dispatcher);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // --- Set-up, owner thread, while no worker runs ----------------------------------------

    void SetTimings(const WorkflowTimings& timings) { timings_ = timings; }
    const WorkflowTimings& Timings() const { return timings_; }
    // The connection page's parameters: host, port and the three time-outs are used.
    void SetConnectionParams(const TCP_ConnectionParams& params) { connectionParams_ = params; }
    const TCP_ConnectionParams& ConnectionParams() const { return connectionParams_; }
    // Where firmware images and "sn_mac.txt" are looked for; the executable's directory unless
    // set.
    void SetProgramDirectory(std::string directory) { programDirectory_ = std::move(directory); }
    const std::string& ProgramDirectory() const { return programDirectory_; }
    // Where the log file goes; unless set, the program directory when it is writable, else the
    // per-user data directory.
    void SetLogDirectory(std::string directory) { logDirectory_ = std::move(directory); }
    // The log file's full path, in place of UpdateLog::kFileName in the log directory.
    void SetLogFile(std::string path) { logFile_ = std::move(path); }
    // Whether the query also reads the module's MAC address (one more request; off by default).
    void SetReadMacInQuery(bool read) { readMacInQuery_ = read; }
    // The serial/MAC table file, in place of "sn_mac.txt" in the program directory.
    void SetMacTableFile(std::string path) { macTableFile_ = std::move(path); }
    // Keeps the log file also after a successful run (it is removed then unless set).
    void SetKeepLogAlways(bool keep) { keepLogAlways_ = keep; }
    // How the firmware file is verified when it is chosen: the pin, the checksum file, the
    // trusted keys and requireVerified are used; the image's path and SHA-256 are filled in by
    // the run. Unless set: the checksum file beside the image, no keys, nothing required.
    void SetVerification(VerificationRequest request) { verificationRequest_ = std::move(request); }

    // --- Steps, owner thread -----------------------------------------------------------------

    // Chooses the firmware file (the given path, the only "*.bin" of the program directory, or
    // AskForFirmwareFile) and inspects it. Cancelled: the program is to end without an update.
    FirmwareChoice ChooseFirmwareFile();
    // Uses a firmware file chosen and inspected already (by ::ChooseFirmwareFile; several runs
    // may share its bytes) in place of ChooseFirmwareFile. Owner thread, while no worker runs.
    // The verification runs as for a chosen file.
    void UseFirmwareFile(const FirmwareFileInfo& info);

    // The device-information page became active: resets the run's flags, starts a new log and
    // the query. False (and nothing done) while a worker runs.
    bool StartQuery();
    // The update-loader check page became active. With the loader already running the result
    // 0 is posted at once without a worker. False while a worker runs.
    bool StartLoaderCheck();
    // The update page became active. False while a worker runs.
    bool StartUpdate();
    // Closes the log and the connection and clears deviceReady (end of a run, going back).
    void CloseLogAndConnection();
    // Cancel: when this run switched the module into its update loader, restarts it into its
    // application (the results are ignored). Blocks for up to the read time-out; does nothing
    // while a worker runs. True when the restart commands were sent.
    bool LeaveLoaderOnCancel();

    // Any thread: asks the running worker to end early, as long as nothing has been erased in
    // this run: its pauses and waits end at once, and an update stopped before its erase
    // restarts a module that this run switched into its update loader, then posts its failure.
    // False once an erase has begun (the update then goes on to its end). StartQuery clears it.
    // A loader check cancelled while it waits for the loader leaves the module in its loader:
    // let a check end and use LeaveLoaderOnCancel instead.
    bool Cancel();
    bool CancelRequested() const;

    // Any thread: posts the text of identifier to the page line target. IDS_UPDATELOADER_VERSION
    // is formatted with the loader version, IDS_EMPTY gives the empty text.
    void PostProgress(const std::string& identifier, int target);

    // --- State, owner thread, while no worker runs -------------------------------------------

    bool QueryRunning() const { return queryThread_.joinable(); }
    bool LoaderCheckRunning() const { return loaderThread_.joinable(); }
    bool UpdateRunning() const { return updateThread_.joinable(); }
    bool WorkerRunning() const { return QueryRunning() || LoaderCheckRunning() || UpdateRunning(); }

    bool Unattended() const { return unattended_; }
    bool FirmwareGiven() const { return firmwareGiven_; }
    bool DeviceReady() const { return deviceReady_; }
    bool LoaderUpdateNeeded() const { return loaderUpdateNeeded_; }
    bool LoaderWasRunning() const { return loaderWasRunning_; }
    bool KeepLog() const { return keepLog_; }
    int DeviceStatus() const { return deviceStatus_; }
    const DeviceInfo& Device() const { return deviceInfo_; }
    const std::string& CurrentFirmwareVersion() const { return currentFirmwareVersion_; }
    const std::string& LoaderVersion() const { return loaderVersion_; }
    const std::string& FirmwarePath() const { return firmware_.path; }
    // The firmware file's display version; empty until a file has been chosen.
    const std::string& FirmwareVersion() const { return firmware_.version; }
    const std::string& NetOsVersion() const { return firmware_.netOsVersion; }
    int FirmwareDeviceType() const { return firmware_.deviceType; }
    // The log file of the current or last run; empty before the first query.
    std::string LogPath() const { return log_.Path(); }
    // Where the last query moved the log an earlier failed run had kept; empty when none.
    const std::string& PreviousLogPath() const { return previousLog_; }
    bool ConnectionOpen() const { return moduleHandler_.IsOpen(); }

    // --- Texts for the front end --------------------------------------------------------------

    // The text PostProgress shows for identifier.
    std::string ProgressText(const std::string& identifier) const;
    // The text of an update result; empty for results without one.
    static std::string UpdateErrorText(UpdateResult result);
    // The same with this run's values filled in (the versions of a version mismatch).
    std::string ResultText(UpdateResult result) const;
    // Whether the firmware file can be flashed; else the identifier of the reason's text.
    bool ImageAcceptable() const { return firmware_.problemTextId.empty(); }
    const std::string& ImageProblemTextId() const { return firmware_.problemTextId; }
    // The verification of the chosen file; empty until a file was read. A refusal (accepted
    // false) makes the image unacceptable with the outcome's messageId as the problem.
    const std::optional<VerificationOutcome>& Verification() const { return verification_; }
    // The family warning of the device-information page; empty when the firmware's family
    // matches the device's or is unknown. When the device's family was not read (its loader
    // runs) or the firmware's is only the file name's default, the warning says that the
    // family is not known rather than that it differs.
    std::string FamilyWarningTextId() const;
    // The warning of the check page before a loader update, and the downgrade text.
    std::string LoaderWarningTextId() const;
    std::string DowngradeTextId() const;
    // Whether the outcome ends the run (Finish and "<< Start").
    static bool EndsRun(LoaderCheckOutcome outcome);

    // Stops and joins the worker, detaches the frame log and closes the connection; afterwards
    // no other thread reaches this object. Safe to call more than once; the destructor calls it.
    void Shutdown();

    // The report of the last query, loader check and update (owner thread, while no worker runs).
    DeviceReport Report() const;

private:
    struct RunEvent {
        enum class Kind {
            Progress,
            Phase,
            Transfer,
            FlashPoll,
            Frame,
            QueryDone,
            LoaderDone,
            UpdateDone
        };
        Kind kind = Kind::Progress;
        int code = 0; // target, phase, frame direction, or the result
        std::string text;
        std::size_t first = 0;
        std::size_t second = 0;
        int image = 0;
    };

    // Worker threads and the operations they use.
    void QueryThread();
    QueryResult RunQuery(std::string& errorText);
    QueryResult QueryDeviceInfo(std::string& errorText);
    void LoaderThread();
    UpdateResult EnterUpdateLoader(bool onUpdatePage);
    void UpdateThread();
    UpdateResult RunUpdateSteps();
    // Reads the firmware file again: kUpdateImageChanged unless it is still what was checked.
    UpdateResult RecheckImage() const;
    // A run that switched the module into its loader and failed before anything was erased
    // restarts it into its application.
    void RestoreApplication();
    void LogTextLine(const std::string& text);
    // Checks the chosen image against the verification request; a refusal makes the image
    // unacceptable.
    void VerifyChosenImage();
    // The log's first lines: program version and date, the module's address, the firmware
    // file with its size and SHA-256.
    void WriteLogHeader();
    UpdateResult RunUpdateStep(const uint8_t* bytes, std::size_t size, int kind);
    UpdateResult WaitFlashEnd();
    // Variant A (after flashing): true when the last command sent gave 0 or 10.
    bool RestartModule();
    // Variant B (leaving the loader without flashing): results ignored.
    void LeaveUpdateLoader();
    UpdateResult RunMacCheck();
    bool OpenConnection(std::string* errorText);
    bool Reconnect();

    // Sleeps, unless the object is being destroyed or the run cancelled; false then.
    bool Pause(WorkflowTimings::Ms duration);
    // Before an erase: false when the run was cancelled, else no cancel is taken from now on.
    bool BeginErase();
    // Before the frame log restarts (which empties its queues): lets the owner write the
    // frames logged before it stopped.
    void WaitFrameLogDelivered();
    void LogText(const char* identifier);
    void PostPhase(RunPhase phase, int loaderImage = 0);
    void PostTransfer(int image, std::size_t sent, std::size_t total);

    // Result handlers, owner thread.
    void HandleQueryDone(QueryResult result, const std::string& errorText);
    void HandleLoaderDone(UpdateResult result);
    void HandleUpdateDone(UpdateResult result);
    void LogLoaderAndNetOsVersions();

    void Post(RunEvent event);
    void DispatchNextEvent();
    void StopWorkers();
    bool FamilyMismatch() const;

    UpdateRunObserver& observer_;
    EventDispatcher& dispatcher_;

    // The run's connection, its hooks and its log: declared before what uses them.
    IOHookList hooks_;
    UpdateLog log_;
    RunFrameLog frameLog_;
    Quarvo_UECPMessageHandler moduleHandler_;
    TCP_ConnectionParams connectionParams_;
    WorkflowTimings timings_;
    std::string programDirectory_;
    std::string logDirectory_;
    std::string logFile_;
    bool readMacInQuery_ = false;
    std::string macTableFile_;
    bool keepLogAlways_ = false;
    FirmwareFileInfo firmware_;
    VerificationRequest verificationRequest_;
    std::optional<VerificationOutcome> verification_;
    const bool firmwareGiven_;
    const bool unattended_;
    bool deviceReady_ = false;
    bool loaderUpdateNeeded_ = false;
    bool loaderWasRunning_ = false;
    bool switchedToLoader_ = false; // this run started the module's update loader
    int deviceStatus_ = 0;
    DeviceInfo deviceInfo_;
    std::string currentFirmwareVersion_;
    std::string loaderVersion_;
    std::optional<MacAddress> queryMac_;
    UpdateReport update_; // filled by the update worker
    bool keepLog_ = false;
    bool logStarted_ = false; // a query of this run has started a log
    std::string previousLog_;

    // Worker threads: joinable from the start until the owner has handled the result.
    std::thread queryThread_;
    std::thread loaderThread_;
    std::thread updateThread_;

    mutable std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopping_ = false;
    bool cancelled_ = false; // guarded by stopMutex_, like erasing_
    bool erasing_ = false;

    std::mutex eventMutex_;
    std::deque<RunEvent> events_;
    std::unique_ptr<RunWaker> waker_;
};
