/*
 * Exercises the updater wizard end to end under Qt Test. Each test builds a fresh WizardRig, may
 * start its simulated module, makes a sheet with a firmware path, and drives the pages through
 * their buttons as an operator would. Helpers in the anonymous namespace turn the button row into
 * text, wait for worker steps to end, and record the buttons whenever the current page changes.
 * This lets whole runs be compared against expected string lists. Test-case setup replaces the
 * system viewer and firmware prompt hooks, and each test's rig is created in init and released in
 * cleanup.
 */
#include "ui/CLabel.h"
#include "ui/CMaskEdit.h"
#include "ui/CXColorStatic.h"
#include "ui/ImageListAnimation.h"
#include "ui/SystemViewer.h"
#include "ui/UpdaterCheckPropertyPage.h"
#include "ui/UpdaterConnectPropertyPage.h"
#include "ui/UpdaterInfoPropertyPage.h"
#include "ui/UpdaterUpdatePropertyPage.h"

#include "WizardTestSupport.h"
#include "workflow/FirmwareImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QtTest>

namespace {

// Every wait in the tests uses the rig's own run timeout, so a step that never ends fails its wait
// instead of hanging the test.
constexpr int kWaitMs = WizardRig::kRunTimeoutMs;

const char* PageName(int id) {
    // Ids 0 to 3 follow the page order connection, information, check, update. Any other id,
    // including the -1 QWizard reports with no current page, gives "none".
    static const char* const names[] = {"connection", "information", "check", "update"};
    return id >= 0 && id < 4 ? names[id] : "none";
}

// The visible buttons of the button row in their order, each with " (off)" when disabled.
QString Buttons(const UpdaterPropertySheet& sheet) {
    // Buttons are listed in this fixed order, not in layout order, and hidden ones are left out
    // entirely. A first page with Back disabled and Next and Cancel usable therefore gives "< Back
    // (off) | Next > | Cancel".
    QStringList shown;
    for (QWizard::WizardButton which :
         {QWizard::BackButton, QWizard::CustomButton1, QWizard::NextButton, QWizard::FinishButton,
          QWizard::CancelButton}) {
        const QAbstractButton* b = sheet.button(which);
        if (b->isVisible()) {
            // Disabled buttons still appear, marked " (off)", so a transcript tells a greyed Next
            // apart from a missing one.
            shown << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
    }
    return shown.join(QStringLiteral(" | "));
}

QString Line(const QLabel* label) {
    // Hidden labels read as empty, so comparisons treat a hidden line and a blank one alike; tests
    // that must tell them apart check isVisible directly.
    return label->isVisible() ? label->text() : QString();
}

bool IsWarning(const CXColorStatic* line) {
    // A line counts as a warning only when it is both pure red and bold; red without bold, or the
    // caution colour, does not qualify.
    return line->TextColor() == QColor(255, 0, 0) && line->IsBold();
}

// Shows the sheet and waits until it has chosen its firmware file.
bool Open(UpdaterPropertySheet& sheet) {
    sheet.show();
    // The sheet picks its firmware after it is shown, so this polls the run until a firmware
    // version is known and returns false if that takes longer than kWaitMs.
    return QTest::qWaitFor([&] { return !sheet.Run().FirmwareVersion().empty(); }, kWaitMs);
}

void FillAddress(UpdaterPropertySheet& sheet, const QString& host, const QString& port) {
    // Writes straight into the connection page's edits; callers then read the Next button's
    // enabled state, which follows these texts.
    sheet.ConnectPage()->HostEdit()->setText(host);
    sheet.ConnectPage()->PortEdit()->setText(port);
}

bool Next(UpdaterPropertySheet& sheet) {
    // Clicks Next only if it is visible and enabled, and reports whether it did, which lets
    // DriveRun loop until the wizard offers no way forward.
    QAbstractButton* next = sheet.button(QWizard::NextButton);
    if (!next->isVisible() || !next->isEnabled()) {
        return false;
    }
    next->click();
    return true;
}

// Until no step runs and the results that came without one are shown too.
bool WaitIdle(UpdaterPropertySheet& sheet) {
    return QTest::qWaitFor(
        [&] {
            // Posted events are flushed on every poll, so results delivered as queued events after
            // the worker stopped are applied before the check passes; false means a step still ran
            // after kWaitMs.
            QCoreApplication::sendPostedEvents();
            return !sheet.Run().WorkerRunning();
        },
        kWaitMs);
}

// Records the buttons every time a page has become the current one (its step has started by
// then).
class PageRecorder : public QObject {
public:
    explicit PageRecorder(UpdaterPropertySheet& sheet) : sheet_(sheet) {
        connect(&sheet, &QWizard::currentIdChanged, this, [this](int id) {
            // Lines are taken only for real page ids and while the sheet is visible, so page
            // changes before it is shown or after it closes add nothing.
            if (id >= 0 && sheet_.isVisible()) {
                lines << QStringLiteral("%1: %2").arg(PageName(id), Buttons(sheet_));
            }
        });
    }
    // Adds a line for the current page with a tag such as "filled" or "done", for example
    // "information done: < Back | Next > | Cancel".
    void Note(const char* when) {
        lines
            << QStringLiteral("%1 %2: %3").arg(PageName(sheet_.currentId()), when, Buttons(sheet_));
    }
    QStringList lines;

private:
    // The sheet must outlive the recorder; DriveRun keeps the recorder on its own stack while the
    // sheet lives on in the rig.
    UpdaterPropertySheet& sheet_;
};

// Drives the wizard as an operator would, pressing Next whenever it can, and notes the buttons
// at each step.
QStringList DriveRun(WizardRig& rig, UpdaterPropertySheet& sheet) {
    // Created before the sheet is shown so that no page change during the run is missed.
    PageRecorder recorder(sheet);
    if (!Open(sheet)) {
        return {"firmware not chosen"};
    }
    // Uses the loopback address and the rig's port. With no simulator started the address is
    // acceptable but the connection fails, as in the "connection refused" row.
    FillAddress(sheet, QStringLiteral("127.0.0.1"), QString::number(rig.Port()));
    recorder.Note("filled");
    // Each pass presses Next, waits for the step it started, and notes the buttons. The loop ends
    // when Next is unusable, a step times out, or the end buttons appear. In the "connection
    // refused" row it stops on the information page because Next stays disabled.
    while (Next(sheet)) {
        if (!WaitIdle(sheet)) {
            return recorder.lines << "step did not end";
        }
        recorder.Note("done");
        // Stops at the end buttons even if Next could still be pressed, so the transcript ends
        // with the final row.
        if (sheet.ShowsEndButtons()) {
            break;
        }
    }
    return recorder.lines;
}

// Rows shared by many transcripts: the idle row of a page with nothing to go back to, and the row
// while a step runs, with every button disabled.
const QString kNormalIdle = "< Back (off) | Next > | Cancel";
const QString kAllOff = "< Back (off) | Next > (off) | Cancel (off)";

} // namespace

class TestUpdaterPropertySheet : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WizardRig> rig_;
    // Saved in initTestCase and restored in cleanupTestCase, so the replacement hook, which
    // appends to viewed_, does not outlive this test object.
    SystemViewerHook previousViewer_;
    QStringList viewed_;

private slots:
    void initTestCase() {
        LoadStringTables("en");
        // Every request to open a path is recorded instead of carried out and reported as
        // successful.
        previousViewer_ = SetSystemViewerHook([this](const QString& path) {
            viewed_ << path;
            return true;
        });
        // No test may block on the firmware dialog.
        UpdaterPropertySheet::SetFirmwarePromptHook(
            [](const std::string&) { return std::optional<std::string>(); });
    }
    void cleanupTestCase() { SetSystemViewerHook(previousViewer_); }

