/*
 * Tests VerifyImage against a 3000-byte image cut from a 5000-byte pattern. It covers digest pins,
 * unsigned checksum files found beside the image or given by path, and checksum files signed with
 * minisign keys. Each case writes its files into a fresh TempDir, fills a VerificationRequest and
 * checks the outcome through ExpectOutcome. ExpectOutcome also requires every message and hint
 * identifier to exist in the string table with German and English text. Case texts hold
 * placeholder tokens that Expand turns into real digests just before writing. The signed cases
 * create keys and signatures through MakeMinisignKey and MinisignSign and begin with
 * SKIP_WITHOUT_MINISIGN.
 */
#include "workflow/ImageVerification.h"
#include "workflow/TrustedKeys.h"

#include "VerifyTestSupport.h"
#include "base/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Status = VerificationStatus;
using Method = VerificationMethod;

// The image beside its files is a copy cut to 60 % of the whole image.
const std::string kWholeImage = [] {
    // Byte i is the low byte of i * 7 + 3, so i = 0 gives 3 and i = 40 gives 283, which wraps to
    // 27; the pattern only has to be fixed and not constant.
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        bytes += static_cast<char>(i * 7 + 3);
    }
    return bytes;
}();
// Multiplying before dividing keeps the integer result exact: 5000 * 6 / 10 = 3000 bytes. The cut
// copy's digest differs from the whole image's, so a checksum of the whole image fails against the
// file written as fw.bin.
const std::string kCutImage = kWholeImage.substr(0, kWholeImage.size() * 6 / 10);
const std::string kWholeSha = Sha256::HexOf(kWholeImage.data(), kWholeImage.size());
const std::string kCutSha = Sha256::HexOf(kCutImage.data(), kCutImage.size());
// A string of 64 '0' characters has the length of a hex SHA-256 digest but matches neither image,
// so it serves as some other file's entry.
const std::string kUnrelated(64, '0');

// {WHOLE}, {CUT}, {CUT_UPPER} and {OTHER} stand for digests in the texts of the cases.
std::string Expand(std::string text) {
    // The upper-case copy drives the "pin good, in capitals" case, which expects a pin in capitals
    // to be accepted. The cast to unsigned char keeps std::toupper defined for bytes above 127.
    std::string upper = kCutSha;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The tokens do not overlap, because "{CUT}" is not a substring of "{CUT_UPPER}", so the order
    // of the table does not change the result.
    const std::pair<const char*, std::string> tokens[] = {{"{WHOLE}", kWholeSha},
                                                          {"{CUT_UPPER}", upper},
                                                          {"{CUT}", kCutSha},
                                                          {"{OTHER}", kUnrelated}};
    for (const auto& [token, value] : tokens) {
        // Each pass searches from the start again and replaces the first occurrence left, so every
        // occurrence of a token is replaced before the next token is handled.
        for (size_t at; (at = text.find(token)) != std::string::npos;) {
            text.replace(at, std::string(token).size(), value);
        }
    }
    return text;
}

// Every identifier an outcome names is in the string table with a German and an English text.
void ExpectInStringTable(const std::string& id) {
    // Accepted outcomes may carry an empty hintId, and an empty identifier has no table entry to
    // look for.
    if (id.empty()) {
        return;
    }
    // The static local means the table file is read only once and shared by all later calls. The
    // path is built by joining adjacent string literals, so ZELTA_SOURCE_DIR has to expand to a
    // string literal.
    static const std::string table = ReadFile(ZELTA_SOURCE_DIR "/resources/strings/136.xml");
    // The tags include the closing '>', so an identifier that is a prefix of another, such as
    // IDS_VERIFY_CHECKSUM and IDS_VERIFY_CHECKSUM_PIN, cannot match the longer one's entry.
    const size_t open = table.find("<" + id + ">");
    const size_t close = table.find("</" + id + ">");
    ASSERT_NE(open, std::string::npos) << id;
    ASSERT_NE(close, std::string::npos) << id;
    // The entry runs from its opening tag up to its closing tag, so the <de> and <en> searches
    // only see this identifier's texts. A failed ASSERT above returns from this helper only, and
    // the calling test goes on.
    const std::string entry = table.substr(open, close - open);
    EXPECT_NE(entry.find("<de>"), std::string::npos) << id;
    EXPECT_NE(entry.find("<en>"), std::string::npos) << id;
}

