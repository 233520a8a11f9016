#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One line of a checksum file in the sha256sum format.
struct ChecksumEntry {
    std::string sha256;      // 64 lower-case hex digits
    std::string name;        // as written, escapes undone
    bool binaryMark = false; // written as "HEX *NAME"
    int line = 0;            // 1-based
};

struct ChecksumFile {
    std::vector<ChecksumEntry> entries;
    int malformedLine = 0; // 0: every line was read; else the first line that is not an entry
};

// Larger checksum files are not read (a sums file lists a few images).
constexpr size_t kMaxChecksumFileSize = 1024 * 1024;

// Reads the lines "HEX  NAME" (text mark) and "HEX *NAME" (binary mark), HEX being 64 hex digits
// in either case. A line starting with "\" has its name escaped ("\\" and "\n"). Blank lines
// and lines whose first non-blank character is "#" are skipped; a line may end in CR LF. Any
// other line stops the parse with malformedLine set; the entries before it are kept.
ChecksumFile ParseChecksumFile(const std::string& text);

enum class ChecksumLookup {
    Match,    // every entry for the name holds the image's checksum
    Mismatch, // an entry for the name holds another checksum
    NoEntry,  // no entry names the image
};

// Looks the image up by its file name (without directory). An entry names the image when its
// name, without a leading "./", equals fileName; when no entry does, entries whose last path
// component ("/" or "\" separated) equals fileName are taken instead. imageSha256 is compared
// without regard to case.
ChecksumLookup LookUpChecksum(const ChecksumFile& sums, const std::string& fileName,
                              const std::string& imageSha256);

// True for exactly 64 hex digits in either case.
bool IsSha256Hex(const std::string& text);
