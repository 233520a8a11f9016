/*
 * Drives one module through query, loader check and update on an UpdateRun engine, turning the
 * engine's callbacks into JSON events, console lines and a final status. Run checks the image,
 * then pumps the dispatcher until step_ reaches Done, starting retries when they fall due and
 * acting on interrupts that Interrupt counts from another thread. The reports chain the steps:
 * OnQueryDone plans and starts the loader check, OnLoaderCheckDone starts the update, and
 * OnUpdateDone ends the run. Any of them may go through AttemptFailed, which schedules a retry or
 * finishes. Finish only records the outcome; Report writes it once at the end, and GetOutcome
 * hands the same data to a fleet runner.
 */
#include "cli/ModuleUpdate.h"

#include "cli/CliText.h"
#include "cli/FileSha256.h"
#include "strings/StringManager.h"
#include "workflow/FailureHints.h"
#include "workflow/FirmwareImage.h"
#include "workflow/TrustedKeys.h"
#include "workflow/Utf8Path.h"
#include "workflow/VersionText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// Minimum gap between JSON progress events; the first event of each transfer is written
// regardless.
constexpr auto kProgressEventInterval = std::chrono::milliseconds(250);
// Upper bound on each RunPending wait, so HandleInterrupts and the retry check run again at least
// this often.
constexpr uint32_t kIdleWaitMs = 200;
constexpr int kLoaderImageIntermediate = 141;
constexpr int kLoaderImageV2 = 142;

// A text the module or the query gave, or nothing when it is unknown.
std::optional<std::string> Known(const std::string& text) {
    if (text.empty() || text == "???") {
        return std::nullopt;
    }
    return text;
}

Json OrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json FamilyJson(int family) {
    const std::string name = FamilyName(family);
    return name.empty() ? Json(nullptr) : Json(name);
}

// Upper-cases the phase name and turns '-' into '_', e.g. a name "x-y" gives "IDS_CLI_PHASE_X_Y".
std::string PhaseTextId(RunPhase phase) {
    std::string name = RunPhaseName(phase);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c == '-' ? '_' : static_cast<char>(std::toupper(c)); });
    return "IDS_CLI_PHASE_" + name;
}

// A file name part made of the host: characters other than letters, digits, '.', '-' and '_'
// become '_'.
std::string FileNamePart(const std::string& text) {
    // For example, the host "fe80::1%eth0" gives "fe80__1_eth0", because ':' and '%' are replaced.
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

bool Retryable(UpdateResult result) {
    // A rerun cannot heal what lies in the image or the file: the same bytes would give the same
    // version, and a file that changed is to be checked anew.
    return result != kUpdateFileOpenError && result != kUpdateFileReadError &&
           result != kUpdateLoaderImageError && result != kUpdateVersionMismatch &&
           result != kUpdateImageChanged;
}

} // namespace

