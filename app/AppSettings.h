#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QSettings;

// The program's per-user settings, all in the section "Settings".
enum class SettingKey {
    Language,
    IPAddress,
    Port,
    ConnectTimeout,
    ReadTimeout,
    SendTimeout,
    RestartWait, // seconds a module may take to come back after a restart; 0: the usual attempts
};

class AppSettings {
public:
    // The user's own store (organisation "Orbel", application "ZeltaUpdater").
    AppSettings();
    // A store of its own in the INI file at `filePath` (tests, portable use).
    explicit AppSettings(const std::string& filePath);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;
    ~AppSettings();

    static std::string_view KeyName(SettingKey key);

    // Missing values, and integers that do not parse, give the key's default.
    std::string ReadString(SettingKey key) const;
    int ReadInt(SettingKey key) const;
    int ReadInt(SettingKey key, int fallback) const;
    bool Contains(SettingKey key) const;
    void WriteString(SettingKey key, const std::string& value);
    void WriteInt(SettingKey key, int value);

    // The stored "Port". None stored gives 0 (none); a stored value that is not a number from 1
    // to 65535 gives kDefaultPort with `replaced` set, so that the caller can log it. The store
    // itself is left as it is.
    static constexpr std::uint16_t kDefaultPort = 6666;
    struct StoredPort {
        std::uint16_t port = 0;
        bool replaced = false;
    };
    StoredPort ReadPort() const;

    // The stored user-interface language. When none is stored, or the stored one is neither
    // "de" nor "en", `fallback` is written and returned.
    std::string EnsureLanguage(const std::string& fallback);

    void Sync();

private:
    std::unique_ptr<QSettings> settings_;
};