// Expected describes one case's outcome. The defaults mean no checksum file is reported (empty
// sumsFile) and no line is named (0), so cases that need neither can leave them out of their
// initializers.
struct Expected {
    Status status;
    Method method;
    bool accepted;
    const char* messageId;
    const char* sumsFile = ""; // relative to the image's directory
    int line = 0;
};

// Status and method are compared by their names, so a failure prints readable words instead of raw
// enum values. The `what` text tags every failure with its case.
void ExpectOutcome(const VerificationOutcome& outcome, const Expected& expected, const TempDir& dir,
                   const std::string& what) {
    EXPECT_EQ(VerificationStatusName(outcome.status),
              std::string(VerificationStatusName(expected.status)))
        << what;
    EXPECT_EQ(VerificationMethodName(outcome.method),
              std::string(VerificationMethodName(expected.method)))
        << what;
    EXPECT_EQ(outcome.accepted, expected.accepted) << what;
    EXPECT_EQ(outcome.messageId, expected.messageId) << what;
    EXPECT_EQ(outcome.line, expected.line) << what;
    // A non-empty expected sumsFile is joined to the case's directory, because the outcome reports
    // a full path; an empty one must stay empty in the outcome.
    EXPECT_EQ(outcome.sumsFile,
              *expected.sumsFile ? (dir / expected.sumsFile).string() : std::string())
        << what;
    // A refusal always says what to do.
    EXPECT_TRUE(outcome.accepted || !outcome.hintId.empty()) << what;
    ExpectInStringTable(outcome.messageId);
    ExpectInStringTable(outcome.hintId);
}

// With an empty pin no digest is pinned. With an empty sumsArgument no checksum file is named, and
// the cases then expect VerifyImage to look for SHA256SUMS or fw.bin.sha256 beside the image.
// trustKey adds the one key parsed in the test, and no file in these cases is signed with it.
struct UnsignedCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // beside the image
    std::string pin;
    std::string sumsArgument; // relative to the image's directory
    bool trustKey;
    bool requireVerified;
    Expected expected;
};

