// What the operator reads on the wizard's pages at the moments a wrong click costs a device: a
// module found in its update loader, a firmware file of unknown family, failures with their
// hints, a MAC address left uncorrected, and the update log that a failed run keeps.

#include "ui/CXColorStatic.h"
#include "ui/SystemViewer.h"

#include "WizardRunSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Every wait in these tests uses the rig's own run timeout, so a stalled run fails the check that
// waited instead of hanging the test.
constexpr int kWaitMs = WizardRig::kRunTimeoutMs;

// A page's line by its object name; its text only while it is shown.
QString Shown(const QWidget* page, const char* name) {
    // findChild searches all descendants of the page, so the line may sit inside any nested layout
    // widget.
    const auto* label = page->findChild<const QLabel*>(QString::fromLatin1(name));
    if (label == nullptr) {
        // A missing line yields a placeholder text instead of a null, so a renamed or removed
        // label fails the QCOMPARE with its name in the message.
        return QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
    }
    // A hidden label reads as an empty string, so an expected QString() passes both for a hidden
    // line and for a shown but empty one.
    return label->isVisible() ? label->text() : QString();
}

// True only for a CXColorStatic drawn in pure red (255, 0, 0) and bold; a missing line, or a red
// line that is not bold, counts as no warning.
bool IsWarning(const QWidget* page, const char* name) {
    const auto* line = page->findChild<const CXColorStatic*>(QString::fromLatin1(name));
    return line != nullptr && line->TextColor() == QColor(255, 0, 0) && line->IsBold();
}

// Every text shown on the page, one per line.
QString AllShown(const QWidget* page) {
    QStringList texts;
    // findChildren is recursive, so labels of nested widgets are included; hidden and empty labels
    // are skipped so that only what the operator can read is searched.
    for (const QLabel* label : page->findChildren<const QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts.join(QLatin1Char('\n'));
}

// Waits until the run has ended (the end buttons are shown) on whatever page.
bool WaitEndOfRun(UpdaterPropertySheet& sheet) {
    // qWaitFor keeps the event loop running while it polls, so the worker's results reach the
    // page; it returns false if the end buttons are not shown within kWaitMs.
    return QTest::qWaitFor([&] { return sheet.ShowsEndButtons(); }, kWaitMs);
}

// Reads the log as UTF-8 lines split at CR LF; an unopenable file yields an empty list, and a
// final CR LF leaves one empty element at the end.
QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
}

// Shared between moduleFoundInItsLoader and firmwareFamily, so both expect the same warning
// wording.
const QString kFamilyNotRead = "ATTENTION: The device family could not be read, so it is not "
                               "known whether this firmware fits the device.";
// The device page shows this as the family value whenever no family can be found, neither in the
// file nor, for marker-less files, in its name.
const QString kUnknownFamily = "unknown (the file carries no family marker)";

} // namespace

// Each test gets a fresh WizardRig from init and loses it in cleanup; the viewer and firmware
// prompt hooks are installed once for the whole class and the viewer hook is restored at the end.
class TestWizardOperatorTexts : public QObject {
    Q_OBJECT

private:
    // Rebuilt for every test so that options such as mode, faults or host family set by one test
    // never reach the next.
    std::unique_ptr<WizardRig> rig_;
    // The hook that was active before initTestCase, put back in cleanupTestCase.
    SystemViewerHook previousViewer_;
    // What the test viewer hook reports for starting a viewer; tests set it to false to take the
    // "no program could be started" path.
    bool viewerStarts_ = true;
    // Every path the wizard asked the viewer hook to show, in call order.
    QStringList viewed_;

private slots:
    void initTestCase() {
        LoadStringTables("en");
        // No real viewer is started: the hook only records the path and reports viewerStarts_ as
        // the outcome.
        previousViewer_ = SetSystemViewerHook([this](const QString& path) {
            viewed_ << path;
            return viewerStarts_;
        });
        // The firmware prompt always answers with an empty optional, so no file dialog waits for
        // input during a run.
        UpdaterPropertySheet::SetFirmwarePromptHook(
            [](const std::string&) { return std::optional<std::string>(); });
    }
    void cleanupTestCase() { SetSystemViewerHook(previousViewer_); }
    void init() {
        // A new rig, an empty list of viewed paths and a viewer that starts are the starting state
        // each test relies on.
        rig_ = std::make_unique<WizardRig>();
        viewed_.clear();
        viewerStarts_ = true;
    }
    void cleanup() { rig_.reset(); }

