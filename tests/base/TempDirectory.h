#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// mkdtemp on both systems: replaces the trailing XXXXXX of pattern by a fresh name, creates
// that directory and returns pattern, or nullptr when it could not (the MinGW C library has no
// mkdtemp).
inline char* MakeTempDirectory(char* pattern) {
#ifdef _WIN32
    std::string text(pattern);
    const std::size_t at = text.rfind("XXXXXX");
    if (at == std::string::npos || at + 6 != text.size())
        return nullptr;
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = at; i < text.size(); ++i)
            text[i] = kChars[pick(random)];
        std::error_code error;
        if (std::filesystem::create_directory(text, error)) {
            text.copy(pattern, text.size());
            return pattern;
        }
        if (error)
            return nullptr;
    }
    return nullptr;
#else
    return mkdtemp(pattern);
#endif
}