TEST(VerifyImage, PinsAndUnsignedChecksumFiles) {
    // The line form the cases treat as valid: digest, two spaces, file name. The binary-mark case
    // instead uses a space and '*' before the name.
    const std::string entry = "{CUT}  fw.bin\n";
    const UnsignedCase cases[] = {
        {"nothing to check",
         {},
         "",
         "",
         false,
         false,
         {Status::Unverified, Method::None, true, "IDS_VERIFY_UNVERIFIED"}},
        {"nothing to check, verification required",
         {},
         "",
         "",
         false,
         true,
         {Status::Unverified, Method::None, false, "IDS_VERIFY_REQUIRED_UNVERIFIED"}},
        {"pin good, in capitals",
         {},
         "{CUT_UPPER}",
         "",
         false,
         false,
         {Status::Checksum, Method::Pin, true, "IDS_VERIFY_CHECKSUM_PIN"}},
        {"pin good, verification required",
         {},
         "{CUT}",
         "",
         false,
         true,
         {Status::Checksum, Method::Pin, false, "IDS_VERIFY_REQUIRED_CHECKSUM"}},
        {"pin of the whole image",
         {},
         "{WHOLE}",
         "",
         false,
         false,
         {Status::Mismatch, Method::Pin, false, "IDS_VERIFY_MISMATCH_PIN"}},
        {"pin not 64 hex digits",
         {},
         "abc",
         "",
         false,
         false,
         {Status::Malformed, Method::Pin, false, "IDS_VERIFY_MALFORMED_PIN"}},
        {"pin good with trusted keys",
         {},
         "{CUT}",
         "",
         true,
         false,
         {Status::Checksum, Method::Pin, true, "IDS_VERIFY_CHECKSUM_PIN"}},
        {"with a pin, nothing beside the image is looked at",
         {{"SHA256SUMS", "{WHOLE}  fw.bin\n"}},
         "{CUT}",
         "",
         false,
         false,
         {Status::Checksum, Method::Pin, true, "IDS_VERIFY_CHECKSUM_PIN"}},
        {"with a pin, a given checksum file is checked too",
         {{"list.txt", "{WHOLE}  fw.bin\n"}},
         "{CUT}",
         "list.txt",
         false,
         false,
         {Status::Mismatch, Method::Sums, false, "IDS_VERIFY_MISMATCH_SUMS", "list.txt"}},
        {"SHA256SUMS with the entry",
         {{"SHA256SUMS", "{OTHER}  a.bin\n" + entry}},
         "",
         "",
         false,
         false,
         {Status::Checksum, Method::Sums, true, "IDS_VERIFY_CHECKSUM_SUMS", "SHA256SUMS"}},
        {"SHA256SUMS of the whole image beside the cut one",
         {{"SHA256SUMS", "{WHOLE}  fw.bin\n"}},
         "",
         "",
         false,
         false,
         {Status::Mismatch, Method::Sums, false, "IDS_VERIFY_MISMATCH_SUMS", "SHA256SUMS"}},
        {"SHA256SUMS without the entry",
         {{"SHA256SUMS", "{CUT}  other.bin\n"}},
         "",
         "",
         false,
         false,
         {Status::NoEntry, Method::Sums, false, "IDS_VERIFY_NO_ENTRY", "SHA256SUMS"}},
        {"binary-mark entry",
         {{"SHA256SUMS", "{CUT} *fw.bin\n"}},
         "",
         "",
         false,
         false,
         {Status::Checksum, Method::Sums, true, "IDS_VERIFY_CHECKSUM_SUMS", "SHA256SUMS"}},
        {"CR LF and comments",
         {{"SHA256SUMS", "# release 3.1\r\n\r\n{OTHER}  a.bin\r\n{CUT}  fw.bin\r\n"}},
         "",
         "",
         false,
         false,
         {Status::Checksum, Method::Sums, true, "IDS_VERIFY_CHECKSUM_SUMS", "SHA256SUMS"}},
        {"malformed line",
         {{"SHA256SUMS", entry + "# c\n{CUT}fw.bin\n"}},
         "",
         "",
         false,
         false,
         {Status::Malformed, Method::Sums, false, "IDS_VERIFY_MALFORMED_SUMS", "SHA256SUMS", 3}},
        {"<image>.sha256 beside the image",
         {{"fw.bin.sha256", entry}},
         "",
         "",
         false,
         false,
         {Status::Checksum, Method::Sums, true, "IDS_VERIFY_CHECKSUM_SUMS", "fw.bin.sha256"}},
        {"SHA256SUMS before <image>.sha256",
         {{"SHA256SUMS", entry}, {"fw.bin.sha256", "{WHOLE}  fw.bin\n"}},
         "",
         "",
         false,
         false,
         {Status::Checksum, Method::Sums, true, "IDS_VERIFY_CHECKSUM_SUMS", "SHA256SUMS"}},
        {"a given checksum file instead of SHA256SUMS",
         {{"SHA256SUMS", "{WHOLE}  fw.bin\n"}, {"sums/list", entry}},
         "",
         "sums/list",
         false,
         false,
         {Status::Checksum, Method::Sums, true, "IDS_VERIFY_CHECKSUM_SUMS", "sums/list"}},
        {"a given checksum file that is missing",
         {},
         "",
         "nothing-here",
         false,
         false,
         {Status::Malformed, Method::Sums, false, "IDS_VERIFY_SUMS_UNREADABLE", "nothing-here"}},
        {"unsigned sums, verification required",
         {{"SHA256SUMS", entry}},
         "",
         "",
         false,
         true,
         {Status::Checksum, Method::Sums, false, "IDS_VERIFY_REQUIRED_CHECKSUM", "SHA256SUMS"}},
        {"unsigned sums with trusted keys",
         {{"SHA256SUMS", entry}},
         "",
         "",
         true,
         false,
         {Status::BadSignature, Method::Sums, false, "IDS_VERIFY_NOT_SIGNED", "SHA256SUMS"}},
    };
    // This key only makes the trusted-key list non-empty in the trustKey cases. Nothing here is
    // signed with it, which is why every case expects an empty keyId.
    MinisignPublicKey key;
    ASSERT_TRUE(
        ParseMinisignPublicKey("RWTBzNMB47J5qqNRg4C+Hxw7s1NFuO93Dfe6w6VilSjEzjTaeA2EX5wD", key));
    // Each case gets its own directory, so files written for one case are never found by the next.
    for (const UnsignedCase& c : cases) {
        TempDir dir;
        WriteFile(dir / "fw.bin", kCutImage);
        for (const auto& [name, text] : c.files) {
            WriteFile(dir / name, Expand(text));
        }
        VerificationRequest request;
        request.imagePath = (dir / "fw.bin").string();
        // The request carries the image digest rather than having it computed from the file, and
        // the test passes the digest of exactly the bytes it wrote.
        request.imageSha256 = kCutSha;
        request.pinnedSha256 = Expand(c.pin);
        // A given name becomes a full path even when the file does not exist ("nothing-here"),
        // because that case expects the file to be reported as unreadable.
        request.sumsPath = c.sumsArgument.empty() ? "" : (dir / c.sumsArgument).string();
        if (c.trustKey) {
            request.trustedKeys.push_back(key);
        }
        request.requireVerified = c.requireVerified;
        const VerificationOutcome outcome = VerifyImage(request);
        ExpectOutcome(outcome, c.expected, dir, c.what);
        EXPECT_EQ(outcome.keyId, "") << c.what;
    }
}

