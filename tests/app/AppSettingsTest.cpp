/*
 * Tests AppSettings against a real INI file in a fresh temporary directory for each test. Each
 * test opens the store through Open and uses its API, then checks what reached the file through
 * Raw, a separate QSettings in INI format. The cases cover built-in defaults, persistence under
 * the Settings section, unreadable numbers, port range checks and how the language is created or
 * repaired.
 */
#include "app/AppSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Asserting here stops the test before path_ is used when no temporary directory could be
        // made.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("settings.ini").toStdString();
    }
    std::unique_ptr<AppSettings> Open() const { return std::make_unique<AppSettings>(path_); }
    QVariant Raw(const char* key) const {
        // A new QSettings on each call reads the file as it is now, after the store has synced or
        // closed.
        return QSettings(QString::fromStdString(path_), QSettings::IniFormat).value(key);
    }

    QTemporaryDir dir_;
    std::string path_;
};

TEST_F(AppSettingsTest, DefaultsOfAnEmptyStore) {
    auto settings = Open();
    EXPECT_EQ(settings->ReadString(SettingKey::Language), "");
    EXPECT_EQ(settings->ReadString(SettingKey::IPAddress), "");
    const std::pair<SettingKey, int> ints[] = {{SettingKey::Port, 0},
                                               {SettingKey::ConnectTimeout, 5000},
                                               {SettingKey::ReadTimeout, 3000},
                                               {SettingKey::SendTimeout, 3000}};
    for (const auto& [key, expected] : ints) {
        EXPECT_EQ(settings->ReadInt(key), expected) << AppSettings::KeyName(key);
        // An explicit default overrides the built-in one (5000, 3000, 0) for every key. Contains
        // stays false, so reading writes nothing.
        EXPECT_EQ(settings->ReadInt(key, 42), 42) << AppSettings::KeyName(key);
        EXPECT_FALSE(settings->Contains(key));
    }
}

TEST_F(AppSettingsTest, ValuesLiveInTheSettingsSectionAndSurviveReopening) {
    {
        auto settings = Open();
        settings->WriteString(SettingKey::IPAddress, "zelta.local");
        settings->WriteInt(SettingKey::Port, 6000);
        settings->WriteInt(SettingKey::ReadTimeout, 1234);
        // Sync writes the file, so the raw reads below find the values under "Settings/".
        settings->Sync();
    }
    EXPECT_EQ(Raw("Settings/IPAddress").toString(), "zelta.local");
    EXPECT_EQ(Raw("Settings/Port").toInt(), 6000);
    auto settings = Open();
    EXPECT_EQ(settings->ReadString(SettingKey::IPAddress), "zelta.local");
    EXPECT_EQ(settings->ReadInt(SettingKey::Port), 6000);
    EXPECT_EQ(settings->ReadInt(SettingKey::ReadTimeout), 1234);
}

TEST_F(AppSettingsTest, UnreadableNumbersGiveTheDefault) {
    {
        QSettings raw(QString::fromStdString(path_), QSettings::IniFormat);
        // Written through raw QSettings to store a value the store's own writers never produce.
        // The scope's end writes it out.
        raw.setValue("Settings/ConnectTimeout", "soon");
    }
    EXPECT_EQ(Open()->ReadInt(SettingKey::ConnectTimeout), 5000);
}

TEST_F(AppSettingsTest, StoredPortOutsideTheRangeReadsAsTheDefault) {
    struct Case {
        QVariant stored; // invalid: none stored
        unsigned port;
        bool replaced;
    };
    // No stored value reads 0 without replaced. Stored values outside 1..65535, or not numeric,
    // read 6666 with replaced set, so a stored 0 differs from none stored.
    const Case cases[] = {
        {QVariant(), 0, false},
        {QVariant(1), 1, false},
        {QVariant(6000), 6000, false},
        {QVariant(65535), 65535, false},
        {QVariant(0), 6666, true},
        {QVariant(65536), 6666, true},
        {QVariant(70000), 6666, true},
        {QVariant(-1), 6666, true},
        {QVariant("abc"), 6666, true},
        {QVariant(""), 6666, true},
        {QVariant("99999999999"), 6666, true},
    };
    for (const Case& c : cases) {
        const std::string what = c.stored.toString().toStdString();
        // Each case starts with no file, so no value carries over from the case before.
        QFile::remove(QString::fromStdString(path_));
        if (c.stored.isValid()) {
            QSettings raw(QString::fromStdString(path_), QSettings::IniFormat);
            raw.setValue("Settings/Port", c.stored);
        }
        const AppSettings::StoredPort read = Open()->ReadPort();
        EXPECT_EQ(read.port, c.port) << what;
        EXPECT_EQ(read.replaced, c.replaced) << what;
        // Reading repairs nothing in the store.
        EXPECT_EQ(Raw("Settings/Port"), c.stored) << what;
    }
}

TEST_F(AppSettingsTest, LanguageIsCreatedOnceAndRepairedWhenUnusable) {
    struct Case {
        const char* stored; // null: none stored
        const char* fallback;
        const char* expected;
    };
    // A missing, empty or unknown language takes the fallback. "en" and "de" are kept whatever the
    // fallback. The check after each case shows the result is written back, unlike ReadPort.
    const Case cases[] = {
        {nullptr, "de", "de"}, {nullptr, "en", "en"}, {"", "de", "de"},
        {"en", "de", "en"},    {"de", "en", "de"},    {"klingon", "en", "en"},
    };
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(path_));
        if (c.stored) {
            QSettings raw(QString::fromStdString(path_), QSettings::IniFormat);
            raw.setValue("Settings/Language", c.stored);
        }
        {
            // The inner scope closes the store before Raw reads the file.
            auto settings = Open();
            EXPECT_EQ(settings->EnsureLanguage(c.fallback), c.expected) << c.stored;
        }
        EXPECT_EQ(Raw("Settings/Language").toString().toStdString(), c.expected) << c.stored;
    }
}

} // namespace