    void init() {
        // Each test function and data row gets a fresh rig, so the simulator, files and settings
        // of one test never reach the next.
        rig_ = std::make_unique<WizardRig>();
        viewed_.clear();
    }
    void cleanup() { rig_.reset(); }

    void buttonRules_data() {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("netOs");
        QTest::addColumn<bool>("simulator");
        QTest::addColumn<bool>("firmwareGiven");
        QTest::addColumn<QStringList>("transcript");

        // Every row that reaches the check page records this line when the page becomes current,
        // because its step has already disabled all buttons by then.
        const QString checkStarted = "check: " + kAllOff;
        // In this row one Next from the information page covers both the check and the update
        // step. The recorder sees the check page start and then the update page, so no "check
        // done" line appears.
        QTest::newRow("update") << "02.03"
                                << "7.4.2" << true << false
                                << QStringList{"connection filled: " + kNormalIdle,
                                               "information: " + kAllOff,
                                               "information done: < Back | Next > | Cancel",
                                               checkStarted,
                                               "update: " + kAllOff,
                                               "update done: << Start | Finish"};
        // With loader "01.05" the check step stops on its own page, and a further Next is needed
        // before the update, which adds a "check done" line.
        QTest::newRow("loader update first")
            << "01.05"
            << "7.4.2" << true << false
            << QStringList{"connection filled: " + kNormalIdle,
                           "information: " + kAllOff,
                           "information done: < Back | Next > | Cancel",
                           checkStarted,
                           "check done: " + kNormalIdle,
                           "update: " + kAllOff,
                           "update done: << Start | Finish"};
        // An image whose second version field is "6.9" ends the run on the check page with only
        // the end buttons.
        QTest::newRow("downgrade refused")
            << "02.03"
            << "6.9" << true << false
            << QStringList{"connection filled: " + kNormalIdle, "information: " + kAllOff,
                           "information done: < Back | Next > | Cancel", checkStarted,
                           "check done: << Start | Finish"};
        // Without a simulator the query fails and Next stays disabled on the information page, so
        // DriveRun stops there after one pass.
        QTest::newRow("connection refused")
            << "02.03"
            << "7.4.2" << false << false
            << QStringList{"connection filled: " + kNormalIdle, "information: " + kAllOff,
                           "information done: < Back | Next > (off) | Cancel"};
        // When the firmware path is passed to MakeSheet, the end row offers only Finish, without
        // the "<< Start" button of the other successful rows.
        QTest::newRow("firmware from the command line")
            << "02.03"
            << "7.4.2" << true << true
            << QStringList{"connection filled: " + kNormalIdle,
                           "information: " + kAllOff,
                           "information done: < Back | Next > | Cancel",
                           checkStarted,
                           "update: " + kAllOff,
                           "update done: Finish"};
    }

