#pragma once

#include <string>

// How an invocation of zelta-update ended; each status has one exit code.
enum class RunStatus {
    Updated,               // 0: the module runs the image now
    Unchanged,             // 0: the module already ran the image's version; nothing written
    Planned,               // 0: --check found an update possible; nothing written
    Refused,               // 3: refused before writing (downgrade, family, image)
    Unreachable,           // 4: the module was not reached or not understood; nothing written
    Failed,                // 5: failed after writing began, or the version after it differs
    UpdatedMacUncorrected, // 6: updated, but a lost MAC address stayed uncorrected
    Interrupted,           // 130: stopped by SIGINT or SIGTERM
};

inline constexpr int kExitBadCommandLine = 2;

// The status's name in the JSON result ("updated", "updated-mac-uncorrected", ...).
std::string RunStatusName(RunStatus status);
int RunStatusExitCode(RunStatus status);
