/*
 * Drives one module update through steps started from the owner's thread. StartQuery,
 * StartLoaderCheck and StartUpdate each launch a worker thread, and each worker ends by posting a
 * done event. Workers reach the observer only through RunEvents queued in events_. The
 * dispatcher's waker runs DispatchNextEvent on the owner's thread, which forwards progress and
 * frames and handles the done events. Cancellation and shutdown share stopMutex_: Pause returns
 * false once stopping_ or cancelled_ is set, and erasing_ makes Cancel refuse once flash has begun
 * to change. At destruction the log file survives only when keepLog_ or keepLogAlways_ is set.
 */
#include "workflow/UpdateRun.h"

#include "base/ErrorCodeText.h"
#include "base/Stopwatch.h"
#include "io/IOHook.h"
#include "strings/StringManager.h"
#include "strings/StringTableErrorTexts.h"
#include "strings/SystemPlatform.h"
#include "uecp/BRN_UECPMessageHandler.h"
#include "uecp/FND_UECPMessageHandler.h"
#include "uecp/Wenlo_UECPMessageHandler.h"
#include "workflow/LoaderImage.h"
#include "workflow/MacAddressTable.h"
#include "workflow/Utf8Path.h"
#include "workflow/VersionText.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>

namespace {

// Stands for any text the module did not give, matching how the pages show it.
constexpr const char* kUnknownText = "???";
// The literal parts of the loader check's version line.
constexpr const char* kLogLoaderPrefix = "Updateloader: ";
constexpr const char* kLogSeparator = ", ";

// Resource numbers of the two loader images, carried in phase and transfer events and in the
// report.
constexpr int kLoaderResourceIntermediate = 141;
constexpr int kLoaderResourceV2 = 142;

// Indices into RunUpdateStep's title table, so their order must match kTitles.
constexpr int kStepIntermediateLoader = 0;
constexpr int kStepLoaderV2 = 1;
constexpr int kStepFirmware = 2;

// Every request in this file goes to module address 0.
constexpr uint16_t kAddress = 0;
constexpr uint8_t kWenloSerialNumberCode = 0x7F;
constexpr int kSerialNumberLength = 10;

// How long a restarting frame log waits for the owner to write what was logged before.
constexpr uint32_t kFrameLogDeliveryMs = 1000;

// The first "%s" of format replaced by value.
std::string FormatWith(const std::string& format, const std::string& value) {
    // Only the first occurrence is replaced, so nested calls fill successive "%s" in order. For
    // example, FormatWith(FormatWith("%s of %s", "a"), "b") gives "a of b". A format without "%s"
    // comes back unchanged.
    const auto at = format.find("%s");
    if (at == std::string::npos) {
        return format;
    }
    std::string text = format;
    text.replace(at, 2, value);
    return text;
}

std::string DefaultProgramDirectory() {
    // Falls back to the working directory when the executable's directory is unknown. A failing
    // current_path gives an empty path.
    const std::string directory = ExecutableDirectory();
    if (!directory.empty()) {
        return directory;
    }
    std::error_code ec;
    return Utf8FromPath(std::filesystem::current_path(ec));
}

bool RestartAccepted(UECP_IO_Error e) {
    // A missing acknowledgement is accepted as well as a positive one, so a restart or reboot that
    // the module does not acknowledge still counts as done.
    return e == IDS_ERR_OK || e == IDS_ERR_NO_ACK;
}

// Lends the module handler's connection to a family handler for the requests in body, then
// takes it back. A failed hand-over is the result.
template <typename Handler, typename Body>
UECP_IO_Error WithFamilyHandler(UECPMessageHandler& owner, Body body) {
    // The family handler lives only for this call, so the connection is handed back before the
    // handler is destroyed, whatever body returned.
    Handler family;
    const UECP_IO_Error moved = owner.TransferConnection(family);
    if (moved != IDS_ERR_OK) {
        return moved;
    }
    const UECP_IO_Error e = body(family);
    // The hand-back's own result is not returned; the caller sees body's result.
    family.TransferConnection(owner);
    return e;
}

} // namespace

UpdateRun::UpdateRun(std::string firmwarePath, bool unattended, UpdateRunObserver& observer,
                     EventDispatcher& dispatcher)
    : observer_(observer), dispatcher_(dispatcher),
      frameLog_(log_,
                [this](int direction) {
                    RunEvent event;
                    event.kind = RunEvent::Kind::Frame;
                    event.code = direction;
                    Post(std::move(event));
                }),
      programDirectory_(DefaultProgramDirectory()), firmwareGiven_(!firmwarePath.empty()),
      unattended_(unattended), waker_(dispatcher_.CreateWaker([this] { DispatchNextEvent(); })) {
    firmware_.path = std::move(firmwarePath);
    InstallStringTableErrorTexts();
    // The module handler and the frame log share hooks_, which is how the connection's frames
    // reach the log.
    moduleHandler_.SetHookList(&hooks_);
    frameLog_.Start(hooks_);
}

UpdateRun::~UpdateRun() {
    // Shutdown joins the workers first, so none of them writes to the log while it is closed or
    // its file removed.
    Shutdown();
    if (keepLog_ || keepLogAlways_) {
        log_.Close();
    } else {
        log_.RemoveFile();
    }
}

void UpdateRun::Shutdown() {
    // The workers are stopped before the frame log and the connection, so no worker is still using
    // either when they go.
    StopWorkers();
    frameLog_.Stop();
    moduleHandler_.Close(false);
}

void UpdateRun::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    // Once stopping_ is set, every Pause returns false at once and ends that worker's wait. join
    // then waits for each thread to reach its end.
    for (std::thread* t : {&queryThread_, &loaderThread_, &updateThread_}) {
        if (t->joinable()) {
            t->join();
        }
    }
}

bool UpdateRun::Pause(WorkflowTimings::Ms duration) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    // True when the whole duration passed. False as soon as a stop or cancel is set, which callers
    // treat as an order to abort.
    return !stopWake_.wait_for(lock, duration, [this] { return stopping_ || cancelled_; });
}

bool UpdateRun::Cancel() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        // Once erasing has begun, a cancel is refused, so the step that changes flash runs to its
        // end. After BeginErase, Pause can therefore only be cut short by a stop.
        if (erasing_) {
            return false;
        }
        cancelled_ = true;
    }
    stopWake_.notify_all();
    return true;
}

bool UpdateRun::CancelRequested() const {
    std::lock_guard<std::mutex> lock(stopMutex_);
    return cancelled_;
}

