/*
 * Gathers the minisign public keys to trust from given values and from key directories, keeping
 * one copy of each key and listing every input that gave none. TrustedKeyDirectories builds the
 * directory list through an environment lookup, and its parameterless overload reads the process
 * environment. LoadTrustedKeys takes each value as base64 key text or else as a key file path,
 * then reads the .pub files of each directory in sorted order.
 */
#include "workflow/TrustedKeys.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::filesystem::path PathOf(const std::string& utf8) {
    // Paths cross as UTF-8 through u8string, so non-ASCII names are not read in the system code
    // page on Windows.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool ReadKeyFile(const std::filesystem::path& path, MinisignPublicKey& key) {
    std::error_code error;
    // file_size runs only after is_regular_file succeeded. A failing call sets error, which the
    // last test catches, and an oversized file is refused before any byte is read.
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > kMaxMinisignFileSize || error) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that stopped at end of file still counts. Any other stream failure gives no key.
    return in.good() || in.eof() ? ParseMinisignPublicKey(text, key) : false;
}

void Add(TrustedKeySet& set, const MinisignPublicKey& key) {
    // A key is known only when both its id and its key bytes match, so two different keys that
    // share an id are both kept.
    const bool known = std::any_of(set.keys.begin(), set.keys.end(), [&](const auto& other) {
        return other.keyId == key.keyId && other.key == key.key;
    });
    if (!known) {
        set.keys.push_back(key);
    }
}

} // namespace

std::vector<std::string> TrustedKeyDirectories(const EnvironmentLookup& environment) {
    std::vector<std::string> directories;
#ifdef _WIN32
    // The per-user directory comes first, then the machine-wide one. An unset variable drops its
    // entry.
    for (const char* variable : {"APPDATA", "PROGRAMDATA"}) {
        const std::string base = environment(variable);
        if (!base.empty()) {
            directories.push_back(base + "\\Orbel\\ZeltaUpdater\\keys");
        }
    }
#else
    const std::string config = environment("XDG_CONFIG_HOME");
    const std::string home = environment("HOME");
    // XDG_CONFIG_HOME takes precedence over HOME, and the system directory is added in every case.
    if (!config.empty()) {
        directories.push_back(config + "/Orbel/ZeltaUpdater/keys");
    } else if (!home.empty()) {
        directories.push_back(home + "/.config/Orbel/ZeltaUpdater/keys");
    }
    directories.push_back("/etc/zelta/keys");
#endif
    return directories;
}

std::vector<std::string> TrustedKeyDirectories() {
    return TrustedKeyDirectories([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    });
}

TrustedKeySet LoadTrustedKeys(const std::vector<std::string>& values,
                              const std::vector<std::string>& directories) {
    TrustedKeySet set;
    for (const std::string& value : values) {
        MinisignPublicKey key;
        // The value is tried as key text first, so a value that parses is never looked up on disk.
        if (ParseMinisignPublicKey(value, key) || ReadKeyFile(PathOf(value), key)) {
            Add(set, key);
        } else {
            set.rejected.push_back(value);
        }
    }
    for (const std::string& directory : directories) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // A missing or unreadable directory sets error and yields no files. An error part-way
        // through the listing keeps the files found up to then.
        for (std::filesystem::directory_iterator it(PathOf(directory), error), end;
             !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".pub") {
                files.push_back(it->path());
            }
        }
        // Sorting gives a fixed order whatever order the file system lists in, so the first copy
        // of a duplicate key is predictable.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            MinisignPublicKey key;
            if (ReadKeyFile(file, key)) {
                Add(set, key);
            } else {
                set.rejected.push_back(Utf8Of(file));
            }
        }
    }
    return set;
}
