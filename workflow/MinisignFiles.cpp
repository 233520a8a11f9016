/*
 * Parses minisign public-key and signature texts into their binary fields without verifying
 * anything. Both parsers split the text with Lines and decode base64 through DecodeExactly with
 * libsodium. Each then checks the two-byte algorithm tag and copies the key id and key or
 * signature bytes out of their fixed positions. MinisignKeyIdHex formats a key id for display.
 */
#include "workflow/MinisignFiles.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace {

const char kUntrustedPrefix[] = "untrusted comment:";
const char kTrustedPrefix[] = "trusted comment: ";

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Splits at LF and drops one CR before each LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A trailing LF starts no extra line, so "a\n" and "a" both give one line, while "a\n\n" gives
    // "a" and an empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        lines.push_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}

// Decodes standard base64 (with padding) that must give exactly size bytes.
bool DecodeExactly(const std::string& base64, uint8_t* out, size_t size) {
    // Empty text and text holding a NUL are refused before decoding.
    if (base64.empty() || base64.find('\0') != std::string::npos) {
        return false;
    }
    size_t decoded = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, base64.data(), base64.size(), nullptr, &decoded, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    // Success needs the whole text consumed and exactly size bytes produced; libsodium fails on
    // longer input because out holds only size bytes.
    return decoded == size && end == base64.data() + base64.size();
}

} // namespace

bool ParseMinisignPublicKey(const std::string& text, MinisignPublicKey& key) {
    if (text.size() > kMaxMinisignFileSize) {
        return false;
    }
    std::string keyLine;
    // Lines are trimmed here, so surrounding blanks are accepted. A second non-comment line would
    // leave two candidate keys, so it fails.
    for (const std::string& line : Lines(text)) {
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || StartsWith(trimmed, kUntrustedPrefix)) {
            continue;
        }
        if (!keyLine.empty()) {
            return false;
        }
        keyLine = trimmed;
    }
    // Layout: the tag "Ed", an 8-byte key id, then the 32-byte Ed25519 key. An empty keyLine fails
    // in DecodeExactly.
    std::array<uint8_t, 2 + 8 + 32> bytes{};
    if (!DecodeExactly(keyLine, bytes.data(), bytes.size()) || bytes[0] != 'E' || bytes[1] != 'd') {
        return false;
    }
    std::memcpy(key.keyId.data(), bytes.data() + 2, key.keyId.size());
    std::memcpy(key.key.data(), bytes.data() + 10, key.key.size());
    return true;
}

int ParseMinisignSignature(const std::string& text, MinisignSignature& signature) {
    if (text.size() > kMaxMinisignFileSize) {
        return 1;
    }
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || !StartsWith(lines[0], kUntrustedPrefix)) {
        return 1;
    }
    // Layout: a two-byte tag, an 8-byte key id, then the 64-byte signature; the tag's second byte,
    // 'd' or 'D', selects Plain or Prehashed.
    std::array<uint8_t, 2 + 8 + 64> bytes{};
    if (lines.size() < 2 || !DecodeExactly(lines[1], bytes.data(), bytes.size()) ||
        bytes[0] != 'E' || (bytes[1] != 'd' && bytes[1] != 'D')) {
        return 2;
    }
    // Signature lines are not trimmed, so stray blanks on them make that line's number the result.
    if (lines.size() < 3 || !StartsWith(lines[2], kTrustedPrefix)) {
        return 3;
    }
    // The global signature is decoded straight into signature, so it can change even when a later
    // line fails; the other fields are written only on success.
    if (lines.size() < 4 || !DecodeExactly(lines[3], signature.globalSignature.data(),
                                           signature.globalSignature.size())) {
        return 4;
    }
    for (size_t i = 4; i < lines.size(); ++i) {
        if (!Trimmed(lines[i]).empty()) {
            return static_cast<int>(i) + 1;
        }
    }
    signature.algorithm = bytes[1] == 'd' ? MinisignAlgorithm::Plain : MinisignAlgorithm::Prehashed;
    std::memcpy(signature.keyId.data(), bytes.data() + 2, signature.keyId.size());
    std::memcpy(signature.signature.data(), bytes.data() + 10, signature.signature.size());
    signature.trustedComment = lines[2].substr(std::strlen(kTrustedPrefix));
    return 0;
}

std::string MinisignKeyIdHex(const MinisignKeyId& keyId) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    // Walks the bytes from last to first, so the little-endian id prints most significant first:
    // bytes 01 00 00 00 00 00 00 AB give "AB00000000000001".
    for (size_t i = keyId.size(); i-- > 0;) {
        hex.push_back(kHex[keyId[i] >> 4]);
        hex.push_back(kHex[keyId[i] & 0x0F]);
    }
    return hex;
}
