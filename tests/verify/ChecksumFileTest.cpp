/*
 * Checks ParseChecksumFile on sha256sum-format text and LookUpChecksum on its result, both
 * table-driven. Parsing yields entries with a lower-case digest, the name, the binary mark and the
 * 1-based line number; at the first malformed line it stops, keeping the entries before it and
 * reporting that line, while 0 means none. Lookup by file name answers Match, Mismatch or NoEntry.
 */
#include "workflow/ChecksumFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// kBUpper is kB in capitals; parsing it must give kB.
const std::string kA = std::string(64, 'a');
const std::string kB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kBUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct Expected {
    std::string sha256;
    std::string name;
    // True for an entry written with " *" between digest and name.
    bool binaryMark;
    int line;
};

struct ParseCase {
    const char* what;
    std::string text;
    std::vector<Expected> entries;
    // 0 when every line parsed; otherwise the line where parsing stopped.
    int malformedLine;
};

TEST(ChecksumFile, ParsesTheSha256sumFormat) {
    const ParseCase cases[] = {
        {"empty", "", {}, 0},
        {"text and binary marks, upper-case hex, no final line end",
         kA + "  fw.bin\n" + kBUpper + " *other.bin",
         {{kA, "fw.bin", false, 1}, {kB, "other.bin", true, 2}},
         0},
        {"CR LF, comments, blank lines",
         "# made by the release job\r\n\r\n   \r\n" + kA + "  fw.bin\r\n  # indented\r\n",
         {{kA, "fw.bin", false, 4}},
         0},
        {"name keeps its blanks and directory",
         kA + "  sub dir/fw 2.bin \n",
         {{kA, "sub dir/fw 2.bin ", false, 1}},
         0},
        {"escaped name", "\\" + kA + "  a\\\\b\\nc.bin\n", {{kA, "a\\b\nc.bin", false, 1}}, 0},
        {"one blank between hash and name", kA + " fw.bin\n", {}, 1},
        {"tab between hash and name", kA + "\t fw.bin\n", {}, 1},
        {"63 digits", kA.substr(1) + "  fw.bin\n", {}, 1},
        {"65 digits", kA + "a  fw.bin\n", {}, 1},
        {"not hex", std::string(63, 'a') + "g  fw.bin\n", {}, 1},
        {"no name", kA + "  \n", {}, 1},
        {"bad escape", "\\" + kA + "  a\\tb\n", {}, 1},
        {"NUL in name", kA + "  fw" + std::string(1, '\0') + ".bin\n", {}, 1},
        {"tag format is not read", "SHA256 (fw.bin) = " + kA + "\n", {}, 1},
        {"entries before the malformed line are kept",
         kA + "  fw.bin\n# c\n" + kB + "  x.bin\ngarbage\n" + kA + "  y.bin\n",
         {{kA, "fw.bin", false, 1}, {kB, "x.bin", false, 3}},
         4},
    };
    for (const ParseCase& c : cases) {
        const ChecksumFile sums = ParseChecksumFile(c.text);
        EXPECT_EQ(sums.malformedLine, c.malformedLine) << c.what;
        // ASSERT ends the whole test at the first wrong count, so later cases are then not checked
        // and no entry past the end is read.
        ASSERT_EQ(sums.entries.size(), c.entries.size()) << c.what;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(sums.entries[i].sha256, c.entries[i].sha256) << c.what;
            EXPECT_EQ(sums.entries[i].name, c.entries[i].name) << c.what;
            EXPECT_EQ(sums.entries[i].binaryMark, c.entries[i].binaryMark) << c.what;
            EXPECT_EQ(sums.entries[i].line, c.entries[i].line) << c.what;
        }
    }
}

struct LookupCase {
    const char* what;
    std::string text;
    std::string fileName;
    std::string sha256;
    ChecksumLookup expected;
};

TEST(ChecksumFile, LooksTheImageUpByItsFileName) {
    const std::string two = kA + "  fw.bin\n" + kB + " *other.bin\n";
    const LookupCase cases[] = {
        {"match", two, "fw.bin", kA, ChecksumLookup::Match},
        {"binary-mark entry", two, "other.bin", kB, ChecksumLookup::Match},
        {"case of the digest does not matter", two, "other.bin", kBUpper, ChecksumLookup::Match},
        {"mismatch", two, "fw.bin", kB, ChecksumLookup::Mismatch},
        {"no entry", two, "third.bin", kA, ChecksumLookup::NoEntry},
        {"names are case-sensitive", two, "FW.bin", kA, ChecksumLookup::NoEntry},
        {"empty name", two, "", kA, ChecksumLookup::NoEntry},
        {"leading ./", kA + "  ./fw.bin\n", "fw.bin", kA, ChecksumLookup::Match},
        {"by last component", kA + "  release/3.1/fw.bin\n", "fw.bin", kA, ChecksumLookup::Match},
        {"by last component, Windows separator", kA + "  release\\fw.bin\n", "fw.bin", kA,
         ChecksumLookup::Match},
        {"an exact name wins over a last component", kB + "  old/fw.bin\n" + kA + "  fw.bin\n",
         "fw.bin", kA, ChecksumLookup::Match},
        {"conflicting entries refuse", kA + "  fw.bin\n" + kB + "  fw.bin\n", "fw.bin", kA,
         ChecksumLookup::Mismatch},
        {"a name that only ends alike is no entry", kA + "  oldfw.bin\n", "fw.bin", kA,
         ChecksumLookup::NoEntry},
    };
    // Each case parses its own text, so cases share no state.
    for (const LookupCase& c : cases) {
        EXPECT_EQ(LookUpChecksum(ParseChecksumFile(c.text), c.fileName, c.sha256), c.expected)
            << c.what;
    }
}

} // namespace