bool UpdateRun::BeginErase() {
    std::lock_guard<std::mutex> lock(stopMutex_);
    // Checked under the same lock as Cancel, so a cancel either lands before erasing starts, and
    // the step ends here, or it is refused.
    if (cancelled_) {
        return false;
    }
    erasing_ = true;
    return true;
}

// --- Events -----------------------------------------------------------------------------------

void UpdateRun::Post(RunEvent event) {
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events_.push_back(std::move(event));
    }
    // Woken outside the lock, with one wake per event to match DispatchNextEvent taking one event
    // per call.
    waker_->Wake();
}

void UpdateRun::DispatchNextEvent() {
    RunEvent event;
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        if (events_.empty()) {
            return;
        }
        event = std::move(events_.front());
        events_.pop_front();
    }
    // Runs on the owner's thread, so observer calls and the done handlers never run on a worker.
    switch (event.kind) {
    case RunEvent::Kind::Progress:
        observer_.OnProgressText(event.text, event.code);
        break;
    case RunEvent::Kind::Phase:
        observer_.OnPhase(static_cast<RunPhase>(event.code), event.image);
        break;
    case RunEvent::Kind::Transfer:
        observer_.OnTransferProgress({event.image, event.first, event.second});
        break;
    case RunEvent::Kind::FlashPoll:
        observer_.OnFlashPoll(static_cast<int>(event.first), static_cast<int>(event.second));
        break;
    case RunEvent::Kind::Frame:
        // Writes one queued frame of that direction, matching the one wake made per frame.
        frameLog_.DeliverNext(event.code);
        break;
    case RunEvent::Kind::QueryDone:
        HandleQueryDone(static_cast<QueryResult>(event.code), event.text);
        break;
    case RunEvent::Kind::LoaderDone:
        HandleLoaderDone(event.code);
        break;
    case RunEvent::Kind::UpdateDone:
        HandleUpdateDone(event.code);
        break;
    }
}

void UpdateRun::PostProgress(const std::string& identifier, int target) {
    RunEvent event;
    event.kind = RunEvent::Kind::Progress;
    event.code = target;
    // The text is resolved when the event is posted, so IDS_UPDATELOADER_VERSION shows the loader
    // version as it stood at that moment.
    event.text = ProgressText(identifier);
    Post(std::move(event));
}

void UpdateRun::PostPhase(RunPhase phase, int loaderImage) {
    RunEvent event;
    event.kind = RunEvent::Kind::Phase;
    event.code = static_cast<int>(phase);
    event.image = loaderImage;
    Post(std::move(event));
}

void UpdateRun::PostTransfer(int image, std::size_t sent, std::size_t total) {
    RunEvent event;
    event.kind = RunEvent::Kind::Transfer;
    event.image = image;
    event.first = sent;
    event.second = total;
    Post(std::move(event));
}

void UpdateRun::WaitFrameLogDelivered() {
    Stopwatch watch;
    // Waits up to kFrameLogDeliveryMs, in 1 ms pauses, until the owner thread has emptied both
    // direction queues. A stop or cancel ends the wait early.
    while (frameLog_.Queued(IOHook::kSent) + frameLog_.Queued(IOHook::kReceived) > 0 &&
           watch.Elapsed() < kFrameLogDeliveryMs) {
        if (!Pause(WorkflowTimings::Ms(1))) {
            return;
        }
    }
}

void UpdateRun::LogText(const char* identifier) {
    log_.WriteLine(GetString(identifier));
}

// --- Texts ------------------------------------------------------------------------------------

std::string UpdateRun::ProgressText(const std::string& identifier) const {
    // IDS_EMPTY clears the text line instead of looking up a string.
    if (identifier == "IDS_EMPTY") {
        return {};
    }
    if (identifier == "IDS_UPDATELOADER_VERSION") {
        // The only progress text that takes a value: the loader version as read so far.
        return FormatWith(GetString(identifier), loaderVersion_);
    }
    return GetString(identifier);
}

std::string UpdateRun::UpdateErrorText(UpdateResult result) {
    const std::string id = UpdateErrorTextId(result);
    return id.empty() ? std::string() : GetString(id);
}

std::string UpdateRun::ResultText(UpdateResult result) const {
    std::string text = UpdateErrorText(result);
    // The mismatch text takes the version the module reports first, then the image's version.
    if (result == kUpdateVersionMismatch) {
        text = FormatWith(FormatWith(text, currentFirmwareVersion_), firmware_.imageVersion);
    }
    return text;
}

bool UpdateRun::FamilyMismatch() const {
    const int target = firmware_.deviceType;
    const bool known = target == kFirmwareFamilyBRN || target == kFirmwareFamilyWenlo ||
                       target == kFirmwareFamilyFND;
    // A firmware family outside the three known ones never counts as a mismatch. Wenlo firmware on
    // a device reporting BRN does.
    return known && target != deviceInfo_.familyCode;
}

std::string UpdateRun::FamilyWarningTextId() const {
    if (!FamilyMismatch()) {
        return {};
    }
    if (deviceInfo_.familyCode == DeviceInfo::kFamilyUnknown) {
        return "IDS_FAMILY_NOT_READ"; // nothing is known to differ
    }
    if (firmware_.familyGuessed) {
        return "IDS_IMAGE_FAMILY_UNKNOWN";
    }
    // Reached only when the device's family is known, the image names its own family, and the two
    // differ.
    switch (firmware_.deviceType) {
    case kFirmwareFamilyWenlo:
        return "IDS_FLASHING_ENCODER_DEVICE_DECODER";
    case kFirmwareFamilyBRN:
        return "IDS_FLASHING_DECODER_DEVICE_ENCODER";
    default:
        // FND firmware, the remaining known family, reaches this default.
        return "IDS_FLASHING_DECODER_DEVICE_STEREO_GENERATOR";
    }
}

std::string UpdateRun::LoaderWarningTextId() const {
    return firmware_.deviceType == kFirmwareFamilyBRN ? "IDS_UPDATELOADER_UPDATE_NEEDED_BRN"
                                                      : "IDS_UPDATELOADER_UPDATE_NEEDED";
}

std::string UpdateRun::DowngradeTextId() const {
    return firmware_.deviceType == kFirmwareFamilyBRN ? "IDS_DOWNGRADE_NOT_POSSIBLE_BRN"
                                                      : "IDS_DOWNGRADE_NOT_POSSIBLE";
}

