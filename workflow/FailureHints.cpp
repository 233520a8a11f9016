/*
 * Maps query and update result codes to hint text identifiers, giving an empty identifier for
 * codes without a hint, and then lets ForReader switch five of them to their wizard variants when
 * the wizard is the reader.
 */
#include "workflow/FailureHints.h"

namespace {

// The hints that name a command-line option have a wizard form of their own.
std::string ForReader(std::string id, HintReader reader) {
    // Appends "_WIZARD" only for these five identifiers; an empty identifier and all others pass
    // through unchanged, whatever the reader.
    if (reader == HintReader::Wizard &&
        (id == "IDS_HINT_QUERY_FAILED" || id == "IDS_HINT_CANNOT_CONNECT_LOADER" ||
         id == "IDS_HINT_RESTART_ERROR" || id == "IDS_HINT_CANNOT_CONNECT_BRIDGE" ||
         id == "IDS_HINT_MAC_NOT_FOUND")) {
        id += "_WIZARD";
    }
    return id;
}

// Only the connect and communication failures have a hint; every other result, success included,
// gives an empty identifier.
std::string QueryHint(QueryResult result) {
    switch (result) {
    case kQueryConnectFailed:
        return "IDS_HINT_CONNECT_FAILED";
    case kQueryCommunicationFailed:
        return "IDS_HINT_QUERY_FAILED";
    default:
        return {};
    }
}

// Results not listed here give an empty identifier; identifier names may differ from result names,
// as kUpdateMacSerialNumberError gives "IDS_HINT_MAC_SERIAL_NUMBER".
std::string UpdateHint(UpdateResult result) {
    switch (result) {
    case kUpdateCommunicationProblems:
        return "IDS_HINT_COMMUNICATION_PROBLEMS";
    case kUpdateFileOpenError:
        return "IDS_HINT_FILE_OPEN_ERROR";
    case kUpdateFileReadError:
        return "IDS_HINT_FILE_READ_ERROR";
    case kUpdateLoaderImageError:
        return "IDS_HINT_LOADER_IMAGE_ERROR";
    case kUpdateLoaderNotRunning:
        return "IDS_HINT_LOADER_NOT_RUNNING";
    case kUpdateCannotConnectLoader:
        return "IDS_HINT_CANNOT_CONNECT_LOADER";
    case kUpdateSendingError:
        return "IDS_HINT_SENDING_ERROR";
    case kUpdateStartFlashingError:
        return "IDS_HINT_START_FLASHING_ERROR";
    case kUpdateFlashEndTimeout:
        return "IDS_HINT_FLASH_END_TIMEOUT";
    case kUpdateFlashEndError:
        return "IDS_HINT_FLASH_END_ERROR";
    case kUpdateRestartError:
        return "IDS_HINT_RESTART_ERROR";
    case kUpdateCannotConnectBridge:
        return "IDS_HINT_CANNOT_CONNECT_BRIDGE";
    case kUpdateLoaderRunningAfterFlash:
        return "IDS_HINT_LOADER_RUNNING_AFTER_FLASH";
    case kUpdateMacFirmwareTooOld:
        return "IDS_HINT_MAC_FIRMWARE_TOO_OLD";
    case kUpdateMacSerialNumberError:
        return "IDS_HINT_MAC_SERIAL_NUMBER";
    case kUpdateMacNotFound:
        return "IDS_HINT_MAC_NOT_FOUND";
    case kUpdateMacSettingError:
        return "IDS_HINT_MAC_SETTING";
    case kUpdateMacRebootError:
        return "IDS_HINT_MAC_REBOOT";
    case kUpdateVersionMismatch:
        return "IDS_HINT_VERSION_MISMATCH";
    case kUpdateImageChanged:
        return "IDS_HINT_IMAGE_CHANGED";
    default:
        return {};
    }
}

} // namespace

// The hint is chosen first and then adapted to the reader, so a wizard variant exists only for the
// hints ForReader lists.
std::string QueryFailureHintId(QueryResult result, HintReader reader) {
    return ForReader(QueryHint(result), reader);
}

std::string UpdateFailureHintId(UpdateResult result, HintReader reader) {
    return ForReader(UpdateHint(result), reader);
}
