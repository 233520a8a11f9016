// zelta-update verifies the image before it connects: what each verification option gives, in
// the exit code, the JSON events and the simulator's trace.

#include "CliTestSupport.h"

#include "../support/MinisignTools.h"
#include "base/Sha256.h"

#include <cstdlib>

namespace {

// A whole image of 50 000 bytes whose markers lie in its first 2 000 bytes: a copy cut to 60 %
// still reads as the same version and family.
std::string WholeImage() {
    // The marked image is 1800 bytes, so its version and family markers lie in front of the
    // padding added below.
    std::string bytes = FirmwareImageBytes("01.50", "7.4.2", "BRN", 1800);
    // Pads the image to 50000 bytes with a non-constant pattern, so that any cut copy has a
    // different digest.
    for (size_t i = bytes.size(); i < 50000; ++i) {
        bytes += static_cast<char>((i * 7) % 253);
    }
    return bytes;
}

std::string Sha256Hex(const std::string& bytes) {
    return Sha256::HexOf(bytes.data(), bytes.size());
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as binary; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The base64 line of a public key file.
std::string KeyLine(const MinisignKeyFiles& key) {
    std::istringstream in(FileText(key.publicKey));
    std::string line;
    while (std::getline(in, line)) {
        // Returns the first line that starts with this prefix, and an empty string if the file has
        // none.
        if (line.rfind("RW", 0) == 0) {
            return line;
        }
    }
    return {};
}

class VerificationTest : public CliFixture {
#ifdef _WIN32
    static constexpr const char* kConfigVariable = "APPDATA";
    static void SetConfig(const char* value) {
        // An empty value removes the variable on Windows, which stands in for unsetenv.
        _putenv_s(kConfigVariable, value ? value : "");
    }
#else
    static constexpr const char* kConfigVariable = "XDG_CONFIG_HOME";
    static void SetConfig(const char* value) {
        if (value != nullptr) {
            setenv(kConfigVariable, value, 1);
        } else {
            unsetenv(kConfigVariable);
        }
    }
#endif
    // Holds the variable's value from before the test; nullopt means it was unset, so TearDown
    // unsets it again instead of setting it empty.
    std::optional<std::string> saved_;

public:
    void SetUp() override {
        CliFixture::SetUp();
        // The per-user key directory lies in the test's directory, empty unless a case fills it.
        const char* old = std::getenv(kConfigVariable);
        saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        // Pointing the config variable into the test directory keeps keys in the real per-user
        // directory from affecting any case.
        SetConfig(dir.File("config").c_str());
    }
    void TearDown() override {
        SetConfig(saved_ ? saved_->c_str() : nullptr);
        CliFixture::TearDown();
    }

    std::string UserKeyDirectory() const {
        // Lies under the config directory set in SetUp, and is removed together with it between
        // cases.
        return dir.File("config/Orbel/ZeltaUpdater/keys");
    }

    // A key pair made by minisign in the test directory (once per name).
    MinisignKeyFiles Key(const std::string& name) {
        const std::filesystem::path keys = dir.File("made-keys");
        std::filesystem::create_directories(keys);
        // Key pairs are made only once per name; later calls rebuild the paths. made-keys is not
        // removed between cases, so the same publisher key serves several cases.
        if (!std::filesystem::exists(keys / (name + ".pub"))) {
            return MakeMinisignKey(keys, name);
        }
        return {keys / (name + ".pub"), keys / (name + ".key")};
    }
};

// Each case: the files beside the image and the options; then the exit code, the verification
// fields of the start and result events, and whether the module was written.
TEST_F(VerificationTest, OptionsAndFilesDecideBeforeAnythingIsSent) {
#ifdef _WIN32
    // Part of the table signs with keys that the Linux minisign program makes, which a Windows
    // test program cannot start; the whole table runs in the Linux build.
    GTEST_SKIP() << "the table's signed cases need the Linux minisign program; it runs on Linux";
#endif
    // A missing minisign program fails the test rather than skipping it, so signed cases cannot
    // pass unnoticed.
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
        GTEST_FAIL() << "the minisign program is not installed (scripts/install-deps)";
    }
    const std::string whole = WholeImage();
    const std::string wholeSha = Sha256Hex(whole);
    struct Case {
        const char* name;
        // Writes the image (as fw.bin) and the files beside it; returns the options.
        std::function<std::vector<std::string>(VerificationTest&)> arrange;
        int exitCode;
        const char* status;       // the run's
        const char* verification; // the image's
        const char* method;
        bool keyId;
        bool written;
    };
    // Writes the given image as fw.bin and a SHA256SUMS file that lists the whole image's digest
    // for fw.bin; it returns the sums path so that a case can sign it.
    const auto sums = [&](VerificationTest& f, const std::string& image) {
        f.dir.Write("fw.bin", image);
        return f.dir.Write("SHA256SUMS", "# release\n" + wholeSha + "  fw.bin\n");
    };
    // 60 % of 50000 is 30000 bytes, which still holds the markers in the first 1800 bytes, so only
    // the digest differs from the whole image.
    const auto cut = whole.substr(0, whole.size() * 6 / 10);
    const std::vector<Case> cases = {
        {"nothing beside the image",
         [&](VerificationTest& f) {
             f.dir.Write("fw.bin", whole);
             return std::vector<std::string>{};
         },
         0, "updated", "unverified", "none", false, true},
        {"cut image, the whole image's SHA256SUMS beside it",
         [&](VerificationTest& f) {
             sums(f, cut);
             return std::vector<std::string>{};
         },
         3, "refused", "mismatch", "sums", false, false},
        {"whole image, its SHA256SUMS beside it",
         [&](VerificationTest& f) {
             sums(f, whole);
             return std::vector<std::string>{};
         },
         0, "updated", "checksum", "sums", false, true},
        {"pin matches",
         [&](VerificationTest& f) {
             f.dir.Write("fw.bin", whole);
             return std::vector<std::string>{"--sha256", wholeSha};
         },
         0, "updated", "checksum", "pin", false, true},
        {"pin of the whole image, cut image",
         [&](VerificationTest& f) {
             f.dir.Write("fw.bin", cut);
             return std::vector<std::string>{"--sha256", wholeSha};
         },
         3, "refused", "mismatch", "pin", false, false},
        {"pin not hex",
         [&](VerificationTest& f) {
             f.dir.Write("fw.bin", whole);
             return std::vector<std::string>{"--sha256", "xyz"};
         },
         3, "refused", "malformed", "pin", false, false},
        {"--sums elsewhere without the image's entry",
         [&](VerificationTest& f) {
             f.dir.Write("fw.bin", whole);
             const std::string other =
                 f.dir.Write("published.sums", wholeSha + " *published-name.bin\n");
             return std::vector<std::string>{"--sums", other};
         },
         3, "refused", "no-entry", "sums", false, false},
        {"--require-verified with nothing to check against",
         [&](VerificationTest& f) {
             f.dir.Write("fw.bin", whole);
             return std::vector<std::string>{"--require-verified"};
         },
         3, "refused", "unverified", "none", false, false},
        {"--require-verified with unsigned sums",
         [&](VerificationTest& f) {
             // An unsigned checksum does match, giving the status checksum, but --require-verified
             // still refuses it.
             sums(f, whole);
             return std::vector<std::string>{"--require-verified"};
         },
         3, "refused", "checksum", "sums", false, false},
        {"signed sums, key given as a file, verification required",
         [&](VerificationTest& f) {
             const MinisignKeyFiles key = f.Key("publisher");
             // The same publisher key signs the sums; the last argument is false here and true in
             // the plain-form case.
             MinisignSign(key, sums(f, whole), false);
             return std::vector<std::string>{"--trusted-key", key.publicKey.string(),
                                             "--require-verified"};
         },
         0, "updated", "verified", "signed-sums", true, true},
        {"signed sums (plain form), key in the per-user key directory",
         [&](VerificationTest& f) {
             const MinisignKeyFiles key = f.Key("publisher");
             MinisignSign(key, sums(f, whole), true);
             std::filesystem::create_directories(f.UserKeyDirectory());
             // No --trusted-key is passed here; the key is found only through the per-user key
             // directory.
             std::filesystem::copy_file(key.publicKey, f.UserKeyDirectory() + "/publisher.pub");
             return std::vector<std::string>{};
         },
         0, "updated", "verified", "signed-sums", true, true},
        {"signed by a key that is not trusted",
         [&](VerificationTest& f) {
             MinisignSign(f.Key("stranger"), sums(f, whole), false);
             // The trusted key is given as its one base64 line instead of a file, and it is not
             // the key that signed.
             return std::vector<std::string>{"--trusted-key", KeyLine(f.Key("publisher"))};
         },
         3, "refused", "untrusted-key", "signed-sums", true, false},
        {"trusted key given, sums not signed",
         [&](VerificationTest& f) {
             sums(f, whole);
             return std::vector<std::string>{"--trusted-key", KeyLine(f.Key("publisher"))};
         },
         3, "refused", "bad-signature", "sums", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears every file a case may have written, config included, so that a key copied into
        // the user directory cannot trust a later case.
        for (const char* name :
             {"fw.bin", "SHA256SUMS", "SHA256SUMS.minisig", "published.sums", "config"}) {
            std::filesystem::remove_all(dir.File(name));
        }
        StartSim();
        std::vector<std::string> args = c.arrange(*this);
        // The case's options come first, then --json, the image and the target.
        args.insert(args.end(), {"--json", dir.File("fw.bin"), Target()});
        const CliRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const Json result = run.Result();
        EXPECT_EQ(result["status"], c.status);
        const auto starts = run.Events("start");
        ASSERT_EQ(starts.size(), 1u);
        const Json verification = result["verification"];
        // The start event must already carry the same verification object as the result, because
        // verification is decided before any connection.
        EXPECT_EQ(starts[0]["verification"], verification);
        EXPECT_EQ(verification["status"], c.verification);
        EXPECT_EQ(verification["method"], c.method);
        EXPECT_EQ(verification["key_id"].is_string(), c.keyId) << verification.dump();
        // The simulator records one flashed image for a written case and none otherwise.
        EXPECT_EQ(sim->State().flashed.size(), c.written ? 1u : 0u);
        if (!c.written) {
            EXPECT_TRUE(result["hint"].is_string()) << result.dump();
            // A refused case never reaches the module: no update_result, no loader request, no
            // connection and no query event.
            EXPECT_TRUE(result["update_result"].is_null());
            EXPECT_EQ(TraceCount("rx loader"), 0u) << "the loader was never asked for";
            EXPECT_EQ(TraceCount("accept"), 0u) << "refused before connecting";
            EXPECT_TRUE(run.Events("query").empty());
        }
        sim.reset();
    }
}

// Without --json a refusal says what was found and what to do on stderr.
TEST_F(VerificationTest, RefusalNamesItsReasonAndHint) {
    const std::string whole = WholeImage();
    struct Case {
        std::vector<std::string> args;
        std::string image;
        const char* reasonWords;
        const char* hintWords;
    };
    const std::vector<Case> cases = {
        {{"--sha256", Sha256Hex(whole)},
         whole.substr(0, 30000),
         "does not match the given",
         "again from its original source"},
        {{"--sha256", "0123"}, whole, "not 64 hexadecimal digits", "as 64 hexadecimal digits"},
        {{"--require-verified"}, whole, "nothing to compare it with", "signed with a trusted key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasonWords);
        StartSim();
        dir.Write("fw.bin", c.image);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {dir.File("fw.bin"), Target()});
        const CliRun human = Run(args);
        // Without --json a refusal still exits with 3, and stderr must carry the word refused, the
        // hint marker, the reason and the hint's words.
        EXPECT_EQ(human.exitCode, 3);
        EXPECT_NE(human.err.find("refused"), std::string::npos) << human.err;
        EXPECT_NE(human.err.find("Hint:"), std::string::npos) << human.err;
        EXPECT_NE(human.err.find(c.reasonWords), std::string::npos) << human.err;
        EXPECT_NE(human.err.find(c.hintWords), std::string::npos) << human.err;
        // Drops the simulator so that each case starts with a new one.
        sim.reset();
    }
}

} // namespace
