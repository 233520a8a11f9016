/*
 * Tests the simulator's host and fault options, the request selectors these options take, and
 * scenario files loaded through --scenario. Faults turns the parsed command faults into "kind
 * target value" strings, so a whole fault list compares in one expectation. ScenarioFile writes a
 * file under a unique non-ASCII name and deletes it when the object goes away. The file tests show
 * that a file's settings merge with the command line, with options given after --scenario
 * overriding it, and that every file error starts with the file's path and a line number. The last
 * test checks that ResolveSimOptions clears the low three MAC bytes once macLost is set.
 */
#include "sim/SimScenario.h"
#include "base/Utf8Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

SimParseResult Parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
    args.insert(args.begin(), "zelta-sim");
    return ParseSimOptions(static_cast<int>(args.size()), args.data(), options, error);
}

// A scenario file of its own in the temporary directory, removed with the object.
class ScenarioFile {
public:
    // The name joins the test's name, a random number and a per-process counter, so tests running
    // at the same time, or one test making several files, each get a file of their own.
    explicit ScenarioFile(const std::string& text)
        : path_(testing::TempDir() + "zelta-scenario-" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(std::random_device{}()) + "-" + std::to_string(++count_) +
                "-\xC3\xA9.ini") { // a non-ASCII letter in the name, as operators' files have
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the parser opens it. Binary mode keeps the "\r\n" endings exactly as
        // written, which the file tests depend on.
        std::ofstream(PathFromUtf8(path_), std::ios::binary) << text;
    }
    ~ScenarioFile() {
        // The error_code overload keeps a failed removal from throwing inside the destructor.
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(path_), ignored);
    }
    const std::string& Path() const { return path_; }

private:
    // One counter is shared by every ScenarioFile in the process (inline static), so two files
    // made within one test still differ.
    static inline int count_ = 0;
    std::string path_;
};

// The numeric value is printed even for faults that carry no number, and those show it as 0.
std::string Describe(const SimCommandFault& f) {
    return std::string(SimFaultKindName(f.kind)) + " " + f.target.text + " " +
           std::to_string(f.value);
}

std::vector<std::string> Faults(const SimOptions& o) {
    std::vector<std::string> out;
    for (const SimCommandFault& f : o.faults.commands) {
        out.push_back(Describe(f));
    }
    return out;
}

TEST(SimScenario, ReadsHostAndFaultOptions) {
    SimOptions o;
    std::string error;
    // --mac-lost and --mac-mfl-quirk are flags that take no value, and --brn-type accepts hex
    // written with 0x.
    ASSERT_EQ(Parse({"--host-family",
                     "wenlo",
                     "--serial",
                     "ABC",
                     "--brn-type",
                     "0x23",
                     "--brn-version",
                     "999",
                     "--type-name",
                     "SND DSP",
                     "--host-version",
                     "1.0",
                     "--mac-lost",
                     "--mac-mfl-quirk",
                     "--ignore",
                     "NS:02/2",
                     "--no-ack",
                     "QB",
                     "--nack",
                     "RS:7F,3",
                     "--answer-size",
                     "MI:7E,-2",
                     "--bad-crc-answer",
                     "loader:09",
                     "--bad-crc-ack",
                     "*",
                     "--wrong-answer",
                     "QB:56",
                     "--wrong-answer",
                     "QB:56,40",
                     "--slow",
                     "NS:*,250",
                     "--flash-never-done",
                     "--stay-away",
                     "2",
                     "--reset-after-chunks",
                     "7",
                     "--garbage",
                     "16",
                     "--port",
                     "0"},
                    o, error),
              SimParseResult::Run)
        << error;
    EXPECT_EQ(o.host.family, HostFamily::Wenlo);
    EXPECT_EQ(o.host.serialNumber, "ABC");
    EXPECT_EQ(o.host.brnType, 0x23);
    EXPECT_EQ(o.host.brnVersion, 999);
    EXPECT_EQ(o.host.typeName, "SND DSP");
    EXPECT_EQ(o.host.versionText, "1.0");
    EXPECT_TRUE(o.host.macLost);
    EXPECT_TRUE(o.host.macMflQuirk);
    // Faults keep their command-line order. The part after a comma becomes the value, while any
    // "/count" stays in the target text. A --wrong-answer without a number records 1, and one with
    // ",40" records 40. Kinds that take no number show 0.
    EXPECT_EQ(Faults(o),
              (std::vector<std::string>{"ignore NS:02/2 0", "no-ack QB 0", "nack RS:7F 3",
                                        "answer-size MI:7E -2", "bad-crc-answer loader:09 0",
                                        "bad-crc-ack * 0", "wrong-answer QB:56 1",
                                        "wrong-answer QB:56 40", "slow NS:* 250"}));
    EXPECT_TRUE(o.faults.flashNeverDone);
    EXPECT_EQ(o.faults.stayAwayAfter, 2);
    EXPECT_EQ(o.faults.resetAfterChunks, 7);
    EXPECT_EQ(o.faults.garbageBytes, 16);
    EXPECT_EQ(o.port, 0);
}