DeviceReport UpdateRun::Report() const {
    DeviceReport report;
    report.moduleState = deviceStatus_;
    report.appVersion = currentFirmwareVersion_;
    report.loaderVersion = loaderVersion_;
    report.familyCode = deviceInfo_.familyCode;
    report.typeName = deviceInfo_.typeName;
    report.serialNumber = deviceInfo_.serialNumber;
    report.mac = queryMac_;
    report.firmwareVersion = firmware_.version;
    report.netOsVersion = firmware_.netOsVersion;
    report.firmwareFamily = firmware_.deviceType;
    report.firmwareFamilyGuessed = firmware_.familyGuessed;
    report.imageVersion = firmware_.imageVersion;
    // Zero while no file has been read.
    report.imageSize = firmware_.bytes ? firmware_.bytes->size() : 0;
    report.imageSha256 = firmware_.sha256;
    report.imageProblemTextId = firmware_.problemTextId;
    report.verification = verification_;
    return report;
}

bool UpdateRun::EndsRun(LoaderCheckOutcome outcome) {
    // Only these two outcomes close the log and the connection in HandleLoaderDone.
    return outcome == LoaderCheckOutcome::Failed || outcome == LoaderCheckOutcome::DowngradeRefused;
}

// --- Owner-thread steps -----------------------------------------------------------------------

FirmwareChoice UpdateRun::ChooseFirmwareFile() {
    // The chooser works on a copy, which replaces firmware_ once it returns, whatever the choice.
    FirmwareFileInfo info = firmware_;
    const FirmwareChoice choice =
        ::ChooseFirmwareFile(info, programDirectory_, [this](const std::string& directory) {
            return observer_.AskForFirmwareFile(directory);
        });
    firmware_ = info;
    // Any earlier verification belonged to the previous file.
    verification_.reset();
    if (choice == FirmwareChoice::Inspected) {
        VerifyChosenImage();
    }
    return choice;
}

void UpdateRun::UseFirmwareFile(const FirmwareFileInfo& info) {
    firmware_ = info;
    verification_.reset();
    VerifyChosenImage();
}

void UpdateRun::VerifyChosenImage() {
    // A file with a known problem, or one never read and so without a hash, is not verified, and
    // verification_ stays empty.
    if (!firmware_.problemTextId.empty() || firmware_.sha256.empty()) {
        return;
    }
    // Checked against the bytes that will be written, before anything can be started.
    VerificationRequest request = verificationRequest_;
    request.imagePath = firmware_.path;
    request.imageSha256 = firmware_.sha256;
    verification_ = VerifyImage(request);
    // A rejection becomes the file's problem text, the same way as a file that cannot be flashed.
    if (!verification_->accepted) {
        firmware_.problemTextId = verification_->messageId;
    }
}

bool UpdateRun::StartQuery() {
    // Refuses while any worker thread still runs.
    if (WorkerRunning()) {
        return false;
    }
    // A log kept by an earlier failed run (of this run object, or of an earlier program run for
    // the first query) keeps its contents under a name with its date and time.
    const bool keepPreviousLog = !logStarted_ || keepLog_;
    // Clears what an earlier query, check or update of this object found, so none of it carries
    // into the new run.
    keepLog_ = false;
    deviceReady_ = false;
    loaderUpdateNeeded_ = false;
    loaderWasRunning_ = false;
    switchedToLoader_ = false;
    loaderVersion_.clear();
    queryMac_.reset();
    update_ = UpdateReport{};
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        // A new query starts uncancelled and not erasing; a cancel from an earlier run does not
        // carry over.
        cancelled_ = false;
        erasing_ = false;
    }
    // The directory is chosen once per object, and an explicit log file skips the choice.
    if (logFile_.empty() && logDirectory_.empty()) {
        logDirectory_ = ChooseLogDirectory(programDirectory_, PerUserDataDirectory());
    }
    const std::string logPath =
        !logFile_.empty() ? logFile_
                          : Utf8FromPath(PathFromUtf8(logDirectory_) / UpdateLog::kFileName);
    // Closed before KeepPrevious, so the file it may rename is not held open.
    log_.Close();
    previousLog_ = keepPreviousLog ? UpdateLog::KeepPrevious(logPath) : std::string();
    // A log that could not be created drops its lines; the query still runs.
    log_.OpenLogFile(logPath);
    logStarted_ = true;
    WriteLogHeader();
    // The query runs on its own thread and reports back through a QueryDone event.
    queryThread_ = std::thread([this] { QueryThread(); });
    return true;
}

bool UpdateRun::StartLoaderCheck() {
    if (WorkerRunning() || !ImageAcceptable()) {
        return false;
    }
    if (deviceStatus_ == kStatusLoader) {
        // The loader already runs and its version was read by the query.
        RunEvent event;
        event.kind = RunEvent::Kind::LoaderDone;
        event.code = kUpdateOk;
        // Posted rather than handled at once, so the result reaches the observer along the same
        // event path as a real check.
        Post(std::move(event));
        return true;
    }
    // Called directly, since this code runs on the owner's thread.
    observer_.OnProgressText(GetString("IDS_STARTING_UPDATELOADER"), kProgressCheckStatus);
    loaderThread_ = std::thread([this] { LoaderThread(); });
    return true;
}

bool UpdateRun::StartUpdate() {
    if (WorkerRunning() || !ImageAcceptable()) {
        return false;
    }
    observer_.OnProgressText(GetString("IDS_DOWNLOADING_FIRMWARE"), kProgressUpdateStatus);
    // The report starts fresh, with versionBefore and macBefore taken from the query.
    update_ = UpdateReport{};
    update_.versionBefore = currentFirmwareVersion_;
    update_.macBefore = queryMac_;
    updateThread_ = std::thread([this] { UpdateThread(); });
    return true;
}

void UpdateRun::CloseLogAndConnection() {
    log_.Close();
    if (moduleHandler_.IsOpen()) {
        moduleHandler_.Close(false);
    }
    // Cleared so that only a new query makes the module ready again.
    deviceReady_ = false;
}

bool UpdateRun::LeaveLoaderOnCancel() {
    // Only a module that this run moved into the loader is sent back. One the query already found
    // there (loaderWasRunning_) stays, and nothing is done while a worker runs or without an open
    // connection.
    if (WorkerRunning() || loaderWasRunning_ || deviceStatus_ != kStatusLoader ||
        !moduleHandler_.IsOpen()) {
        return false;
    }
    LeaveUpdateLoader();
    return true;
}

// --- Result handlers --------------------------------------------------------------------------

