#pragma once

#include "workflow/ImageVerification.h"
#include "workflow/MacAddressTable.h"
#include "workflow/QueryResult.h"
#include "workflow/UpdateResult.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the loader check decided.
enum class LoaderCheckOutcome : int {
    Failed,             // the check failed: the run ends and the log is kept
    LoaderUpdateNeeded, // the loader is replaced first; waits for "Next >" unless unattended
    DowngradeRefused,   // the loader refuses the firmware: the run ends, the module runs its
                        // application again
    Proceed,            // no loader update: the update page follows at once
};

// What the query found out about the module, its host device and the firmware file. Texts the
// module did not give are "???" (as the pages show them) or empty where noted.
struct DeviceReport {
    int moduleState = 0;            // 1 application, 2 update loader, 0 not read
    std::string appVersion;         // the application's version; "???" while the loader runs
    std::string loaderVersion;      // empty unless read (the loader ran, or after the loader check)
    int familyCode = 0;             // 1 BRN, 2 Wenlo, 3 FND, 0 unknown
    std::string typeName;           // the host device's type text
    std::string serialNumber;       // the host device's serial number
    std::optional<MacAddress> mac;  // read by the query only when asked for (SetReadMacInQuery)
    std::string firmwareVersion;    // the firmware file's display version
    std::string netOsVersion;       // the firmware file's Net+OS version
    int firmwareFamily = 0;         // the family the firmware is built for, 0 when unknown
    std::string imageVersion;       // the firmware's version without the file name, "???" unknown
    std::size_t imageSize = 0;      // bytes of the firmware file as read
    std::string imageSha256;        // of those bytes; empty when the file could not be read
    std::string imageProblemTextId; // why the file cannot be flashed; empty when it can
    // How the image was verified; empty when the file could not be read.
    std::optional<VerificationOutcome> verification;
    // firmwareFamily is only a default: neither the image nor its file name names a family.
    bool firmwareFamilyGuessed = false;
};

struct QueryReport {
    QueryResult result = kQueryConnectFailed;
    std::string errorText; // the transport's text for a failure
    DeviceReport device;
};

struct LoaderCheckReport {
    UpdateResult result = kUpdateOk;
    LoaderCheckOutcome outcome = LoaderCheckOutcome::Failed;
    std::string loaderVersion;
};

struct UpdateReport {
    UpdateResult result = kUpdateOk;
    std::string versionBefore;           // the application's version found by the query
    std::string versionAfter;            // read after the update; empty when it was not reached
    std::optional<MacAddress> macBefore; // the address read after the update, before a repair
    std::optional<MacAddress> macAfter;  // the address the module has now (the written one after
                                         // a repair)
    std::vector<int> loaderImages;       // the loader images flashed (141, 142)
    bool erased = false;                 // something was erased: the module's flash changed
    std::size_t bytesReceived = 0;       // of the last image sent: what the module's TCP took
};

// Transfer progress of one image: image is 141 or 142 for a loader image, 0 for the firmware.
struct TransferProgress {
    int image = 0;
    std::size_t sent = 0;
    std::size_t total = 0;
};
