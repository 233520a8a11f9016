/*
 * Start-up of ZeltaUpdaterApp: the command line, the usage message, the language stored in an INI
 * file and a whole unattended update against the simulator. Each test builds AppSettings on a
 * settings file in a temporary directory, then a ZeltaUpdaterApp, and calls InitInstance and in
 * most cases ExitInstance. A ModalCloser made before the app sees whichever window opens: a usage
 * QMessageBox through its polling timer, or the wizard through the firmware prompt hook. init
 * deletes the settings file and sets the system language so that rows do not depend on each other.
 */
#include "app/AppSettings.h"
#include "app/ZeltaUpdaterApp.h"
#include "strings/CTevnoTools.h"
#include "strings/StringManager.h"
#include "strings/SystemPlatform.h"
#include "workflow/UpdaterPropertySheet.h"

#include "WizardTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWizard>
#include <QtTest>

#include <functional>
#include <optional>
#include <sstream>

namespace {

// Waits (at most 10 s) for a modal window to open, records what it shows, and closes it. If
// none opens, every window is closed so that a modal loop cannot hang the test.
// The wizard is seen when it asks for the firmware file, right after it opened: the answer
// "cancelled" ends it.
class ModalCloser : public QObject {
public:
    // Polls every 20 ms from the moment it is made; the timer only fires while an event loop runs,
    // such as the one of a modal message box.
    ModalCloser() {
        connect(&timer_, &QTimer::timeout, this, &ModalCloser::Poll);
        clock_.start();
        timer_.start(20);
        // While a QWizard is the active modal window, its current page's title is recorded; the
        // empty answer then cancels the wizard.
        previousPrompt_ = UpdaterPropertySheet::SetFirmwarePromptHook([this](const std::string&) {
            if (auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget())) {
                sawWindow = true;
                text = wizard->currentPage()->title();
            }
            return std::optional<std::string>();
        });
    }
    // The previous prompt hook is restored, so a later test does not see this closer's hook.
    ~ModalCloser() override { UpdaterPropertySheet::SetFirmwarePromptHook(previousPrompt_); }

    // Set when a usage message box was shown, recorded and accepted.
    bool sawMessageBox = false;
    bool sawWindow = false;
    // The message box's text or the wizard page's title, whichever was seen last.
    QString text;

private:
    // The first message box seen is accepted and polling stops; after 10 s without one, all
    // top-level windows are closed so a modal loop can return.
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            sawMessageBox = true;
            text = box->text();
            box->accept();
            timer_.stop();
        } else if (clock_.elapsed() > 10000) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                widget->close();
            }
            timer_.stop();
        }
    }

    QTimer timer_;
    QElapsedTimer clock_;
    FirmwarePathPrompt previousPrompt_;
};

} // namespace

class TestZeltaUpdaterApp : public QObject {
    Q_OBJECT

private:
    // Holds settings.ini and the firmware file; it is removed when the test object is destroyed.
    QTemporaryDir dir_;
    QString settingsPath() const { return dir_.filePath(QStringLiteral("settings.ini")); }
    // An empty string when the file or the Settings/Language key does not exist.
    QString storedLanguage() const {
        return QSettings(settingsPath(), QSettings::IniFormat)
            .value(QStringLiteral("Settings/Language"))
            .toString();
    }

private slots:
    void init() {
        // Without a settings file the app behaves as on a first run.
        QFile::remove(settingsPath());
        CTevnoTools::Initialize(0);
        // Every row starts in the system's language, whatever an earlier row set.
        StringManager::Instance().SetLanguage(SystemLanguageCode());
    }

    void startUp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("storedBefore");
        // True when a usage message box is expected instead of the wizard.
        QTest::addColumn<bool>("usage");
        // A prefix expected both in the closer's text and, for usage rows, at the start of the
        // app's output stream.
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QString>("storedAfter");

