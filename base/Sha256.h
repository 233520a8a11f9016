#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4), fed in pieces: Update any number of times, then Final once. After
// Final the object starts over as if newly constructed.
class Sha256 {
public:
    static constexpr size_t kDigestSize = 32;
    using Digest = std::array<uint8_t, kDigestSize>;

    Sha256() { Reset(); }

    void Reset();
    // A null pointer is accepted together with a length of 0.
    void Update(const void* data, size_t length);
    Digest Final();

    // The digest of length bytes as 64 lower-case hex digits.
    static std::string HexOf(const void* data, size_t length);
    static std::string ToHex(const Digest& digest);

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> m_state{};
    std::array<uint8_t, 64> m_block{};
    size_t m_blockUsed = 0;
    uint64_t m_totalBytes = 0;
};
