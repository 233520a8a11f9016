/*
 * Checks a minisign signature against a message and a list of trusted keys with libsodium's
 * Ed25519. Prehashed signatures are checked over the message's BLAKE2b-512 digest instead of the
 * message itself. Only keys whose id matches the signature's are tried, and the result tells no
 * matching key apart from a matching key that fails.
 */
#include "workflow/MinisignVerifier.h"

#include <sodium.h>

#include <array>

namespace {

bool Holds(const std::array<uint8_t, 64>& signature, const uint8_t* message, size_t length,
           const MinisignPublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

} // namespace

MinisignCheck VerifyMinisign(const std::string& message, const MinisignSignature& signature,
                             const std::vector<MinisignPublicKey>& trustedKeys) {
    // Safe to call any number of times from any thread.
    if (sodium_init() < 0) {
        return MinisignCheck::Bad;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
    static_assert(crypto_generichash_BYTES_MAX == 64, "BLAKE2b-512");
    if (signature.algorithm == MinisignAlgorithm::Prehashed &&
        crypto_generichash(digest.data(), digest.size(), bytes, message.size(), nullptr, 0) != 0) {
        return MinisignCheck::Bad;
    }
    // The global signature covers the raw signature bytes followed by the trusted comment, so an
    // altered comment fails even when the file signature holds.
    std::string global(signature.signature.begin(), signature.signature.end());
    global += signature.trustedComment;

    // Two keys could share a key id; any of them may hold.
    MinisignCheck check = MinisignCheck::UnknownKey;
    for (const MinisignPublicKey& key : trustedKeys) {
        if (key.keyId != signature.keyId) {
            continue;
        }
        const bool fileHolds = signature.algorithm == MinisignAlgorithm::Plain
                                   ? Holds(signature.signature, bytes, message.size(), key)
                                   : Holds(signature.signature, digest.data(), digest.size(), key);
        if (fileHolds &&
            Holds(signature.globalSignature, reinterpret_cast<const uint8_t*>(global.data()),
                  global.size(), key)) {
            return MinisignCheck::Good;
        }
        // A key with the right id failed one of the two checks; a later key with the same id may
        // still give Good.
        check = MinisignCheck::Bad;
    }
    return check;
}