    // A module waiting in its update loader: one line says so and that the update continues
    // from there; no "???" is shown, and the family warning says the family could not be read.
    void moduleFoundInItsLoader() {
        WizardRig& rig = *rig_;
        // Loader mode must be set before StartSim so the simulated module answers from its update
        // loader.
        rig.options.mode = ModuleMode::Loader;
        rig.StartSim();
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteDefaultFirmware());
        QVERIFY(RunToPage(rig, sheet, 1));
        const QWidget* page = sheet.page(1);
        QCOMPARE(Shown(page, "detailLine"),
                 QStringLiteral("The module waits in its update loader (probably after an "
                                "interrupted update); the update continues from there."));
        QCOMPARE(Shown(page, "instructionLine"),
                 QStringLiteral("Press \"Next >\" to continue the update operation, \"Cancel\" "
                                "to quit without changes."));
        // The module's type, serial number and current version are not read in the loader, so
        // these lines are hidden or empty.
        QCOMPARE(Shown(page, "deviceTypeValue"), QString());
        QCOMPARE(Shown(page, "serialNumberValue"), QString());
        QCOMPARE(Shown(page, "currentVersionValue"), QString());
        // The version read from the firmware file is shown without its leading zero, followed by
        // the file's name.
        QCOMPARE(Shown(page, "flashVersionValue"), QStringLiteral("1.50 (fw.bin)"));
        QCOMPARE(Shown(page, "warningLine"), kFamilyNotRead);
        QVERIFY(IsWarning(page, "warningLine"));
        const QString all = AllShown(page);
        // Neither the unknown-value placeholder nor the mismatch warning, whose text contains
        // "different", may appear anywhere on the page.
        QVERIFY2(!all.contains(QStringLiteral("???")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("different")), qPrintable(all));
        // Next stays enabled because the update is to continue from the loader.
        QVERIFY(sheet.button(QWizard::NextButton)->isEnabled());
    }

    // The family of the firmware file as the device page names it, and the warning beside it.
    void firmwareFamily_data() {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("fileName");
        // The host family travels through the test data as an int and is cast back to HostFamily
        // before the simulator starts.
        QTest::addColumn<int>("hostFamily");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("warning");
        const QByteArray brn = FirmwareImage("01.50", "7.4.2", "BRN");
        QTest::newRow("BRN image, BRN device")
            << brn << "fw.bin" << int(HostFamily::Brn) << "BRN" << QString();
        QTest::newRow("BRN image, Wenlo device")
            << brn << "fw.bin" << int(HostFamily::Wenlo) << "BRN"
            << "ATTENTION: This is a firmware for a Zelta inside an BRN, whereas the device is a "
               "different one.";
        // The file carries a version but an unknown marker: the family shows as unknown, yet no
        // warning line is shown.
        QTest::newRow("version but no family marker")
            << FirmwareImage("01.50", "7.4.2", "XYZ") << "fw.bin" << int(HostFamily::Brn)
            << kUnknownFamily << QString();
        // 3000 bytes of 'x' hold no marker at all; with no family in the name either, the warning
        // says the family is unknown.
        QTest::newRow("no marker at all, no family in the name")
            << QByteArray(3000, 'x') << "fw_V1_50.bin" << int(HostFamily::Brn) << kUnknownFamily
            << "ATTENTION: The firmware file names no device family, so it is not known whether "
               "it fits the device.";
        // Without a marker the family is taken from the file name's start, FND here, and it
        // differs from the BRN host, so the mismatch warning appears.
        QTest::newRow("no marker at all, family in the name")
            << QByteArray(3000, 'x') << "FND_V1_50.bin" << int(HostFamily::Brn) << "FND"
            << "ATTENTION: This is a firmware for a Zelta inside an FND, whereas the device is a "
               "different one.";
    }

    void firmwareFamily() {
        QFETCH(QByteArray, image);
        QFETCH(QString, fileName);
        QFETCH(int, hostFamily);
        QFETCH(QString, family);
        QFETCH(QString, warning);
        WizardRig& rig = *rig_;
        rig.options.host.family = static_cast<HostFamily>(hostFamily);
        rig.StartSim();
        // The firmware is written under the row's file name, since the file name can supply the
        // family.
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteFirmware(image, fileName));
        QVERIFY(RunToPage(rig, sheet, 1));
        const QWidget* page = sheet.page(1);
        QCOMPARE(Shown(page, "firmwareFamilyValue"), family);
        QCOMPARE(Shown(page, "warningLine"), warning);
    }

    // Under every failure text its hint; none under a success.
    void hintUnderEveryFailure_data() {
        QTest::addColumn<QString>("fault");
        // The page the run is expected to end on: 1 after a failed query, 2 after a failed check,
        // 3 after the transfer.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("hint");
        // Port 1 on the loopback address is expected to have no listener, so the query fails on
        // page 1.
        QTest::newRow("nothing answers")
            << "port" << 1
            << "Nothing answers at this address. Check the device's power, the IP address and "
               "the port (6666), and that no other program holds the module's connection.";
        // The test removes the image after the query has read it, so the check before writing
        // fails on page 2.
        QTest::newRow("image changed before the check")
            << "image" << 2
            << "The file changed during the update (a copy still running?). Copy the image "
               "completely and run the update again; nothing was changed on the module.";
        // The simulator drops the link after the first chunk, so the run fails on page 3 after the
        // transfer started.
        QTest::newRow("link reset during the update")
            << "reset" << 3
            << "The link dropped during the transfer. The module waits in its update loader: run "
               "the update again.";
        // A successful run ends on page 3 with an empty or hidden hint.
        QTest::newRow("success") << "none" << 3 << QString();
    }

    void hintUnderEveryFailure() {
        QFETCH(QString, fault);
        QFETCH(int, page);
        QFETCH(QString, hint);
        WizardRig& rig = *rig_;
        if (fault == "reset") {
            // The fault has to be set before StartSim so the simulator is built with it.
            rig.options.faults.resetAfterChunks = 1;
        }
        rig.StartSim();
        const std::string firmware = rig.WriteDefaultFirmware();
        UpdaterPropertySheet& sheet = rig.MakeSheet(firmware);
        QVERIFY(OpenSheet(sheet));
        if (fault == "port") {
            sheet.ConnectPage()->HostEdit()->setText(QStringLiteral("127.0.0.1"));
            sheet.ConnectPage()->PortEdit()->setText(QStringLiteral("1"));
            sheet.button(QWizard::NextButton)->click();
            // This run never reaches the end buttons, so the test waits for the worker thread to
            // stop instead.
            QVERIFY(QTest::qWaitFor([&] { return !sheet.Run().WorkerRunning(); }, kWaitMs));
        } else {
            QVERIFY(RunToPage(rig, sheet, 1));
            if (fault == "image") {
                // Removed between the query and Next, so the file is gone by the time the check
                // reads it.
                QVERIFY(QFile::remove(QString::fromStdString(firmware)));
            }
            sheet.button(QWizard::NextButton)->click();
            QVERIFY(WaitEndOfRun(sheet));
        }
        QCOMPARE(sheet.currentId(), page);
        QCOMPARE(Shown(sheet.currentPage(), "hintLine"), hint);
    }

    // A lost MAC address that stays uncorrected is a warning with its hint, and the log's path
    // is shown; "Show log file..." says so when no viewer could be started.
    void uncorrectedMacAddress() {
        WizardRig& rig = *rig_;
        // The simulated host reports its MAC address as lost.
        rig.options.host.macLost = true;
        rig.StartSim();
        // A serial-to-MAC table is written into the rig's directory before the sheet is made; the
        // run is still expected to report the address as uncorrected, and the hint names this
        // table's file.
        QFile table(rig.File(QStringLiteral("sn_mac.txt")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("0099999999 , 02:10:20:30:40:50\r\n");
        table.close();
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteDefaultFirmware());
        QVERIFY(RunToPage(rig, sheet, 3));
        // RunToPage only reaches page 3; the texts are read after the run has ended there.
        QVERIFY(WaitEndOfRun(sheet));
        const QWidget* page = sheet.page(3);
        QCOMPARE(Shown(page, "statusLine"),
                 QStringLiteral("Update operation successfully finished."));
        QCOMPARE(Shown(page, "macLine"),
                 QStringLiteral("The MAC address is lost and couldn't get corrected."));
        QVERIFY(IsWarning(page, "macLine"));
        QVERIFY(Shown(page, "hintLine").contains(QStringLiteral("sn_mac.txt")));
        // Both paths are brought to native separators before comparing, because the run may report
        // either separator form.
        const QString logPath = QDir::toNativeSeparators(rig.LogPath());
        QCOMPARE(QDir::toNativeSeparators(QString::fromStdString(sheet.Run().LogPath())), logPath);
        QCOMPARE(Shown(page, "logPathLine"), QStringLiteral("Log file: %1").arg(rig.LogPath()));
        // Before the viewer fails, the log path line is plain text, not a warning.
        QVERIFY(!IsWarning(page, "logPathLine"));

        auto* show = page->findChild<QPushButton*>(QStringLiteral("showLogButton"));
        QVERIFY(show != nullptr && show->isVisible());
        // The hook now reports failure, so the click must record exactly one call with the log
        // path and replace the line with the fallback text in red.
        viewerStarts_ = false;
        show->click();
        QCOMPARE(viewed_, QStringList{rig.LogPath()});
        QCOMPARE(Shown(page, "logPathLine"),
                 QStringLiteral("No program could be started to show the log file; open it "
                                "yourself: %1")
                     .arg(rig.LogPath()));
        // Only the red colour is checked here; boldness is not.
        QVERIFY(page->findChild<const CXColorStatic*>(QStringLiteral("logPathLine"))->TextColor() ==
                QColor(255, 0, 0));
    }

    // The log starts with the program's version and the date, the module's address and the
    // firmware file with its size and SHA-256. A log an earlier failed run kept, of an earlier
    // program run or of this one, is renamed with its date and time before a new run starts.
    void logHeaderAndKeptLogs() {
        WizardRig& rig = *rig_;
        rig.StartSim();
        {
            // A log from an earlier program run must already exist when the first query starts;
            // leaving the block closes the file so its text is on disk.
            QFile old(rig.LogPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("log of an earlier program run\r\n");
        }
        const QByteArray image = FirmwareImage("01.50", "7.4.2", "BRN");
        const std::string firmware = rig.WriteFirmware(image);
        UpdaterPropertySheet& sheet = rig.MakeSheet(firmware);
        QVERIFY(RunToPage(rig, sheet, 1));

        const QStringList lines = LogLines(rig.LogPath());
        // More than three lines guarantees that indices 0 to 2 exist before they are read.
        QVERIFY(lines.size() > 3);
        // The first line is the program name, the escaped version text and a date and time to the
        // second.
        const QRegularExpression program(
            QStringLiteral("^ZeltaUpdater %1, \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                .arg(QRegularExpression::escape(QStringLiteral(ZELTA_VERSION_TEXT))));
        QVERIFY2(program.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Zelta module: 127.0.0.1:%1").arg(rig.Port()));
        // toHex gives lower-case hex digits, so the log must print the SHA-256 in lower case.
        QCOMPARE(lines[2],
                 QStringLiteral("Firmware file: %1, %2 bytes, SHA-256 %3")
                     .arg(QString::fromStdString(firmware))
                     .arg(image.size())
                     .arg(QString::fromLatin1(
                         QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex())));

        // Lists only the kept, renamed logs, sorted by name.
        const auto keptLogs = [&] {
            return QDir(rig.dir.path())
                .entryList({QStringLiteral("ZeltaUpdaterLog-*.txt")}, QDir::Files, QDir::Name);
        };
        // A kept name carries the date and time, with an optional numeric suffix after the
        // seconds.
        const QRegularExpression stamped(QStringLiteral(
            "^ZeltaUpdaterLog-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.txt$"));
        QStringList kept = keptLogs();
        // The earlier log is the only one kept so far; its text is unchanged and the run points to
        // it as the previous log.
        QCOMPARE(kept.size(), 1);
        QVERIFY2(stamped.match(kept[0]).hasMatch(), qPrintable(kept[0]));
        QCOMPARE(LogLines(rig.File(kept[0])).first(),
                 QStringLiteral("log of an earlier program run"));
        QCOMPARE(QString::fromStdString(sheet.Run().PreviousLogPath()), rig.File(kept[0]));

        // This run fails at the check; "<< Start" and a new query keep its log as well.
        QVERIFY(QFile::rename(QString::fromStdString(firmware), rig.File("away")));
        sheet.button(QWizard::NextButton)->click();
        QVERIFY(WaitEndOfRun(sheet));
        QVERIFY(QFile::rename(rig.File("away"), QString::fromStdString(firmware)));
        sheet.BackRoleButton()->click();
        QVERIFY(RunToPage(rig, sheet, 1));
        kept = keptLogs();
        // The failed run's log is kept as a second stamped file, and only it, not the current log,
        // mentions that nothing was written.
        QCOMPARE(kept.size(), 2);
        const QString failed =
            QFileInfo(QString::fromStdString(sheet.Run().PreviousLogPath())).fileName();
        QVERIFY(kept.contains(failed));
        QVERIFY2(stamped.match(failed).hasMatch(), qPrintable(failed));
        QVERIFY(LogLines(rig.File(failed)).join('\n').contains("nothing was written"));
        QVERIFY(!LogLines(rig.LogPath()).join('\n').contains("nothing was written"));

        // A run without a failure keeps nothing for the next one.
        sheet.button(QWizard::BackButton)->click();
        QVERIFY(RunToPage(rig, sheet, 1));
        QCOMPARE(keptLogs().size(), 2);
        QVERIFY(sheet.Run().PreviousLogPath().empty());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the slots in declaration
// order.
QTEST_MAIN(TestWizardOperatorTexts)
#include "tst_WizardOperatorTexts.moc"
