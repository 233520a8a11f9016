#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Six bytes in transmission order.
using MacAddress = std::array<std::uint8_t, 6>;

inline constexpr const char* kMacTableFileName = "sn_mac.txt";

// What the table says about one serial number.
enum class MacLookupStatus {
    Found,     // the first line with the serial number holds a well-formed address
    NotFound,  // no table, or no line with the serial number
    Malformed, // the first line with the serial number holds no usable address
};

// The result of FindMacTableEntry. `reason` names the string-table text (section "default")
// that says why nothing was found or why the entry is unusable; its placeholders take, in
// this order:
//   IDS_MAC_TABLE_UNREADABLE            (none)
//   IDS_MAC_TABLE_SERIAL_NOT_LISTED     %s serialNumber
//   IDS_MAC_TABLE_NO_ADDRESS            %d line
//   IDS_MAC_TABLE_NUMBER_COUNT          %d line, %d numberCount
//   IDS_MAC_TABLE_BAD_NUMBER            %d line, %s badNumber
//   IDS_MAC_TABLE_NOT_FOUND             %s placesTried, joined by ", "
// A later line with the same serial number and a different address is a conflict (whatever
// the status of the first line): conflictLine is set, and IDS_MAC_TABLE_CONFLICT takes
//   %s serialNumber, %d line, %d conflictLine.
// MacLookupReasonText and MacLookupConflictText fill them in.
struct MacLookupResult {
    MacLookupStatus status = MacLookupStatus::NotFound;
    MacAddress address{};     // the address when Found, else zeros
    int line = 0;             // 1-based line of the entry used; 0 when NotFound
    const char* reason = "";  // empty when Found
    std::string serialNumber; // as looked up
    std::string badNumber;    // the first number that is not one (over 32 bytes: cut, "...")
    int numberCount = 0;      // how many numbers the address had
    int conflictLine = 0;     // first later line with a different address; 0: none
    std::string tablePath;    // the table file read; empty when no place held one
    std::vector<std::string> placesTried; // the table files looked for, in order
};

// Looks up the serial number in the table "sn_mac.txt" of directory. Each line holds a serial
// number and a MAC address separated by commas (runs of commas count as one, leading commas are
// skipped, further fields are ignored), both trimmed of white space. The first line with the
// serial number decides; lines count from 1, empty ones included. Its address is usable only
// when it is exactly six numbers of one or two hexadecimal digits, each with optional leading
// blanks and an optional "0x" prefix, separated by ":" or "." (runs of separators count as one,
// leading and trailing ones are skipped). An empty serial number is never looked up. Reads on
// past the entry up to the first conflicting line.
MacLookupResult FindMacTableEntry(const std::string& directory, const std::string& serialNumber);
// The same lookup in a table file of any name.
MacLookupResult FindMacTableEntryInFile(const std::string& tablePath,
                                        const std::string& serialNumber);

// Where the table "sn_mac.txt" is looked for when no file is named, in this order: beside the
// executable, in the per-user configuration directory, in the system-wide one. Directories
// that are not known (empty) are left out.
std::vector<std::string> MacTableDirectories(const std::string& programDirectory,
                                             const std::string& userConfigDirectory,
                                             const std::string& systemDirectory);
// Looks the serial number up in the table "sn_mac.txt" of the first of directories that has
// one (anything under that name counts, so an unreadable table is reported, not skipped).
// placesTried lists the files looked for up to that one; when no directory has a table, the
// reason is IDS_MAC_TABLE_NOT_FOUND.
MacLookupResult FindMacTableEntryInDirectories(const std::vector<std::string>& directories,
                                               const std::string& serialNumber);

// The log line naming the table that was read (IDS_MAC_TABLE_USED); empty when none was.
std::string MacLookupTableText(const MacLookupResult& result);

// The log texts of a result in the current language: the reason (empty when Found) and the
// conflict (empty when there is none).
std::string MacLookupReasonText(const MacLookupResult& result);
std::string MacLookupConflictText(const MacLookupResult& result);

// FindMacTableEntry reduced to a flag: sets address to the entry's address when Found, else to
// zeros, and returns whether it was found.
bool LookupMacAddress(const std::string& directory, const std::string& serialNumber,
                      MacAddress& address);
// The same lookup in a table file of any name.
bool LookupMacAddressInFile(const std::string& tablePath, const std::string& serialNumber,
                            MacAddress& address);
// The same lookup in a table file of any name.
bool LookupMacAddressInFile(const std::string& tablePath, const std::string& serialNumber,
                            MacAddress& address);

// A module that lost the device-specific half of its address reports its last three bytes as 0.
bool MacAddressLost(const MacAddress& address);

// The MAC address can be written by firmware 1.40 or later; the version is read as decimal
// major and minor numbers (a missing or unreadable part counts as 0).
bool FirmwareSupportsMacRepair(const std::string& firmwareVersion);
