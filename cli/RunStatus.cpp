/*
 * Maps each RunStatus to its name in the JSON result and to the process exit code. A value outside
 * the enumerators falls out of both switches to the "failed" name and exit code 5, so the name and
 * the code always agree.
 */
#include "cli/RunStatus.h"

std::string RunStatusName(RunStatus status) {
    switch (status) {
    case RunStatus::Updated:
        return "updated";
    case RunStatus::Unchanged:
        return "unchanged";
    case RunStatus::Planned:
        return "planned";
    case RunStatus::Refused:
        return "refused";
    case RunStatus::Unreachable:
        return "unreachable";
    case RunStatus::Failed:
        return "failed";
    case RunStatus::UpdatedMacUncorrected:
        return "updated-mac-uncorrected";
    case RunStatus::Interrupted:
        return "interrupted";
    }
    return "failed";
}

// Updated, Unchanged and Planned all exit with 0, so a script tells them apart only by the name.
int RunStatusExitCode(RunStatus status) {
    switch (status) {
    case RunStatus::Updated:
    case RunStatus::Unchanged:
    case RunStatus::Planned:
        return 0;
    case RunStatus::Refused:
        return 3;
    case RunStatus::Unreachable:
        return 4;
    case RunStatus::Failed:
        return 5;
    case RunStatus::UpdatedMacUncorrected:
        return 6;
    case RunStatus::Interrupted:
        return 130;
    }
    return 5;
}
