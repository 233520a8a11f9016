/*
 * Tests the simulator's command-line parser, its help text and two image helpers. Parse puts a
 * program name in front of the given options, and ParseSimOptions fills a SimOptions and returns
 * Run, Error or Help. One test sets every option and reads each field back. Another runs a table
 * of malformed command lines, each of which must give Error with a message. The image test runs
 * FindImageVersion over built byte strings and checks SimCrc32 against the standard CRC-32 check
 * value.
 */
#include "sim/SimOptions.h"
#include "sim/SimImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// args is taken by value, so inserting the program name as argv[0] leaves the caller's list alone.
// args.data() stays valid for the call because nothing else changes the vector.
SimParseResult Parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
    args.insert(args.begin(), "zelta-sim");
    return ParseSimOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(SimOptions, ReadsEveryOption) {
    SimOptions o;
    std::string error;
    // The MAC text mixes upper and lower case, so both cases of hex digit must be accepted. Port 0
    // and flash-polls 0 show that zero is a valid value for these two options.
    ASSERT_EQ(Parse({"--port",
                     "0",
                     "--mode",
                     "loader",
                     "--app-version",
                     "03.10",
                     "--loader-version",
                     "01.05",
                     "--next-loader-versions",
                     "01.50,02.03",
                     "--flashed-app-version",
                     "04.00",
                     "--mac",
                     "0a:0B:0c:00:00:00",
                     "--flash-polls",
                     "0",
                     "--down-ms",
                     "250",
                     "--idle-timeout-ms",
                     "5000",
                     "--max-image",
                     "4096",
                     "--link-rate",
                     "50000",
                     "--trace",
                     "/tmp/t.txt"},
                    o, error),
              SimParseResult::Run)
        << error;
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.mode, ModuleMode::Loader);
    EXPECT_EQ(o.appVersion, "03.10");
    EXPECT_EQ(o.loaderVersion, "01.05");
    // The comma-separated list is split in order, one entry per version.
    EXPECT_EQ(o.nextLoaderVersions, (std::vector<std::string>{"01.50", "02.03"}));
    EXPECT_EQ(o.flashedAppVersion, "04.00");
    // The mixed-case "0a:0B:0c" must come out as plain bytes 0x0A, 0x0B and 0x0C.
    EXPECT_EQ(o.mac, (std::array<uint8_t, 6>{0x0A, 0x0B, 0x0C, 0, 0, 0}));
    EXPECT_EQ(o.flashPolls, 0);
    EXPECT_EQ(o.downMs, 250);
    EXPECT_EQ(o.idleTimeoutMs, 5000);
    EXPECT_EQ(o.maxImage, 4096u);
    EXPECT_EQ(o.linkRate, 50000u);
    EXPECT_EQ(o.tracePath, "/tmp/t.txt");
}

TEST(SimOptions, RefusesBadCommandLines) {
    // Each entry is a whole command line. The table covers numbers out of range (65536, -1,
    // flash-polls 100001, down-ms 600001, link rates 99 and above 1000000000), trailing junk, a
    // missing value, an unknown mode, versions shaped like 1.40 or 2.0 rather than 03.10, a MAC
    // with five groups or a non-hex group, unknown options, a bare word and an empty trace path.
    const std::vector<std::vector<const char*>> bad = {
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "12x"},
        {"--port"},
        {"--mode", "bridge"},
        {"--app-version", "1.40"},
        {"--mac", "02:00:00:00:00"},
        {"--mac", "02:00:00:00:00:GG"},
        {"--next-loader-versions", "01.50,2.0"},
        {"--flash-polls", "100001"},
        {"--down-ms", "600001"},
        {"--idle-timeout-ms", "0"},
        {"--link-rate", "99"},
        {"--link-rate", "-5"},
        {"--link-rate", "1000000001"},
        {"--link-rate", "fast"},
        {"--frobnicate", "1"},
        {"--frobnicate"},
        {"stray"},
        {"--trace", ""},
    };
    for (const auto& args : bad) {
        SimOptions o;
        std::string error;
        // args[0] is streamed into the failure message, so a failure names the case that let
        // through a bad line.
        EXPECT_EQ(Parse(args, o, error), SimParseResult::Error) << args[0];
        EXPECT_FALSE(error.empty());
    }
    SimOptions o;
    std::string error;
    // --help gives Help and not Error, even after a valid option.
    EXPECT_EQ(Parse({"--port", "1", "--help"}, o, error), SimParseResult::Help);
}

TEST(SimOptions, HelpNamesEveryOption) {
    const std::string help = SimHelpText();
    for (const char* name :
         {"--port", "--mode", "--app-version", "--loader-version", "--next-loader-versions",
          "--flashed-app-version", "--mac", "--flash-polls", "--down-ms", "--idle-timeout-ms",
          "--max-image", "--link-rate", "--trace", "--help", "--version"}) {
        // Only checks that each name appears somewhere in the help text, not where or how it is
        // described.
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(SimImage, FindsTheFirmwareVersion) {
    const std::string banner = "NET+WORKS Version %s";
    const std::string zeros("\0\0\0\r\n", 5);
    struct Case {
        std::string image;
        const char* version; // null: none
    };
    // The cases vary one thing at a time against the first, accepted case: the version at the very
    // start, a letter in place of a digit, a nonzero byte among the zeros after the version, and
    // an empty image. A second layout follows "PLMVersion: " and three more bytes. "Version:
    // abc3.2" ends before a full version fits.
    const Case cases[] = {
        {"xx04.10" + zeros + banner + "7.4.2", "04.10"},
        {"04.10" + zeros + banner, nullptr},   // fewer than 10 bytes before it
        {"xxA4.10" + zeros + banner, nullptr}, // not a digit
        {"xx04.10" + std::string("\0\0\1\r\n", 5) + banner, nullptr},
        {"DEVICE: " + std::string(4, ' ') + "PLMVersion: " + "abc" + "03.21xyz", "03.21"},
        {"Version: abc3.2", nullptr}, // runs past the end
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto version = FindImageVersion(Bytes(c.image));
        if (c.version == nullptr) {
            EXPECT_FALSE(version.has_value()) << c.image;
        } else {
            // value_or("none") makes a missing version fail with a readable value instead of
            // throwing.
            EXPECT_EQ(version.value_or("none"), c.version) << c.image;
        }
    }
    const std::string check = "123456789";
    // "123456789" must give 0xCBF43926, the well-known CRC-32 check value, which fixes the
    // polynomial, the bit reflection and the final XOR all at once.
    EXPECT_EQ(SimCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

} // namespace
