// The checksum-file, public-key and signature parsers on arbitrary bytes, and the signature check
// on whatever parses as a signature.

#include "FuzzScratch.h"

#include "workflow/ChecksumFile.h"
#include "workflow/MinisignFiles.h"
#include "workflow/MinisignVerifier.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Counts lines the way find splits them: a last line without '\n' still counts and a trailing '\n'
// adds no empty line, so "a\nb" and "a\nb\n" both give 2 and empty text gives 0.
int LineCount(const std::string& text) {
    int lines = 0;
    for (size_t start = 0; start < text.size(); ++lines) {
        const size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void CheckSums(const std::string& text) {
    const ChecksumFile sums = ParseChecksumFile(text);
    // malformedLine 0 means no malformed line; any other value is a 1-based line number within the
    // text.
    Require(sums.malformedLine >= 0 && sums.malformedLine <= LineCount(text));
    int previousLine = 0;
    for (const ChecksumEntry& entry : sums.entries) {
        Require(IsSha256Hex(entry.sha256));
        Require(entry.sha256.find_first_of("ABCDEF") == std::string::npos);
        Require(!entry.name.empty());
        // Entry lines must rise strictly, and when a malformed line exists every entry lies before
        // it.
        Require(entry.line > previousLine);
        Require(sums.malformedLine == 0 || entry.line < sums.malformedLine);
        previousLine = entry.line;
    }
    if (!sums.entries.empty()) {
        // An entry's own name always finds an entry.
        const ChecksumEntry& first = sums.entries.front();
        // Strips a directory part written with either slash, so the lookup gets a bare file name;
        // a name ending in a slash leaves nothing to look up and is skipped.
        const size_t slash = first.name.find_last_of("/\\");
        const std::string fileName =
            slash == std::string::npos ? first.name : first.name.substr(slash + 1);
        if (!fileName.empty()) {
            Require(LookUpChecksum(sums, fileName, first.sha256) != ChecksumLookup::NoEntry);
        }
    }
}

void CheckMinisign(const std::string& text) {
    MinisignPublicKey key;
    if (ParseMinisignPublicKey(text, key)) {
        Require(MinisignKeyIdHex(key.keyId).size() == 16);
    }

    MinisignSignature signature;
    const int badLine = ParseMinisignSignature(text, signature);
    // The bad line may be one past the last counted line, hence the +1.
    Require(badLine >= 0 && badLine <= LineCount(text) + 1);
    if (badLine != 0) {
        return;
    }
    // A key of another id is never used; a key of the same id checks without trouble.
    MinisignPublicKey other;
    other.keyId = signature.keyId;
    // Flipping the lowest bit of the first id byte gives an id that differs from the signature's.
    other.keyId[0] ^= 1;
    Require(VerifyMinisign(text, signature, {other}) == MinisignCheck::UnknownKey);
    MinisignPublicKey same;
    same.keyId = signature.keyId;
    // The key bytes are an arbitrary fill, because only the id decides whether UnknownKey comes
    // back.
    same.key.fill(0x5A);
    Require(VerifyMinisign(text, signature, {same}) != MinisignCheck::UnknownKey);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckSums(text);
    CheckMinisign(text);
    return 0;
}
