/*
 * Keeps the program's settings in a QSettings store, either the user's native one or a given INI
 * file, under keys of the form "Settings/<name>" taken from a fixed table of names and integer
 * defaults. Reads fall back to those defaults or to a caller's value when an entry is missing or
 * does not parse. Writes stay in the QSettings object until Sync.
 */
#include "app/AppSettings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <array>

namespace {

struct SettingDefinition {
    SettingKey key;
    const char* name;
    int defaultInt;
};

// Strings default to empty; the connection time-outs default to 5000 / 3000 / 3000 ms, and the
// port to 0 (none).
constexpr std::array<SettingDefinition, 7> kSettings{{
    {SettingKey::Language, "Language", 0},
    {SettingKey::IPAddress, "IPAddress", 0},
    {SettingKey::Port, "Port", 0},
    {SettingKey::ConnectTimeout, "ConnectTimeout", 5000},
    {SettingKey::ReadTimeout, "ReadTimeout", 3000},
    {SettingKey::SendTimeout, "SendTimeout", 3000},
    {SettingKey::RestartWait, "RestartWait", 0},
}};

// Searches the seven entries one by one; a key that is not found gets the first entry, Language.
const SettingDefinition& Definition(SettingKey key) {
    for (const SettingDefinition& definition : kSettings) {
        if (definition.key == key) {
            return definition;
        }
    }
    return kSettings[0];
}

// For example, SettingKey::ReadTimeout gives "Settings/ReadTimeout".
QString Path(SettingKey key) {
    return QStringLiteral("Settings/") + QString::fromLatin1(Definition(key).name);
}

} // namespace

AppSettings::AppSettings()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Orbel"),
                                            QStringLiteral("ZeltaUpdater"))) {}

AppSettings::AppSettings(const std::string& filePath)
    : settings_(
          std::make_unique<QSettings>(QString::fromStdString(filePath), QSettings::IniFormat)) {}

// Defined here, where QSettings is complete, because the header only forward-declares it for the
// unique_ptr.
AppSettings::~AppSettings() = default;

std::string_view AppSettings::KeyName(SettingKey key) {
    return Definition(key).name;
}

std::string AppSettings::ReadString(SettingKey key) const {
    return settings_->value(Path(key), QString()).toString().toStdString();
}

int AppSettings::ReadInt(SettingKey key) const {
    return ReadInt(key, Definition(key).defaultInt);
}

// A missing key gives fallback, and so does a stored value that toInt cannot parse, such as "abc";
// a stored "42" gives 42.
int AppSettings::ReadInt(SettingKey key, int fallback) const {
    const QVariant value = settings_->value(Path(key));
    if (!value.isValid()) {
        return fallback;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

// Worked cases: no key gives {0, false}; "8080" gives {8080, false}; "70000", or "abc" (read as
// 0), gives {6666, true}.
AppSettings::StoredPort AppSettings::ReadPort() const {
    if (!Contains(SettingKey::Port)) {
        return {};
    }
    const int stored = ReadInt(SettingKey::Port, 0);
    if (stored < 1 || stored > 65535) {
        return {kDefaultPort, true};
    }
    return {static_cast<std::uint16_t>(stored), false};
}

bool AppSettings::Contains(SettingKey key) const {
    return settings_->contains(Path(key));
}

void AppSettings::WriteString(SettingKey key, const std::string& value) {
    settings_->setValue(Path(key), QString::fromStdString(value));
}

void AppSettings::WriteInt(SettingKey key, int value) {
    settings_->setValue(Path(key), value);
}

std::string AppSettings::EnsureLanguage(const std::string& fallback) {
    const std::string stored = ReadString(SettingKey::Language);
    if (stored == "de" || stored == "en") {
        return stored;
    }
    // Written only to the QSettings object; the caller's Sync puts it on disk.
    WriteString(SettingKey::Language, fallback);
    return fallback;
}

void AppSettings::Sync() {
    settings_->sync();
}
