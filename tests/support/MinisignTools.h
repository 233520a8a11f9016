#pragma once

// Keys and signatures made with the minisign program, so that the verification is checked
// against an implementation of its own. Every call is bounded.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// The signature tests make their keys and signatures with the minisign program, so that the
// verification is checked against an implementation of its own.
inline bool MinisignInstalled() {
    return std::system("command -v minisign >/dev/null 2>&1") == 0;
}

#ifdef _WIN32
// The Windows test programs run under Wine, where the Linux minisign program (started through
// the shell) is out of reach; the checks against it run in the Linux build.
#define SKIP_WITHOUT_MINISIGN()                                                                    \
    GTEST_SKIP() << "the keys and signatures of this test are made by the Linux minisign "         \
                    "program, which a Windows test program cannot start; it runs on Linux"
#else
#define SKIP_WITHOUT_MINISIGN()                                                                    \
    if (!MinisignInstalled()) {                                                                    \
        GTEST_SKIP() << "the minisign program is not installed (Debian package minisign, "         \
                        "scripts/install-deps); it makes the keys and signatures of this test";    \
    }
#endif

// Runs a shell command, bounded to 30 s; true when it exits with 0.
inline bool RunBounded(const std::string& command) {
    return std::system(("timeout 30 " + command + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

struct MinisignKeyFiles {
    std::filesystem::path publicKey;
    std::filesystem::path secretKey;
};

// A new key pair without a password in dir, as name.pub and name.key.
inline MinisignKeyFiles MakeMinisignKey(const std::filesystem::path& dir, const std::string& name) {
    MinisignKeyFiles key{dir / (name + ".pub"), dir / (name + ".key")};
    EXPECT_TRUE(
        RunBounded("minisign -G -W -p " + Quoted(key.publicKey) + " -s " + Quoted(key.secretKey)))
        << name;
    return key;
}

// Signs file into file.minisig: the prehashed form, or with legacy the plain one.
inline void MinisignSign(const MinisignKeyFiles& key, const std::filesystem::path& file,
                         bool legacy, const std::string& trustedComment = "zelta test") {
    EXPECT_TRUE(RunBounded("minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
                           Quoted(key.secretKey) + " -m " + Quoted(file) + " -t '" +
                           trustedComment + "'"))
        << file;
}
