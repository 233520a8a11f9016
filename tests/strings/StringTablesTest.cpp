// Checks the three shipped string tables, read through the embedded-resource loaders.
#include "strings/CTevnoTools.h"
#include "strings/StringManager.h"
#include "strings/StringTableResource.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using Languages = std::set<std::string>;

// Describes one shipped table. It holds the resource number it is read from and the XML element
// that holds its entries. It also holds the languages each entry is expected to carry, the exact
// list of entry names, and per-entry language sets that replace `languages` for the names they
// list.
struct ShippedTable {
    int resourceId;
    const char* section;
    Languages languages;
    // The complete list: the first test requires the file to hold exactly these names, no more and
    // no fewer.
    std::vector<std::string> ids;
    // Entry name mapped to the whole language set that entry has instead of `languages`; names not
    // listed here use `languages`.
    std::map<std::string, Languages> exceptions;
};

// Built once on first use and shared by all three tests. The resource numbers here must match the
// ones SetUp loads. In the third table, IDS_ERR_DEVICE_BUSY is expected in de and en only, while
// its other entries carry de, en and fr.
const std::vector<ShippedTable>& Tables() {
    static const std::vector<ShippedTable> tables{
        {136,
         "default",
         {"de", "en"},
         {"IDS_OK",
          "IDS_CANCEL",
          "IDS_WIZBACK",
          "IDS_WIZNEXT",
          "IDS_FINISH",
          "IDS_START",
          "IDS_RESTORE",
          "IDS_MOVE",
          "IDS_MINIMIZE",
          "IDS_CLOSE",
          "IDS_LANGUAGE",
          "IDS_LANGUAGE_GERMAN",
          "IDS_LANGUAGE_ENGLISH",
          "IDS_ABOUTBOX",
          "IDS_AUTHOR",
          "IDS_FIRMWARE_FILTER",
          "IDS_FIRMWARE_PROMPT",
          "IDS_FILENAME",
          "IDS_FILETYPE",
          "IDS_SEARCH_IN",
          "IDS_SAVE_IN",
          "IDS_HEADER_TITLE",
          "IDS_HEADER_SUBTITLE1",
          "IDS_HEADER_SUBTITLE2",
          "IDS_HEADER_SUBTITLE3",
          "IDS_HEADER_SUBTITLE4",
          "IDS_IPADDRESS_LABEL",
          "IDS_LOG_CONNECTION_OPEN_SUCCESS",
          "IDS_LOG_CONNECTION_OPEN_FAILURE",
          "IDS_LOG_GET_CURRENT_STATUS",
          "IDS_LOG_GET_BRIDGE_VERSION",
          "IDS_GET_DEVICE_INFO",
          "IDS_ZELTA_CONNECTED",
          "IDS_UPDATELOADER_RUNNING",
          "IDS_START_UPDATE_FROM_UPDATELOADER",
          "IDS_START_UPDATE_FROM_BRIDGE",
          "IDS_FLASHING_ENCODER_DEVICE_DECODER",
          "IDS_FLASHING_DECODER_DEVICE_ENCODER",
          "IDS_FLASHING_DECODER_DEVICE_STEREO_GENERATOR",
          "IDS_UPDATELOADER_UPDATE_NEEDED_BRN",
          "IDS_UPDATELOADER_UPDATE_NEEDED",
          "IDS_UPDATELOADER_UPDATE_NEEDED2",
          "IDS_START_UPDATELOADER_UPDATE",
          "IDS_DOWNGRADE_NOT_POSSIBLE_BRN",
          "IDS_DOWNGRADE_NOT_POSSIBLE",
          "IDS_NETOS_VERSION_OF_FIRMWARE",
          "IDS_CONNECTIONERROR",
          "IDS_COMMUNICATION_PROBLEMS",
          "IDS_CONNECTING_TO_ZELTA",
          "IDS_CURRENT_FIRMWARE_VERSION",
          "IDS_FIRMWARE_VERSION_TO_FLASH",
          "IDS_DEVICE_TYPE",
          "IDS_SERIAL_NUMBER",
          "IDS_START_UPDATELOADER",
          "IDS_SHOW_LOGFILE",
          "IDS_STARTING_UPDATELOADER",
          "IDS_DOWNLOADING_UPDATELOADER",
          "IDS_DOWNLOADING_FIRMWARE",
          "IDS_LOG_STARTING_UPDATE",
          "IDS_CONNECTING_UPDATELOADER",
          "IDS_UPDATELOADER_VERSION",
          "IDS_LOG_GET_STATUS_AND_VERSION",
          "IDS_STEP_UPDATELOADER_UPDATE",
          "IDS_STEP_UPDATELOADER_UPDATE_V2",
          "IDS_STEP_APPLICATION_UPDATE",
          "IDS_LOG_RESET_FLASH_DATA",
          "IDS_LOG_SET_FLASH_OFFSET_START_FLASH",
          "IDS_FLASHING",
          "IDS_LOG_AWAIT_FLASH_END",
          "IDS_RESTARTING_DEVICE",
          "IDS_LOG_GET_STATUS_AND_VERSION2",
          "IDS_SUCCESS",
          "IDS_FLASHING_FAILED",
          "IDS_FILE_OPEN_ERROR",
          "IDS_FILE_READ_ERROR",
          "IDS_VERIFY_VERIFIED",
          "IDS_VERIFY_CHECKSUM_PIN",
          "IDS_VERIFY_CHECKSUM_SUMS",
          "IDS_VERIFY_UNVERIFIED",
          "IDS_VERIFY_REQUIRED_UNVERIFIED",
          "IDS_VERIFY_REQUIRED_CHECKSUM",
          "IDS_VERIFY_MISMATCH_PIN",
          "IDS_VERIFY_MISMATCH_SUMS",
          "IDS_VERIFY_NO_ENTRY",
          "IDS_VERIFY_NOT_SIGNED",
          "IDS_VERIFY_BAD_SIGNATURE",
          "IDS_VERIFY_UNTRUSTED_KEY",
          "IDS_VERIFY_MALFORMED_SUMS",
          "IDS_VERIFY_MALFORMED_SIGNATURE",
          "IDS_VERIFY_MALFORMED_PIN",
          "IDS_VERIFY_SUMS_UNREADABLE",
          "IDS_VERIFY_HINT_PROVIDE_SUMS",
          "IDS_VERIFY_HINT_REQUIRED",
          "IDS_VERIFY_HINT_COPY_AGAIN",
          "IDS_VERIFY_HINT_NO_ENTRY",
          "IDS_VERIFY_HINT_NOT_SIGNED",
          "IDS_VERIFY_HINT_BAD_SIGNATURE",
          "IDS_VERIFY_HINT_UNTRUSTED_KEY",
          "IDS_VERIFY_HINT_ADD_KEY",
          "IDS_VERIFY_HINT_MALFORMED_SUMS",
          "IDS_VERIFY_HINT_MALFORMED_SIGNATURE",
          "IDS_VERIFY_HINT_MALFORMED_PIN",
          "IDS_VERIFY_HINT_SUMS_UNREADABLE",
          "IDS_VERIFY_AT_LINE",
          "IDS_VERIFY_WITH_KEY",
          "IDS_IMAGE_SHA256",
          "IDS_BIOS_LOAD_ERROR",
          "IDS_UPDATE_LOADER_NOT_RUNNING",
          "IDS_CANNOT_CONNECT_UPDATE_LOADER",
          "IDS_SENDING_FIRMWARE_ERROR",
          "IDS_START_FLASHING_ERROR",
          "IDS_AWAITING_FLASH_END_TIMEOUT",
          "IDS_AWAITING_FLASH_END_ERROR",
          "IDS_RESTARTING_DEVICE_ERROR",
          "IDS_CANNOT_CONNECT_BRIDGE",
          "IDS_UPDATE_LOADER_RUNNING_AFTER_FLASH",
          "IDS_LOG_GET_MAC_ADDRESS",
          "IDS_LOG_GET_SERIAL_NUMBER",
          "IDS_LOG_SET_MAC_AND_REBOOT",
          "IDS_MAC_CORRECTED",
          "IDS_MAC_UNCORRECTED",
          "IDS_WRONG_MAC_FIRMWARE_TOO_OLD",
          "IDS_WRONG_MAC_ERROR_READING_SN",
          "IDS_WRONG_MAC_CORRECT_MAC_NOT_FOUND",
          "IDS_WRONG_MAC_ERROR_SETTING_MAC",
          "IDS_WRONG_MAC_ERROR_REBOOTING_ZELTA",
          "IDS_MAC_TABLE_UNREADABLE",
          "IDS_MAC_TABLE_SERIAL_NOT_LISTED",
          "IDS_MAC_TABLE_NO_ADDRESS",
          "IDS_MAC_TABLE_NUMBER_COUNT",
          "IDS_MAC_TABLE_BAD_NUMBER",
          "IDS_MAC_TABLE_CONFLICT",
          "IDS_MAC_TABLE_NOT_FOUND",
          "IDS_MAC_TABLE_USED",
          "IDS_IMAGE_MISSING",
          "IDS_IMAGE_NOT_A_FILE",
          "IDS_IMAGE_UNREADABLE",
          "IDS_IMAGE_EMPTY",
          "IDS_IMAGE_CHANGED",
          "IDS_CONNECT_FAILED_UNRESOLVED",
          "IDS_CONNECT_FAILED_REFUSED",
          "IDS_CONNECT_FAILED_TIMED_OUT",
          "IDS_LOG_TRANSFER_RECEIVED",
          "IDS_HINT_IMAGE_CHANGED",
          "IDS_VERSION_MISMATCH_AFTER_UPDATE",
          "IDS_LOG_LOADER_LEFT_NOTHING_WRITTEN",
          "IDS_MODULE_STAYS_IN_LOADER",
          "IDS_LOADER_WAITING",
          "IDS_FAMILY_NOT_READ",
          "IDS_IMAGE_FAMILY_UNKNOWN",
          "IDS_FIRMWARE_FAMILY",
          "IDS_FAMILY_NAME_BRN",
          "IDS_FAMILY_NAME_WENLO",
          "IDS_FAMILY_NAME_FND",
          "IDS_FAMILY_NAME_UNKNOWN",
          "IDS_HINT_QUERY_FAILED_WIZARD",
          "IDS_HINT_CANNOT_CONNECT_LOADER_WIZARD",
          "IDS_HINT_RESTART_ERROR_WIZARD",
          "IDS_HINT_CANNOT_CONNECT_BRIDGE_WIZARD",
          "IDS_HINT_MAC_NOT_FOUND_WIZARD",
          "IDS_LOG_FILE_PATH",
          "IDS_LOG_VIEWER_FAILED",
          "IDS_LOG_HEADER_PROGRAM",
          "IDS_LOG_HEADER_MODULE",
          "IDS_LOG_HEADER_FIRMWARE",
          "IDS_USAGE_SCRIPTS",
          "IDS_COMMAND_LINE_USAGE",
          "IDS_INVALID_ARGUMENT",
          "IDS_TOOLTIP_IPADDRESS",
          "IDS_TOOLTIP_PORT",
          "IDS_TOOLTIP_TIMEOUTS",
          "IDS_TOOLTIP_MENU",
          "IDS_PROGRESS_SENT",
          "IDS_PROGRESS_SENT_REMAINING",
          "IDS_PROGRESS_FLASH_POLL",
          "IDS_HINT_CONNECT_FAILED",
          "IDS_HINT_QUERY_FAILED",
          "IDS_HINT_COMMUNICATION_PROBLEMS",
          "IDS_HINT_FILE_OPEN_ERROR",
          "IDS_HINT_FILE_READ_ERROR",
          "IDS_HINT_LOADER_IMAGE_ERROR",
          "IDS_HINT_LOADER_NOT_RUNNING",
          "IDS_HINT_CANNOT_CONNECT_LOADER",
          "IDS_HINT_SENDING_ERROR",
          "IDS_HINT_START_FLASHING_ERROR",
          "IDS_HINT_FLASH_END_TIMEOUT",
          "IDS_HINT_FLASH_END_ERROR",
          "IDS_HINT_RESTART_ERROR",
          "IDS_HINT_CANNOT_CONNECT_BRIDGE",
          "IDS_HINT_LOADER_RUNNING_AFTER_FLASH",
          "IDS_HINT_MAC_FIRMWARE_TOO_OLD",
          "IDS_HINT_MAC_SERIAL_NUMBER",
          "IDS_HINT_MAC_NOT_FOUND",
          "IDS_HINT_MAC_SETTING",
          "IDS_HINT_MAC_REBOOT",
          "IDS_HINT_NO_IMAGE_VERSION",
          "IDS_HINT_FAMILY_UNKNOWN",
          "IDS_HINT_FAMILY_MISMATCH",
          "IDS_HINT_DOWNGRADE",
          "IDS_HINT_LOADER_REFUSES",
          "IDS_HINT_IMAGE_UNREADABLE",
          "IDS_HINT_VERSION_MISMATCH",
          "IDS_HINT_INTERRUPTED",
          "IDS_HINT_INTERRUPTED_WRITING",
          "IDS_CLI_HELP_DESCRIPTION",
          "IDS_CLI_HELP_EXIT_CODES",
          "IDS_CLI_HELP_FIRMWARE",
          "IDS_CLI_HELP_HOST",
          "IDS_CLI_HELP_CHECK",
          "IDS_CLI_HELP_JSON",
          "IDS_CLI_HELP_FORCE",
          "IDS_CLI_HELP_RETRIES",
          "IDS_CLI_HELP_FAMILY",
          "IDS_CLI_HELP_ALLOW_FAMILY_MISMATCH",
          "IDS_CLI_HELP_ALLOW_OLDER",
          "IDS_CLI_HELP_RESTART_WAIT",
          "IDS_CLI_HELP_TIMEOUTS",
          "IDS_CLI_HELP_LOG",
          "IDS_CLI_HELP_KEEP_LOG",
          "IDS_CLI_HELP_MAC_TABLE",
          "IDS_CLI_HELP_LANG",
          "IDS_CLI_HELP_QUIET",
          "IDS_CLI_HELP_VERBOSE",
          "IDS_CLI_HELP_VERSION",
          "IDS_CLI_BAD_COMMAND_LINE",
          "IDS_CLI_BAD_HOST",
          "IDS_CLI_BAD_TIMEOUTS",
          "IDS_CLI_BAD_TRUSTED_KEY",
          "IDS_CLI_KEY_FILE_IGNORED",
          "IDS_CLI_HELP_SHA256",
          "IDS_CLI_HELP_SUMS",
          "IDS_CLI_HELP_TRUSTED_KEY",
          "IDS_CLI_HELP_REQUIRE_VERIFIED",
          "IDS_CLI_IMAGE_UNREADABLE",
          "IDS_CLI_INTERNAL_ERROR",
          "IDS_CLI_PLAN_UPDATE",
          "IDS_CLI_PLAN_FORCED",
          "IDS_CLI_PLAN_OLDER",
          "IDS_CLI_PLAN_FROM_LOADER",
          "IDS_CLI_PLAN_UNCHANGED",
          "IDS_CLI_PLAN_DOWNGRADE",
          "IDS_CLI_PLAN_NO_IMAGE_VERSION",
          "IDS_CLI_PLAN_FAMILY_UNKNOWN",
          "IDS_CLI_PLAN_FAMILY_MISMATCH",
          "IDS_CLI_PLAN_LOADER_REFUSES",
          "IDS_CLI_PHASE_ENTER_LOADER",
          "IDS_CLI_PHASE_LOADER_IMAGE",
          "IDS_CLI_PHASE_ERASE",
          "IDS_CLI_PHASE_TRANSFER",
          "IDS_CLI_PHASE_FLASH",
          "IDS_CLI_PHASE_RESTART",
          "IDS_CLI_PHASE_RECONNECT",
          "IDS_CLI_PHASE_VERIFY",
          "IDS_CLI_PHASE_MAC_CHECK",
          "IDS_CLI_PHASE_MAC_REPAIR",
          "IDS_CLI_PROGRESS_ETA",
          "IDS_CLI_PROGRESS_POLL",
          "IDS_CLI_INTERRUPT_STOPPING",
          "IDS_CLI_INTERRUPT_WRITING",
          "IDS_CLI_INTERRUPT_NOW",
          "IDS_CLI_INTERRUPTED",
          "IDS_CLI_RETRY",
          "IDS_CLI_VERSION_MISMATCH",
          "IDS_CLI_RESULT_UPDATED",
          "IDS_CLI_RESULT_UNCHANGED",
          "IDS_CLI_RESULT_PLANNED",
          "IDS_CLI_RESULT_MAC_UNCORRECTED",
          "IDS_CLI_RESULT_REFUSED",
          "IDS_CLI_RESULT_UNREACHABLE",
          "IDS_CLI_RESULT_FAILED",
          "IDS_CLI_RESULT_INTERRUPTED",
          "IDS_CLI_HINT",
          "IDS_CLI_LOG_KEPT",
          "IDS_CLI_HELP_INVENTORY",
          "IDS_CLI_HELP_LOG_DIR",
          "IDS_CLI_HELP_JOBS",
          "IDS_CLI_HELP_CANARY",
          "IDS_CLI_HELP_MAX_FAILURES",
          "IDS_CLI_HELP_STATE",
          "IDS_CLI_HELP_RESET_STATE",
          "IDS_CLI_HELP_EXIT_CODES_FLEET",
          "IDS_CLI_DUPLICATE_HOST",
          "IDS_CLI_LOG_IN_FLEET",
          "IDS_CLI_INVENTORY_BAD_ADDRESS",
          "IDS_CLI_INVENTORY_BAD_LABEL",
          "IDS_CLI_INVENTORY_DUPLICATE",
          "IDS_CLI_INVENTORY_EMPTY",
          "IDS_CLI_INVENTORY_UNREADABLE",
          "IDS_CLI_STATE_UNREADABLE",
          "IDS_CLI_STATE_UNWRITABLE",
          "IDS_CLI_STATE_OTHER_IMAGE",
          "IDS_CLI_STATE_RESET_HINT",
          "IDS_CLI_LOG_DIR_UNUSABLE",
          "IDS_CLI_FLEET_NO_IMAGES",
          "IDS_CLI_NO_IMAGE_FOR_FAMILY",
          "IDS_HINT_NO_IMAGE_FOR_FAMILY",
          "IDS_HINT_NO_IMAGE_FAMILY_UNKNOWN",
          "IDS_CLI_FLEET_MODULE_DONE",
          "IDS_CLI_FLEET_SKIPPED_STATE",
          "IDS_CLI_FLEET_SKIPPED_CANARY",
          "IDS_CLI_FLEET_SKIPPED_MAX_FAILURES",
          "IDS_CLI_FLEET_SKIPPED_INTERRUPTED",
          "IDS_CLI_FLEET_TABLE_HEADER",
          "IDS_CLI_FLEET_FAILED_COUNT"},
         {}},
        {2055,
         "OrbelDialogs",
         {"de", "en"},
         {"IDS_SERIAL_CONNECTION",
          "IDS_TCP_CONNECTION",
          "IDS_COM_TIMEOUTS",
          "IDS_TCP_TIMEOUTS",
          "IDS_COM_TIMEOUT_SETTINGS",
          "IDS_TCP_TIMEOUT_SETTINGS",
          "IDS_DIALOG_IOSETTINGS",
          "IDS_EVEN_PARITY",
          "IDS_ODD_PARITY",
          "IDS_NO",
          "IDS_MARK_PARITY",
          "IDS_SPACE_PARITY",
          "IDS_PORT_SETTINGS",
          "IDS_BAUD_RATE",
          "IDS_DATA_BITS",
          "IDS_PARITY",
          "IDS_STOPP_BITS",
          "IDS_FLOW_CONTROL",
          "IDS_APPLY",
          "IDS_PROPERTIES_OF",
          "IDS_PING",
          "IDS_CHECK_CONNECTION",
          "IDS_CHECKING_BAUDRATE",
          "IDS_BAUDRATE_DETECTED",
          "IDS_BOOTLOADER_RUNNING",
          "IDS_CONNECTION_ERROR",
          "IDS_ABORTED",
          "IDS_PORTLOG_CLOSE",
          "IDS_COM_PORT",
          "IDS_PORTLOG_CLEAR",
          "IDS_COM_EXTENDED",
          "IDS_PORTLOG_PAUSE",
          "IDS_TO_CONNECT",
          "IDS_TO_WRITE",
          "IDS_TO_RESTART_WAIT",
          "IDS_NO_COMPORT_SELECTED",
          "IDS_TIMEOUT_RANGE",
          "IDS_TCP_PORT_RANGE",
          "IDS_NO_HOST_OR_IP",
          "IDS_TO_READ",
          "IDS_TCP_IP",
          "IDS_TCP_PORT",
          "IDS_TCP_PING_NOT_TESTED",
          "IDS_TCP_PING_ANSWER",
          "IDS_TCP_PING_NO_ANSWER",
          "IDS_TCP_PING_WAIT",
          "IDS_INVALID_VALUE",
          "IDS_VALID_INT_RANGE",
          "IDS_VALID_HEX_RANGE",
          "IDS_OK",
          "IDS_CANCEL",
          "IDS_RESTORE_BTN",
          "IDS_FILENAME",
          "IDS_FILETYPE",
          "IDS_SEARCH_IN",
          "IDS_SAVE_IN",
          "IDS_SAVE_PROMPT",
          "IDS_PORTLOG_AUTOSCROLL",
          "IDS_FILE_MENU",
          "IDS_CLIPBOARD_MENU",
          "IDS_SELECTION_MENU",
          "IDM_PORTLOG_CLIPBOARD_ALL",
          "IDM_PORTLOG_CLIPBOARD_SELECTION",
          "IDM_PORTLOG_SAVE_ALL",
          "IDM_PORTLOG_SAVE_SELECTION",
          "IDM_PORTLOG_SELECTALL",
          "IDM_PORTLOG_UNSELECTALL",
          "IDM_PORTLOG_INVERTSELECTION"},
         {}},
        {2056,
         "UECP_IO_Errors",
         {"de", "en", "fr"},
         {"IDS_ERR_OK",
          "IDS_ERR_CANCELLED_BY_USER",
          "IDS_ERR_OPEN_PARAMS_NOT_SET",
          "IDS_ERR_DEVICE_NOT_OPEN",
          "IDS_ERR_DEVICE_ALREADY_OPEN",
          "IDS_ERR_DEVICE_BUSY",
          "IDS_ERR_SEND_TIMEOUT",
          "IDS_ERR_SEND_BUFFER_FULL",
          "IDS_ERR_READ_TIMEOUT",
          "IDS_ERR_CONNECT",
          "IDS_ERR_CRC",
          "IDS_ERR_NO_ACK",
          "IDS_ERR_NO_ANSWER",
          "IDS_ERR_INVALID_PARAMETER",
          "IDS_ERR_UNEXPECTED_SIZE",
          "IDS_ERR_NOT_SUPPORTED",
          "IDS_ERR_NACK_UNDEFINED",
          "IDS_ERR_NACK_1",
          "IDS_ERR_NACK_2",
          "IDS_ERR_NACK_3",
          "IDS_ERR_NACK_4",
          "IDS_ERR_NACK_5",
          "IDS_ERR_NACK_6",
          "IDS_ERR_NACK_7",
          "IDS_ERR_NACK_8",
          "IDS_ERR_NACK_9",
          "IDS_ERR_NACK_10",
          "IDS_ERR_NACK_11",
          "IDS_ERR_NACK_12",
          "IDS_ERR_NACK_13",
          "IDS_ERR_NACK_20",
          "IDS_ERR_NACK_21",
          "IDS_ERR_UNKNOWN",
          "IDS_ERR_FILE_CREATE",
          "IDS_ERR_FILE_OPEN",
          "IDS_ERR_FILE_EOF",
          "IDS_ERR_FILE_READ",
          "IDS_ERR_FILE_WRITE",
          "IDS_ERR_FILE_FORMAT"},
         {{"IDS_ERR_DEVICE_BUSY", {"de", "en"}}}},
    };
    // A reference to the function-local static, so callers iterate over the same vector each time.
    return tables;
}

