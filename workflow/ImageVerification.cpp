/*
 * Decides whether a firmware image may be flashed, from the evidence the request names.
 * VerifyImage starts from Unverified, checks a pinned digest if given, then a checksum file given
 * by path or, without a pin, found beside the image; CheckSums reads and parses that file and,
 * when trusted keys are given, first has CheckSignature check its minisign signature. The
 * resulting VerificationOutcome carries status, method, message and hint identifiers and whether
 * the image is accepted, which requireVerified can finally withdraw.
 */
#include "workflow/ImageVerification.h"

#include "workflow/ChecksumFile.h"
#include "workflow/MinisignVerifier.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) {
    // Goes through u8string so the bytes are taken as UTF-8 rather than in the platform's narrow
    // encoding.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The whole file if it is a regular file of at most maxSize bytes.
bool ReadSmallFile(const fs::path& path, size_t maxSize, std::string& text) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // The size is checked before anything is read.
    if (error || !IsFile(path) || size > maxSize) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A stream that failed to open stays failed and is not at end of file, giving false.
    return static_cast<bool>(in) || in.eof();
}

VerificationOutcome Outcome(VerificationStatus status, VerificationMethod method,
                            const char* messageId, const char* hintId) {
    VerificationOutcome outcome;
    outcome.status = status;
    outcome.method = method;
    // Only these three statuses let the flash go ahead; Unverified is accepted unless
    // requireVerified withdraws it in VerifyImage.
    outcome.accepted = status == VerificationStatus::Verified ||
                       status == VerificationStatus::Checksum ||
                       status == VerificationStatus::Unverified;
    outcome.messageId = messageId;
    outcome.hintId = hintId;
    return outcome;
}

fs::path FindSumsBeside(const fs::path& image) {
    // A shared SHA256SUMS in the image's folder is preferred over a file named after the image
    // with ".sha256" added; an empty path means neither exists.
    const fs::path shared = image.parent_path() / "SHA256SUMS";
    if (IsFile(shared)) {
        return shared;
    }
    fs::path own = image;
    own += ".sha256";
    return IsFile(own) ? own : fs::path();
}

// Checks the signature of the checksum file when keys are trusted; sets outcome and returns
// false on a refusal.
bool CheckSignature(const VerificationRequest& request, const std::string& sumsText,
                    const fs::path& signaturePath, VerificationOutcome& outcome) {
    using enum VerificationStatus;
    const auto method = VerificationMethod::SignedSums;
    std::string text;
    if (!IsFile(signaturePath)) {
        // A missing signature is reported with the method Sums, so CheckSums records no signature
        // file for it.
        outcome = Outcome(BadSignature, VerificationMethod::Sums, "IDS_VERIFY_NOT_SIGNED",
                          "IDS_VERIFY_HINT_NOT_SIGNED");
        return false;
    }
    MinisignSignature signature;
    // Starts at 1 so that an unreadable or oversized signature file is reported as malformed at
    // its first line.
    int badLine = 1;
    if (ReadSmallFile(signaturePath, kMaxMinisignFileSize, text)) {
        badLine = ParseMinisignSignature(text, signature);
    }
    if (badLine != 0) {
        outcome = Outcome(Malformed, method, "IDS_VERIFY_MALFORMED_SIGNATURE",
                          "IDS_VERIFY_HINT_MALFORMED_SIGNATURE");
        outcome.line = badLine;
        return false;
    }
    const std::string keyId = MinisignKeyIdHex(signature.keyId);
    switch (VerifyMinisign(sumsText, signature, request.trustedKeys)) {
    case MinisignCheck::Good:
        outcome.keyId = keyId;
        return true;
    case MinisignCheck::UnknownKey:
        outcome = Outcome(UntrustedKey, method, "IDS_VERIFY_UNTRUSTED_KEY",
                          "IDS_VERIFY_HINT_UNTRUSTED_KEY");
        break;
    case MinisignCheck::Bad:
        outcome = Outcome(BadSignature, method, "IDS_VERIFY_BAD_SIGNATURE",
                          "IDS_VERIFY_HINT_BAD_SIGNATURE");
        break;
    }
    // The key identifier is kept for the refusals as well, so the message can name the key that
    // failed.
    outcome.keyId = keyId;
    return false;
}