void UpdateRun::HandleQueryDone(QueryResult result, const std::string& errorText) {
    // The worker posted this event as its last step, so the join returns promptly.
    if (queryThread_.joinable()) {
        queryThread_.join();
    }
    // Either running state counts as an answer; connect and communication failures do not.
    const bool answered = result == kQueryLoaderRunning || result == kQueryApplicationRunning;
    if (answered) {
        deviceReady_ = true;
        if (!ImageAcceptable()) {
            // Nothing is started with a file that cannot be flashed as it was checked.
            log_.WriteErrorLine(GetString(firmware_.problemTextId));
            // The log is kept, so the reason stays on disk.
            keepLog_ = true;
        }
    } else {
        log_.WriteErrorLine(GetString(
            result == kQueryConnectFailed ? "IDS_CONNECTIONERROR" : "IDS_COMMUNICATION_PROBLEMS"));
        if (!errorText.empty()) {
            log_.WriteLine(errorText);
        }
    }
    QueryReport report;
    report.result = result;
    report.errorText = errorText;
    report.device = Report();
    observer_.OnQueryDone(report);
    // An unattended run moves on by itself only when nothing needs the user: a known family
    // mismatch or an unacceptable image holds it on this page.
    if (answered && unattended_ && !FamilyMismatch() && ImageAcceptable()) {
        observer_.OnMoveTo(RunPage::Check);
    }
}

void UpdateRun::LogLoaderAndNetOsVersions() {
    // For example, a loader version "2.1" gives "Updateloader: 2.1, " followed by the Net+OS label
    // and the firmware's Net+OS version.
    log_.WriteLine(kLogLoaderPrefix + loaderVersion_ + kLogSeparator +
                   GetString("IDS_NETOS_VERSION_OF_FIRMWARE") + firmware_.netOsVersion);
}

void UpdateRun::HandleLoaderDone(UpdateResult result) {
    if (loaderThread_.joinable()) {
        loaderThread_.join();
    }
    LoaderCheckOutcome outcome = LoaderCheckOutcome::Proceed;
    // A failure is checked first, then a loader that must be replaced, then one that refuses the
    // firmware. A loader that needs an update is not tested for downgrade.
    if (result != kUpdateOk) {
        outcome = LoaderCheckOutcome::Failed;
        log_.WriteErrorLine(ResultText(result));
        keepLog_ = true;
    } else if (::LoaderUpdateNeeded(loaderVersion_, firmware_.netOsVersion)) {
        outcome = LoaderCheckOutcome::LoaderUpdateNeeded;
        LogText("IDS_UPDATELOADER_UPDATE_NEEDED2");
        LogLoaderAndNetOsVersions();
        // Read by RunUpdateSteps, which then flashes the loader images before the firmware.
        loaderUpdateNeeded_ = true;
    } else if (DowngradeRefused(loaderVersion_, firmware_.netOsVersion)) {
        outcome = LoaderCheckOutcome::DowngradeRefused;
        log_.WriteLine(GetString(DowngradeTextId()));
        LogLoaderAndNetOsVersions();
    }
    // Failed and DowngradeRefused end the run here. Of the two, only the failure sets keepLog_, so
    // only it keeps the log file.
    if (EndsRun(outcome)) {
        CloseLogAndConnection();
    }
    LoaderCheckReport report;
    report.result = result;
    report.outcome = outcome;
    report.loaderVersion = loaderVersion_;
    observer_.OnLoaderCheckDone(report);
    // A needed loader update waits for the user unless the run is unattended.
    if (outcome == LoaderCheckOutcome::Proceed ||
        (outcome == LoaderCheckOutcome::LoaderUpdateNeeded && unattended_)) {
        observer_.OnMoveTo(RunPage::Update);
    }
}

void UpdateRun::HandleUpdateDone(UpdateResult result) {
    if (updateThread_.joinable()) {
        updateThread_.join();
    }
    const bool succeeded = UpdateSucceeded(result);
    if (succeeded) {
        // A MAC address left wrong keeps the log, although the update counts as a success.
        if (MacLeftUncorrected(result)) {
            keepLog_ = true;
        }
        LogText("IDS_SUCCESS");
        log_.WriteLine(GetString("IDS_CURRENT_FIRMWARE_VERSION") + " " + currentFirmwareVersion_);
        if (result == kUpdateMacCorrected) {
            LogText("IDS_MAC_CORRECTED");
        } else if (MacLeftUncorrected(result)) {
            LogText("IDS_MAC_UNCORRECTED");
            log_.WriteLine(UpdateErrorText(result));
        }
    } else {
        log_.WriteErrorLine(GetString("IDS_FLASHING_FAILED"));
        log_.WriteLine(ResultText(result));
        // After an erase, UpdateThread does not send the module back to its application, so the
        // log notes that it stays in the loader.
        if (update_.erased) {
            LogText("IDS_MODULE_STAYS_IN_LOADER");
        }
        keepLog_ = true;
    }
    // Success or failure, the run ends here: the log and the connection are closed.
    CloseLogAndConnection();
    UpdateReport report = update_;
    report.result = result;
    observer_.OnUpdateDone(report);
    // Only an unattended success finishes on its own; a failure is left to the front end.
    if (succeeded && unattended_) {
        observer_.OnFinished();
    }
}

// --- Connection -------------------------------------------------------------------------------

bool UpdateRun::OpenConnection(std::string* errorText) {
    // The parameters are copied in on every open, so changed connection settings take effect on
    // the next open or reconnect.
    TCP_ConnectionParams params;
    params.SetHost(connectionParams_.host);
    params.port = connectionParams_.port;
    params.connectTimeout = connectionParams_.connectTimeout;
    params.readTimeout = connectionParams_.readTimeout;
    params.sendTimeout = connectionParams_.sendTimeout;
    moduleHandler_.SetConnectionParams(params);

    const UECP_IO_Error e = moduleHandler_.Open();
    if (e != IDS_ERR_OK) {
        // Callers without an error text, such as Reconnect, get no log line for a failed attempt.
        if (errorText == nullptr) {
            return false;
        }
        *errorText = ErrorCodeText(e);
        // The kind of connect failure adds a reason, with the host in its first "%s" and the port
        // in its second. None adds nothing.
        const char* why = nullptr;
        switch (moduleHandler_.LastConnectFailure()) {
        case TCP_UECP_IO_2::ConnectFailure::Unresolved:
            why = "IDS_CONNECT_FAILED_UNRESOLVED";
            break;
        case TCP_UECP_IO_2::ConnectFailure::Refused:
            why = "IDS_CONNECT_FAILED_REFUSED";
            break;
        case TCP_UECP_IO_2::ConnectFailure::TimedOut:
            why = "IDS_CONNECT_FAILED_TIMED_OUT";
            break;
        case TCP_UECP_IO_2::ConnectFailure::None:
            break;
        }
        if (why != nullptr) {
            *errorText += " " + FormatWith(FormatWith(GetString(why), connectionParams_.host),
                                           std::to_string(connectionParams_.port));
        }
        log_.WriteLine(GetString("IDS_LOG_CONNECTION_OPEN_FAILURE") + *errorText);
        return false;
    }
    LogText("IDS_LOG_CONNECTION_OPEN_SUCCESS");
    if (errorText != nullptr) {
        errorText->clear();
    }
    return true;
}

