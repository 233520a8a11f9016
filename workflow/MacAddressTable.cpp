/*
 * Finds the MAC address listed for a serial number in a comma-separated text table and turns the
 * outcome into log texts in the current language. FindMacTableEntryInFile reads the table line by
 * line and hands the first matching address to ParseMacAddress. It keeps reading only to find a
 * later line that disagrees. The other lookups locate the file and wrap this one. A
 * MacLookupResult carries a string-table identifier in reason plus the values its placeholders
 * need, and MacLookupReasonText, MacLookupConflictText and MacLookupTableText fill these in
 * through GetString. FirmwareSupportsMacRepair and MacAddressLost are standalone tests on a
 * version string and an address.
 */
#include "workflow/MacAddressTable.h"

#include "strings/StringManager.h"
#include "workflow/Utf8Path.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits at any of the separators; runs of separators count as one and leading ones are skipped.
std::vector<std::string_view> Tokens(std::string_view text, std::string_view separators,
                                     std::size_t maxTokens) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    // Stops after maxTokens tokens, so with 2 the second token ends at the next separator and the
    // rest is dropped: "SN,aa,x" gives "SN" and "aa".
    while (tokens.size() < maxTokens) {
        pos = text.find_first_not_of(separators, pos);
        if (pos == std::string_view::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(separators, pos);
        // When no separator follows, npos as the length takes the rest of the text; pos then
        // becomes npos, the next search from npos finds nothing, and the loop ends.
        tokens.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end;
    }
    return tokens;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Longest badNumber text kept before Shortened cuts it and appends "...".
constexpr std::size_t kMaxReportedNumber = 32;

// One to two hexadecimal digits after optional leading blanks and an optional "0x" prefix,
// and nothing else.
std::optional<std::uint8_t> ParseHexByte(std::string_view token) {
    // Only leading blanks are skipped, so a trailing one makes the token too long: "aa :bb" fails
    // on "aa ".
    while (!token.empty() && IsSpace(token.front())) {
        token.remove_prefix(1);
    }
    // The prefix is stripped only when something follows it, so "0x" alone stays and fails on the
    // 'x', "0x5" gives 5, and "0x123" fails as three digits.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token.remove_prefix(2);
    }
    if (token.empty() || token.size() > 2) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : token) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // At most two digits, so value stays below 256 and the cast loses nothing.
        value = (value << 4) | static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value);
}

// At most kMaxReportedNumber bytes of text, not cut inside a UTF-8 sequence.
std::string Shortened(std::string_view text) {
    if (text.size() <= kMaxReportedNumber) {
        return std::string(text);
    }
    std::size_t cut = kMaxReportedNumber;
    // Backs the cut up over continuation bytes (10xxxxxx) until text[cut] starts a character, so
    // that character is dropped whole rather than split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) {
        --cut;
    }
    return std::string(text.substr(0, cut)) + "...";
}

// The address of one table entry, with why it is unusable when it is.
struct ParsedEntry {
    MacAddress address{};
    // Empty means usable; otherwise it holds a string-table identifier, and Usable tests only its
    // first character.
    const char* reason = "";
    // Set only for IDS_MAC_TABLE_BAD_NUMBER.
    std::string badNumber;
    // How many numbers the text split into, counting any beyond six.
    int numberCount = 0;
};

ParsedEntry ParseMacAddress(std::string_view text) {
    ParsedEntry entry;
    // Every number is checked before the count is, so "aa:zz" reports the bad number "zz" rather
    // than a count of 2.
    const auto numbers = Tokens(text, ":.", std::string_view::npos);
    entry.numberCount = static_cast<int>(numbers.size());
    if (numbers.empty()) {
        entry.reason = "IDS_MAC_TABLE_NO_ADDRESS";
        return entry;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto byte = ParseHexByte(numbers[i]);
        if (!byte) {
            entry.reason = "IDS_MAC_TABLE_BAD_NUMBER";
            entry.badNumber = Shortened(numbers[i]);
            return entry;
        }
        // Numbers past the sixth are still validated but not stored.
        if (i < entry.address.size()) {
            entry.address[i] = *byte;
        }
    }
    // For "aa:bb:cc", numberCount is 3 and the partly filled address is reset to zeros.
    if (numbers.size() != entry.address.size()) {
        entry.reason = "IDS_MAC_TABLE_NUMBER_COUNT";
        entry.address = {};
    }
    return entry;
}

bool Usable(const ParsedEntry& entry) {
    return *entry.reason == '\0';
}

