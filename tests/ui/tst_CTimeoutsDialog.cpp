/*
 * Tests the timeouts dialog by driving it while it is modal. The data-driven edit test fills the
 * three fields, presses OK or Cancel, and then checks four things: what Edit returns, whether the
 * dialog stayed open after OK, the values written back into Timeouts, and the message-box texts
 * recorded meanwhile. The other slots check the title, labels and shown values, the overload that
 * edits TCP_ConnectionParams plus a restart wait, the restart wait's upper bound, and that the
 * fields keep only digits. The English string tables are loaded once, so every compared text is
 * English.
 */
#include "ui/CTimeoutsDialog.h"
#include "ui/UiMessageBox.h"

#include "base/TCP_ConnectionParams.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Expected whenever a value cannot be accepted; kInvalid comes before it only when the text does
// not convert to a number at all.
const QString kRange = QStringLiteral("Timeout value must be between 0 and 60000");
const QString kInvalid = QStringLiteral("Invalid value");

QLineEdit* Edit(const CTimeoutsDialog& dialog, int id) {
    return qobject_cast<QLineEdit*>(dialog.Item(id));
}

QAbstractButton* Button(const CTimeoutsDialog& dialog, int id) {
    return qobject_cast<QAbstractButton*>(dialog.Item(id));
}

} // namespace

class TestTimeoutsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LoadStringTables("en"); }

    void edit_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<uint>>("record");
        QTest::addColumn<QStringList>("messages");

        // The values Timeouts starts from in edit(); every refused or cancelled row expects them
        // unchanged, so nothing is written back unless OK succeeds.
        const QList<uint> old{1111, 2222, 3333};
        QTest::newRow("accepted and written back")
            << QStringList{"5000", "3000", "3000"} << true << true << QList<uint>{5000, 3000, 3000}
            << QStringList{};
        // Both ends of 0..60000 are inclusive.
        QTest::newRow("bounds 60000 and 0 accepted")
            << QStringList{"60000", "0", "60000"} << true << true << QList<uint>{60000, 0, 60000}
            << QStringList{};
        // Surrounding spaces are dropped, so " 700 " reads as 700.
        QTest::newRow("blanks around a number")
            << QStringList{" 700 ", "800", "900 "} << true << true << QList<uint>{700, 800, 900}
            << QStringList{};
        // Read and send are invalid too: examining them would add messages.
        QTest::newRow("empty connect stops the check")
            << QStringList{"", "abc", ""} << true << false << old << QStringList{kRange};
        // 60001 converts fine, so only the range message appears and not the conversion notice.
        QTest::newRow("60001 refused")
            << QStringList{"1000", "60001", "1000"} << true << false << old << QStringList{kRange};
        QTest::newRow("negative refused")
            << QStringList{"1000", "1000", "-5"} << true << false << old << QStringList{kRange};
        // Only the first bad field is reported, with two boxes in order: "12a" gives the
        // conversion notice, then the range message.
        QTest::newRow("pasted letters: conversion notice, then range")
            << QStringList{"12a", "1000", "1000"} << true << false << old
            << QStringList{kInvalid, kRange};
        // 99999999999 does not fit 32 bits, so it fails conversion just as letters do and yields
        // the same two messages.
        QTest::newRow("beyond 32 bits: conversion notice, then range")
            << QStringList{"99999999999", "1000", "1000"} << true << false << old
            << QStringList{kInvalid, kRange};
        QTest::newRow("cancel after editing")
            << QStringList{"5000", "3000", "3000"} << false << false << old << QStringList{};
    }

    // The lambda is set up before Edit and ends the modal run: after OK, a dialog that is still
    // visible means validation refused it, and Cancel then closes it so Edit can return.
    void edit() {
        QFETCH(QStringList, fields);
        QFETCH(bool, pressOk);
        QFETCH(bool, accepted);
        QFETCH(QList<uint>, record);
        QFETCH(QStringList, messages);

        UiMessageBox::Recorder boxes;
        Timeouts timeouts{1111, 2222, 3333};
        CTimeoutsDialog dialog;
        bool openAfterOk = false;
        WhenModal(dialog, [&] {
            Edit(dialog, CTimeoutsDialog::kConnectEdit)->setText(fields[0]);
            Edit(dialog, CTimeoutsDialog::kReadEdit)->setText(fields[1]);
            Edit(dialog, CTimeoutsDialog::kSendEdit)->setText(fields[2]);
            if (pressOk) {
                Button(dialog, CTimeoutsDialog::kOkButton)->click();
                // Read right after the click, this is true only when OK was refused and the dialog
                // kept running.
                openAfterOk = dialog.isVisible();
            }
            // Without this, refused rows would leave the dialog open and Edit would never return.
            if (dialog.isVisible()) {
                Button(dialog, CTimeoutsDialog::kCancelButton)->click();
            }
        });
        const bool result = dialog.Edit(timeouts, QStringLiteral("TCP Timeouts"));

        QCOMPARE(result, accepted);
        // The dialog stays open exactly when OK was pressed and refused, never on a cancel-only
        // row.
        QCOMPARE(openAfterOk, pressOk && !accepted);
        QCOMPARE((QList<uint>{timeouts.connect, timeouts.read, timeouts.send}), record);
        QCOMPARE(boxes.Texts(), messages);
    }

    void titleLabelsAndShownValues() {
        Timeouts timeouts{5000, 3000, 2500};
        CTimeoutsDialog dialog;
        QString title;
        QStringList labels;
        QStringList values;
        WhenModal(dialog, [&] {
            title = dialog.windowTitle();
            for (int id : {CTimeoutsDialog::kConnectLabel, CTimeoutsDialog::kReadLabel,
                           CTimeoutsDialog::kSendLabel, CTimeoutsDialog::kOkButton,
                           CTimeoutsDialog::kCancelButton}) {
                labels << dialog.ItemText(id);
            }
            for (int id : {CTimeoutsDialog::kConnectEdit, CTimeoutsDialog::kReadEdit,
                           CTimeoutsDialog::kSendEdit}) {
                values << dialog.ItemText(id);
            }
            // Rejecting makes Edit return false, as checked below, while the captured texts are
            // still valid.
            dialog.reject();
        });
        // The title argument comes from the string table, so it reads "TCP Timeouts" in English.
        const QString given = QString::fromStdString(
            StringManager::Instance().GetString("IDS_TCP_TIMEOUT_SETTINGS", "OrbelDialogs"));
        QVERIFY(!dialog.Edit(timeouts, given));

        QCOMPARE(title, QStringLiteral("TCP Timeouts"));
        QCOMPARE(labels, (QStringList{"Connect", "Receive", "Send", "&OK", "&Cancel"}));
        QCOMPARE(values, (QStringList{"5000", "3000", "2500"}));
    }

    // A TCP_ConnectionParams built with only host and port shows 5000, 3000 and 3000, and the
    // restart wait shows 0. Only the timeouts and the wait are changed; host and port pass through
    // untouched.
    void editsTheTimeoutsOfConnectionParams() {
        TCP_ConnectionParams params("10.0.0.9", 7000);
        CTimeoutsDialog dialog;
        QStringList shown;
        WhenModal(dialog, [&] {
            for (int id : {CTimeoutsDialog::kConnectEdit, CTimeoutsDialog::kReadEdit,
                           CTimeoutsDialog::kSendEdit}) {
                shown << dialog.ItemText(id);
            }
            shown << dialog.ItemText(CTimeoutsDialog::kRestartWaitEdit);
            Edit(dialog, CTimeoutsDialog::kReadEdit)->setText(QStringLiteral("1500"));
            Edit(dialog, CTimeoutsDialog::kRestartWaitEdit)->setText(QStringLiteral("20"));
            Button(dialog, CTimeoutsDialog::kOkButton)->click();
        });
        uint32_t restartWait = 0;
        QVERIFY(dialog.Edit(params, restartWait, QString()));
        QCOMPARE(shown, (QStringList{"5000", "3000", "3000", "0"}));
        QCOMPARE(restartWait, 20u);
        QCOMPARE((QList<uint>{params.connectTimeout, params.readTimeout, params.sendTimeout}),
                 (QList<uint>{5000, 1500, 3000}));
        QCOMPARE(QString::fromLatin1(params.host), QStringLiteral("10.0.0.9"));
        QCOMPARE(params.port, 7000);
    }

    // The restart wait is given in seconds, up to an hour.
    void restartWaitRange() {
        // 3601 is refused with one box and the old 5 kept; 3600 is accepted and stored.
        for (const auto& [text, accepted] :
             {std::pair<QString, bool>{"3601", false}, std::pair<QString, bool>{"3600", true}}) {
            UiMessageBox::Recorder boxes;
            // The fourth value is restartWaitS, so a refused entry must leave it at 5.
            Timeouts timeouts{1000, 1000, 1000, 5};
            CTimeoutsDialog dialog;
            // text = text copies the structured binding into the closure, because C++17 lambdas
            // cannot capture structured bindings directly.
            WhenModal(dialog, [&, text = text] {
                Edit(dialog, CTimeoutsDialog::kRestartWaitEdit)->setText(text);
                Button(dialog, CTimeoutsDialog::kOkButton)->click();
                if (dialog.isVisible()) {
                    Button(dialog, CTimeoutsDialog::kCancelButton)->click();
                }
            });
            QCOMPARE(dialog.Edit(timeouts, QString()), accepted);
            QCOMPARE(timeouts.restartWaitS, accepted ? 3600u : 5u);
            QCOMPARE(boxes.Texts().size(), accepted ? 0 : 1);
        }
    }

    void fieldsTakeDigitsOnly() {
        Timeouts timeouts{10, 10, 10};
        CTimeoutsDialog dialog;
        WhenModal(dialog, [&] {
            QLineEdit* connect = Edit(dialog, CTimeoutsDialog::kConnectEdit);
            // Selecting all first makes the typed keys replace the existing 10; "4x 2" loses its
            // letter and blank, leaving 42.
            connect->selectAll();
            QTest::keyClicks(connect, QStringLiteral("4x 2"));
            Button(dialog, CTimeoutsDialog::kOkButton)->click();
        });
        QVERIFY(dialog.Edit(timeouts, QString()));
        QCOMPARE(timeouts.connect, 42u);
    }
};

// Widgets need a QApplication; qExec runs each private slot as a test.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestTimeoutsDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CTimeoutsDialog.moc"
