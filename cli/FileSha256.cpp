/*
 * Hashes a file in 64 KiB chunks while counting its bytes, so the whole file never has to be held
 * in memory.
 */
#include "cli/FileSha256.h"

#include "base/Sha256.h"
#include "workflow/Utf8Path.h"

#include <fstream>
#include <vector>

bool Sha256OfFile(const std::string& path, std::string& hex, std::uint64_t& size) {
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    Sha256 sha;
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    // The loop ends at end of file or on an error, and the last partial read still has its gcount
    // bytes hashed.
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = file.gcount();
        if (got > 0) {
            sha.Update(buffer.data(), static_cast<std::size_t>(got));
            total += static_cast<std::uint64_t>(got);
        }
    }
    // Only bad() counts as a read failure, because eof and fail are set by the normal last read;
    // on failure hex and size stay untouched.
    if (file.bad()) {
        return false;
    }
    hex = Sha256::ToHex(sha.Final());
    size = total;
    return true;
}