TEST(SimScenario, Selectors) {
    // A selector is "*", two letters or "loader". It may add ":" and two hex digits, or ":*" for
    // any code, and then "/" and a positive count. A code or count left out reads as -1. "*" takes
    // no code, and "QB:*" means the same as "QB".
    const struct {
        const char* text;
        bool ok;
        SimRequestSelector::Kind kind;
        int code;
        int times;
    } cases[] = {
        {"*", true, SimRequestSelector::Kind::Any, -1, -1},
        {"*/3", true, SimRequestSelector::Kind::Any, -1, 3},
        {"QB", true, SimRequestSelector::Kind::Uecp, -1, -1},
        {"QB:*", true, SimRequestSelector::Kind::Uecp, -1, -1},
        {"RS:7f/1", true, SimRequestSelector::Kind::Uecp, 0x7F, 1},
        {"loader", true, SimRequestSelector::Kind::Loader, -1, -1},
        {"loader:06/2", true, SimRequestSelector::Kind::Loader, 0x06, 2},
        {"", false, {}, 0, 0},
        {"Q", false, {}, 0, 0},
        {"QBX:01", false, {}, 0, 0},
        {"QB:1", false, {}, 0, 0},
        {"QB:123", false, {}, 0, 0},
        {"QB:GG", false, {}, 0, 0},
        {"*:01", false, {}, 0, 0},
        {"QB:01/0", false, {}, 0, 0},
        {"QB:01/", false, {}, 0, 0},
        {"QB:01/x", false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SimRequestSelector s;
        // Lower-case hex is accepted: "RS:7f/1" must give code 0x7F.
        ASSERT_EQ(ParseRequestSelector(c.text, s), c.ok);
        if (c.ok) {
            EXPECT_EQ(s.kind, c.kind);
            EXPECT_EQ(s.code, c.code);
            EXPECT_EQ(s.times, c.times);
        }
    }
    SimRequestSelector s;
    // For a two-letter selector the letters are kept separately, in set0 and set1.
    ASSERT_TRUE(ParseRequestSelector("MI:7E", s));
    EXPECT_EQ(s.set0, 'M');
    EXPECT_EQ(s.set1, 'I');
}

TEST(SimScenario, RejectsBadValues) {
    // Each case breaks one rule. nack needs a count above zero, ignore takes no count, and
    // answer-size needs a nonzero value. wrong-answer does not accept a zero count. stay-away and
    // reset-after-chunks must be positive, and garbage is at most 1024 and needs a value. A
    // scenario path that cannot be opened is an error too.
    const std::vector<std::vector<const char*>> cases = {
        {"--host-family", "BRN"},
        {"--serial", "12345678901"},
        {"--type-name", "RSK Basic 2"},
        {"--host-version", "1.2.3.4"},
        {"--brn-type", "256"},
        {"--brn-version", "-1"},
        {"--nack", "QB:56"},
        {"--nack", "QB:56,0"},
        {"--nack", "QB:56,x"},
        {"--ignore", "QB:56,3"},
        {"--answer-size", "QB:56,0"},
        {"--answer-size", "QB:56"},
        {"--slow", "QB:56"},
        {"--wrong-answer", "QB,0"},
        {"--stay-away", "0"},
        {"--reset-after-chunks", "0"},
        {"--garbage", "1025"},
        {"--garbage"},
        {"--scenario", "/nonexistent/zelta.ini"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        SimOptions o;
        std::string error;
        EXPECT_EQ(Parse(args, o, error), SimParseResult::Error);
        EXPECT_NE(error, "");
    }
}

TEST(SimScenario, HelpDocumentsEveryOption) {
    const std::string help = SimHelpText();
    for (const char* name : {"--host-family",
                             "--serial",
                             "--brn-type",
                             "--brn-version",
                             "--type-name",
                             "--host-version",
                             "--mac-lost",
                             "--mac-mfl-quirk",
                             "--ignore",
                             "--no-ack",
                             "--nack",
                             "--answer-size",
                             "--bad-crc-answer",
                             "--bad-crc-ack",
                             "--wrong-answer",
                             "--slow",
                             "--flash-never-done",
                             "--stay-away",
                             "--reset-after-chunks",
                             "--garbage",
                             "--scenario"}) {
        // The check looks for two spaces before the name and one space after it. So each option
        // must appear as its own indented entry, and a name cannot be matched as the front part of
        // a longer option.
        EXPECT_NE(help.find(std::string("  ") + name + " "), std::string::npos) << name;
    }
}

TEST(SimScenario, FileHoldsTheSameSettings) {
    // The file uses [section] lines, '#' and ';' comment lines and blank lines. Spaces and a
    // trailing CR around keys and values are trimmed. A bare flag name means yes and "= no" turns
    // a flag off. Keys are option names without the leading dashes.
    const ScenarioFile file("# a Wenlo encoder that forgets its acknowledgements\n"
                            "[host]\n"
                            "  host-family = wenlo  \r\n"
                            "type-name = RSK Basic\n"
                            "serial=0012345678\n"
                            "mac-lost\n"
                            "mac-mfl-quirk = no\n"
                            "\n"
                            "[faults]\n"
                            "; two of them\n"
                            "no-ack = RS:7F/1\n"
                            "nack = RS:7B,3\n"
                            "[module]\n"
                            "app-version = 01.39\n"
                            "link-rate = 20000\n"
                            "down-ms = 50\n");
    SimOptions o;
    // The flag is set before parsing, so the test shows that "mac-mfl-quirk = no" in the file
    // clears a flag that was already on.
    o.host.macMflQuirk = true;
    std::string error;
    // The file is applied where --scenario stands, so its down-ms 50 comes first and the later
    // --down-ms 70 replaces it.
    ASSERT_EQ(Parse({"--scenario", file.Path().c_str(), "--down-ms", "70"}, o, error),
              SimParseResult::Run)
        << error;
    EXPECT_EQ(o.host.family, HostFamily::Wenlo);
    EXPECT_EQ(o.host.typeName, "RSK Basic");
    EXPECT_EQ(o.host.serialNumber, "0012345678");
    EXPECT_TRUE(o.host.macLost);
    EXPECT_FALSE(o.host.macMflQuirk);
    // The "/1" count is kept in the target text, as it is for command-line selectors.
    EXPECT_EQ(Faults(o), (std::vector<std::string>{"no-ack RS:7F/1 0", "nack RS:7B 3"}));
    EXPECT_EQ(o.appVersion, "01.39");
    EXPECT_EQ(o.linkRate, 20000u);
    EXPECT_EQ(o.downMs, 70); // the later command-line option wins
}

TEST(SimScenario, FileErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"host-family = wenlo\nnack = QB:56\n", ":2: bad value 'QB:56' for --nack"},
        {"\n\nno-such-setting = 1\n", ":3: unknown option --no-such-setting"},
        {"serial\n", ":1: expected 'name = value'"},
        {"mac-lost = maybe\n", ":1: bad value 'maybe' for mac-lost (yes or no)"},
        {"scenario = other.ini\n", ":1: a scenario file cannot load another"},
        {"help = 1\n", ":1: unknown"},
        {"port = 1 2\n", ":1: bad value '1 2' for --port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ScenarioFile file(c.text);
        SimOptions o;
        std::string error;
        EXPECT_EQ(Parse({"--scenario", file.Path().c_str()}, o, error), SimParseResult::Error);
        // rfind with position 0 only matches at the start, so this checks that the error begins
        // with the file's path.
        EXPECT_EQ(error.rfind(file.Path(), 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(SimScenario, LostMacKeepsItsFirstHalf) {
    SimOptions o;
    o.mac = {0x02, 0x00, 0x5A, 0x10, 0x20, 0x30};
    // With macLost still false, ResolveSimOptions leaves the MAC unchanged.
    EXPECT_EQ(ResolveSimOptions(o).mac, o.mac);
    o.host.macLost = true;
    const std::array<uint8_t, 6> lost = {0x02, 0x00, 0x5A, 0x00, 0x00, 0x00};
    // Once macLost is set, the first three bytes stay and the last three become zero.
    EXPECT_EQ(ResolveSimOptions(o).mac, lost);
}

} // namespace