std::string MacText(const MacAddress& mac) {
    // 18 bytes hold the 17 characters plus the terminator, e.g. "00:1A:2B:3C:4D:5E".
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

WorkflowTimings CliTimings(const CliOptions& options) {
    WorkflowTimings t;
    // The short test pauses are set before the restart wait, so restartWaitSeconds overrides
    // whatever of these SetRestartWait changes.
    if (options.testTimings) {
        t.stepTitlePause = WorkflowTimings::Ms(0);
        t.transferPause = WorkflowTimings::Ms(50);
        t.flashPollInterval = WorkflowTimings::Ms(2);
        t.restartPause = WorkflowTimings::Ms(0);
        t.newLoaderPause = WorkflowTimings::Ms(0);
        t.reconnectPause = WorkflowTimings::Ms(40);
        t.reconnectRetryPause = WorkflowTimings::Ms(100);
    }
    if (options.restartWaitSeconds) {
        // Converts seconds to milliseconds with rounding, e.g. 2.5 gives 2500 ms.
        const auto wait = WorkflowTimings::Ms(
            static_cast<long long>(std::llround(*options.restartWaitSeconds * 1000)));
        t.SetRestartWait(wait);
    }
    return t;
}

ModuleUpdate::ModuleUpdate(const CliOptions& options, const WorkflowTimings& timings,
                           QueueEventDispatcher& dispatcher, const CliStreams& streams)
    : options_(options), timings_(timings), dispatcher_(dispatcher), streams_(streams),
      printer_(streams.err, streams.terminal, streams.columns, !options.quiet),
      retryPause_(timings.reconnectPause) {
    // The writer's clock starts here, so "time" in every event counts from construction.
    if (options_.json) {
        json_ = std::make_unique<JsonEventWriter>(streams_.out, options_.Device());
    }
    if (!options_.logFile.empty()) {
        logPath_ = options_.logFile;
    } else {
        std::error_code ec;
        const std::string name = "ZeltaUpdaterLog-" + FileNamePart(options_.host) + "-" +
                                 std::to_string(options_.port) + ".txt";
        logPath_ = Utf8FromPath(std::filesystem::current_path(ec) / name);
    }
}

ModuleUpdate::~ModuleUpdate() {
    // The engine was built with references to this object and to the dispatcher, so it is released
    // first, while both still exist.
    engine_.reset();
}

// Only bumps an atomic counter and passes the interrupt on to the dispatcher; Run's loop acts on
// the count on its own thread through HandleInterrupts.
void ModuleUpdate::Interrupt() {
    interrupts_.fetch_add(1);
    dispatcher_.Interrupt();
}

// --- The invocation ---------------------------------------------------------------------------

void ModuleUpdate::UseImage(const ImageInfo& image) {
    // Marks the image as given, so Run skips inspecting options_.firmwarePath.
    image_ = image;
    imageGiven_ = true;
}

// The first image serves to create the engine before any family is known; ChooseImage replaces it
// once the query has read the family.
void ModuleUpdate::SetImageChooser(ImageChooser chooser, const ImageInfo& first) {
    chooser_ = std::move(chooser);
    UseImage(first);
}

ModuleUpdate::Outcome ModuleUpdate::GetOutcome() const {
    Outcome o;
    o.status = status_;
    o.message = message_;
    o.hintId = hintId_;
    o.attempts = attempt_;
    o.durationS = durationS_;
    o.beforeApp = beforeApp_;
    o.afterApp = afterApp_;
    // A family read from the module wins over the option's; 0 means none was read.
    o.family = familyRead_ != 0 ? familyRead_ : options_.family;
    o.serial = deviceSerial_;
    o.image = image_;
    // With a chooser, an image is reported only after ChooseImage has picked one for this module.
    if (chooser_ && !imageChosen_) {
        o.image = ImageInfo{};
    }
    o.keptLog = keptLog_;
    return o;
}

int ModuleUpdate::Run() {
    start_ = Clock::now();
    if (!imageGiven_) {
        InspectImage();
    }
    if (image_.readable) {
        CreateEngine(); // reads and verifies the image before anything is sent
        verification_ = engine_->Verification();
    }
    if (json_) {
        // With a directory of images each module's image is chosen, and verified, after the
        // query has read its family.
        json_->Write("start",
                     Json{{"image", chooser_ ? DirectoryJson() : ImageJson()},
                          {"verification", chooser_ ? Json(nullptr) : VerificationJson()}});
    }
    // With a chooser, the first image's acceptance is not required here; ChooseImage checks the
    // verification of the chosen image after the query.
    if (!image_.readable || (!chooser_ && !engine_->ImageAcceptable())) {
        // A refused verification gives its own message and hint. Any other cause, such as an
        // unreadable file or an image the engine does not accept, is reported as unreadable.
        if (verification_ && !verification_->accepted) {
            Finish(RunStatus::Refused, std::nullopt, VerificationText(*verification_),
                   verification_->hintId);
        } else {
            Finish(RunStatus::Refused, std::nullopt,
                   CliText("IDS_CLI_IMAGE_UNREADABLE", {options_.firmwarePath}),
                   "IDS_HINT_IMAGE_UNREADABLE");
        }
        // The engine is null when the image was unreadable, because CreateEngine is then never
        // called.
        if (engine_) {
            engine_->Shutdown();
            engine_.reset();
        }
        Report();
        return RunStatusExitCode(status_);
    }
    if (verification_) {
        Note(VerificationText(*verification_));
    }
    StartAttempt();
    while (step_ != Step::Done) {
        // Each pass waits at most kIdleWaitMs, or less when a retry is due sooner. For example, a
        // retry due in 80 ms gives a wait of 80, and one already overdue gives 0.
        uint32_t wait = kIdleWaitMs;
        if (retryAt_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*retryAt_ - Clock::now());
            wait = static_cast<uint32_t>(std::clamp<long long>(left.count(), 0, kIdleWaitMs));
        }
        dispatcher_.RunPending(wait);
        HandleInterrupts();
        // A retry starts only from Idle, the step AttemptFailed leaves behind when it schedules
        // one.
        if (step_ == Step::Idle && retryAt_ && Clock::now() >= *retryAt_) {
            retryAt_.reset();
            StartAttempt();
        }
    }
    // Reaching the loop requires a readable image, so CreateEngine has run and the engine exists.
    engine_->Shutdown();
    engine_.reset(); // removes the log unless it is kept
    Report();
    return RunStatusExitCode(status_);
}

