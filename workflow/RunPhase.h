#pragma once

#include <string>

// The steps of an update, as a front end shows them. Each starts with a phase change; the loader
// image phase names the image (141 or 142) in its change.
enum class RunPhase : int {
    EnterLoader, // switching the module into its update loader and reconnecting
    LoaderImage, // flashing an update-loader image
    Erase,       // resetting the flash data before a transfer
    Transfer,    // sending an image
    Flash,       // the module writes what it received
    Restart,     // restarting the module after flashing
    Reconnect,   // connecting again after a restart
    Verify,      // checking that the application runs and reading its version
    MacCheck,    // reading the MAC address
    MacRepair,   // writing the MAC address from the table and rebooting
};

// The phase's stable name for machine-readable output ("enter-loader", "loader-image", ...).
std::string RunPhaseName(RunPhase phase);
