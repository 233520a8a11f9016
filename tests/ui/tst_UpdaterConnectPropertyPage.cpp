/*
 * Tests how the connect page picks host, port, timeouts and restart wait from the command-line
 * address, the INI settings file or the typed fields, shows them on OnSetActive and writes them
 * back on validatePage. Each test writes Settings/ keys with QSettings directly, builds a fresh
 * AppSettings and page over the same file, and then compares the file as text and the page's
 * Params(). The file is removed before each slot, so every case starts with nothing stored.
 */
#include "app/AppSettings.h"
#include "ui/CMaskEdit.h"
#include "ui/CTimeoutsDialog.h"
#include "ui/UpdaterConnectPropertyPage.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Values = QMap<QString, QVariant>;

// What the page writes back whenever timeouts are missing or out of range, as in the first-run and
// out-of-range rows.
const Values kDefaultTimeouts{
    {"ConnectTimeout", 5000}, {"ReadTimeout", 3000}, {"SendTimeout", 3000}};

// Keys from more override those of base; for example, stored merged with kDefaultTimeouts gives
// IPAddress and Port plus the three default timeouts.
Values Merged(Values base, const Values& more) {
    for (auto it = more.begin(); it != more.end(); ++it) {
        base[it.key()] = it.value();
    }
    return base;
}

} // namespace

class TestUpdaterConnectPropertyPage : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object; settings.ini inside it is shared by Store, Stored and the
    // page's AppSettings.
    QTemporaryDir dir_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<UpdaterConnectPropertyPage> page_;

    QString SettingsPath() const { return dir_.filePath(QStringLiteral("settings.ini")); }

    // Writes under the Settings group, the same group Stored reads back.
    void Store(const Values& values) {
        QSettings store(SettingsPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it) {
            store.setValue(QStringLiteral("Settings/") + it.key(), it.value());
        }
    }

    // Every value comes back as a string because the INI file holds text; the expected values
    // therefore pass through AsText before comparing.
    Values Stored() const {
        QSettings store(SettingsPath(), QSettings::IniFormat);
        store.beginGroup(QStringLiteral("Settings"));
        Values values;
        for (const QString& key : store.childKeys()) {
            values[key] = store.value(key).toString();
        }
        return values;
    }

    static Values AsText(const Values& values) {
        Values text;
        for (auto it = values.begin(); it != values.end(); ++it) {
            text[it.key()] = it.value().toString();
        }
        return text;
    }

    // Replaces both objects on each call, so a loop can rewrite the file with Store and get a page
    // that reads it anew. An empty host with port 0 means no command-line address.
    UpdaterConnectPropertyPage& MakePage(const std::string& host, uint16_t port) {
        settings_ = std::make_unique<AppSettings>(SettingsPath().toStdString());
        page_ = std::make_unique<UpdaterConnectPropertyPage>(*settings_);
        page_->SetCommandLineAddress(host, port);
        return *page_;
    }