void ModuleUpdate::InspectImage() {
    image_ = InspectImageFile(options_.firmwarePath);
}

// Returns an image with readable false when the path is not a regular file or hashing fails. A
// file whose header cannot be inspected is still readable, just with an empty version.
ModuleUpdate::ImageInfo ModuleUpdate::InspectImageFile(const std::string& file) {
    ImageInfo image;
    image.path = file;
    const std::filesystem::path path = PathFromUtf8(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) ||
        !Sha256OfFile(file, image.sha256, image.size)) {
        return image;
    }
    FirmwareFileInfo info;
    info.path = file;
    info.netOsVersion = "???";
    if (InspectFirmwareImage(info)) {
        image.version = NormalizedVersion(info.version);
    }
    image.netOs = info.netOsVersion;
    image.family = info.deviceType;
    image.readable = true;
    return image;
}

bool ModuleUpdate::CreateEngine() {
    // An ImageInfo without a path falls back to the firmware option.
    const std::string& path = image_.path.empty() ? options_.firmwarePath : image_.path;
    engine_ = std::make_unique<UpdateRun>(path, false, *this, dispatcher_);
    engine_->SetTimings(timings_);
    TCP_ConnectionParams params(options_.host.c_str(), options_.port);
    params.connectTimeout = static_cast<uint32_t>(options_.connectTimeoutMs);
    params.readTimeout = static_cast<uint32_t>(options_.readTimeoutMs);
    params.sendTimeout = static_cast<uint32_t>(options_.sendTimeoutMs);
    engine_->SetConnectionParams(params);
    engine_->SetReadMacInQuery(true);
    engine_->SetLogFile(logPath_);
    engine_->SetKeepLogAlways(options_.keepLog);
    if (!options_.macTable.empty()) {
        engine_->SetMacTableFile(options_.macTable);
    }
    VerificationRequest verification;
    verification.pinnedSha256 = options_.sha256;
    verification.sumsPath = options_.sumsFile;
    verification.requireVerified = options_.requireVerified;
    // Key files in the key directories that fail to load are only noted; they do not stop the run.
    TrustedKeySet keys = LoadTrustedKeys(options_.trustedKeys, TrustedKeyDirectories());
    for (const std::string& rejected : keys.rejected) {
        // The command line's values were checked; these are files of the key directories.
        Note(CliText("IDS_CLI_KEY_FILE_IGNORED", {rejected}));
    }
    verification.trustedKeys = std::move(keys.keys);
    engine_->SetVerification(std::move(verification));
    // A chosen image comes with its engine file, so the engine skips its own choice. Otherwise the
    // return value tells whether the engine inspected the file.
    if (image_.engineFile) {
        engine_->UseFirmwareFile(*image_.engineFile);
        return true;
    }
    return engine_->ChooseFirmwareFile() == FirmwareChoice::Inspected;
}

void ModuleUpdate::StartAttempt() {
    // attempt_ counts from 1. Each attempt clears the cancel flag and starts again with the query.
    ++attempt_;
    updateCancelled_ = false;
    step_ = Step::Query;
    // A query that cannot be started ends the module at once, without a retry.
    if (!engine_->StartQuery()) {
        Finish(RunStatus::Failed, std::nullopt, CliText("IDS_CLI_INTERNAL_ERROR"), {});
    }
}

void ModuleUpdate::HandleInterrupts() {
    const int received = interrupts_.load();
    // Handles every interrupt received since the last call, one at a time, so two quick interrupts
    // act as a first and then a second.
    while (handledInterrupts_ < received && step_ != Step::Done) {
        ++handledInterrupts_;
        // Once a first interrupt has set one of these flags, the next one shuts the engine down at
        // once. The hint then says whether writing had been warned about.
        const bool pending = stopAfterStep_ || updateCancelled_ || writingWarned_;
        if (pending) {
            // The second interrupt: stop at once, whatever the module is doing.
            printer_.Line(CliText("IDS_CLI_INTERRUPT_NOW"));
            engine_->Shutdown();
            Finish(RunStatus::Interrupted, std::nullopt, CliText("IDS_CLI_INTERRUPTED"),
                   writingWarned_ ? "IDS_HINT_INTERRUPTED_WRITING" : "IDS_HINT_INTERRUPTED");
            return;
        }
        switch (step_) {
        // Between attempts nothing is running, so the module finishes at once.
        case Step::Idle:
            Finish(RunStatus::Interrupted, std::nullopt, CliText("IDS_CLI_INTERRUPTED"),
                   "IDS_HINT_INTERRUPTED");
            return;
        // The query or loader check is allowed to finish; OnQueryDone or OnLoaderCheckDone sees
        // stopAfterStep_ and ends the module.
        case Step::Query:
        case Step::LoaderCheck:
            stopAfterStep_ = true;
            printer_.Line(CliText("IDS_CLI_INTERRUPT_STOPPING"));
            break;
        case Step::Update:
            // When Cancel returns false, the update goes on; the warning flag makes the next
            // interrupt a hard stop.
            if (engine_->Cancel()) {
                updateCancelled_ = true;
                printer_.Line(CliText("IDS_CLI_INTERRUPT_STOPPING"));
            } else {
                writingWarned_ = true;
                printer_.Line(CliText("IDS_CLI_INTERRUPT_WRITING"));
            }
            break;
        case Step::Done:
            return;
        }
    }
}