bool UpdateRun::Reconnect() {
    // Waits reconnectPause before the first of reconnectAttempts opens, with reconnectRetryPause
    // between attempts. A stop or cancel during any pause gives false. With zero attempts it
    // returns false after the first pause.
    moduleHandler_.Close(false);
    if (!Pause(timings_.reconnectPause)) {
        return false;
    }
    for (int attempt = 0; attempt < timings_.reconnectAttempts; ++attempt) {
        if (OpenConnection(nullptr)) {
            return true;
        }
        if (!Pause(timings_.reconnectRetryPause)) {
            return false;
        }
    }
    return false;
}

// --- Query ------------------------------------------------------------------------------------

void UpdateRun::QueryThread() {
    RunEvent event;
    event.kind = RunEvent::Kind::QueryDone;
    // The error text is filled through the event's own field and travels with it to
    // HandleQueryDone.
    event.code = RunQuery(event.text);
    Post(std::move(event));
}

QueryResult UpdateRun::RunQuery(std::string& errorText) {
    if (!OpenConnection(&errorText)) {
        return kQueryConnectFailed;
    }
    LogText("IDS_LOG_GET_CURRENT_STATUS");
    // deviceStatus_ is written on this worker and read by the owner only after the QueryDone
    // event.
    UECP_IO_Error e = moduleHandler_.GetModuleStatus(deviceStatus_, kAddress);
    if (e != IDS_ERR_OK) {
        errorText = ErrorCodeText(e);
        return kQueryCommunicationFailed;
    }
    if (deviceStatus_ == kStatusApplication) {
        LogText("IDS_LOG_GET_BRIDGE_VERSION");
        std::string version;
        e = moduleHandler_.GetBridgeVersion(version, kAddress);
        if (e != IDS_ERR_OK) {
            errorText = ErrorCodeText(e);
            return kQueryCommunicationFailed;
        }
        PostProgress("IDS_GET_DEVICE_INFO", kProgressInfoStatus);
        // Set only once the version was read, so a failed read leaves the earlier value.
        currentFirmwareVersion_ = version;
        const QueryResult result = QueryDeviceInfo(errorText);
        // The MAC address is read only when asked for and only after the device-info step. A
        // failed read leaves queryMac_ empty without failing the query.
        if (result == kQueryApplicationRunning && readMacInQuery_) {
            MacAddress mac{};
            if (moduleHandler_.GetMacAddress(mac, kAddress) == IDS_ERR_OK) {
                queryMac_ = mac;
            }
        }
        return result;
    }
    // Every status other than the application's counts as the update loader.
    currentFirmwareVersion_ = kUnknownText;
    deviceInfo_.typeName = kUnknownText;
    deviceInfo_.serialNumber = kUnknownText;
    // Marks the loader as found rather than started by this run, so LeaveLoaderOnCancel and
    // RestoreApplication leave it running.
    loaderWasRunning_ = true;
    std::string version;
    // A failed version read does not fail the query; loaderVersion_ then stays empty.
    if (moduleHandler_.LoaderGetVersion(version) == IDS_ERR_OK) {
        loaderVersion_ = version;
    }
    return kQueryLoaderRunning;
}

QueryResult UpdateRun::QueryDeviceInfo(std::string& errorText) {
    // Families are tried BRN, then Wenlo, then FND, and IDS_ERR_NACK_3 from one handler moves on
    // to the next.
    UECP_IO_Error e =
        WithFamilyHandler<BRN_UECPMessageHandler>(moduleHandler_, [this](auto& family) {
            return family.GetDeviceInfo(deviceInfo_, kAddress);
        });
    if (e == IDS_ERR_NACK_3) {
        e = WithFamilyHandler<Wenlo_UECPMessageHandler>(moduleHandler_, [this](auto& family) {
            return family.GetDeviceInfo(deviceInfo_, kAddress);
        });
    }
    if (e == IDS_ERR_NACK_3) {
        // An FND device is identified only through its own request, which takes no address.
        e = WithFamilyHandler<FND_UECPMessageHandler>(
            moduleHandler_, [this](auto& family) { return family.GetDeviceInfo(deviceInfo_); });
    }
    if (e == IDS_ERR_OK) {
        return kQueryApplicationRunning;
    }
    // A module that refuses every device-info request, or does not acknowledge one, still counts
    // as a running application with unknown type and serial number.
    if (e == IDS_ERR_NACK_3 || e == IDS_ERR_NO_ACK) {
        deviceInfo_.typeName = kUnknownText;
        deviceInfo_.serialNumber = kUnknownText;
        if (e == IDS_ERR_NO_ACK) {
            // After a missing acknowledgement the connection is reopened before any later request.
            moduleHandler_.Close(false);
            moduleHandler_.Open();
        }
        return kQueryApplicationRunning;
    }
    errorText = ErrorCodeText(e);
    return kQueryCommunicationFailed;
}

// --- Loader check -----------------------------------------------------------------------------

void UpdateRun::LoaderThread() {
    // The file is read again first, so a change since it was checked stops the check before the
    // module is touched.
    UpdateResult r = RecheckImage();
    if (r == kUpdateOk) {
        r = EnterUpdateLoader(false);
    }
    // A loader entered just now is left again at once when it would refuse the firmware, so the
    // module runs its application again.
    if (r == kUpdateOk && DowngradeRefused(loaderVersion_, firmware_.netOsVersion)) {
        // The loader would refuse the firmware: back to the application.
        LeaveUpdateLoader();
    } else if (r != kUpdateOk) {
        // On failure, a module this run put into the loader is sent back to its application.
        RestoreApplication();
    }
    RunEvent event;
    event.kind = RunEvent::Kind::LoaderDone;
    event.code = r;
    Post(std::move(event));
}