// Entry name -> the languages it has, as the table file holds them.
std::map<std::string, Languages> EntriesOf(int resourceId, const std::string& section) {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from void functions.
    // A failed read is recorded and the function goes on; the null checks below then lead to an
    // empty map.
    std::string bytes;
    EXPECT_TRUE(ReadStringTableResource(resourceId, bytes)) << resourceId;
    // Whitespace is kept as written; only element names are read below, so text content plays no
    // part in this result.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    EXPECT_EQ(document.Parse(bytes.data(), bytes.size()), tinyxml2::XML_SUCCESS) << resourceId;
    std::map<std::string, Languages> entries;
    // Expected layout: root element, then `stringtable`, then the section element, then one
    // element per entry, each with one child element per language, named by the language code.
    const tinyxml2::XMLElement* root = document.RootElement();
    // Each level is guarded, so a missing level yields a null section and an empty map instead of
    // a crash.
    const tinyxml2::XMLElement* table = root ? root->FirstChildElement("stringtable") : nullptr;
    const tinyxml2::XMLElement* sectionElement =
        table ? table->FirstChildElement(section.c_str()) : nullptr;
    // The section name is streamed along so a failure names the table; the loop below then does
    // not run.
    EXPECT_NE(sectionElement, nullptr) << resourceId << " " << section;
    for (const tinyxml2::XMLElement* entry = sectionElement ? sectionElement->FirstChildElement()
                                                            : nullptr;
         entry; entry = entry->NextSiblingElement()) {
        // operator[] creates the entry even when it has no language children, so an entry without
        // texts still shows up, with an empty set. Two elements with the same name merge their
        // languages into one set.
        Languages& languages = entries[entry->Name()];
        for (const tinyxml2::XMLElement* text = entry->FirstChildElement(); text;
             text = text->NextSiblingElement()) {
            // Only the child's element name is taken. For example,
            // `<IDS_OK><de>…</de><en>…</en></IDS_OK>` gives IDS_OK mapped to {de, en}.
            languages.insert(text->Name());
        }
    }
    return entries;
}