// --- Engine reports ---------------------------------------------------------------------------

void ModuleUpdate::OnProgressText(const std::string& text, int /*target*/) {
    if (options_.verbose && !text.empty()) {
        printer_.Line(text);
    }
}

void ModuleUpdate::OnPhase(RunPhase phase, int loaderImage) {
    if (json_) {
        json_->Write("phase",
                     Json{{"name", RunPhaseName(phase)},
                          {"loader_image", loaderImage != 0 ? Json(loaderImage) : Json(nullptr)}});
    }
    printer_.Phase(CliText(PhaseTextId(phase), {std::to_string(loaderImage)}));
}

void ModuleUpdate::OnTransferProgress(const TransferProgress& progress) {
    const auto now = Clock::now();
    // A sent count of 0 marks a new transfer: its clock restarts, and its first event is written
    // at once.
    if (progress.sent == 0) {
        transferStart_ = now;
        progressEventSent_ = false;
    }
    const double seconds = std::chrono::duration<double>(now - transferStart_).count();
    // No rate is given for the first 50 ms, and without a rate there is no ETA. For example,
    // 400000 of 1000000 bytes after 2 s gives 200000 B/s and an ETA of 3.0 s.
    const double rate = seconds > 0.05 ? static_cast<double>(progress.sent) / seconds : 0.0;
    std::optional<double> eta;
    if (rate > 0) {
        eta = static_cast<double>(progress.total - progress.sent) / rate;
    }
    if (json_ && (!progressEventSent_ || now - lastProgressEvent_ >= kProgressEventInterval)) {
        progressEventSent_ = true;
        lastProgressEvent_ = now;
        json_->Write("progress",
                     Json{{"sent", progress.sent},
                          {"total", progress.total},
                          {"rate", std::round(rate)},
                          {"eta", eta ? Json(std::round(*eta * 10) / 10) : Json(nullptr)}});
    }
    printer_.Transfer(progress.sent, progress.total, rate, eta);
}

void ModuleUpdate::OnFlashPoll(int poll, int /*maxPolls*/) {
    if (json_) {
        json_->Write("flash-poll", Json{{"count", poll}});
    }
    printer_.FlashPoll(poll);
}