private slots:
    void initTestCase() { LoadStringTables("en"); }

    void init() { QFile::remove(SettingsPath()); }

    // The page is built on a reference to *settings_, so it must go first.
    void cleanup() {
        page_.reset();
        settings_.reset();
    }

    void settings_data() {
        QTest::addColumn<QString>("commandHost");
        QTest::addColumn<int>("commandPort");
        QTest::addColumn<Values>("before");
        QTest::addColumn<QString>("shownHost");
        QTest::addColumn<QString>("shownPort");
        QTest::addColumn<QString>("typedHost"); // empty: the field is left as shown
        QTest::addColumn<QString>("typedPort");
        QTest::addColumn<Values>("after");
        QTest::addColumn<QString>("usedHost");
        QTest::addColumn<int>("usedPort");

        // The stored address shared by the rows; rows with a command-line address expect it to
        // stay in the file unchanged.
        const Values stored{{"IPAddress", "zelta.lan"}, {"Port", 7000}};
        // With nothing stored, the fields show empty, and Next stores the typed address together
        // with the default timeouts.
        QTest::newRow("first run")
            << QString() << 0 << Values() << QString() << QString() << QString("10.0.0.7")
            << QString("6000")
            << Merged(kDefaultTimeouts, {{"IPAddress", "10.0.0.7"}, {"Port", 6000}})
            << QString("10.0.0.7") << 6000;
        QTest::newRow("stored address and time-outs")
            << QString() << 0
            << Merged(stored,
                      {{"ConnectTimeout", 4000}, {"ReadTimeout", 2000}, {"SendTimeout", 1000}})
            << QString("zelta.lan") << QString("7000") << QString() << QString()
            << Merged(stored,
                      {{"ConnectTimeout", 4000}, {"ReadTimeout", 2000}, {"SendTimeout", 1000}})
            << QString("zelta.lan") << 7000;
        // The command-line address is shown over the stored one, and the typed one is used, but
        // the file keeps zelta.lan:7000; only the default timeouts are added.
        QTest::newRow("host from the command line")
            << QString("10.1.1.1") << 6666 << stored << QString("10.1.1.1") << QString("6666")
            << QString("10.1.1.2") << QString("6667") << Merged(stored, kDefaultTimeouts)
            << QString("10.1.1.2") << 6667;
        QTest::newRow("command-line host 0.0.0.0")
            << QString("0.0.0.0") << 6666 << stored << QString() << QString("6666")
            << QString("10.0.0.9") << QString() << Merged(stored, kDefaultTimeouts)
            << QString("10.0.0.9") << 6666;
        // -1, 60001 and "soon" are each replaced by the default and written back as such.
        QTest::newRow("stored time-outs out of range")
            << QString() << 0
            << Merged(stored,
                      {{"ConnectTimeout", -1}, {"ReadTimeout", 60001}, {"SendTimeout", "soon"}})
            << QString("zelta.lan") << QString("7000") << QString() << QString()
            << Merged(stored, kDefaultTimeouts) << QString("zelta.lan") << 7000;
    }

    // The restart wait is read from the store (seconds, 0..3600; others mean the usual wait) and
    // written back with the other values.
    void restartWait() {
        // 20 is kept; 3601 (above range) and "soon" (not a number) both become 0.
        for (const auto& [stored, used] :
             {std::pair<QVariant, int>{20, 20}, std::pair<QVariant, int>{3601, 0},
              std::pair<QVariant, int>{"soon", 0}}) {
            Store({{"IPAddress", "zelta.lan"}, {"Port", 7000}, {"RestartWait", stored}});
            UpdaterConnectPropertyPage& page = MakePage({}, 0);
            page.OnSetActive();
            QCOMPARE(int(page.RestartWaitSeconds()), used);
            QVERIFY(page.validatePage());
            // validatePage writes the used value, so a replaced one is stored as 0.
            QCOMPARE(Stored()["RestartWait"].toInt(), used);
        }
    }

    void settings() {
        QFETCH(QString, commandHost);
        QFETCH(int, commandPort);
        QFETCH(Values, before);
        QFETCH(QString, shownHost);
        QFETCH(QString, shownPort);
        QFETCH(QString, typedHost);
        QFETCH(QString, typedPort);
        QFETCH(Values, after);
        QFETCH(QString, usedHost);
        QFETCH(int, usedPort);

        Store(before);
        UpdaterConnectPropertyPage& page =
            MakePage(commandHost.toStdString(), static_cast<uint16_t>(commandPort));
        page.OnSetActive();
        QCOMPARE(page.HostEdit()->text(), shownHost);
        QCOMPARE(page.PortEdit()->text(), shownPort);
        QCOMPARE(Stored(), AsText(before)); // activation only reads

        if (!typedHost.isEmpty()) {
            page.HostEdit()->setText(typedHost);
        }
        if (!typedPort.isEmpty()) {
            page.PortEdit()->setText(typedPort);
        }
        // Next both stores the values and fills Params, checked field by field below.
        QVERIFY(page.validatePage());
        QCOMPARE(Stored(), AsText(after));
        QCOMPARE(QString::fromUtf8(page.Params().host), usedHost);
        QCOMPARE(int(page.Params().port), usedPort);
        QCOMPARE(int(page.Params().connectTimeout), after["ConnectTimeout"].toInt());
        QCOMPARE(int(page.Params().readTimeout), after["ReadTimeout"].toInt());
        QCOMPARE(int(page.Params().sendTimeout), after["SendTimeout"].toInt());
    }

    // After the first Next the parameters hold a host: later visits show them and no longer
    // store host and port.
    void laterVisitShowsTheParametersAndStoresNoAddress() {
        // The first Next stores 10.0.0.7. The second visit refills the cleared fields from Params,
        // and a changed host reaches Params while the file keeps 10.0.0.7.
        UpdaterConnectPropertyPage& page = MakePage({}, 0);
        page.OnSetActive();
        page.HostEdit()->setText(QStringLiteral("10.0.0.7"));
        page.PortEdit()->setText(QStringLiteral("6000"));
        QVERIFY(page.validatePage());

        // Cleared so that the refill seen after OnSetActive can only come from the page's
        // parameters.
        page.HostEdit()->clear();
        page.PortEdit()->clear();
        page.OnSetActive();
        QCOMPARE(page.HostEdit()->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(page.PortEdit()->text(), QStringLiteral("6000"));
        page.HostEdit()->setText(QStringLiteral("10.0.0.8"));
        QVERIFY(page.validatePage());
        QCOMPARE(Stored()["IPAddress"].toString(), QStringLiteral("10.0.0.7"));
        QCOMPARE(QString::fromUtf8(page.Params().host), QStringLiteral("10.0.0.8"));
    }

    void storedPortOutsideTheRangeIsReplaced_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shownPort");
        QTest::addColumn<bool>("replaced");
        // 70000, 0 and text are refused and shown as 6666 with the replacement flagged; 65535 is
        // kept.
        QTest::newRow("70000") << QVariant(70000) << QString("6666") << true;
        QTest::newRow("0") << QVariant(0) << QString("6666") << true;
        QTest::newRow("text") << QVariant("abc") << QString("6666") << true;
        QTest::newRow("in range") << QVariant(65535) << QString("65535") << false;
    }

    void storedPortOutsideTheRangeIsReplaced() {
        QFETCH(QVariant, stored);
        QFETCH(QString, shownPort);
        QFETCH(bool, replaced);
        Store({{"IPAddress", "zelta.lan"}, {"Port", stored}});
        UpdaterConnectPropertyPage& page = MakePage({}, 0);
        page.OnSetActive();
        QCOMPARE(page.PortEdit()->text(), shownPort);
        QCOMPARE(page.StoredPortReplaced(), replaced);
        QVERIFY(page.validatePage());
        // The replacement also becomes the port actually used.
        QCOMPARE(QString::number(page.Params().port), shownPort);
    }

    void portFieldTakesOnlyDigits() {
        UpdaterConnectPropertyPage& page = MakePage({}, 0);
        page.OnSetActive();
        page.show();
        // The letter, blank and minus are dropped, leaving 666.
        QTest::keyClicks(page.PortEdit(), QStringLiteral("6a6 6-"));
        QCOMPARE(page.PortEdit()->text(), QStringLiteral("666"));
        QTest::keyClick(page.PortEdit(), Qt::Key_Backspace);
        QCOMPARE(page.PortEdit()->text(), QStringLiteral("66"));
    }

    void timeoutsFromTheDialogAreStoredOnNext() {
        UpdaterConnectPropertyPage& page = MakePage("10.1.1.1", 6666);
        page.OnSetActive();
        page.show();
        QString title;
        // Queued before the click because the click blocks in the dialog's modal loop, where this
        // timer then runs.
        QTimer::singleShot(0, &page, [&] {
            auto* dialog = qobject_cast<CTimeoutsDialog*>(QApplication::activeModalWidget());
            // If no timeouts dialog is modal, the title stays empty and the comparison below
            // fails.
            if (dialog == nullptr) {
                return;
            }
            title = dialog->windowTitle();
            dialog->SetItemInt(CTimeoutsDialog::kConnectEdit, 1500);
            dialog->SetItemInt(CTimeoutsDialog::kReadEdit, 60000);
            dialog->SetItemInt(CTimeoutsDialog::kSendEdit, 0);
            dialog->accept();
        });
        // Closes any modal left open, so a failure cannot hang the test.
        QTimer::singleShot(10000, &page, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        page.TimeoutsButton()->click();
        QCOMPARE(title, QStringLiteral("TCP Timeouts"));
        QVERIFY(page.validatePage());
        // Only timeouts are stored; with a command-line address, host and port are not written.
        QCOMPARE(Stored(), AsText(Merged(Values(), {{"ConnectTimeout", 1500},
                                                    {"ReadTimeout", 60000},
                                                    {"SendTimeout", 0}})));
    }
};

// Widgets need a QApplication; qExec runs each private slot and its _data rows.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestUpdaterConnectPropertyPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UpdaterConnectPropertyPage.moc"