UpdateResult UpdateRun::EnterUpdateLoader(bool onUpdatePage) {
    // Progress goes to the page that made the call: the check page for the loader check, the
    // update page after an intermediate loader.
    const int target = onUpdatePage ? kProgressUpdateStatus : kProgressCheckStatus;
    // A module already in the loader skips the switch and only has its status and version read.
    if (deviceStatus_ == kStatusApplication) {
        PostPhase(RunPhase::EnterLoader);
        LogText("IDS_LOG_STARTING_UPDATE");
        PostProgress("IDS_STARTING_UPDATELOADER", target);
        const UECP_IO_Error e = moduleHandler_.StartUpdateLoader(kAddress);
        if (e == IDS_ERR_NO_ACK) {
            // The request may have got through all the same: ask what runs now.
            int status = 0;
            // Only a module that still runs its application counts as a failed switch. Any other
            // answer, or none, goes on to reconnect.
            if (moduleHandler_.GetModuleStatus(status, kAddress) == IDS_ERR_OK &&
                status == kStatusApplication) {
                return kUpdateLoaderNotRunning;
            }
        } else if (e != IDS_ERR_OK) {
            return kUpdateCommunicationProblems;
        }
        // Set before reconnecting, so after a failed reconnect RestoreApplication still tries to
        // leave the loader.
        switchedToLoader_ = true;
        LogText("IDS_CONNECTING_UPDATELOADER");
        PostProgress("IDS_CONNECTING_UPDATELOADER", target);
        if (!Reconnect()) {
            return kUpdateCannotConnectLoader;
        }
    }
    LogText("IDS_LOG_GET_STATUS_AND_VERSION");
    // deviceStatus_ is refreshed here, so later steps and RunMacCheck see what the module now
    // runs.
    if (moduleHandler_.GetModuleStatus(deviceStatus_, kAddress) != IDS_ERR_OK) {
        return kUpdateCommunicationProblems;
    }
    if (deviceStatus_ != kStatusLoader) {
        return kUpdateLoaderNotRunning;
    }
    std::string version;
    if (moduleHandler_.LoaderGetVersion(version) != IDS_ERR_OK) {
        return kUpdateCommunicationProblems;
    }
    loaderVersion_ = version;
    return kUpdateOk;
}

bool UpdateRun::RestartModule() {
    // LoaderRestart is sent only after LoaderRequestRestart returned OK. A request that is not
    // acknowledged skips it, yet still returns true.
    UECP_IO_Error e = moduleHandler_.LoaderRequestRestart();
    if (e == IDS_ERR_OK) {
        e = moduleHandler_.LoaderRestart();
    }
    return RestartAccepted(e);
}

void UpdateRun::LeaveUpdateLoader() {
    // Unlike RestartModule, a request that is not acknowledged still goes on to LoaderRestart, and
    // nothing is returned.
    if (RestartAccepted(moduleHandler_.LoaderRequestRestart())) {
        moduleHandler_.LoaderRestart();
    }
}

// --- Update -----------------------------------------------------------------------------------

void UpdateRun::UpdateThread() {
    RunEvent event;
    event.kind = RunEvent::Kind::UpdateDone;
    // The file is compared with the checked bytes again before anything is sent.
    event.code = RecheckImage();
    if (event.code == kUpdateOk) {
        event.code = RunUpdateSteps();
    }
    // Once erased is set, RestoreApplication is skipped, since the module's flash may already have
    // changed.
    if (!UpdateSucceeded(event.code) && !update_.erased) {
        RestoreApplication();
    }
    Post(std::move(event));
}

UpdateResult UpdateRun::RecheckImage() const {
    FirmwareFileInfo now;
    // The file counts as changed when it is unreadable now, was never read, or differs in size or
    // hash.
    if (!ReadFirmwareFile(firmware_.path, now) || firmware_.bytes == nullptr ||
        now.bytes->size() != firmware_.bytes->size() || now.sha256 != firmware_.sha256) {
        return kUpdateImageChanged;
    }
    return kUpdateOk;
}

void UpdateRun::RestoreApplication() {
    // Only a loader switch made by this run is undone.
    if (!switchedToLoader_) {
        return;
    }
    if (!moduleHandler_.IsOpen() && !OpenConnection(nullptr)) {
        return;
    }
    int status = 0;
    // If the application already runs, only the flag is cleared and nothing is logged.
    if (moduleHandler_.GetModuleStatus(status, kAddress) == IDS_ERR_OK &&
        status == kStatusApplication) {
        switchedToLoader_ = false;
        return;
    }
    LeaveUpdateLoader();
    switchedToLoader_ = false;
    // deviceStatus_ is set without reading it back from the module.
    deviceStatus_ = kStatusApplication;
    LogText("IDS_LOG_LOADER_LEFT_NOTHING_WRITTEN");
}

void UpdateRun::WriteLogHeader() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    log_.WriteLine(
        FormatWith(FormatWith(GetString("IDS_LOG_HEADER_PROGRAM"), ZELTA_VERSION_TEXT), date));
    log_.WriteLine(
        FormatWith(GetString("IDS_LOG_HEADER_MODULE"), std::string(connectionParams_.host) + ":" +
                                                           std::to_string(connectionParams_.port)));
    const std::size_t size = firmware_.bytes ? firmware_.bytes->size() : 0;
    log_.WriteLine(
        FormatWith(FormatWith(FormatWith(GetString("IDS_LOG_HEADER_FIRMWARE"), firmware_.path),
                              std::to_string(size)),
                   firmware_.sha256.empty() ? std::string("???") : firmware_.sha256));
}

void UpdateRun::LogTextLine(const std::string& text) {
    log_.WriteLine(text);
}