void ModuleUpdate::OnQueryDone(const QueryReport& report) {
    // An interrupt during the query ends the module here, after the query and before anything is
    // planned.
    if (stopAfterStep_) {
        engine_->CloseLogAndConnection();
        Finish(RunStatus::Interrupted, std::nullopt, CliText("IDS_CLI_INTERRUPTED"),
               "IDS_HINT_INTERRUPTED");
        return;
    }
    // Any other result means the module could not be reached or talked to. It is retryable and
    // ends as Unreachable, or as Failed once writing has begun in an earlier attempt.
    if (report.result != kQueryApplicationRunning && report.result != kQueryLoaderRunning) {
        std::string message =
            GetString(report.result == kQueryConnectFailed ? "IDS_CONNECTIONERROR"
                                                           : "IDS_COMMUNICATION_PROBLEMS");
        if (!report.errorText.empty()) {
            message += " (" + report.errorText + ")";
        }
        AttemptFailed(report.result, message, QueryFailureHintId(report.result), true,
                      RunStatus::Unreachable);
        return;
    }
    const DeviceReport& d = report.device;
    const bool application = report.result == kQueryApplicationRunning;
    // Family, type, serial and application version are taken only from a module running its
    // application; a module in its loader gives only its loader version.
    const int family = application ? d.familyCode : 0;
    if (family != 0) {
        familyRead_ = family;
    }
    const auto app = application ? Known(d.appVersion) : std::nullopt;
    const auto loader = application ? std::nullopt : Known(d.loaderVersion);
    // The before values come from the first successful query only, so a retry after a partial
    // update keeps the original version and MAC. beforeLoader_ is filled by whichever query or
    // loader check first reports it.
    if (!queried_) {
        queried_ = true;
        beforeApp_ = app;
        beforeMac_ = d.mac;
    }
    if (!beforeLoader_) {
        beforeLoader_ = loader;
    }
    if (application) {
        deviceType_ = Known(d.typeName);
        deviceSerial_ = Known(d.serialNumber);
    }
    // currentApp_ follows the latest query and feeds PlanText.
    currentApp_ = app.value_or("???");
    if (json_) {
        json_->Write("query",
                     Json{{"state", application ? "application" : "loader"},
                          {"app_version", OrNull(app)},
                          {"loader_version", OrNull(loader)},
                          {"family", FamilyJson(family)},
                          {"type", application ? OrNull(Known(d.typeName)) : Json(nullptr)},
                          {"serial", application ? OrNull(Known(d.serialNumber)) : Json(nullptr)},
                          {"mac", d.mac ? Json(MacText(*d.mac)) : Json(nullptr)}});
    }

    // With a directory of images, the image is chosen now that the family is known. When
    // ChooseImage returns false, the module has already been finished.
    if (chooser_ && !ChooseImage()) {
        return;
    }

    PlanInput input;
    // The plan gets the raw version texts, not the Known ones, and gets the loader version only
    // when the module is in its loader.
    input.moduleState = application ? UpdateRun::kStatusApplication : UpdateRun::kStatusLoader;
    input.appVersion = d.appVersion;
    input.loaderVersion = application ? std::string() : d.loaderVersion;
    input.deviceFamily = familyRead_;
    input.optionFamily = options_.family;
    input.imageVersion = image_.version;
    input.imageNetOs = image_.netOs;
    input.imageFamily = image_.family;
    input.force = options_.force;
    input.allowOlder = options_.allowOlder;
    input.allowFamilyMismatch = options_.allowFamilyMismatch;
    const UpdatePlan plan = DecidePlan(input);
    // loaderImages_ holds the plan's forecast until the loader check and the update replace it.
    loaderImages_ = plan.loaderImages;
    const std::string text = PlanText(plan);
    if (json_) {
        const char* action = plan.action == PlanAction::Update      ? "update"
                             : plan.action == PlanAction::Unchanged ? "unchanged"
                                                                    : "refuse";
        json_->Write("plan", Json{{"action", action},
                                  {"loader_images",
                                   plan.loaderImages ? Json(*plan.loaderImages) : Json(nullptr)},
                                  {"reason", plan.reason},
                                  {"message", text},
                                  {"image", ImageJson()}});
    }
    // Only an update outside check mode goes on. In check mode the same plan ends as Planned after
    // disconnecting.
    if (plan.action == PlanAction::Update && !options_.check) {
        Note(text);
        step_ = Step::LoaderCheck;
        engine_->StartLoaderCheck();
        return;
    }
    engine_->CloseLogAndConnection();
    switch (plan.action) {
    case PlanAction::Refuse:
        Finish(RunStatus::Refused, std::nullopt, text, plan.hintId);
        break;
    case PlanAction::Unchanged:
        // Nothing was written, so the after values equal the before values.
        afterApp_ = beforeApp_;
        afterLoader_ = beforeLoader_;
        afterMac_ = beforeMac_;
        Finish(RunStatus::Unchanged, std::nullopt, text, {});
        break;
    case PlanAction::Update:
        Finish(RunStatus::Planned, std::nullopt, text, {});
        break;
    }
}

void ModuleUpdate::OnLoaderCheckDone(const LoaderCheckReport& report) {
    // The loader check failed; it is retried unless the result is one of the file or image results
    // that Retryable excludes.
    if (report.outcome == LoaderCheckOutcome::Failed) {
        AttemptFailed(report.result, engine_->ResultText(report.result),
                      UpdateFailureHintId(report.result), Retryable(report.result),
                      RunStatus::Unreachable);
        return;
    }
    if (!beforeLoader_) {
        beforeLoader_ = Known(report.loaderVersion);
    }
    if (report.outcome == LoaderCheckOutcome::DowngradeRefused) {
        // The engine has restarted the module into its application already.
        Finish(RunStatus::Refused, std::nullopt, GetString(engine_->DowngradeTextId()),
               "IDS_HINT_LOADER_REFUSES");
        return;
    }
    // An interrupt during the loader check ends the module here, before the update starts.
    if (stopAfterStep_) {
        engine_->LeaveLoaderOnCancel();
        engine_->CloseLogAndConnection();
        Finish(RunStatus::Interrupted, std::nullopt, CliText("IDS_CLI_INTERRUPTED"),
               "IDS_HINT_INTERRUPTED");
        return;
    }
    // The plan's forecast is replaced by what the check found: no loader images, 142 alone, or 141
    // then 142 when an intermediate loader is needed.
    loaderImages_ = std::vector<int>{};
    if (report.outcome == LoaderCheckOutcome::LoaderUpdateNeeded) {
        if (IntermediateLoaderNeeded(report.loaderVersion)) {
            loaderImages_->push_back(kLoaderImageIntermediate);
        }
        loaderImages_->push_back(kLoaderImageV2);
    }
    step_ = Step::Update;
    engine_->StartUpdate();
}