// Returns the printf-style conversions of text in order of appearance, so comparing two results
// checks both which conversions occur and their order. "Connection to Zelta module (%s:%d)
// established." gives {"%s", "%d"}, and "The valid range lies between %X and %X" gives {"%X",
// "%X"}.
std::vector<std::string> Placeholders(const std::string& text) {
    // Matches a '%', optional flags from "-+ #0", optional width digits, an optional ".digits"
    // precision, then one letter or '%'. A single letter ends a match, so "%ld" yields "%l", and
    // "%%" yields "%%". It is static, so it is compiled once.
    static const std::regex placeholder("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    return found;
}

// Each test gets the same setup, and every lookup in the tests reads the object returned by
// StringManager::Instance().
class StringTablesTest : public ::testing::Test {
protected:
    // Runs before each test. The table with resource 136 goes in through LoadStringTable and the
    // two others through AddStringTable, in that order. ASSERT stops the test if any of these
    // calls fails, so no lookup runs against a partly loaded manager.
    void SetUp() override {
        CTevnoTools::Initialize(0);
        StringManager& strings = StringManager::Instance();
        ASSERT_TRUE(strings.LoadStringTable(136));
        ASSERT_TRUE(strings.AddStringTable(2055));
        ASSERT_TRUE(strings.AddStringTable(2056));
    }
};

// For each table, this checks three things. The entry names in the file equal the id list exactly,
// and each entry has exactly its expected languages. Each expected language also yields a text
// through StringManager that is neither empty nor the id itself. A lookup without a text returns
// the id, as TellingTexts shows for IDS_ERR_DEVICE_BUSY in fr.
TEST_F(StringTablesTest, EveryEntryWithExactlyItsLanguages) {
    for (const ShippedTable& table : Tables()) {
        const auto entries = EntriesOf(table.resourceId, table.section);
        // Sets, so the comparison ignores order, and names listed twice count once.
        std::set<std::string> expectedIds(table.ids.begin(), table.ids.end());
        std::set<std::string> actualIds;
        // Only the names are collected; the language sets are compared per id below.
        for (const auto& [id, languages] : entries) {
            actualIds.insert(id);
        }
        // Extra or missing names both show in this one comparison; the section name identifies the
        // table.
        EXPECT_EQ(actualIds, expectedIds) << table.section;

        for (const std::string& id : table.ids) {
            const auto exception = table.exceptions.find(id);
            // The exception set is used when present. For example, UECP_IO_Errors /
            // IDS_ERR_DEVICE_BUSY expects {de, en}, while every other entry of that table expects
            // {de, en, fr}.
            const Languages& expected =
                exception == table.exceptions.end() ? table.languages : exception->second;
            const auto entry = entries.find(id);
            // ASSERT ends the test at the first missing id, because entry is dereferenced on the
            // next line.
            ASSERT_NE(entry, entries.end()) << id;
            EXPECT_EQ(entry->second, expected) << table.section << " " << id;
            for (const std::string& language : expected) {
                const std::string text =
                    StringManager::Instance().GetString(id, table.section, language);
                // Both an empty text and the echoed id count as a missing text; the id and
                // language are streamed to name the failing lookup.
                EXPECT_FALSE(text.empty() || text == id) << id << " " << language;
            }
        }
    }
}

// English is the reference. Each other language of an entry must use the same sequence of
// placeholders and agree on whether the text begins and ends with a space. For example,
// IDS_LOG_CONNECTION_OPEN_FAILURE ends in a space in English ("Failed to open connection: "), so
// each translation must end in one too.
TEST_F(StringTablesTest, LanguagesAgreeOnPlaceholdersAndOuterBlanks) {
    for (const ShippedTable& table : Tables()) {
        for (const std::string& id : table.ids) {
            const std::string english =
                StringManager::Instance().GetString(id, table.section, "en");
            // ASSERT because front() and back() below need a non-empty English text; every id of
            // every table must have one.
            ASSERT_FALSE(english.empty()) << id;
            // Uses the table's general list, exceptions included. For IDS_ERR_DEVICE_BUSY in fr,
            // the lookup returns the id and is skipped below. "en" is in each list and compares
            // with itself.
            for (const std::string& language : table.languages) {
                const std::string text =
                    StringManager::Instance().GetString(id, table.section, language);
                // Skipping empty texts here also keeps front() and back() below defined.
                if (text == id || text.empty()) {
                    continue; // a missing text; reported by the test above
                }
                // Placeholders are compared in order. A translation that swaps "%s" and "%d" fails
                // even though both conversions are present.
                EXPECT_EQ(Placeholders(text), Placeholders(english)) << id << " " << language;
                // Only a plain space at either end is compared; a tab or newline at the edge is
                // not looked at.
                EXPECT_EQ(text.front() == ' ', english.front() == ' ') << id << " " << language;
                EXPECT_EQ(text.back() == ' ', english.back() == ' ') << id << " " << language;
            }
        }
    }
}

// Exact texts for chosen entries. These cover escapes such as \t and \n turned into real
// characters, '&' markers, a German umlaut, and embedded quotes. They also cover the same id
// giving different texts in different sections, and a missing language returning the id itself.
TEST_F(StringTablesTest, TellingTexts) {
    // One lookup: section, id, language and the exact text expected back.
    struct Telling {
        const char* section;
        const char* id;
        const char* language;
        const char* text;
    };
    // IDS_OK appears in both "default" ("OK") and "OrbelDialogs" ("&OK"), so the section decides
    // which text is returned. The last case shows a language absent from an entry falling back to
    // the id.
    const Telling cases[] = {
        {"default", "IDS_CLOSE", "en", "Close\tAlt+F4"},
        {"default", "IDS_ABOUTBOX", "en", "&About ZeltaUpdater..."},
        {"default", "IDS_ABOUTBOX", "de", "&Über ZeltaUpdater..."},
        {"default", "IDS_LOG_CONNECTION_OPEN_FAILURE", "en", "Failed to open connection: "},
        {"default", "IDS_NETOS_VERSION_OF_FIRMWARE", "en", "Net+OS version of firmware: "},
        {"default", "IDS_ZELTA_CONNECTED", "en", "Connection to Zelta module (%s:%d) established."},
        {"default", "IDS_START_UPDATE_FROM_BRIDGE", "en",
         "Press \"Next >\" to start the update operation, \"Cancel\" to quit without changes."},
        {"default", "IDS_UPDATELOADER_UPDATE_NEEDED_BRN", "en",
         "ATTENTION: Before flashing the new Zelta firmware an update of the Updateloader is "
         "required.\nAfter the update a downgrade to Zelta firmware versions <3.0 is no longer "
         "possible!"},
        {"default", "IDS_FIRMWARE_FILTER", "en", "Firmware files (*.bin)|*.bin||"},
        {"default", "IDS_START", "en", "<< Start"},
        {"default", "IDS_OK", "en", "OK"},
        {"default", "IDS_COMMAND_LINE_USAGE", "en",
         "Valid command line parameters:\n\nfirmware file\nPath of the firmware file to "
         "flash\n\n/IP:ipaddr[,port]\nipaddr: IP address\nport: port number; Default is "
         "6666\n\n/L:[de|en]\nSpecifies the User Interface language\nde: german\nen: english"},
        {"OrbelDialogs", "IDS_OK", "en", "&OK"},
        {"OrbelDialogs", "IDS_TO_READ", "en", "Receive"},
        {"OrbelDialogs", "IDS_VALID_HEX_RANGE", "en", "The valid range lies between %X and %X"},
        {"UECP_IO_Errors", "IDS_ERR_NACK_2", "en",
         "ACK - Message was not received (derived from the sequence counter)"},
        {"UECP_IO_Errors", "IDS_ERR_UNKNOWN", "en", "unknown error"},
        {"UECP_IO_Errors", "IDS_ERR_DEVICE_BUSY", "en", "device is busy"},
        {"UECP_IO_Errors", "IDS_ERR_DEVICE_BUSY", "fr", "IDS_ERR_DEVICE_BUSY"},
    };
    // EXPECT, so every mismatching case is reported in one run rather than only the first.
    for (const Telling& c : cases) {
        EXPECT_EQ(StringManager::Instance().GetString(c.id, c.section, c.language), c.text)
            << c.section << " " << c.id << " " << c.language;
    }
}

} // namespace