        const QString usage = QStringLiteral("Valid command line parameters:\n\nfirmware file\n");
        // An unknown switch, a port above 65535 and a help switch next to a valid one all show
        // usage and leave the stored language alone.
        QTest::newRow("unknown switch")
            << QStringList{"/X"} << QString("en") << true << usage << QString("en");
        QTest::newRow("bad port") << QStringList{"/IP:1.2.3.4,70000"} << QString("en") << true
                                  << usage << QString("en");
        QTest::newRow("help beside valid switch")
            << QStringList{"/IP:1.2.3.4", "-?"} << QString("en") << true << usage << QString("en");
        // The usage text follows the language stored in the settings.
        QTest::newRow("usage in the stored language")
            << QStringList{"-h"} << QString("de") << true
            << QStringLiteral("Gültige Kommandozeilenparameter:") << QString("de");
        // The first run stores the system's language.
        const QString system = QString::fromStdString(SystemLanguageCode());
        QTest::newRow("no arguments, first run")
            << QStringList{} << QString() << false
            << QString(system == "de" ? "Zelta-Firmware flashen" : "Flash Zelta firmware")
            << system;
        QTest::newRow("stored language") << QStringList{} << QString("de") << false
                                         << QString("Zelta-Firmware flashen") << QString("de");
        // /L:de changes the language of this run only; the stored "en" stays.
        QTest::newRow("language for this run only")
            << QStringList{"/L:de", "/IP:10.1.1.1"} << QString("en") << false
            << QString("Zelta-Firmware flashen") << QString("en");
    }

    void startUp() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, storedBefore);
        QFETCH(bool, usage);
        QFETCH(QString, shownText);
        QFETCH(QString, storedAfter);

        // An empty storedBefore leaves no settings file, which is the first-run row.
        if (!storedBefore.isEmpty()) {
            QSettings(settingsPath(), QSettings::IniFormat)
                .setValue(QStringLiteral("Settings/Language"), storedBefore);
        }
        std::vector<std::string> args;
        for (const QString& argument : arguments) {
            args.push_back(argument.toStdString());
        }
        std::ostringstream out;
        int exitCode = -1;
        // The closer is made before the app so its hook is in place when the wizard opens, and it
        // outlives the inner block that destroys the app.
        ModalCloser closer;
        {
            AppSettings settings(settingsPath().toStdString());
            ZeltaUpdaterApp app(settings, args, out);
            // InitInstance returns false in every row, as the app does all its work inside it and
            // starts no further event loop.
            QVERIFY(!app.InitInstance());
            exitCode = app.ExitInstance();
        }
        QCOMPARE(exitCode, 0);
        QCOMPARE(closer.sawMessageBox, usage);
        // Exactly one of the two windows appears: the usage box or the wizard.
        QCOMPARE(closer.sawWindow, !usage);
        QVERIFY2(closer.text.startsWith(shownText), qPrintable(closer.text));
        // Usage is written to the output stream as well; wizard rows must write nothing starting
        // with the expected title.
        QCOMPARE(QString::fromStdString(out.str()).startsWith(shownText), usage);
        QCOMPARE(storedLanguage(), storedAfter);
    }

    // A bad command line ends the usage text with the argument that was wrong; a help switch
    // alone adds nothing. Either way the text points scripts to zelta-update.
    void usageNamesTheWrongArgument_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("ending");
        QTest::newRow("port not a number") << QStringList{"/IP:127.0.0.1,abc"}
                                           << QString("\n\nInvalid argument: /IP:127.0.0.1,abc");
        // With two wrong arguments only the first is named.
        QTest::newRow("first of two")
            << QStringList{"-IP:h,0", "/X"} << QString("\n\nInvalid argument: -IP:h,0");
        // The argument is shown as typed, so markup in it stays literal text.
        QTest::newRow("markup shown as written")
            << QStringList{"-<b>x</b>"} << QString("\n\nInvalid argument: -<b>x</b>");
        QTest::newRow("help only")
            << QStringList{"-?"}
            << QString("\nen: english\n\nScripts and unattended updates should use zelta-update "
                       "(zelta-update --help).");
    }

    void usageNamesTheWrongArgument() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, ending);
        // English is stored so that the expected endings are English.
        QSettings(settingsPath(), QSettings::IniFormat)
            .setValue(QStringLiteral("Settings/Language"), QStringLiteral("en"));
        std::vector<std::string> args;
        for (const QString& argument : arguments) {
            args.push_back(argument.toStdString());
        }
        std::ostringstream out;
        ModalCloser closer;
        {
            AppSettings settings(settingsPath().toStdString());
            ZeltaUpdaterApp app(settings, args, out);
            QVERIFY(!app.InitInstance());
        }
        QVERIFY(closer.sawMessageBox);
        QVERIFY2(closer.text.endsWith(ending), qPrintable(closer.text));
        QVERIFY(closer.text.contains(QStringLiteral("should use zelta-update")));
        // The stream has the same text followed by one line end.
        QVERIFY(QString::fromStdString(out.str()).endsWith(ending + "\n"));
    }

    // The whole program, unattended, with the real pauses (about twelve seconds): a
    // successful update ends with Finish and the exit code 1.
    void unattendedUpdateExitsWithOne() {
        SimOptions options;
        // Port 0 lets the simulator pick its port, which sim.Port() reports after Start.
        options.port = 0;
        options.downMs = 30;
        options.flashPolls = 0;
        SimServer sim(options);
        QVERIFY2(sim.Start(), sim.Error().c_str());
        const QString firmware = dir_.filePath(QStringLiteral("fw.bin"));
        {
            QFile file(firmware);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(FirmwareImage("01.50", "7.4.2", "BRN"));
        }
        // /U runs unattended, /IP names the simulator's address and port, and the last argument is
        // the firmware file.
        const std::vector<std::string> args{"/U", "/IP:127.0.0.1," + std::to_string(sim.Port()),
                                            firmware.toStdString()};
        // Should the run stall, the wizard is cancelled so that the test fails and ends.
        QTimer guard;
        // After 120 s the active modal dialog is rejected, ending the run with a failure instead
        // of hanging the test.
        guard.setInterval(120000);
        connect(&guard, &QTimer::timeout, [] {
            if (auto* wizard = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                wizard->done(QDialog::Rejected);
            }
        });
        guard.start();
        std::ostringstream out;
        AppSettings settings(settingsPath().toStdString());
        ZeltaUpdaterApp app(settings, args, out);
        QVERIFY(!app.InitInstance());
        // Exit code 1 stands for a successful update here, while every usage and cancel case above
        // exits with 0.
        QCOMPARE(app.ExitInstance(), 1);
        // The simulator must have received one flash and report the file's version afterwards.
        QCOMPARE(sim.State().flashed.size(), size_t(1));
        QCOMPARE(sim.State().appVersion, std::string("01.50"));
    }
};

int main(int argc, char** argv) {
    // The QApplication must exist before the test object, which builds dialogs, timers and
    // settings in its slots.
    QApplication app(argc, argv);
    TestZeltaUpdaterApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZeltaUpdaterApp.moc"