void ModuleUpdate::OnUpdateDone(const UpdateReport& report) {
    // The list of loader images the engine reports replaces the earlier forecast.
    loaderImages_ = report.loaderImages;
    // anyErased_ stays set for later attempts, so a later failure to reach the module ends as
    // Failed rather than Unreachable.
    if (report.erased) {
        anyErased_ = true;
    }
    // A cancel that took effect before anything was erased ends as Interrupted. Once the module
    // has been erased, the result is handled as usual.
    if (updateCancelled_ && !report.erased) {
        Finish(RunStatus::Interrupted, std::nullopt, CliText("IDS_CLI_INTERRUPTED"),
               "IDS_HINT_INTERRUPTED");
        return;
    }
    const UpdateResult result = report.result;
    if (UpdateSucceeded(result)) {
        afterApp_ = Known(report.versionAfter);
        afterMac_ = report.macAfter;
        if (report.loaderImages.empty()) {
            afterLoader_ = Known(engine_->LoaderVersion());
        }
        const std::string after = NormalizedVersion(report.versionAfter);
        // Compares normalized versions, and an image of unknown version skips the check. For
        // example, an image of version 1.50 and a module reporting 1.49 afterwards ends as Failed
        // with a mismatch.
        if (!image_.version.empty() && after != image_.version) {
            Finish(RunStatus::Failed, result,
                   CliText("IDS_CLI_VERSION_MISMATCH",
                           {image_.version, after.empty() ? "???" : after}),
                   "IDS_HINT_VERSION_MISMATCH");
        } else if (MacLeftUncorrected(result)) {
            Finish(RunStatus::UpdatedMacUncorrected, result, engine_->ResultText(result),
                   UpdateFailureHintId(result));
        } else {
            std::string message = GetString("IDS_SUCCESS");
            if (result == kUpdateMacCorrected) {
                message += " " + GetString("IDS_MAC_CORRECTED");
            }
            Finish(RunStatus::Updated, result, message, {});
        }
        return;
    }
    // A failure after erasing is Failed. Before erasing, file errors and a changed image are
    // Refused, and the rest are Unreachable; AttemptFailed may still retry.
    RunStatus final = report.erased ? RunStatus::Failed : RunStatus::Unreachable;
    if (result == kUpdateFileOpenError || result == kUpdateFileReadError ||
        result == kUpdateImageChanged) {
        final = report.erased ? RunStatus::Failed : RunStatus::Refused;
    }
    AttemptFailed(result, engine_->ResultText(result), UpdateFailureHintId(result),
                  Retryable(result), final);
}

// --- Outcome ----------------------------------------------------------------------------------

void ModuleUpdate::AttemptFailed(int updateResult, const std::string& message,
                                 const std::string& hintId, bool retryable, RunStatus finalStatus) {
    engine_->CloseLogAndConnection();
    if (anyErased_ && finalStatus == RunStatus::Unreachable) {
        // Writing began in an earlier attempt: the module may wait in its update loader.
        finalStatus = RunStatus::Failed;
    }
    // An interrupted step is never retried.
    if (stopAfterStep_ || updateCancelled_) {
        Finish(RunStatus::Interrupted, std::nullopt, CliText("IDS_CLI_INTERRUPTED"),
               "IDS_HINT_INTERRUPTED");
        return;
    }
    // The test attempt_ <= retries allows retries + 1 attempts in all. For example, retries 2
    // allows attempts 1, 2 and 3.
    if (retryable && attempt_ <= options_.retries) {
        if (json_) {
            json_->Write("retry", Json{{"attempt", attempt_ + 1},
                                       {"update_result", updateResult},
                                       {"message", message}});
        }
        printer_.Line(CliText("IDS_CLI_RETRY",
                              {std::to_string(attempt_), message, std::to_string(attempt_ + 1)}));
        step_ = Step::Idle;
        // The connection is closed already; Run's loop starts the next attempt once retryAt_ has
        // passed.
        retryAt_ = Clock::now() + retryPause_;
        return;
    }
    Finish(finalStatus, updateResult, message, hintId);
}