UpdateResult UpdateRun::RunUpdateSteps() {
    // With a loader update, the intermediate loader is flashed first when needed, then the
    // second-generation one, and only then the firmware. Each failure ends the sequence with its
    // own result.
    if (loaderUpdateNeeded_) {
        if (IntermediateLoaderNeeded(loaderVersion_)) {
            std::vector<uint8_t> image;
            PostPhase(RunPhase::LoaderImage, kLoaderResourceIntermediate);
            // Recorded before the image is loaded, so the report also lists an image whose step
            // failed.
            update_.loaderImages.push_back(kLoaderResourceIntermediate);
            UpdateResult r = ::LoadLoaderImage(kLoaderImageIntermediate, image);
            if (r == kUpdateOk) {
                r = RunUpdateStep(image.data(), image.size(), kStepIntermediateLoader);
            }
            if (r != kUpdateOk) {
                return r;
            }
        }
        std::vector<uint8_t> image;
        PostPhase(RunPhase::LoaderImage, kLoaderResourceV2);
        update_.loaderImages.push_back(kLoaderResourceV2);
        UpdateResult r = ::LoadLoaderImage(kLoaderImageV2, image);
        if (r == kUpdateOk) {
            r = RunUpdateStep(image.data(), image.size(), kStepLoaderV2);
        }
        if (r != kUpdateOk) {
            return r;
        }
    }
    // The bytes checked before the loader started, not the file as it is now.
    const std::vector<uint8_t>& firmware = *firmware_.bytes;
    // firmware_.bytes is set here, because RecheckImage returned OK only with bytes present.
    UpdateResult r = RunUpdateStep(firmware.data(), firmware.size(), kStepFirmware);
    if (r == kUpdateOk) {
        // The MAC check follows only a successful firmware step.
        r = RunMacCheck();
    }
    return r;
}

UpdateResult UpdateRun::RunUpdateStep(const uint8_t* bytes, std::size_t size, int kind) {
    // Indexed by kind, which is 0, 1 or 2 as the kStep constants give.
    static constexpr const char* kTitles[] = {"IDS_STEP_UPDATELOADER_UPDATE",
                                              "IDS_STEP_UPDATELOADER_UPDATE_V2",
                                              "IDS_STEP_APPLICATION_UPDATE"};
    const char* transferText =
        kind == kStepFirmware ? "IDS_DOWNLOADING_FIRMWARE" : "IDS_DOWNLOADING_UPDATELOADER";
    // Loader images go to offset 0, the firmware to the application offset.
    const uint32_t offset =
        kind == kStepFirmware ? Quarvo_UECPMessageHandler::kApplicationOffset : 0;

    PostProgress(kTitles[kind], kProgressUpdateStepTitle);
    if (!Pause(timings_.stepTitlePause) || !BeginErase()) {
        // Nothing erased yet: UpdateThread restarts a module this run put into its loader.
        return kUpdateCommunicationProblems;
    }
    PostPhase(RunPhase::Erase);
    LogText("IDS_LOG_RESET_FLASH_DATA");
    PostProgress("IDS_UPDATELOADER_VERSION", kProgressUpdateDetail);
    // From here on the module's flash may have changed, whatever the answer says.
    update_.erased = true;
    // A failed reset leaves erased set, so the module is not sent back to its application.
    if (moduleHandler_.LoaderResetFlash() != IDS_ERR_OK) {
        return kUpdateCommunicationProblems;
    }

    // The data transfer writes no frame lines.
    frameLog_.Stop();
    PostPhase(RunPhase::Transfer);
    LogText(transferText);
    PostProgress(transferText, kProgressUpdateStatus);
    // A stop during this pause leaves sent false and skips the loop. The frame log is still
    // restarted, and the step ends with a sending error.
    bool sent = Pause(timings_.transferPause);
    const int image = kind == kStepIntermediateLoader ? kLoaderResourceIntermediate
                      : kind == kStepLoaderV2         ? kLoaderResourceV2
                                                      : 0;
    // Progress is what the module's TCP has acknowledged, not what this machine has buffered:
    // the send buffer is kept small, so that figure runs at most a buffer ahead of the module.
    moduleHandler_.ResetLoaderDataCount();
    PostTransfer(image, 0, size);
    // Chunks are at most kMaxWriteData bytes. With a limit of 1024, for example, a 2500-byte image
    // goes as 1024, 1024 and 452.
    for (std::size_t done = 0; sent && done < size;) {
        const int count = static_cast<int>(
            std::min<std::size_t>(size - done, Quarvo_UECPMessageHandler::kMaxWriteData));
        if (moduleHandler_.LoaderWriteData(bytes + done, count) != IDS_ERR_OK) {
            sent = false;
            break;
        }
        done += static_cast<std::size_t>(count);
        // The progress reports acknowledged bytes, which may lag behind done.
        PostTransfer(image, static_cast<std::size_t>(moduleHandler_.LoaderDataAcknowledged()),
                     size);
    }
    // The next request's time-out starts only once the data has left: on a slow link it would
    // otherwise run out while the image is still on its way.
    if (sent && moduleHandler_.WaitSendDrained() != IDS_ERR_OK) {
        sent = false;
    }
    // Clamped, so the reported figure never exceeds the image size.
    const std::size_t received = std::min<std::size_t>(
        static_cast<std::size_t>(moduleHandler_.LoaderDataAcknowledged()), size);
    PostTransfer(image, received, size);
    update_.bytesReceived = received;
    // Frames queued before the transfer are written before the frame log restarts, so the log
    // keeps its order.
    WaitFrameLogDelivered();
    frameLog_.Start(hooks_);
    if (!sent) {
        log_.WriteLine(
            FormatWith(FormatWith(GetString("IDS_LOG_TRANSFER_RECEIVED"), std::to_string(received)),
                       std::to_string(size)));
        return kUpdateSendingError;
    }

    PostPhase(RunPhase::Flash);
    LogText("IDS_LOG_SET_FLASH_OFFSET_START_FLASH");
    PostProgress("IDS_FLASHING", kProgressUpdateStatus);
    if (moduleHandler_.LoaderSetFlashOffset(offset) != IDS_ERR_OK ||
        moduleHandler_.LoaderStartFlash() != IDS_ERR_OK) {
        return kUpdateStartFlashingError;
    }

    LogText("IDS_LOG_AWAIT_FLASH_END");
    const UpdateResult flashed = WaitFlashEnd();
    if (flashed != kUpdateOk || kind == kStepLoaderV2) {
        // The second-generation loader stays running for the firmware step.
        return flashed;
    }

    PostPhase(RunPhase::Restart);
    LogText("IDS_RESTARTING_DEVICE");
    PostProgress("IDS_RESTARTING_DEVICE", kProgressUpdateStatus);
    // After BeginErase a cancel is refused, so only a stop cuts this pause short.
    if (!Pause(timings_.restartPause)) {
        return kUpdateRestartError;
    }
    if (!RestartModule()) {
        return kUpdateRestartError;
    }
    PostPhase(RunPhase::Reconnect);
    LogText("IDS_CONNECTING_TO_ZELTA");
    PostProgress("IDS_CONNECTING_TO_ZELTA", kProgressUpdateStatus);
    PostProgress("IDS_EMPTY", kProgressUpdateDetail);
    if (!Reconnect()) {
        return kUpdateCannotConnectBridge;
    }
    PostPhase(RunPhase::Verify);
    LogText("IDS_LOG_GET_STATUS_AND_VERSION2");
    if (moduleHandler_.GetModuleStatus(deviceStatus_, kAddress) != IDS_ERR_OK) {
        return kUpdateCommunicationProblems;
    }
    if (deviceStatus_ != kStatusApplication) {
        // A module that comes back in the loader after a restart fails the step.
        return kUpdateLoaderRunningAfterFlash;
    }
    if (kind == kStepIntermediateLoader) {
        // The application runs with the intermediate loader installed: into that loader now.
        const UpdateResult r = EnterUpdateLoader(true);
        // The pause's result is ignored, and the entry result is returned either way.
        Pause(timings_.newLoaderPause);
        return r;
    }
    return kUpdateOk;
}

