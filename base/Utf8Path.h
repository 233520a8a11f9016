#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// File and directory names are UTF-8 text inside the program; these turn them into file-system
// paths and back without going through the system's narrow code page (on Windows the path is
// UTF-16 at every file call).
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name (on Windows through the wide call); nullptr when it fails.
std::FILE* OpenFileUtf8(const std::string& path, const char* mode);