// Records the outcome and ends Run's loop. It does not touch the engine or print anything; Run and
// Report do that.
void ModuleUpdate::Finish(RunStatus status, std::optional<int> updateResult,
                          const std::string& message, const std::string& hintId) {
    status_ = status;
    updateResult_ = updateResult;
    message_ = message;
    hintId_ = hintId;
    step_ = Step::Done;
    // Clearing retryAt_ keeps any retry scheduled earlier from outliving the outcome.
    retryAt_.reset();
}

void ModuleUpdate::Note(const std::string& text) {
    if (!Quiet()) {
        printer_.Line(text);
    }
}

std::string ModuleUpdate::PlanText(const UpdatePlan& plan) const {
    const std::string image = image_.version.empty() ? "???" : image_.version;
    const std::string device = FamilyName(familyRead_ != 0 ? familyRead_ : options_.family);
    return CliText(plan.messageId, {image, currentApp_, FamilyName(image_.family),
                                    device.empty() ? "???" : device});
}

bool ModuleUpdate::ChooseImage() {
    const int family = familyRead_ != 0 ? familyRead_ : options_.family;
    // The chooser gets the family read from the module, else the option's, which is 0 when neither
    // is known.
    const std::optional<ImageInfo> chosen = chooser_(family);
    if (!chosen) {
        engine_->CloseLogAndConnection();
        imageChosen_ = false;
        const std::string name = FamilyName(family);
        const std::string text = CliText("IDS_CLI_NO_IMAGE_FOR_FAMILY",
                                         {options_.firmwarePath, name.empty() ? "???" : name});
        if (json_) {
            json_->Write("plan", Json{{"action", "refuse"},
                                      {"loader_images", Json(nullptr)},
                                      {"reason", "no-image-for-family"},
                                      {"message", text},
                                      {"image", Json(nullptr)}});
        }
        Finish(RunStatus::Refused, std::nullopt, text,
               family == 0 ? "IDS_HINT_NO_IMAGE_FAMILY_UNKNOWN" : "IDS_HINT_NO_IMAGE_FOR_FAMILY");
        return false;
    }
    imageChosen_ = true;
    // The engine is switched only when the chooser picked a different file from the one it holds;
    // the verification is read again either way.
    if (chosen->path != image_.path) {
        image_ = *chosen;
        if (image_.engineFile) {
            engine_->UseFirmwareFile(*image_.engineFile);
        }
    }
    verification_ = engine_->Verification();
    if (verification_ && !verification_->accepted) {
        engine_->CloseLogAndConnection();
        Finish(RunStatus::Refused, std::nullopt, VerificationText(*verification_),
               verification_->hintId);
        return false;
    }
    return true;
}

Json ModuleUpdate::DirectoryJson() const {
    // With a directory of images, only its path is known at the start, so the other fields are
    // null.
    return Json{{"path", options_.firmwarePath},
                {"size", nullptr},
                {"sha256", nullptr},
                {"version", nullptr},
                {"netos", nullptr},
                {"family", nullptr}};
}

Json ModuleUpdate::ImageJson() const {
    if (chooser_ && !imageChosen_) {
        return Json(nullptr);
    }
    return Json{
        {"path", image_.path.empty() ? options_.firmwarePath : image_.path},
        {"size", image_.readable ? Json(image_.size) : Json(nullptr)},
        {"sha256", image_.readable ? Json(image_.sha256) : Json(nullptr)},
        {"version", OrNull(Known(image_.version))},
        {"netos", OrNull(Known(image_.netOs))},
        {"family", FamilyJson(image_.family)},
    };
}

Json ModuleUpdate::VerificationJson() const {
    const std::optional<VerificationOutcome>& v = verification_;
    if (!v) {
        return Json{{"status", nullptr}, {"method", nullptr}, {"key_id", nullptr}};
    }
    return Json{{"status", VerificationStatusName(v->status)},
                {"method", VerificationMethodName(v->method)},
                {"key_id", v->keyId.empty() ? Json(nullptr) : Json(v->keyId)}};
}

