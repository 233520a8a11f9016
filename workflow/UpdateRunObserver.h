#pragma once

#include "workflow/ProgressTarget.h"
#include "workflow/RunPhase.h"
#include "workflow/RunReports.h"

#include <optional>
#include <string>

// The pages of a run, in order; the run moves on to one by itself when it is unattended.
enum class RunPage : int { Connection = 0, Information = 1, Check = 2, Update = 3 };

// Everything an update run reports, as typed callbacks with empty defaults. The run calls them
// on its owner's thread, in the order in which its workers reported, through the front end's
// EventDispatcher. A callback may call the run's owner-thread operations (start the next step);
// it must not destroy the run.
class UpdateRunObserver {
public:
    virtual ~UpdateRunObserver() = default;

    // A text for the page line target (ProgressTarget).
    virtual void OnProgressText(const std::string& /*text*/, int /*target*/) {}
    // A step of the update begins; loaderImage is 141 or 142 for RunPhase::LoaderImage, else 0.
    virtual void OnPhase(RunPhase /*phase*/, int /*loaderImage*/) {}
    // The query ended. For 3 and 4 the run's DeviceReady() is set.
    virtual void OnQueryDone(const QueryReport& /*report*/) {}
    // The loader check ended. When UpdateRun::EndsRun(outcome), the log and the connection are
    // already closed.
    virtual void OnLoaderCheckDone(const LoaderCheckReport& /*report*/) {}
    // The update ended; this always ends the run (log and connection closed).
    virtual void OnUpdateDone(const UpdateReport& /*report*/) {}
    // Bytes of the current image sent so far, of total; first (0, total), then after every chunk.
    virtual void OnTransferProgress(const TransferProgress& /*progress*/) {}
    // After each flash-status poll: poll counts from 1 up to at most maxPolls.
    virtual void OnFlashPoll(int /*poll*/, int /*maxPolls*/) {}
    // The run moves on by itself to page (unattended, or after a step that needs no decision).
    // A front end starts the page's step here (or shows the page, which starts it).
    virtual void OnMoveTo(RunPage /*page*/) {}
    // An unattended run succeeded: the front end ends as with Finish.
    virtual void OnFinished() {}
    // Asks the operator for a firmware file (owner thread, during ChooseFirmwareFile); nothing
    // means cancelled.
    virtual std::optional<std::string> AskForFirmwareFile(const std::string& /*initialDirectory*/) {
        return std::nullopt;
    }
};
