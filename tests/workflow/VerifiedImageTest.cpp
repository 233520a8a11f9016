// The image is verified when it is chosen: a refusal stops the run before the module is touched.

#include "RunTestSupport.h"

#include "../support/MinisignTools.h"

#include <algorithm>

namespace {

// A whole image of 50 000 bytes whose markers lie in its first 2 000 bytes, so that a copy cut
// to 60 % still reads as a valid image of the same version and family.
std::string WholeImage() {
    std::string bytes = FirmwareImageBytes("01.50", "7.4.2", "BRN", 1800);
    for (size_t i = bytes.size(); i < 50000; ++i) {
        bytes += static_cast<char>((i * 7) % 253);
    }
    return bytes;
}

std::string Sha256Of(const TempDir& dir, const std::string& bytes) {
    FirmwareFileInfo info;
    EXPECT_TRUE(ReadFirmwareFile(dir.Write("sha256-probe.bin", bytes), info));
    std::filesystem::remove(dir.File("sha256-probe.bin"));
    return info.sha256;
}

bool LoaderRequested(SimServer& sim) {
    return !sim.Trace().Lines("rx loader").empty();
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

class VerifiedImage : public RunFixture {};

// The interrupted copy: the first 60 % of the image beside the whole image's checksum file. The
// unattended run stops after the query, with the mismatch as the image's problem, and the module
// is never asked to start its loader.
TEST_F(VerifiedImage, CutImageBesideItsChecksumFileIsRefusedBeforeTheLoader) {
    StartSim();
    const std::string whole = WholeImage();
    const std::string firmware = WriteFirmware(whole.substr(0, whole.size() * 6 / 10));
    dir.Write("SHA256SUMS", "# published with the release\r\n" + Sha256Of(dir, whole) +
                                "  fw.bin\r\n" + std::string(64, 'a') + " *other.bin\r\n");
    MakeRun(firmware);
    ASSERT_TRUE(run->engine.Verification().has_value());
    EXPECT_EQ(run->engine.Verification()->status, VerificationStatus::Mismatch);
    EXPECT_FALSE(run->engine.ImageAcceptable());
    EXPECT_EQ(run->engine.ImageProblemTextId(), "IDS_VERIFY_MISMATCH_SUMS");

    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(run->queryReports.size(), 1u);
    const DeviceReport& device = run->queryReports[0].device;
    ASSERT_TRUE(device.verification.has_value());
    EXPECT_EQ(device.verification->status, VerificationStatus::Mismatch);
    EXPECT_EQ(device.verification->method, VerificationMethod::Sums);
    EXPECT_EQ(device.imageProblemTextId, "IDS_VERIFY_MISMATCH_SUMS");
    EXPECT_TRUE(run->pages.empty()) << "the unattended run stops after the query";
    EXPECT_FALSE(run->engine.StartLoaderCheck());
    EXPECT_FALSE(run->engine.StartUpdate());
    EXPECT_TRUE(run->loaderChecks.empty());
    EXPECT_TRUE(run->updates.empty());
    EXPECT_TRUE(run->engine.KeepLog());
    const std::vector<std::string> lines = TextLines(LogPath());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        const std::optional<std::string> text = ErrorLineText(line);
        return text &&
               text->find("does not match its entry in the checksum file") != std::string::npos;
    }));
    EXPECT_FALSE(LoaderRequested(*sim));
    EXPECT_TRUE(sim->State().flashed.empty());
    EXPECT_EQ(sim->State().mode, ModuleMode::Application);
}

// What the engine's settings give, and whether the unattended run goes through to the update.
TEST_F(VerifiedImage, SettingsDecideBeforeTheRun) {
#ifdef _WIN32
    // Part of the table signs with keys that the Linux minisign program makes, which a Windows
    // test program cannot start; the whole table runs in the Linux build.
    GTEST_SKIP() << "the table's signed cases need the Linux minisign program; it runs on Linux";
#endif
    const bool signing = std::system("command -v minisign >/dev/null 2>&1") == 0;
    struct Case {
        const char* name;
        // Writes the files beside the image and returns the settings.
        std::function<VerificationRequest(VerifiedImage&, const std::string& sha256)> arrange;
        VerificationStatus status;
        VerificationMethod method;
        bool flashed;
        bool needsMinisign = false;
    };
    const Case cases[] = {
        {"nothing to check against",
         [](VerifiedImage&, const std::string&) { return VerificationRequest{}; },
         VerificationStatus::Unverified, VerificationMethod::None, true},
        {"pin",
         [](VerifiedImage&, const std::string& sha256) {
             VerificationRequest r;
             r.pinnedSha256 = sha256;
             return r;
         },
         VerificationStatus::Checksum, VerificationMethod::Pin, true},
        {"required, nothing to check against",
         [](VerifiedImage&, const std::string&) {
             VerificationRequest r;
             r.requireVerified = true;
             return r;
         },
         VerificationStatus::Unverified, VerificationMethod::None, false},
        {"signed checksum file, trusted key",
         [](VerifiedImage& f, const std::string& sha256) {
             const std::filesystem::path keys = std::filesystem::path(f.dir.Path()) / "keys";
             std::filesystem::create_directories(keys);
             const MinisignKeyFiles key = MakeMinisignKey(keys, "publisher");
             const std::string sums = f.dir.Write("SHA256SUMS", sha256 + "  fw.bin\n");
             MinisignSign(key, sums, false);
             VerificationRequest r;
             r.requireVerified = true;
             MinisignPublicKey trusted;
             EXPECT_TRUE(ParseMinisignPublicKey(FileText(key.publicKey), trusted));
             r.trustedKeys.push_back(trusted);
             return r;
         },
         VerificationStatus::Verified, VerificationMethod::SignedSums, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsMinisign && !signing) {
            ADD_FAILURE() << "the minisign program is not installed (scripts/install-deps)";
            continue;
        }
        for (const char* name : {"SHA256SUMS", "SHA256SUMS.minisig", "keys"}) {
            std::filesystem::remove_all(dir.File(name));
        }
        StartSim();
        const std::string firmware = DefaultFirmware();
        MakeRun(firmware);
        run->engine.SetVerification(c.arrange(*this, run->engine.Report().imageSha256));
        ASSERT_EQ(run->engine.ChooseFirmwareFile(), FirmwareChoice::Inspected);
        ASSERT_TRUE(run->engine.Verification().has_value());
        EXPECT_EQ(run->engine.Verification()->status, c.status);
        EXPECT_EQ(run->engine.Verification()->method, c.method);
        EXPECT_EQ(run->engine.ImageAcceptable(), c.flashed);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(sim->State().flashed.size(), c.flashed ? 1u : 0u);
        EXPECT_EQ(LoaderRequested(*sim), c.flashed);
        if (c.status == VerificationStatus::Verified) {
            EXPECT_EQ(run->engine.Verification()->keyId.size(), 16u);
        }
        run.reset();
        sim.reset();
    }
}
