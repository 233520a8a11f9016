/*
 * Parses text in the sha256sum format into entries and finds the entries that name an image.
 * ParseChecksumFile splits the text into lines and hands each to ParseLine, which appends an entry
 * or reports the line as malformed, stopping the parse there. LookUpChecksum then compares the
 * image's file name with the entry names, first by whole name and then by last path component, and
 * checks each named entry's digest against the image's.
 */
#include "workflow/ChecksumFile.h"

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string LowerHex(const std::string& hex) {
    std::string lower = hex;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Undoes only the escapes "\\" and "\n"; any other escape, or a backslash as the last character,
// gives false, which ParseLine turns into a malformed line.
bool Unescape(const std::string& escaped, std::string& name) {
    name.clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            name.push_back(escaped[i]);
            continue;
        }
        if (++i == escaped.size()) {
            return false;
        }
        if (escaped[i] == '\\') {
            name.push_back('\\');
        } else if (escaped[i] == 'n') {
            name.push_back('\n');
        } else {
            return false;
        }
    }
    return true;
}

// One line without its line end; false when it is neither blank, a comment nor an entry.
bool ParseLine(const std::string& line, ChecksumFile& sums, int lineNumber) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
        return true;
    }
    size_t pos = 0;
    // The escape mark counts only as the very first character, while the comment mark may follow
    // blanks.
    const bool escaped = line[0] == '\\';
    if (escaped) {
        pos = 1;
    }
    constexpr size_t kHexLength = 64;
    // Needs the 64 digits, the space, the mark and at least one name character, so an unescaped
    // line of 66 characters is refused here.
    if (line.size() < pos + kHexLength + 3) {
        return false;
    }
    const std::string hex = line.substr(pos, kHexLength);
    if (!IsSha256Hex(hex)) {
        return false;
    }
    pos += kHexLength;
    if (line[pos] != ' ' || (line[pos + 1] != ' ' && line[pos + 1] != '*')) {
        return false;
    }
    ChecksumEntry entry;
    entry.sha256 = LowerHex(hex);
    entry.binaryMark = line[pos + 1] == '*';
    entry.line = lineNumber;
    const std::string written = line.substr(pos + 2);
    if (escaped) {
        if (!Unescape(written, entry.name)) {
            return false;
        }
    } else {
        entry.name = written;
    }
    if (entry.name.empty() || entry.name.find('\0') != std::string::npos) {
        return false;
    }
    sums.entries.push_back(std::move(entry));
    return true;
}

std::string WithoutDotSlash(const std::string& name) {
    std::string rest = name;
    // Strips repeated leading "./" or ".\" pairs but keeps at least one character: "./a" becomes
    // "a", while "./" stays as it is.
    while (rest.size() > 2 && rest[0] == '.' && (rest[1] == '/' || rest[1] == '\\')) {
        rest.erase(0, 2);
    }
    return rest;
}

std::string LastComponent(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

bool IsSha256Hex(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!IsHexDigit(c)) {
            return false;
        }
    }
    return true;
}

ChecksumFile ParseChecksumFile(const std::string& text) {
    ChecksumFile sums;
    size_t start = 0;
    int lineNumber = 0;
    // Empty text gives no entries and malformedLine 0; a final line without a line end is still
    // parsed, and a text ending in a line end yields no extra empty line.
    while (start < text.size()) {
        ++lineNumber;
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        if (!ParseLine(text.substr(start, end - start), sums, lineNumber)) {
            sums.malformedLine = lineNumber;
            return sums;
        }
        start = next;
    }
    return sums;
}

ChecksumLookup LookUpChecksum(const ChecksumFile& sums, const std::string& fileName,
                              const std::string& imageSha256) {
    if (fileName.empty()) {
        return ChecksumLookup::NoEntry;
    }
    const std::string wanted = LowerHex(imageSha256);
    // The last-component pass runs only when the whole-name pass found nothing: with entries
    // "fw.bin" and "old/fw.bin", only the first counts. Within a pass, any named entry with
    // another digest gives Mismatch at once, even if other entries match.
    for (bool byLastComponent : {false, true}) {
        bool found = false;
        for (const ChecksumEntry& entry : sums.entries) {
            const std::string name = WithoutDotSlash(entry.name);
            if ((byLastComponent ? LastComponent(name) : name) != fileName) {
                continue;
            }
            if (entry.sha256 != wanted) {
                return ChecksumLookup::Mismatch;
            }
            found = true;
        }
        if (found) {
            return ChecksumLookup::Match;
        }
    }
    return ChecksumLookup::NoEntry;
}
