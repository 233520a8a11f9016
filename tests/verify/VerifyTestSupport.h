/*
 * Shared helpers for the verification tests: a temporary directory removed together with its
 * contents on destruction, and whole-file writing and reading in binary mode.
 */
#pragma once

#include "../support/MinisignTools.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "base/TempDirectory.h"

// A private directory, removed with everything in it.
class TempDir {
public:
    // MakeTempDirectory fills in the XXXXXX of the pattern in place. If it fails, path_ stays
    // empty, and names joined to it become relative paths.
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelta-verify-XXXXXX").string();
        if (MakeTempDirectory(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    // The error_code overload of remove_all keeps the destructor from throwing when removal fails.
    ~TempDir() {
        std::error_code error;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, error);
        }
    }
    // Copying is deleted, so two objects can never remove the same directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Parent directories are created first, so nested names such as "sums/list" or "user/b.pub"
    // can be written directly.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The ASSERT ends only this helper on a failed write; the calling test goes on.
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened yields an empty string, because the stream iterator range is then
// empty.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