// Two entries agree when they are written alike or give the same usable address.
bool Agree(std::string_view firstText, const ParsedEntry& first, std::string_view laterText,
           const ParsedEntry& later) {
    // Identical text agrees even when both lines are unusable. Different text agrees only when
    // both parse to the same bytes, as "AA:BB:CC:DD:EE:FF" and "aa.bb.cc.dd.ee.ff" do.
    if (firstText == laterText) {
        return true;
    }
    return Usable(first) && Usable(later) && first.address == later.address;
}

// Each "%s" or "%d" of format replaced by the next of values, in order.
std::string FillPlaceholders(const std::string& format, std::initializer_list<std::string> values) {
    std::string text;
    auto value = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A placeholder with no value left is copied literally, and surplus values are ignored, so
        // one fallback value list suits texts with fewer placeholders.
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == 's' || format[i + 1] == 'd') && value != values.end()) {
            text += *value++;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

// Decimal number at the start of text, the way the C library reads it: leading blanks and a
// sign accepted, 0 when there is no digit.
long LeadingDecimal(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Once value reaches 100000000, further digits are ignored, so a long run of digits cannot
        // overflow.
        value = value < 100000000 ? value * 10 + (c - '0') : value;
    }
    return negative ? -value : value;
}

} // namespace

MacLookupResult FindMacTableEntry(const std::string& directory, const std::string& serialNumber) {
    // Builds the table path with path operator/ and converts it back to UTF-8 for the file lookup.
    return FindMacTableEntryInFile(Utf8FromPath(PathFromUtf8(directory) / kMacTableFileName),
                                   serialNumber);
}

MacLookupResult FindMacTableEntryInFile(const std::string& tablePath,
                                        const std::string& serialNumber) {
    MacLookupResult result;
    result.serialNumber = serialNumber;
    result.tablePath = tablePath;
    result.placesTried = {tablePath};
    // The defaults describe a table that does not list the serial number; each early return below
    // changes only reason.
    result.reason = "IDS_MAC_TABLE_SERIAL_NOT_LISTED";
    // An empty serial number is reported as not listed without opening the file.
    if (serialNumber.empty()) {
        return result;
    }
    // Binary mode keeps CR bytes, so the code below strips exactly one CR per line on every
    // platform.
    std::ifstream table(PathFromUtf8(tablePath), std::ios::binary);
    if (!table) {
        result.reason = "IDS_MAC_TABLE_UNREADABLE";
        return result;
    }
    std::string line;
    std::string firstText;
    ParsedEntry first;
    int lineNumber = 0;
    while (std::getline(table, line)) {
        // lineNumber counts every line, empty ones included.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const auto fields = Tokens(line, ",", 2);
        // A line of only commas has no fields; the serial number must match exactly after
        // trimming, case included.
        if (fields.empty() || Trim(fields[0]) != serialNumber) {
            continue;
        }
        // A line with no second field gives an empty address, which ParseMacAddress reports as
        // IDS_MAC_TABLE_NO_ADDRESS.
        const std::string_view text = fields.size() > 1 ? Trim(fields[1]) : std::string_view();
        const ParsedEntry entry = ParseMacAddress(text);
        // result.line doubles as the found flag: it is 0 until the first matching line is seen.
        if (result.line == 0) {
            result.line = lineNumber;
            firstText = text;
            first = entry;
        } else if (!Agree(firstText, first, text, entry)) {
            result.conflictLine = lineNumber;
            break;
        }
    }
    // A normal end of file sets both eof and fail. Fail without eof, or bad, means reading itself
    // broke, so the table is reported unreadable rather than as not listing the serial number.
    if (result.line == 0) {
        // A directory under the table's name opens but cannot be read.
        if (table.bad() || (table.fail() && !table.eof())) {
            result.reason = "IDS_MAC_TABLE_UNREADABLE";
        }
        return result;
    }
    // Reason, bad number and count come from the first matching line alone, even when a later line
    // conflicts.
    result.reason = first.reason;
    result.badNumber = first.badNumber;
    result.numberCount = first.numberCount;
    if (Usable(first)) {
        result.status = MacLookupStatus::Found;
        result.address = first.address;
    } else {
        result.status = MacLookupStatus::Malformed;
    }
    return result;
}