    void buttonRules() {
        QFETCH(QString, loader);
        QFETCH(QString, netOs);
        QFETCH(bool, simulator);
        QFETCH(bool, firmwareGiven);
        QFETCH(QStringList, transcript);

        WizardRig& rig = *rig_;
        rig.options.loaderVersion = loader.toStdString();
        // The image is always built with "01.50" and "BRN"; only its second argument varies per
        // row.
        const std::string firmware =
            rig.WriteFirmware(FirmwareImage("01.50", netOs.toStdString(), "BRN"));
        if (simulator) {
            rig.StartSim();
        }
        // An empty path leaves the firmware to be chosen by the sheet itself, which Open waits
        // for.
        UpdaterPropertySheet& sheet = rig.MakeSheet(firmwareGiven ? firmware : std::string());
        QCOMPARE(DriveRun(rig, sheet), transcript);
    }

    // The connection page's Next: an acceptable address and a port.
    void connectionNext_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("next");

        // Rows vary one field from a valid address. Host names are accepted, and dotted numbers
        // need exactly four non-empty parts of any value. The port must be non-empty and no larger
        // than 65535.
        QTest::newRow("host name") << "zelta-7.example"
                                   << "6666" << true;
        QTest::newRow("four numbers") << "10.0.0.1"
                                      << "1" << true;
        QTest::newRow("four numbers of any value") << "999.0.0.300"
                                                   << "6666" << true;
        QTest::newRow("two dots") << "10.0.1"
                                  << "6666" << false;
        QTest::newRow("four dots") << "10.0.0.1.2"
                                   << "6666" << false;
        QTest::newRow("empty number") << "10..0.1"
                                      << "6666" << false;
        QTest::newRow("empty host") << ""
                                    << "6666" << false;
        QTest::newRow("empty port") << "10.0.0.1"
                                    << "" << false;
        QTest::newRow("largest port") << "10.0.0.1"
                                      << "65535" << true;
        QTest::newRow("port above 65535") << "10.0.0.1"
                                          << "65536" << false;
    }

    void connectionNext() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, next);

        // Open succeeds without a simulator; no connection is attempted unless the page is
        // advanced.
        UpdaterPropertySheet& sheet = rig_->MakeSheet(rig_->WriteDefaultFirmware());
        QVERIFY(Open(sheet));
        FillAddress(sheet, host, port);
        // Checked straight after setText with no event processing in between, so the enabled state
        // must follow the edits synchronously.
        QCOMPARE(sheet.button(QWizard::NextButton)->isEnabled(), next);
        // Return presses Next only when it is usable.
        QTest::keyClick(sheet.ConnectPage()->HostEdit(), Qt::Key_Return);
        // Page 1 is the information page; staying on page 0 shows that Return did nothing.
        QCOMPARE(sheet.currentId(), next ? 1 : 0);
        // When Return advanced, the query it started must end before cleanup destroys the rig; its
        // result is not checked here.
        WaitIdle(sheet);
    }

    void successfulRunShowsItsResults() {
        WizardRig& rig = *rig_;
        rig.StartSim();
        rig.WriteDefaultFirmware();
        UpdaterPropertySheet& sheet = rig.MakeSheet({});
        QVERIFY(Open(sheet));
        FillAddress(sheet, QStringLiteral("127.0.0.1"), QString::number(rig.Port()));
        QVERIFY(Next(sheet));
        // Straight after Next the busy animation is shown and running, and it is hidden again once
        // the query has ended.
        QVERIFY(sheet.BusyAnimation()->isVisible());
        QVERIFY(sheet.BusyAnimation()->IsRunning());
        QVERIFY(WaitIdle(sheet));
        QVERIFY(!sheet.BusyAnimation()->isVisible());

        const UpdaterInfoPropertyPage& info = *sheet.InfoPage();
        QCOMPARE(Line(info.StatusLine()),
                 QStringLiteral("Connection to Zelta module (127.0.0.1:%1) established.")
                     .arg(rig.Port()));
        QVERIFY(!IsWarning(info.StatusLine()));
        QCOMPARE(Line(info.DetailLine()), QString());
        QCOMPARE(Line(info.SerialNumberValue()), QStringLiteral("0012345678"));
        QCOMPARE(Line(info.CurrentVersionValue()), QStringLiteral("1.40"));
        // The image's version "01.50" is shown as "1.50", followed by the image's file name in
        // brackets.
        QCOMPARE(Line(info.FlashVersionValue()), QStringLiteral("1.50 (fw.bin)"));
        QVERIFY(info.SerialNumberValue()->IsBold());
        QCOMPARE(Line(info.InstructionLine()),
                 QStringLiteral("Press \"Next >\" to start the update operation, \"Cancel\" to "
                                "quit without changes."));
        QCOMPARE(Line(info.WarningLine()), QString());

        // A single Next here covers the check and update steps, so the test waits for the end
        // buttons rather than pressing again.
        QVERIFY(Next(sheet));
        QVERIFY(QTest::qWaitFor([&] { return sheet.ShowsEndButtons(); }, kWaitMs));
        const UpdaterUpdatePropertyPage& update = *sheet.UpdatePage();
        QCOMPARE(sheet.currentId(), 3);
        QCOMPARE(update.StepTitle()->Text(), QStringLiteral("Zelta firmware update"));
        QCOMPARE(Line(update.StatusLine()),
                 QStringLiteral("Update operation successfully finished."));
        QVERIFY(!IsWarning(update.StatusLine()));
        QCOMPARE(Line(update.CurrentVersionValue()), QStringLiteral("1.50"));
        QVERIFY(update.CurrentVersionLabel()->isVisible());
        QVERIFY(!update.ShowLogButton()->isVisible());
        QVERIFY(!update.MacLine()->isVisible());
        QVERIFY(!sheet.BusyAnimation()->isVisible());
        // After success the connection is closed and the simulator has received exactly one flash.
        QVERIFY(!sheet.Run().ConnectionOpen());
        QCOMPARE(rig.sim->State().flashed.size(), size_t(1));

        sheet.button(QWizard::FinishButton)->click();
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        // The log file is checked only after the sheet is destroyed; after a run with no failure
        // no log file exists.
        rig.sheet.reset();
        QVERIFY(!QFile::exists(rig.LogPath())); // nothing failed
    }

    // A failed run keeps its log; "<< Start" begins a new run from the connection page, whose
    // log starts empty. A firmware file that goes missing after it was checked is refused before
    // the module is switched into its loader.
    void failedRunThenNewRun() {
        WizardRig& rig = *rig_;
        rig.StartSim();
        const std::string firmware = rig.WriteDefaultFirmware();
        UpdaterPropertySheet& sheet = rig.MakeSheet({});
        QVERIFY(Open(sheet));
        FillAddress(sheet, QStringLiteral("127.0.0.1"), QString::number(rig.Port()));
        QVERIFY(Next(sheet));
        QVERIFY(WaitIdle(sheet));
        // The image is moved away after the information page has read it, so the check step finds
        // it changed.
        QVERIFY(QFile::rename(QString::fromStdString(firmware), rig.File("away")));
        QVERIFY(Next(sheet));
        QVERIFY(QTest::qWaitFor([&] { return sheet.ShowsEndButtons(); }, kWaitMs));

        const UpdaterCheckPropertyPage& check = *sheet.CheckPage();
        QCOMPARE(Line(check.StatusLine()),
                 QStringLiteral("The firmware file was changed or removed after it was checked; "
                                "nothing was written."));
        QVERIFY(IsWarning(check.StatusLine()));
        QVERIFY(sheet.Run().KeepLog());
        QVERIFY(rig.Log().contains("nothing was written"));
        // No loader traffic and no restart show the refusal came before the module was switched.
        QVERIFY(rig.sim->Trace().Lines("rx loader").empty());
        QCOMPARE(rig.sim->State().restarts, 0);
        const UpdaterUpdatePropertyPage& update = *sheet.UpdatePage();

        // The end row after a failure offers a way back. After clicking it the first page shows
        // its idle row, and Back reads "< Back" again.
        QCOMPARE(Buttons(sheet), QStringLiteral("<< Start | Finish"));
        sheet.BackRoleButton()->click();
        QCOMPARE(sheet.currentId(), 0);
        QCOMPARE(Buttons(sheet), kNormalIdle);
        QCOMPARE(sheet.button(QWizard::BackButton)->text(), QStringLiteral("< Back"));

        // Restoring the file lets the second run succeed. Its log must not contain the failure of
        // the first run.
        QVERIFY(QFile::rename(rig.File("away"), QString::fromStdString(firmware)));
        QVERIFY(Next(sheet));
        QVERIFY(WaitIdle(sheet));
        QVERIFY(!rig.Log().contains("Update operation failed!"));
        QVERIFY(Next(sheet));
        QVERIFY(QTest::qWaitFor([&] { return sheet.ShowsEndButtons(); }, kWaitMs));
        QCOMPARE(Line(update.StatusLine()),
                 QStringLiteral("Update operation successfully finished."));
        QVERIFY(!IsWarning(update.StatusLine()));
        QVERIFY(!update.DetailLine()->isVisible());
        QVERIFY(!update.ShowLogButton()->isVisible());
        rig.sheet.reset();
        // The first run kept its log, yet after the successful second run no log file remains.
        QVERIFY(!QFile::exists(rig.LogPath()));
    }

    void failedQuery() {
        WizardRig& rig = *rig_;
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteDefaultFirmware());
        QVERIFY(Open(sheet));
        // Port 1 on loopback has no simulator behind it, so the connection attempt fails.
        FillAddress(sheet, QStringLiteral("127.0.0.1"), QStringLiteral("1"));
        QVERIFY(Next(sheet));
        QVERIFY(WaitIdle(sheet));
        const UpdaterInfoPropertyPage& info = *sheet.InfoPage();
        QCOMPARE(Line(info.StatusLine()), QStringLiteral("Could not connect to the Zelta module!"));
        QVERIFY(IsWarning(info.StatusLine()));
        QVERIFY(!Line(info.DetailLine()).isEmpty()); // the transport's reason
        // On failure the module's values and the instruction are hidden rather than left blank.
        QVERIFY(!info.SerialNumberValue()->isVisible());
        QVERIFY(!info.InstructionLine()->isVisible());
        QVERIFY(rig.Log().contains("Could not connect to the Zelta module!"));
    }

    // The device page shows the image's SHA-256 in short form and its verification: a match in
    // the page's colour, nothing to check against as a caution, a refusal in bold red with Next
    // disabled and what to do on the warning line. The checksum file is the one beside the image.
    void verificationOnTheDevicePage_data() {
        QTest::addColumn<QString>("sums");  // "" none, "whole" the whole image's, beside it
        QTest::addColumn<bool>("cut");      // the image is cut to 60 %
        QTest::addColumn<QString>("words"); // part of the verification line
        QTest::addColumn<int>("colour");    // 0 page, 1 caution, 2 refusal
        QTest::newRow("unverified") << "" << false << "is not verified" << 1;
        QTest::newRow("checksum") << "whole" << false << "unsigned checksum file" << 0;
        QTest::newRow("cut image refused") << "whole" << true << "does not match its entry" << 2;
    }

    void verificationOnTheDevicePage() {
        QFETCH(QString, sums);
        QFETCH(bool, cut);
        QFETCH(QString, words);
        QFETCH(int, colour);
        WizardRig& rig = *rig_;
        rig.StartSim();
        // The image is padded to 50000 bytes, so keeping its first 30000 bytes (60 %) gives a
        // different content and hash.
        QByteArray whole = FirmwareImage("01.50", "7.4.2", "BRN");
        while (whole.size() < 50000) {
            whole.append(char(whole.size() % 253));
        }
        FirmwareFileInfo wholeInfo;
        // The whole image is written only to read its SHA-256 and is then deleted. This way the
        // checksum file can carry the whole image's hash while fw.bin holds either it or the cut
        // copy.
        QVERIFY(ReadFirmwareFile(rig.WriteFirmware(whole, "whole.bin"), wholeInfo));
        QVERIFY(QFile::remove(rig.File("whole.bin")));
        const QByteArray image = cut ? whole.left(30000) : whole;
        const std::string firmware = rig.WriteFirmware(image);
        if (!sums.isEmpty()) {
            // The line holds the hash, two spaces and the name fw.bin, the file the sheet loads,
            // so an uncut image matches its entry.
            rig.WriteFirmware(QByteArray::fromStdString(wholeInfo.sha256 + "  fw.bin\n"),
                              "SHA256SUMS");
        }
        FirmwareFileInfo imageInfo;
        QVERIFY(ReadFirmwareFile(firmware, imageInfo));

        // The per-user key directory is the test's own and empty: no key is trusted.
        struct ConfigHome {
            // The variable is set before the sheet is made and cleared when the guard leaves
            // scope, even when a QVERIFY returns early.
            explicit ConfigHome(const QString& path) { qputenv("XDG_CONFIG_HOME", path.toUtf8()); }
            ~ConfigHome() { qunsetenv("XDG_CONFIG_HOME"); }
        } configHome(rig.File("config"));
        UpdaterPropertySheet& sheet = rig.MakeSheet(firmware);
        QVERIFY(Open(sheet));
        FillAddress(sheet, QStringLiteral("127.0.0.1"), QString::number(rig.Port()));
        QVERIFY(Next(sheet));
        QVERIFY(WaitIdle(sheet));

        const auto* shaValue = sheet.findChild<CXColorStatic*>(QStringLiteral("imageSha256Value"));
        const auto* line = sheet.findChild<CXColorStatic*>(QStringLiteral("verificationLine"));
        QVERIFY(shaValue != nullptr && line != nullptr);
        const QString sha = QString::fromStdString(imageInfo.sha256);
        // The short form is the first and last eight hex digits joined by the single ellipsis
        // character U+2026; the full hash is in the tooltip.
        QCOMPARE(Line(shaValue), sha.left(8) + QChar(0x2026) + sha.right(8));
        QCOMPARE(shaValue->toolTip(), sha);
        QVERIFY2(Line(line).contains(words), qPrintable(Line(line)));
        // Indexed by the row's colour column: black for a match, an orange-brown for a caution,
        // and red for a refusal, which alone is also bold.
        const QColor expected[] = {QColor(0, 0, 0), QColor(176, 96, 0), QColor(255, 0, 0)};
        QCOMPARE(line->TextColor(), expected[colour]);
        QCOMPARE(line->IsBold(), colour == 2);
        const UpdaterInfoPropertyPage& info = *sheet.InfoPage();
        // Only a refusal disables Next; an unverified image still leaves Next enabled.
        QCOMPARE(sheet.button(QWizard::NextButton)->isEnabled(), colour != 2);
        if (colour == 2) {
            QCOMPARE(Line(info.WarningLine()),
                     QStringLiteral("Copy or download the image again from its original source, "
                                    "and write it only once it matches."));
            QVERIFY(IsWarning(info.WarningLine()));
            QVERIFY(rig.Log().contains("does not match its entry in the checksum file"));
        } else {
            QCOMPARE(Line(info.WarningLine()), QString());
        }
        // No row touches the loader, because the test never leaves the information page.
        QVERIFY(rig.sim->Trace().Lines("rx loader").empty());
    }

    // Back from the information page closes the connection; the page queries again when it
    // is entered again.
    void backFromTheInformationPage() {
        WizardRig& rig = *rig_;
        SimServer& sim = rig.StartSim();
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteDefaultFirmware());
        QVERIFY(Open(sheet));
        FillAddress(sheet, QStringLiteral("127.0.0.1"), QString::number(rig.Port()));
        QVERIFY(Next(sheet));
        QVERIFY(WaitIdle(sheet));
        QVERIFY(sheet.Run().ConnectionOpen());

        // Back closes the connection both on the sheet's side and, after the wait, on the
        // simulator's.
        sheet.button(QWizard::BackButton)->click();
        QCOMPARE(sheet.currentId(), 0);
        QCOMPARE(Buttons(sheet), kNormalIdle);
        QVERIFY(!sheet.Run().ConnectionOpen());
        QVERIFY(sim.WaitDisconnected(kWaitMs));

        // Re-entering the page restarts the query: the connecting status shows, and the earlier
        // values stay hidden until it ends.
        QVERIFY(Next(sheet));
        QCOMPARE(Line(sheet.InfoPage()->StatusLine()),
                 QStringLiteral("Connecting to Zelta module..."));
        QVERIFY(!sheet.InfoPage()->SerialNumberValue()->isVisible());
        QVERIFY(WaitIdle(sheet));
        QVERIFY(sheet.Run().ConnectionOpen());
        // Two accepted connections show that the second visit opened a new one.
        QCOMPARE(sim.Trace().Lines("accept").size(), size_t(2));
    }

    void closeIsRefusedWhileAStepRuns() {
        WizardRig& rig = *rig_;
        rig.StartSim();
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteDefaultFirmware());
        QVERIFY(Open(sheet));
        FillAddress(sheet, QStringLiteral("127.0.0.1"), QString::number(rig.Port()));
        QVERIFY(Next(sheet));
        // Right after Next the query still runs, so close, Escape and reject are all tried while
        // it runs, and none may hide the sheet.
        QVERIFY(sheet.Run().QueryRunning());
        QVERIFY(!sheet.close());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.reject();
        QVERIFY(sheet.isVisible());

        QVERIFY(WaitIdle(sheet));
        QVERIFY(Next(sheet));
        // On the next page either the check or the update may be running by now, depending on
        // timing; close is refused in both cases.
        QVERIFY(sheet.Run().LoaderCheckRunning() || sheet.Run().UpdateRunning());
        QVERIFY(!sheet.close());
        QVERIFY(sheet.isVisible());
        QVERIFY(QTest::qWaitFor([&] { return sheet.ShowsEndButtons(); }, kWaitMs));

        // Once the end buttons show, close succeeds and the dialog counts as rejected.
        QVERIFY(sheet.close());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }

    // Cancel while the check page waits for Next to replace the loader.
    void cancelLeavesTheLoaderOnlyWhenThisRunStartedIt_data() {
        QTest::addColumn<bool>("loaderAtStart");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<int>("modeAfter");

        // When this run switched the module into its loader, Cancel restarts it once back into the
        // application. When the loader was already running, the module is left there with no
        // restart.
        QTest::newRow("this run started the loader") << false << 1 << int(ModuleMode::Application);
        QTest::newRow("loader already running") << true << 0 << int(ModuleMode::Loader);
    }

    void cancelLeavesTheLoaderOnlyWhenThisRunStartedIt() {
        QFETCH(bool, loaderAtStart);
        QFETCH(int, restarts);
        QFETCH(int, modeAfter);

        WizardRig& rig = *rig_;
        // Loader "01.05" makes the check page stop and wait for Next, which is where Cancel is
        // pressed.
        rig.options.loaderVersion = "01.05";
        if (loaderAtStart) {
            rig.options.mode = ModuleMode::Loader;
        }
        SimServer& sim = rig.StartSim();
        // Without a family marker: a module found in its loader is not identified.
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteDefaultFirmware());
        QVERIFY(Open(sheet));
        FillAddress(sheet, QStringLiteral("127.0.0.1"), QString::number(rig.Port()));
        QVERIFY(Next(sheet));
        QVERIFY(WaitIdle(sheet));
        QVERIFY(Next(sheet));
        QVERIFY(WaitIdle(sheet));
        QCOMPARE(sheet.currentId(), 2);
        QVERIFY(sheet.CheckPage()->WarningLine()->isVisible());
        QVERIFY(sheet.CheckPage()->InstructionLine()->isVisible());
        // Restarts are counted from here on, so any made while switching into the loader do not
        // count.
        const int restartsBefore = sim.State().restarts;

        sheet.button(QWizard::CancelButton)->click();
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        if (restarts > 0) {
            // The restart may come after the dialog has closed, so the test waits for application
            // mode before comparing counts.
            QVERIFY(sim.WaitFor(
                [](const ModuleState& s) { return s.mode == ModuleMode::Application; }, kWaitMs));
        }
        QCOMPARE(sim.State().restarts - restartsBefore, restarts);
        QCOMPARE(int(sim.State().mode), modeAfter);
    }

    void unattended_data() {
        QTest::addColumn<bool>("simulator");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("page");

        // Unattended sheets get address, port and firmware up front. Success closes the sheet on
        // the update page, and failure leaves it open on the information page.
        QTest::newRow("success ends with Finish") << true << true << 3;
        QTest::newRow("failure stays open") << false << false << 1;
    }

    void unattended() {
        QFETCH(bool, simulator);
        QFETCH(bool, closed);
        QFETCH(int, page);

        WizardRig& rig = *rig_;
        // Port 1 without a simulator makes the connection fail.
        uint16_t port = 1;
        if (simulator) {
            port = rig.StartSim().Port();
        }
        UpdaterPropertySheet& sheet =
            rig.MakeSheet(rig.WriteDefaultFirmware(), "127.0.0.1", port, true);
        sheet.show();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The wait ends either when the sheet has closed or when it has left the first
                // page and no step runs.
                return !sheet.isVisible() ||
                       (sheet.currentId() > 0 && !sheet.Run().WorkerRunning());
            },
            kWaitMs));
        if (closed) {
            QVERIFY(QTest::qWaitFor([&] { return !sheet.isVisible(); }, kWaitMs));
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
        } else {
            // A short wait shows that the failed sheet does not close itself shortly afterwards.
            QTest::qWait(100);
            QVERIFY(sheet.isVisible());
            QVERIFY(IsWarning(sheet.InfoPage()->StatusLine()));
        }
        QCOMPARE(sheet.currentId(), page);
        // Unattended runs store no address.
        QVERIFY(!rig.settings->Contains(SettingKey::IPAddress));
    }
};

int main(int argc, char** argv) {
    // A QApplication, not a core application, is needed because the tests show widgets.
    QApplication app(argc, argv);
    TestUpdaterPropertySheet test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UpdaterPropertySheet.moc"