UpdateResult UpdateRun::WaitFlashEnd() {
    // Polls every flashPollInterval up to flashPollCount times; 60 polls at 1 s give up after
    // about a minute with a time-out. A negative count reports 0 polls in all and times out at
    // once.
    const int polls = timings_.flashPollCount;
    RunEvent event;
    event.kind = RunEvent::Kind::FlashPoll;
    event.second = static_cast<std::size_t>(std::max(polls, 0));
    for (int poll = 1; poll <= polls; ++poll) {
        if (!Pause(timings_.flashPollInterval)) {
            return kUpdateFlashEndError;
        }
        bool done = false;
        if (moduleHandler_.LoaderFlashStatus(done) != IDS_ERR_OK) {
            return kUpdateFlashEndError;
        }
        event.first = static_cast<std::size_t>(poll);
        // Post takes the event by value, so each poll posts a copy with its own poll number.
        Post(event);
        if (done) {
            return kUpdateOk;
        }
    }
    return kUpdateFlashEndTimeout;
}

// --- MAC address ------------------------------------------------------------------------------

UpdateResult UpdateRun::RunMacCheck() {
    // The MAC check needs the application to be running.
    if (deviceStatus_ != kStatusApplication) {
        return kUpdateLoaderRunningAfterFlash;
    }
    std::string version;
    if (moduleHandler_.GetBridgeVersion(version, kAddress) != IDS_ERR_OK) {
        return kUpdateCommunicationProblems;
    }
    currentFirmwareVersion_ = version;
    update_.versionAfter = version;
    // An application reporting a different version than the image's fails the update, even though
    // flashing succeeded.
    if (VersionsDiffer(firmware_.imageVersion, version)) {
        return kUpdateVersionMismatch;
    }

    PostPhase(RunPhase::MacCheck);
    LogText("IDS_LOG_GET_MAC_ADDRESS");
    MacAddress mac{};
    if (moduleHandler_.GetMacAddress(mac, kAddress) != IDS_ERR_OK) {
        // An address that cannot be read is not checked further, and the update counts as a plain
        // success.
        return kUpdateOk;
    }
    // Both start as the read address; macAfter changes only once a new address has been written.
    update_.macBefore = mac;
    update_.macAfter = mac;
    if (!MacAddressLost(mac)) {
        return kUpdateOk;
    }
    // When the firmware cannot take the repair, the lost address is only reported.
    if (!FirmwareSupportsMacRepair(currentFirmwareVersion_)) {
        return kUpdateMacFirmwareTooOld;
    }

    LogText("IDS_LOG_GET_SERIAL_NUMBER");
    std::string serialNumber;
    bool brnDevice = false;
    {
        // The BRN attempt also records whether the device is BRN, which decides the reboot request
        // below.
        BRN_UECPMessageHandler brn;
        if (moduleHandler_.TransferConnection(brn) != IDS_ERR_OK) {
            return kUpdateMacSerialNumberError;
        }
        const UECP_IO_Error e = brn.GetSerialNumber(serialNumber, kAddress);
        brn.TransferConnection(moduleHandler_);
        if (e == IDS_ERR_OK) {
            brnDevice = true;
        } else if (e == IDS_ERR_NACK_3) {
            const UECP_IO_Error w = WithFamilyHandler<Wenlo_UECPMessageHandler>(
                moduleHandler_, [&serialNumber](auto& wenlo) {
                    return wenlo.ReadText(kWenloSerialNumberCode, serialNumber, kSerialNumberLength,
                                          kAddress);
                });
            if (w != IDS_ERR_OK) {
                return kUpdateMacSerialNumberError;
            }
        } else {
            return kUpdateMacSerialNumberError;
        }
    }

    // A table file set in mac TableFile_ is searched alone. Otherwise the search covers the
    // directories built from the program, per-user and system config directories.
    const MacLookupResult found =
        macTableFile_.empty() ? FindMacTableEntryInDirectories(
                                    MacTableDirectories(programDirectory_, PerUserConfigDirectory(),
                                                        SystemConfigDirectory()),
                                    serialNumber)
                              : FindMacTableEntryInFile(macTableFile_, serialNumber);
    // Logs which table answered and any conflicting line before the verdict.
    if (!found.tablePath.empty()) {
        LogTextLine(MacLookupTableText(found));
    }
    if (found.conflictLine != 0) {
        LogTextLine(MacLookupConflictText(found));
    }
    if (found.status != MacLookupStatus::Found) {
        LogTextLine(MacLookupReasonText(found));
        return kUpdateMacNotFound;
    }
    const MacAddress correct = found.address;
    PostPhase(RunPhase::MacRepair);
    LogText("IDS_LOG_SET_MAC_AND_REBOOT");
    if (moduleHandler_.SetMacAddress(correct, kMacWriteTimeoutMs, kAddress) != IDS_ERR_OK) {
        return kUpdateMacSettingError;
    }
    // macAfter takes the written address once the write succeeded, even if the reboot then fails.
    update_.macAfter = correct;
    // A BRN device reboots through its family's request, and any other device through the module's
    // own.
    const UECP_IO_Error restarted =
        brnDevice ? WithFamilyHandler<BRN_UECPMessageHandler>(
                        moduleHandler_, [](auto& brn) { return brn.RebootDevice(true, kAddress); })
                  : moduleHandler_.RebootModule(kAddress);
    // A reboot that is not acknowledged still counts as corrected.
    return RestartAccepted(restarted) ? kUpdateMacCorrected : kUpdateMacRebootError;
}
