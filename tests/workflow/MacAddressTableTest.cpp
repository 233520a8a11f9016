/*
 * Tests the lookup of a device's MAC address by serial number in the table file kMacTableFileName.
 * Each case writes a table, a directory in its place, or nothing into its own TempDir. It then
 * calls FindMacTableEntry and compares every field of the result, and checks that the flag form
 * LookupMacAddress agrees. Further tests cover the log sentences built from a result, the rules
 * for a lost address and for the firmware version gate, and the order in which MacTableDirectories
 * and FindMacTableEntryInDirectories search the program's, the user's and the system's directory.
 */
#include "workflow/MacAddressTable.h"

#include "RunTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Value-initialised, so all six bytes are zero; every case that does not end in Found expects this
// address, both in the result and from the flag form.
const MacAddress kNone{};
// The address that most tables below spell in different ways; a Found result must decode each
// spelling to exactly these bytes.
const MacAddress kExample{0x02, 0x10, 0x20, 0x30, 0x40, 0x50};

using Status = MacLookupStatus;

// The table file, or a directory in its place, or nothing.
struct Table {
    // Cases that give only .content get the default File kind, so a file is written even when the
    // content is empty.
    enum Kind { File, Directory, None } kind = File;
    std::string content = {};
};

// For None nothing is created, so the directory has no table; for Directory the table's path
// exists but cannot be read as a file, which the lookup reports as unreadable rather than as not
// found.
void Place(const TempDir& dir, const Table& table) {
    if (table.kind == Table::File) {
        dir.Write(kMacTableFileName, table.content);
    } else if (table.kind == Table::Directory) {
        dir.MakeDirectory(kMacTableFileName);
    }
}