std::string ModuleUpdate::VerificationText(const VerificationOutcome& outcome) const {
    std::string text = GetString(outcome.messageId);
    // A positive line points into the sums file. For a malformed signature it points into the
    // signature file instead, which defaults to the sums file name plus ".minisig".
    if (outcome.line > 0) {
        std::string file = outcome.sumsFile;
        if (outcome.messageId == "IDS_VERIFY_MALFORMED_SIGNATURE") {
            file = outcome.signatureFile.empty() ? file + ".minisig" : outcome.signatureFile;
        }
        text = CliText("IDS_VERIFY_AT_LINE", {text, file, std::to_string(outcome.line)});
    }
    if (!outcome.keyId.empty()) {
        text = CliText("IDS_VERIFY_WITH_KEY", {text, outcome.keyId});
    }
    return text;
}

Json ModuleUpdate::VersionsJson(const std::optional<std::string>& app,
                                const std::optional<std::string>& loader,
                                const std::optional<MacAddress>& mac) const {
    return Json{{"app_version", OrNull(app)},
                {"loader_version", OrNull(loader)},
                {"mac", mac ? Json(MacText(*mac)) : Json(nullptr)}};
}

void ModuleUpdate::Report() {
    std::error_code ec;
    // The log counts as kept when its file still exists after the engine has been released.
    const bool logKept = !logPath_.empty() && std::filesystem::exists(PathFromUtf8(logPath_), ec);
    const std::string hint = hintId_.empty() ? std::string() : GetString(hintId_);
    // Rounded to milliseconds and stored, so GetOutcome reports the same duration as the result
    // event.
    const double duration =
        std::round(std::chrono::duration<double>(Clock::now() - start_).count() * 1000) / 1000;
    durationS_ = duration;
    keptLog_ = logKept ? logPath_ : std::string();
    if (json_) {
        const int device = familyRead_ != 0 ? familyRead_ : options_.family;
        json_->Write("result",
                     Json{{"status", RunStatusName(status_)},
                          {"exit_code", RunStatusExitCode(status_)},
                          {"update_result", updateResult_ ? Json(*updateResult_) : Json(nullptr)},
                          {"message", message_},
                          {"hint", hint.empty() ? Json(nullptr) : Json(hint)},
                          {"before", VersionsJson(beforeApp_, beforeLoader_, beforeMac_)},
                          {"after", VersionsJson(afterApp_, afterLoader_, afterMac_)},
                          {"device_info", Json{{"family", FamilyJson(device)},
                                               {"type", OrNull(deviceType_)},
                                               {"serial", OrNull(deviceSerial_)}}},
                          {"image", ImageJson()},
                          {"verification", VerificationJson()},
                          {"loader_images", loaderImages_ ? Json(*loaderImages_) : Json(nullptr)},
                          {"attempts", attempt_},
                          {"duration_s", duration},
                          {"log", logKept ? Json(logPath_) : Json(nullptr)}});
    }

    printer_.Finish();
    const std::string device = options_.Device();
    switch (status_) {
    case RunStatus::Updated:
    case RunStatus::Unchanged:
    case RunStatus::Planned:
        if (!Quiet()) {
            const char* id = status_ == RunStatus::Updated     ? "IDS_CLI_RESULT_UPDATED"
                             : status_ == RunStatus::Unchanged ? "IDS_CLI_RESULT_UNCHANGED"
                                                               : "IDS_CLI_RESULT_PLANNED";
            // Successful outcomes go to the human output stream and are silenced by quiet; every
            // other outcome always goes to err.
            HumanOut() << CliText(id, {device, message_, beforeApp_.value_or("???"),
                                       afterApp_.value_or("???")})
                       << '\n';
        }
        break;
    case RunStatus::UpdatedMacUncorrected:
        streams_.err << CliText("IDS_CLI_RESULT_MAC_UNCORRECTED", {device, message_}) << '\n';
        break;
    case RunStatus::Refused:
        streams_.err << CliText("IDS_CLI_RESULT_REFUSED", {device, message_}) << '\n';
        break;
    case RunStatus::Unreachable:
        streams_.err << CliText("IDS_CLI_RESULT_UNREACHABLE", {device, message_}) << '\n';
        break;
    case RunStatus::Failed:
        streams_.err << CliText("IDS_CLI_RESULT_FAILED", {device, message_}) << '\n';
        break;
    case RunStatus::Interrupted:
        streams_.err << CliText("IDS_CLI_RESULT_INTERRUPTED", {device}) << '\n';
        break;
    }
    if (!hint.empty()) {
        streams_.err << CliText("IDS_CLI_HINT", {hint}) << '\n';
    }
    if (logKept && !Quiet()) {
        streams_.err << CliText("IDS_CLI_LOG_KEPT", {logPath_}) << '\n';
    }
    // Both streams are flushed so that the whole report is out before Run returns the exit code.
    streams_.out.flush();
    streams_.err.flush();
}
