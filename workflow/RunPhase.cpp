/*
 * Maps each run phase to the fixed name used in machine-readable output.
 */
#include "workflow/RunPhase.h"

std::string RunPhaseName(RunPhase phase) {
    switch (phase) {
    case RunPhase::EnterLoader:
        return "enter-loader";
    case RunPhase::LoaderImage:
        return "loader-image";
    case RunPhase::Erase:
        return "erase";
    case RunPhase::Transfer:
        return "transfer";
    case RunPhase::Flash:
        return "flash";
    case RunPhase::Restart:
        return "restart";
    case RunPhase::Reconnect:
        return "reconnect";
    case RunPhase::Verify:
        return "verify";
    case RunPhase::MacCheck:
        return "mac-check";
    case RunPhase::MacRepair:
        return "mac-repair";
    }
    // Reached only for a value outside the enumerators, such as an int cast to RunPhase.
    return "unknown";
}
