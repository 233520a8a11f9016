#pragma once

#include <cstdint>
#include <string>

// The SHA-256 of a file as hex digits, and its size; false when it cannot be read whole.
bool Sha256OfFile(const std::string& path, std::string& hex, std::uint64_t& size);
