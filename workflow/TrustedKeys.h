#pragma once

#include "workflow/MinisignFiles.h"

#include <functional>
#include <string>
#include <vector>

struct TrustedKeySet {
    std::vector<MinisignPublicKey> keys; // each key once
    // The --trusted-key values and key files that did not give a key, in the order met.
    std::vector<std::string> rejected;
};

// Reads an environment variable; empty when it is not set.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// The per-user and the system-wide key directory, in that order (UTF-8 paths):
//   $XDG_CONFIG_HOME/Orbel/ZeltaUpdater/keys, else $HOME/.config/Orbel/ZeltaUpdater/keys;
//   /etc/zelta/keys.
// On Windows: %APPDATA%\Orbel\ZeltaUpdater\keys and %PROGRAMDATA%\Orbel\ZeltaUpdater\keys.
// A directory whose variables are not set is left out.
std::vector<std::string> TrustedKeyDirectories(const EnvironmentLookup& environment);
// The same from the process environment.
std::vector<std::string> TrustedKeyDirectories();

// The trusted keys: each value is a public key in base64, or else the path of a key file (UTF-8);
// then every "*.pub" file of each directory (missing directories are skipped), in name order.
// A value or file that gives no key is listed in rejected and does not stop the others.
TrustedKeySet LoadTrustedKeys(const std::vector<std::string>& values,
                              const std::vector<std::string>& directories);