std::string MacLookupReasonText(const MacLookupResult& result) {
    if (*result.reason == '\0') {
        return {};
    }
    // Each reason gets its placeholder values in the order its text expects; the last fallback
    // passes the line number, which IDS_MAC_TABLE_UNREADABLE has no placeholder for and so
    // ignores.
    const std::string format = GetString(result.reason);
    const std::string line = std::to_string(result.line);
    if (std::string_view(result.reason) == "IDS_MAC_TABLE_SERIAL_NOT_LISTED") {
        return FillPlaceholders(format, {result.serialNumber});
    }
    if (std::string_view(result.reason) == "IDS_MAC_TABLE_NUMBER_COUNT") {
        return FillPlaceholders(format, {line, std::to_string(result.numberCount)});
    }
    if (std::string_view(result.reason) == "IDS_MAC_TABLE_BAD_NUMBER") {
        return FillPlaceholders(format, {line, result.badNumber});
    }
    if (std::string_view(result.reason) == "IDS_MAC_TABLE_NOT_FOUND") {
        std::string places;
        for (const std::string& place : result.placesTried) {
            // Joins the tried paths with ", " to fill the single %s.
            places += (places.empty() ? "" : ", ") + place;
        }
        return FillPlaceholders(format, {places});
    }
    return FillPlaceholders(format, {line});
}

std::string MacLookupConflictText(const MacLookupResult& result) {
    if (result.conflictLine == 0) {
        return {};
    }
    return FillPlaceholders(
        GetString("IDS_MAC_TABLE_CONFLICT"),
        {result.serialNumber, std::to_string(result.line), std::to_string(result.conflictLine)});
}

bool LookupMacAddress(const std::string& directory, const std::string& serialNumber,
                      MacAddress& address) {
    const MacLookupResult result = FindMacTableEntry(directory, serialNumber);
    // Written whether or not the lookup succeeded: the caller's address becomes zeros unless the
    // entry was Found.
    address = result.address;
    return result.status == MacLookupStatus::Found;
}

bool MacAddressLost(const MacAddress& address) {
    // Only the last three bytes are examined: 00:11:22:00:00:00 counts as lost, 00:00:00:00:00:01
    // does not.
    return address[3] == 0 && address[4] == 0 && address[5] == 0;
}

bool FirmwareSupportsMacRepair(const std::string& firmwareVersion) {
    // Only the first two dot-separated parts are read. "1.40.3" gives major 1, minor 40 and
    // passes; "1.4" gives minor 4 and fails; "v2.0" reads major 0 because LeadingDecimal needs a
    // digit first.
    const auto parts = Tokens(firmwareVersion, ".", 2);
    const long major = parts.empty() ? 0 : LeadingDecimal(parts[0]);
    const long minor = parts.size() < 2 ? 0 : LeadingDecimal(parts[1]);
    return major >= 2 || (major == 1 && minor >= 40);
}

bool LookupMacAddressInFile(const std::string& tablePath, const std::string& serialNumber,
                            MacAddress& address) {
    const MacLookupResult result = FindMacTableEntryInFile(tablePath, serialNumber);
    address = result.address;
    return result.status == MacLookupStatus::Found;
}

std::vector<std::string> MacTableDirectories(const std::string& programDirectory,
                                             const std::string& userConfigDirectory,
                                             const std::string& systemDirectory) {
    std::vector<std::string> directories;
    // The order is fixed: program, then user, then system directory.
    for (const std::string* directory :
         {&programDirectory, &userConfigDirectory, &systemDirectory}) {
        if (!directory->empty()) {
            directories.push_back(*directory);
        }
    }
    return directories;
}

MacLookupResult FindMacTableEntryInDirectories(const std::vector<std::string>& directories,
                                               const std::string& serialNumber) {
    std::vector<std::string> tried;
    for (const std::string& directory : directories) {
        const std::string path = Utf8FromPath(PathFromUtf8(directory) / kMacTableFileName);
        tried.push_back(path);
        std::error_code ec;
        // With an error_code, exists returns false on failure instead of throwing, so a directory
        // that cannot be examined is passed over like one without a table.
        if (std::filesystem::exists(PathFromUtf8(path), ec)) {
            // Anything existing under the name is read, even if it cannot be opened, so the result
            // reports it as unreadable instead of going on to the next directory.
            MacLookupResult result = FindMacTableEntryInFile(path, serialNumber);
            // Replaces the single path set by FindMacTableEntryInFile with every path tried up to
            // this one.
            result.placesTried = tried;
            return result;
        }
    }
    // tablePath stays empty here, so MacLookupTableText returns nothing for this result.
    MacLookupResult result;
    result.serialNumber = serialNumber;
    result.reason = "IDS_MAC_TABLE_NOT_FOUND";
    result.placesTried = tried;
    return result;
}

std::string MacLookupTableText(const MacLookupResult& result) {
    if (result.tablePath.empty()) {
        return {};
    }
    return FillPlaceholders(GetString("IDS_MAC_TABLE_USED"), {result.tablePath});
}