// Tamper says what is changed after signing: the checksum file's text, the signature file (cut to
// 100 bytes) or the trusted comment inside the signature.
enum class Tamper { None, AlterSums, CutSignature, AlterTrustedComment };

// keyIdOfSigner is false only where the signature cannot be parsed or no key is trusted. In those
// cases no key id is expected in the outcome.
struct SignedCase {
    const char* what;
    std::string sums;
    bool signWithTrusted; // else with a key that is not trusted
    bool legacy;          // the plain form, else the prehashed one
    Tamper tamper;
    bool trustKey;
    bool requireVerified;
    Expected expected;
    bool keyIdOfSigner; // else no key id
};

// The keys live in their own TempDir, outside the loop, so both key pairs serve every case. Each
// case's files still go into a fresh directory.
TEST(VerifyImage, SignedChecksumFilesCheckedWithMinisignMadeSignatures) {
    SKIP_WITHOUT_MINISIGN();
    TempDir keys;
    const MinisignKeyFiles trusted = MakeMinisignKey(keys.Path(), "trusted");
    const MinisignKeyFiles stranger = MakeMinisignKey(keys.Path(), "stranger");
    // Only the trusted key's public file is loaded. The assertions make sure exactly that one key
    // was taken and nothing was rejected before the cases depend on it.
    const TrustedKeySet trustedSet = LoadTrustedKeys({trusted.publicKey.string()}, {});
    ASSERT_EQ(trustedSet.keys.size(), 1u);
    ASSERT_TRUE(trustedSet.rejected.empty());
    const std::string trustedId = MinisignKeyIdHex(trustedSet.keys[0].keyId);
    // The stranger's id is obtained the same way but never added to a request. It is needed only
    // to check which key id an untrusted signature reports.
    const std::string strangerId =
        MinisignKeyIdHex(LoadTrustedKeys({stranger.publicKey.string()}, {}).keys.at(0).keyId);

    // The matching entry is on the second line, so a match does not depend on it being first.
    const std::string sums = "{OTHER}  a.bin\n{CUT}  fw.bin\n";
    const char* sumsFile = "SHA256SUMS";
    const SignedCase cases[] = {
        {"good, prehashed",
         sums,
         true,
         false,
         Tamper::None,
         true,
         false,
         {Status::Verified, Method::SignedSums, true, "IDS_VERIFY_VERIFIED", sumsFile},
         true},
        {"good, plain",
         sums,
         true,
         true,
         Tamper::None,
         true,
         false,
         {Status::Verified, Method::SignedSums, true, "IDS_VERIFY_VERIFIED", sumsFile},
         true},
        {"good, verification required",
         sums,
         true,
         false,
         Tamper::None,
         true,
         true,
         {Status::Verified, Method::SignedSums, true, "IDS_VERIFY_VERIFIED", sumsFile},
         true},
        {"signed by a key not trusted",
         sums,
         false,
         false,
         Tamper::None,
         true,
         false,
         {Status::UntrustedKey, Method::SignedSums, false, "IDS_VERIFY_UNTRUSTED_KEY", sumsFile},
         true},
        {"altered after signing, prehashed",
         sums,
         true,
         false,
         Tamper::AlterSums,
         true,
         false,
         {Status::BadSignature, Method::SignedSums, false, "IDS_VERIFY_BAD_SIGNATURE", sumsFile},
         true},
        {"altered after signing, plain",
         sums,
         true,
         true,
         Tamper::AlterSums,
         true,
         false,
         {Status::BadSignature, Method::SignedSums, false, "IDS_VERIFY_BAD_SIGNATURE", sumsFile},
         true},
        {"trusted comment altered",
         sums,
         true,
         false,
         Tamper::AlterTrustedComment,
         true,
         false,
         {Status::BadSignature, Method::SignedSums, false, "IDS_VERIFY_BAD_SIGNATURE", sumsFile},
         true},
        {"signature file cut",
         sums,
         true,
         false,
         Tamper::CutSignature,
         true,
         false,
         {Status::Malformed, Method::SignedSums, false, "IDS_VERIFY_MALFORMED_SIGNATURE", sumsFile,
          2},
         false},
        {"good signature, image cut",
         "{WHOLE}  fw.bin\n",
         true,
         false,
         Tamper::None,
         true,
         false,
         {Status::Mismatch, Method::SignedSums, false, "IDS_VERIFY_MISMATCH_SUMS", sumsFile},
         true},
        {"good signature, no entry",
         "{CUT}  other.bin\n",
         true,
         false,
         Tamper::None,
         true,
         false,
         {Status::NoEntry, Method::SignedSums, false, "IDS_VERIFY_NO_ENTRY", sumsFile},
         true},
        {"good signature, malformed line",
         sums + "oops\n",
         true,
         false,
         Tamper::None,
         true,
         false,
         {Status::Malformed, Method::SignedSums, false, "IDS_VERIFY_MALFORMED_SUMS", sumsFile, 3},
         true},
        {"signed but no key trusted",
         sums,
         true,
         false,
         Tamper::None,
         false,
         false,
         {Status::Checksum, Method::Sums, true, "IDS_VERIFY_CHECKSUM_SUMS", sumsFile},
         false},
        {"signed but no key trusted, verification required",
         sums,
         true,
         false,
         Tamper::None,
         false,
         true,
         {Status::Checksum, Method::Sums, false, "IDS_VERIFY_REQUIRED_CHECKSUM", sumsFile},
         false},
    };
    for (const SignedCase& c : cases) {
        TempDir dir;
        WriteFile(dir / "fw.bin", kCutImage);
        const auto sumsPath = dir / "SHA256SUMS";
        const auto signaturePath = dir / "SHA256SUMS.minisig";
        WriteFile(sumsPath, Expand(c.sums));
        // The signature is written beside the checksum file as SHA256SUMS.minisig and read back
        // below. `legacy` chooses the plain form instead of the prehashed one.
        MinisignSign(c.signWithTrusted ? trusted : stranger, sumsPath, c.legacy);
        std::string signature = ReadFile(signaturePath);
        // The AlterTrustedComment case depends on the signer's trusted comment being exactly this
        // text, so it is asserted here for every case.
        ASSERT_NE(signature.find("trusted comment: zelta test\n"), std::string::npos) << c.what;
        switch (c.tamper) {
        case Tamper::None:
            break;
        case Tamper::AlterSums:
            // The file is rewritten after signing, so its bytes no longer match the signature. The
            // case expects BadSignature, not Mismatch, even though the new entry also names the
            // whole image.
            WriteFile(sumsPath, Expand("{OTHER}  a.bin\n{WHOLE}  fw.bin\n"));
            break;
        case Tamper::CutSignature:
            WriteFile(signaturePath, signature.substr(0, 100));
            break;
        case Tamper::AlterTrustedComment:
            // Replacing the 10 characters of the comment's text with the same letters in a
            // different case leaves the file parseable. Only the global signature over the trusted
            // comment can then detect the change.
            signature.replace(signature.find("zelta test"), 10, "zelta TEST");
            WriteFile(signaturePath, signature);
            break;
        }

        VerificationRequest request;
        request.imagePath = (dir / "fw.bin").string();
        request.imageSha256 = kCutSha;
        // No sumsPath is set, so SHA256SUMS has to be found beside the image. When trustKey is
        // false the key list stays empty, which is what the fallback cases need.
        if (c.trustKey) {
            request.trustedKeys = trustedSet.keys;
        }
        request.requireVerified = c.requireVerified;
        const VerificationOutcome outcome = VerifyImage(request);
        ExpectOutcome(outcome, c.expected, dir, c.what);
        const std::string signerId = c.signWithTrusted ? trustedId : strangerId;
        EXPECT_EQ(outcome.keyId, c.keyIdOfSigner ? signerId : "") << c.what;
        // A signature file is reported only when the signed path was taken. In the fallback cases
        // it is expected empty, even though the .minisig file exists.
        EXPECT_EQ(outcome.signatureFile,
                  c.expected.method == Method::SignedSums ? signaturePath.string() : "")
            << c.what;
        // An accepted checksum-only result without trusted keys still has to suggest adding a key,
        // so this hint is pinned down here.
        if (!c.trustKey && !c.requireVerified) {
            EXPECT_EQ(outcome.hintId, "IDS_VERIFY_HINT_ADD_KEY") << c.what;
        }
    }
}