// The first line whose first field equals the serial decides, whether it is well formed or not;
// later lines with the same serial never replace it and are only reported as a conflict.
TEST(FindMacTableEntry, UsesOnlyAWellFormedFirstEntry) {
    struct Case {
        const char* what;
        Table table;
        std::string serial;
        Status status;
        // Expected line of the entry used, counted from 1 including empty lines; 0 when no entry
        // names the serial.
        int line;
        std::string reason;
        MacAddress address;
        // The offending field as written, with outer blanks kept, e.g. "50 x" or "20 "; a field
        // longer than 32 characters is cut to 32 and followed by "...".
        std::string badNumber = {};
        int numberCount = -1; // -1: not checked
        int conflictLine = 0;
    } cases[] = {
        {"blanks around both fields",
         {.content = "  0012345678 \t,  02:10:20:30:40:50  \n"},
         "0012345678",
         Status::Found,
         1,
         "",
         kExample},
        {"points as separators, CR LF lines, empty lines counted",
         {.content = "\r\n\r\n0099,01:01:01:01:01:01\r\n0012345678,02.10.20.30.40.50\r\n"},
         "0012345678",
         Status::Found,
         4,
         "",
         kExample},
        {"runs of separators, leading commas, a trailing separator, extra fields ignored",
         {.content = ",,0012345678,,,.02::10..20:30:.40:50:,ignored\n"},
         "0012345678",
         Status::Found,
         1,
         "",
         kExample},
        {"0x prefixes, single digits, leading blanks and tabs",
         {.content = "SN,0x02: 0X1f:\t3:0xa:  0:FF\n"},
         "SN",
         Status::Found,
         1,
         "",
         {0x02, 0x1F, 0x03, 0x0A, 0x00, 0xFF}},
        {"dots with blanks",
         {.content = "SN, 02. 10. 20. 30. 40. 50\n"},
         "SN",
         Status::Found,
         1,
         "",
         kExample},
        {"last line without a line end",
         {.content = "a,1:1:1:1:1:1\nSN,02:10:20:30:40:50"},
         "SN",
         Status::Found,
         2,
         "",
         kExample},
        {"a typo: 1G",
         {.content = "0012345678,02:00:5A:1G:2H:3I\n"},
         "0012345678",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         "1G"},
        {"three digits",
         {.content = "x\nSN,02:10:123:30:40:50\n"},
         "SN",
         Status::Malformed,
         2,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         "123"},
        {"three digits after 0x",
         {.content = "SN,0x102:10:20:30:40:50\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         "0x102"},
        {"0x without digits",
         {.content = "SN,02:10:20:30:40:0x\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         "0x"},
        {"trailing garbage",
         {.content = "SN,02:10:20:30:40:50 x\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         "50 x"},
        {"a blank inside the address",
         {.content = "SN,02:10:20 :30:40:50\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         "20 "},
        {"a sign",
         {.content = "SN,02:10:20:30:40:-5\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         "-5"},
        {"a long bad number is reported shortened",
         {.content = "SN,02:10:20:30:40:" + std::string(40, 'z') + "\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_BAD_NUMBER",
         kNone,
         std::string(32, 'z') + "..."},
        {"five numbers: a later line with six is not used but named",
         {.content = "0012345678,02:10:20:30:40\n0012345678,02:10:20:30:40:50\n"},
         "0012345678",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_NUMBER_COUNT",
         kNone,
         "",
         5,
         2},
        {"seven numbers",
         {.content = "SN,02:10:20:30:40:50:60\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_NUMBER_COUNT",
         kNone,
         "",
         7},
        {"serial number without an address",
         {.content = "0012345678\n"},
         "0012345678",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_NO_ADDRESS",
         kNone,
         "",
         0},
        {"an address of separators only",
         {.content = "SN, :.\n"},
         "SN",
         Status::Malformed,
         1,
         "IDS_MAC_TABLE_NO_ADDRESS",
         kNone,
         "",
         0},
        {"the same address written differently is no conflict, a different one is",
         {.content = "SN,02:10:20:30:40:50\nX,1:1:1:1:1:1\nSN,0x2.10.20.30.40.50\n"
                     "SN,02:10:20:30:40:51\nSN,1:2:3:4:5:6\n"},
         "SN",
         Status::Found,
         1,
         "",
         kExample,
         "",
         6,
         4},
        {"a malformed later line conflicts",
         {.content = "SN,02:10:20:30:40:50\nSN,02:10:20:30:40:5G\n"},
         "SN",
         Status::Found,
         1,
         "",
         kExample,
         "",
         6,
         2},
        {"serial numbers compare exactly",
         {.content = "sn1,02:10:20:30:40:50\nSN10,02:10:20:30:40:50\n"},
         "SN1",
         Status::NotFound,
         0,
         "IDS_MAC_TABLE_SERIAL_NOT_LISTED",
         kNone},
        {"an empty serial number matches no blank field",
         {.content = "  ,02:10:20:30:40:50\n"},
         "",
         Status::NotFound,
         0,
         "IDS_MAC_TABLE_SERIAL_NOT_LISTED",
         kNone},
        {"an empty table",
         {.content = ""},
         "SN",
         Status::NotFound,
         0,
         "IDS_MAC_TABLE_SERIAL_NOT_LISTED",
         kNone},
        {"no table file",
         {.kind = Table::None},
         "0012345678",
         Status::NotFound,
         0,
         "IDS_MAC_TABLE_UNREADABLE",
         kNone},
        {"a directory in the table's place",
         {.kind = Table::Directory},
         "0012345678",
         Status::NotFound,
         0,
         "IDS_MAC_TABLE_UNREADABLE",
         kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case, so no table from an earlier case can be found.
        TempDir dir;
        Place(dir, c.table);
        const MacLookupResult result = FindMacTableEntry(dir.Path(), c.serial);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.line, c.line);
        // reason is a character string, converted so that an empty reason compares equal to "" and
        // not by pointer.
        EXPECT_EQ(std::string(result.reason), c.reason);
        EXPECT_EQ(result.address, c.address);
        EXPECT_EQ(result.badNumber, c.badNumber);
        // Only cases that set numberCount check it; for malformed lines other than count or
        // no-address faults the count is not part of the expectation.
        if (c.numberCount >= 0) {
            EXPECT_EQ(result.numberCount, c.numberCount);
        }
        EXPECT_EQ(result.conflictLine, c.conflictLine);
        // The serial number is echoed back unchanged, including the empty one.
        EXPECT_EQ(result.serialNumber, c.serial);

        // The flag form agrees, and clears the address it is given.
        MacAddress address;
        // Filling with 0xAA first shows that the flag form writes the address on every outcome:
        // all zeros unless the entry was Found.
        address.fill(0xAA);
        EXPECT_EQ(LookupMacAddress(dir.Path(), c.serial, address), c.status == Status::Found);
        EXPECT_EQ(address, c.address);
    }
}

// Checks the English sentences for each outcome; both texts are empty for a well-formed entry
// without a conflict.
TEST(FindMacTableEntry, LogTextsNameTheLineAndTheFault) {
    // Loads the string tables so that the IDS_ keys of the results resolve to the sentences
    // expected below.
    EnsureRunEnvironment();
    struct Case {
        std::string table;
        std::string serial;
        std::string reason;
        std::string conflict;
    } cases[] = {
        {"SN,02:10:20:30:40:50\n", "SN", "", ""},
        {"x\nSN,02:00:5A:1G:2H:3I\n", "SN",
         "sn_mac.txt, line 2: \"1G\" in the MAC address is not a hexadecimal number of one or two "
         "digits.",
         ""},
        {"SN,1:2:3:4:5:6:7\n\nSN,1:2:3:4:5:6\n", "SN",
         "sn_mac.txt, line 1: the MAC address has 7 numbers instead of six.",
         "sn_mac.txt lists the serial number SN with different MAC addresses in lines 1 and 3; "
         "the first of them is used."},
        {"SN\n", "SN", "sn_mac.txt, line 1: the entry has no MAC address.", ""},
        {"A,1:2:3:4:5:6\n", "0012345678",
         "The MAC table sn_mac.txt does not list the serial number 0012345678.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        TempDir dir;
        dir.Write(kMacTableFileName, c.table);
        const MacLookupResult result = FindMacTableEntry(dir.Path(), c.serial);
        EXPECT_EQ(MacLookupReasonText(result), c.reason);
        EXPECT_EQ(MacLookupConflictText(result), c.conflict);
    }
}

TEST(MacRepairRules, LostAddressAndFirmwareGate) {
    // With the first three bytes as given, only three zero bytes at the end count as lost; a
    // nonzero byte anywhere in the last three keeps the address.
    EXPECT_TRUE(MacAddressLost({0x00, 0x40, 0x9D, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(MacAddressLost({0x00, 0x40, 0x9D, 0x00, 0x00, 0x01}));
    EXPECT_FALSE(MacAddressLost({0x00, 0x40, 0x9D, 0x80, 0x00, 0x00}));

    // The cases put the minimum at 1.40, with the part after the point read as a whole number:
    // "1.4" gives minor 4, which is below 40 and fails, while "10.0" and "2" pass on the major
    // part alone; an empty version or one with a leading letter fails.
    struct Case {
        const char* version;
        bool supported;
    } cases[] = {
        {"1.40", true},  {"1.39", false}, {"2.0", true},    {"1.4", false},
        {"0.99", false}, {"2", true},     {"", false},      {"1.40.2", true},
        {"10.0", true},  {"1", false},    {"v1.40", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirmwareSupportsMacRepair(c.version), c.supported) << c.version;
    }
}

} // namespace

namespace {

// Without a file named, the first of the program's, the user's and the system's directory that
// has a table decides; an unknown directory is left out.
TEST(FindMacTableEntryInDirectories, SearchOrder) {
    // Needed so that the not-found reason can be turned into the sentence naming every place
    // looked at.
    EnsureRunEnvironment();
    const std::string listed = "SN,02:10:20:30:40:50\n";
    const std::string other = "SN,02:AA:BB:CC:DD:EE\n";
    const std::string unlisted = "X,02:10:20:30:40:50\n";
    // Aggregate initialisation sets only the kind; the content stays empty and Place writes
    // nothing.
    const Table none{Table::None};
    // Indexes files at 412, so the fourth entry, Nowhere, maps to the empty path expected when no
    // table exists.
    enum Where { Program, User, System, Nowhere };
    struct Case {
        const char* what;
        Table program, user, system;
        bool userKnown;
        Where used;
        // An unknown user directory removes one place, so that case expects 2 rather than 3.
        int tried; // how many files were looked for
        Status status;
        std::string reason;
    } cases[] = {
        {"beside the program first",
         {Table::File, listed},
         {Table::File, other},
         {Table::File, other},
         true,
         Program,
         1,
         Status::Found,
         ""},
        {"then the user's",
         none,
         {Table::File, listed},
         {Table::File, other},
         true,
         User,
         2,
         Status::Found,
         ""},
        {"then the system's",
         none,
         none,
         {Table::File, listed},
         true,
         System,
         3,
         Status::Found,
         ""},
        {"the first table decides",
         {Table::File, unlisted},
         {Table::File, listed},
         none,
         true,
         Program,
         1,
         Status::NotFound,
         "IDS_MAC_TABLE_SERIAL_NOT_LISTED"},
        {"an unreadable table is not skipped",
         {Table::Directory},
         {Table::File, listed},
         none,
         true,
         Program,
         1,
         Status::NotFound,
         "IDS_MAC_TABLE_UNREADABLE"},
        {"no table anywhere", none, none, none, true, Nowhere, 3, Status::NotFound,
         "IDS_MAC_TABLE_NOT_FOUND"},
        {"unknown user directory left out",
         none,
         {Table::File, other},
         {Table::File, listed},
         false,
         System,
         2,
         Status::Found,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir program, user, system;
        Place(program, c.program);
        Place(user, c.user);
        Place(system, c.system);
        // An empty user path stands for an unknown user directory; the list then holds only the
        // program's and the system's directory.
        const auto directories = MacTableDirectories(
            program.Path(), c.userKnown ? user.Path() : std::string(), system.Path());
        const MacLookupResult result = FindMacTableEntryInDirectories(directories, "SN");
        EXPECT_EQ(result.status, c.status);
        // reason is compared as a C string because it is a character pointer, not a std::string.
        EXPECT_STREQ(result.reason, c.reason.c_str());
        if (c.status == Status::Found) {
            EXPECT_EQ(result.address, kExample);
        }
        // Built in the same order as Where, so files[c.used] is the path expected in tablePath.
        const std::string files[] = {program.File(kMacTableFileName), user.File(kMacTableFileName),
                                     system.File(kMacTableFileName), ""};
        EXPECT_EQ(result.tablePath, files[c.used]);
        // ASSERT rather than EXPECT, so that front() and back() below are never called on an empty
        // list.
        ASSERT_EQ(result.placesTried.size(), static_cast<std::size_t>(c.tried));
        EXPECT_EQ(result.placesTried.front(), files[Program]);
        // The last place tried is the table that decided, or the system's place when no directory
        // had a table.
        EXPECT_EQ(result.placesTried.back(), c.used == Nowhere ? files[System] : files[c.used]);
        // The log names the table read, or every place looked at.
        if (c.used == Nowhere) {
            // No table was read, so there is nothing to name; instead the reason lists every
            // place, in search order and separated by commas.
            EXPECT_EQ(MacLookupTableText(result), "");
            EXPECT_EQ(MacLookupReasonText(result),
                      "No MAC table sn_mac.txt found; looked for: " + files[Program] + ", " +
                          files[User] + ", " + files[System]);
        } else {
            EXPECT_EQ(MacLookupTableText(result), "MAC table: " + files[c.used]);
        }
    }
}

} // namespace
