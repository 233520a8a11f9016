#pragma once

#include "workflow/MinisignFiles.h"

#include <string>
#include <vector>

// Whether an image may be written, decided before anything is sent to the module.

struct VerificationRequest {
    std::string imagePath; // UTF-8; its file name is looked up in the checksum file
    std::string
        imageSha256; // hex SHA-256 of the bytes that will be written, computed by the caller
    std::string pinnedSha256; // the checksum the operator gave (64 hex digits); empty: none
    // The checksum file the operator gave (UTF-8); empty: "SHA256SUMS" beside the image, else
    // "<image file name>.sha256" beside it, else none. With a pin, no file is looked for, but
    // a given one is checked as well.
    std::string sumsPath;
    std::vector<MinisignPublicKey> trustedKeys; // non-empty: a checksum file must be signed
    bool requireVerified = false; // refuse anything short of a good signature by a trusted key
};

enum class VerificationStatus {
    Verified,     // signed checksum file, good signature by a trusted key, matching entry
    Checksum,     // matches a pin or an unsigned checksum file
    Unverified,   // nothing to check against
    Mismatch,     // the image differs from the pin or from its entry
    NoEntry,      // the checksum file does not list the image
    BadSignature, // the signature does not hold, or is missing while keys are trusted
    UntrustedKey, // signed by a key that is not trusted
    Malformed,    // a pin, checksum file or signature file that cannot be read as one
};

enum class VerificationMethod {
    None,
    Pin,
    Sums,       // a checksum file, its signature not checked
    SignedSums, // a checksum file with its signature checked
};

struct VerificationOutcome {
    VerificationStatus status = VerificationStatus::Unverified;
    VerificationMethod method = VerificationMethod::None;
    // False for the refusals, and with requireVerified for Unverified and Checksum: nothing may
    // be written.
    bool accepted = true;
    std::string keyId;    // the signature's key id (MinisignKeyIdHex), once one was read
    int line = 0;         // Malformed: the line of sumsFile or signatureFile; 0: the whole file
    std::string sumsFile; // the checksum file used (UTF-8); empty: none
    std::string signatureFile; // its signature file, when it was examined
    std::string messageId;     // string-table identifier of what was found
    std::string hintId;        // string-table identifier of what to do; empty when nothing
};

VerificationOutcome VerifyImage(const VerificationRequest& request);

// "verified", "checksum", "unverified", "mismatch", "no-entry", "bad-signature",
// "untrusted-key", "malformed".
const char* VerificationStatusName(VerificationStatus status);
// "none", "pin", "sums", "signed-sums".
const char* VerificationMethodName(VerificationMethod method);
