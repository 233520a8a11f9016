// No text of the wizard is clipped at its smallest size, in either language, with the longest
// texts its pages show; and that size fits a 1280x900 screen. The test runs once as it is and
// once with QT_SCALE_FACTOR=2 (see CMakeLists.txt).

#include "WizardRunSupport.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

namespace {

constexpr int kWaitMs = WizardRig::kRunTimeoutMs;

// The labels of page whose text does not fit their place, each as "text: why".
QStringList Clipped(QWizard& sheet, QWidget* page) {
    QStringList clipped;
    for (const QLabel* label : page->findChildren<const QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        const QString name = label->text().left(40);
        const QRect inSheet(label->mapTo(&sheet, QPoint(0, 0)), label->size());
        if (!sheet.rect().contains(inSheet)) {
            clipped << name + ": outside the window";
        }
        const QRect inPage(label->mapTo(page, QPoint(0, 0)), label->size());
        if (inPage.bottom() > page->height()) {
            clipped << name + ": below the page";
        }
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed) {
                clipped << QStringLiteral("%1: %2 high, needs %3")
                               .arg(name)
                               .arg(label->height())
                               .arg(needed);
            }
        } else if (label->width() < label->sizeHint().width() ||
                   label->height() < label->sizeHint().height()) {
            clipped << QStringLiteral("%1: %2x%3, needs %4x%5")
                           .arg(name)
                           .arg(label->width())
                           .arg(label->height())
                           .arg(label->sizeHint().width())
                           .arg(label->sizeHint().height());
        }
    }
    return clipped;
}

// Shrinks the sheet to its smallest size and reports what is clipped on the current page.
QStringList ClippedAtSmallest(QWizard& sheet) {
    for (int i = 0; i < 4; ++i) {
        sheet.resize(sheet.minimumSizeHint().expandedTo(sheet.minimumSize()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    return Clipped(sheet, sheet.currentPage());
}

} // namespace

class TestWizardLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        LoadStringTables("en");
        UpdaterPropertySheet::SetFirmwarePromptHook(
            [](const std::string&) { return std::optional<std::string>(); });
    }

    // Each page in the state with its longest texts: a failed query with its hint, a module in
    // its loader with the family warning, a loader update waiting for Next, and a failed update
    // with its hint, the log's path and the note that the module stays in its loader.
    void noTextClippedAtTheSmallestSize_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("state");
        for (const char* language : {"en", "de"}) {
            for (const char* state :
                 {"query failed", "loader found", "loader update", "update failed"}) {
                QTest::addRow("%s, %s", language, state) << language << state;
            }
        }
    }

    void noTextClippedAtTheSmallestSize() {
        QFETCH(QString, language);
        QFETCH(QString, state);
        SetLanguage(language.toStdString());
        WizardRig rig;
        int page = 1;
        if (state == "loader found") {
            rig.options.mode = ModuleMode::Loader;
        } else if (state == "loader update") {
            rig.options.loaderVersion = "01.05";
            page = 2;
        } else if (state == "update failed") {
            rig.options.faults.resetAfterChunks = 1;
            page = 3;
        }
        rig.StartSim();
        UpdaterPropertySheet& sheet = rig.MakeSheet(rig.WriteDefaultFirmware());
        if (state == "query failed") {
            QVERIFY(OpenSheet(sheet));
            sheet.ConnectPage()->HostEdit()->setText(QStringLiteral("127.0.0.1"));
            sheet.ConnectPage()->PortEdit()->setText(QStringLiteral("1"));
            sheet.button(QWizard::NextButton)->click();
            QVERIFY(QTest::qWaitFor([&] { return !sheet.Run().WorkerRunning(); }, kWaitMs));
        } else {
            QVERIFY(RunToPage(rig, sheet, page));
        }
        QCOMPARE(sheet.currentId(), page);

        const QStringList clipped = ClippedAtSmallest(sheet);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));

        // The smallest window fits a 1280x900 screen at this scale.
        const QSize screen = QSize(1280, 900) / sheet.devicePixelRatioF();
        const QSize frame = sheet.frameGeometry().size() - sheet.geometry().size();
        QVERIFY2(sheet.width() + frame.width() <= screen.width() &&
                     sheet.height() + frame.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(sheet.width())
                                .arg(sheet.height())
                                .arg(screen.width())
                                .arg(screen.height())));
        SetLanguage("en");
    }
};

QTEST_MAIN(TestWizardLayout)
#include "tst_WizardLayout.moc"
