#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The public-key and detached-signature files of the minisign format.

using MinisignKeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId keyId{};
    std::array<uint8_t, 32> key{}; // Ed25519
};

enum class MinisignAlgorithm {
    Plain,     // "Ed": Ed25519 over the file's bytes
    Prehashed, // "ED": Ed25519 over the BLAKE2b-512 digest of the file's bytes
};

struct MinisignSignature {
    MinisignAlgorithm algorithm = MinisignAlgorithm::Prehashed;
    MinisignKeyId keyId{};
    std::array<uint8_t, 64> signature{};
    std::string trustedComment;                // after "trusted comment: ", without the line end
    std::array<uint8_t, 64> globalSignature{}; // over signature followed by trustedComment
};

// Larger signature files are not read.
constexpr size_t kMaxMinisignFileSize = 16 * 1024;

// A public key given either as its base64 text alone ("RW..."), or as the contents of a ".pub"
// file: blank lines and "untrusted comment:" lines around the one base64 line. Surrounding blanks
// and CR LF line ends are accepted. False for anything else.
bool ParseMinisignPublicKey(const std::string& text, MinisignPublicKey& key);

// A ".minisig" file: "untrusted comment: ...", the base64 signature line, "trusted comment: ..."
// and the base64 global signature, each line ended by LF or CR LF (the last one may have no line
// end), followed only by blank lines. Returns 0 on success, else the 1-based number of the first
// line that is missing or wrong.
int ParseMinisignSignature(const std::string& text, MinisignSignature& signature);

// The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
std::string MinisignKeyIdHex(const MinisignKeyId& keyId);