// Checks that a key found only through a key directory is used for verification. With
// requireVerified set, the signed result is accepted and leaves no hint.
TEST(VerifyImage, KeysFromAKeyDirectoryVerify) {
    SKIP_WITHOUT_MINISIGN();
    TempDir dir;
    const MinisignKeyFiles key = MakeMinisignKey(dir / "keys", "release");
    WriteFile(dir / "images/fw.bin", kCutImage);
    WriteFile(dir / "images/SHA256SUMS", Expand("{CUT}  fw.bin\n"));
    MinisignSign(key, dir / "images/SHA256SUMS", false);

    VerificationRequest request;
    request.imagePath = (dir / "images/fw.bin").string();
    request.imageSha256 = kCutSha;
    // No single key values are passed; the key must come from the .pub file that MakeMinisignKey
    // wrote into the keys directory.
    request.trustedKeys = LoadTrustedKeys({}, {(dir / "keys").string()}).keys;
    request.requireVerified = true;
    const VerificationOutcome outcome = VerifyImage(request);
    EXPECT_EQ(outcome.status, Status::Verified);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.hintId, "");
}

// ExpectOutcome compares through these names, so the expected words are pinned down here once,
// directly.
TEST(VerifyImage, NamesForTheRecord) {
    const std::pair<Status, const char*> statuses[] = {
        {Status::Verified, "verified"},          {Status::Checksum, "checksum"},
        {Status::Unverified, "unverified"},      {Status::Mismatch, "mismatch"},
        {Status::NoEntry, "no-entry"},           {Status::BadSignature, "bad-signature"},
        {Status::UntrustedKey, "untrusted-key"}, {Status::Malformed, "malformed"}};
    for (const auto& [status, name] : statuses) {
        EXPECT_STREQ(VerificationStatusName(status), name);
    }
    const std::pair<Method, const char*> methods[] = {{Method::None, "none"},
                                                      {Method::Pin, "pin"},
                                                      {Method::Sums, "sums"},
                                                      {Method::SignedSums, "signed-sums"}};
    for (const auto& [method, name] : methods) {
        EXPECT_STREQ(VerificationMethodName(method), name);
    }
}

} // namespace