VerificationOutcome CheckSums(const VerificationRequest& request, const fs::path& sumsPath) {
    using enum VerificationStatus;
    // Any trusted key makes a signature on the sums file mandatory.
    const bool signedSums = !request.trustedKeys.empty();
    fs::path signaturePath = sumsPath;
    signaturePath += ".minisig";

    VerificationOutcome outcome;
    std::string sumsText;
    if (!ReadSmallFile(sumsPath, kMaxChecksumFileSize, sumsText)) {
        outcome = Outcome(Malformed, VerificationMethod::Sums, "IDS_VERIFY_SUMS_UNREADABLE",
                          "IDS_VERIFY_HINT_SUMS_UNREADABLE");
    } else if (!signedSums || CheckSignature(request, sumsText, signaturePath, outcome)) {
        const auto method = signedSums ? VerificationMethod::SignedSums : VerificationMethod::Sums;
        const ChecksumFile sums = ParseChecksumFile(sumsText);
        // The key identifier from CheckSignature is saved before outcome is replaced below and
        // restored afterwards.
        const std::string keyId = outcome.keyId;
        if (sums.malformedLine != 0) {
            outcome = Outcome(Malformed, method, "IDS_VERIFY_MALFORMED_SUMS",
                              "IDS_VERIFY_HINT_MALFORMED_SUMS");
            outcome.line = sums.malformedLine;
        } else {
            const std::string fileName = Utf8Of(PathOf(request.imagePath).filename());
            switch (LookUpChecksum(sums, fileName, request.imageSha256)) {
            case ChecksumLookup::Match:
                if (signedSums) {
                    outcome = Outcome(Verified, method, "IDS_VERIFY_VERIFIED", "");
                } else {
                    outcome = Outcome(Checksum, method, "IDS_VERIFY_CHECKSUM_SUMS",
                                      IsFile(signaturePath) ? "IDS_VERIFY_HINT_ADD_KEY" : "");
                }
                break;
            case ChecksumLookup::Mismatch:
                outcome = Outcome(Mismatch, method, "IDS_VERIFY_MISMATCH_SUMS",
                                  "IDS_VERIFY_HINT_COPY_AGAIN");
                break;
            case ChecksumLookup::NoEntry:
                outcome =
                    Outcome(NoEntry, method, "IDS_VERIFY_NO_ENTRY", "IDS_VERIFY_HINT_NO_ENTRY");
                break;
            }
        }
        outcome.keyId = keyId;
    }
    outcome.sumsFile = Utf8Of(sumsPath);
    // The signature file is named only when it was actually checked: not for unreadable sums nor
    // for a missing signature.
    if (signedSums && outcome.method == VerificationMethod::SignedSums) {
        outcome.signatureFile = Utf8Of(signaturePath);
    }
    return outcome;
}

// Case-insensitive only for A to F; other characters must match exactly, and different lengths
// never match.
bool SameHex(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

VerificationOutcome VerifyImage(const VerificationRequest& request) {
    using enum VerificationStatus;
    VerificationOutcome outcome = Outcome(Unverified, VerificationMethod::None,
                                          "IDS_VERIFY_UNVERIFIED", "IDS_VERIFY_HINT_PROVIDE_SUMS");
    if (!request.pinnedSha256.empty()) {
        if (!IsSha256Hex(request.pinnedSha256)) {
            return Outcome(Malformed, VerificationMethod::Pin, "IDS_VERIFY_MALFORMED_PIN",
                           "IDS_VERIFY_HINT_MALFORMED_PIN");
        }
        // The caller's digest is compared as given: one that is not a SHA-256 never matches.
        if (!SameHex(request.pinnedSha256, request.imageSha256)) {
            return Outcome(Mismatch, VerificationMethod::Pin, "IDS_VERIFY_MISMATCH_PIN",
                           "IDS_VERIFY_HINT_COPY_AGAIN");
        }
        outcome = Outcome(Checksum, VerificationMethod::Pin, "IDS_VERIFY_CHECKSUM_PIN", "");
    }

    fs::path sumsPath;
    // An explicit sums file is checked even after a matching pin, and its outcome replaces the
    // pin's; without a pin, a sums file beside the image is looked for.
    if (!request.sumsPath.empty()) {
        sumsPath = PathOf(request.sumsPath);
    } else if (request.pinnedSha256.empty()) {
        sumsPath = FindSumsBeside(PathOf(request.imagePath));
    }
    if (!sumsPath.empty()) {
        outcome = CheckSums(request, sumsPath);
    }

    // A matching pin with requireVerified keeps status Checksum but becomes refused with
    // IDS_VERIFY_REQUIRED_CHECKSUM; refusals keep their own messages.
    if (request.requireVerified && outcome.accepted && outcome.status != Verified) {
        outcome.accepted = false;
        outcome.messageId = outcome.status == Unverified ? "IDS_VERIFY_REQUIRED_UNVERIFIED"
                                                         : "IDS_VERIFY_REQUIRED_CHECKSUM";
        outcome.hintId = "IDS_VERIFY_HINT_REQUIRED";
    }
    return outcome;
}

const char* VerificationStatusName(VerificationStatus status) {
    switch (status) {
    case VerificationStatus::Verified:
        return "verified";
    case VerificationStatus::Checksum:
        return "checksum";
    case VerificationStatus::Unverified:
        return "unverified";
    case VerificationStatus::Mismatch:
        return "mismatch";
    case VerificationStatus::NoEntry:
        return "no-entry";
    case VerificationStatus::BadSignature:
        return "bad-signature";
    case VerificationStatus::UntrustedKey:
        return "untrusted-key";
    case VerificationStatus::Malformed:
        return "malformed";
    }
    // Reached only for values outside the enumeration.
    return "malformed";
}

const char* VerificationMethodName(VerificationMethod method) {
    switch (method) {
    case VerificationMethod::None:
        return "none";
    case VerificationMethod::Pin:
        return "pin";
    case VerificationMethod::Sums:
        return "sums";
    case VerificationMethod::SignedSums:
        return "signed-sums";
    }
    return "none";
}
