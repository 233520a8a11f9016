/*
 * Presents four numeric fields (connect, read and send time-outs in milliseconds, and a restart
 * wait in seconds) with OK and Cancel, each widget registered under a control id. Edit copies the
 * values into int members and fills the dialog through InitDialog by id. It then runs the dialog
 * modally and writes the values back only when OK passed Validate. Validate checks each field
 * against its upper limit and stops at the first bad one.
 */
#include "ui/CTimeoutsDialog.h"

#include "ui/CMaskEdit.h"
#include "ui/TextFormat.h"
#include "ui/UiMessageBox.h"

#include "base/UECP_IO_ConnectionParams.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Looks up id in the dialog string section and converts the result for Qt.
QString Text(const SectionStrings& texts, const char* id) {
    return QString::fromStdString(texts.GetString(id));
}

} // namespace

CTimeoutsDialog::CTimeoutsDialog(QWidget* parent)
    : CMyDialog(kTemplateId, parent), texts_("OrbelDialogs") {
    // The layout of template 10153. Its own texts ("Timeouts", "ms") are the same in every
    // language; the labels and buttons get their texts in InitDialog.
    auto* group = new QGroupBox(QStringLiteral("Timeouts"), this);
    SetItem(kGroupBox, group);
    auto* grid = new QGridLayout(group);
    // Wide enough for seven digits plus 12 pixels, so 60000 fits.
    const int editWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000")) + 12;
    const struct {
        int label;
        int edit;
        const char* unit;
    } rows[] = {{kConnectLabel, kConnectEdit, "ms"},
                {kReadLabel, kReadEdit, "ms"},
                {kSendLabel, kSendEdit, "ms"},
                {kRestartWaitLabel, kRestartWaitEdit, "s"}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(group);
        auto* edit = new CMaskEdit(group);
        // Only digits can be typed, so a negative value cannot be entered; an empty field reads
        // back as -1.
        edit->SetAllowedCharacters(QStringLiteral("0123456789"));
        edit->SetMaskEnabled(true);
        edit->setFixedWidth(editWidth);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(r.unit), group), row, 2);
        SetItem(r.label, label);
        SetItem(r.edit, edit);
        ++row;
    }
    // Column 0 takes any extra width, so labels grow while edits and units keep their size.
    grid->setColumnStretch(0, 1);

    auto* ok = new QPushButton(this);
    auto* cancel = new QPushButton(this);
    ok->setDefault(true);
    SetItem(kOkButton, ok);
    SetItem(kCancelButton, cancel);
    connect(ok, &QPushButton::clicked, this, &CTimeoutsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CTimeoutsDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The dialog takes exactly its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool CTimeoutsDialog::Edit(Timeouts& timeouts, const QString& title) {
    // The members hold copies; timeouts is not touched unless the user confirms.
    connect_ = static_cast<int32_t>(timeouts.connect);
    read_ = static_cast<int32_t>(timeouts.read);
    send_ = static_cast<int32_t>(timeouts.send);
    restartWait_ = static_cast<int32_t>(timeouts.restartWaitS);
    title_ = title;
    // Called before every exec, so texts, title and values come from this call even when the
    // dialog object is reused.
    InitDialog();
    if (exec() != QDialog::Accepted) {
        return false;
    }
    timeouts.connect = static_cast<uint32_t>(connect_);
    timeouts.read = static_cast<uint32_t>(read_);
    timeouts.send = static_cast<uint32_t>(send_);
    timeouts.restartWaitS = static_cast<uint32_t>(restartWait_);
    return true;
}

bool CTimeoutsDialog::Edit(UECP_IO_ConnectionParams& params, uint32_t& restartWaitS,
                           const QString& title) {
    // Aggregate order matters: connect, read, send, restartWaitS.
    Timeouts timeouts{params.connectTimeout, params.readTimeout, params.sendTimeout, restartWaitS};
    if (!Edit(timeouts, title)) {
        return false;
    }
    restartWaitS = timeouts.restartWaitS;
    params.connectTimeout = timeouts.connect;
    params.readTimeout = timeouts.read;
    params.sendTimeout = timeouts.send;
    return true;
}

void CTimeoutsDialog::InitDialog() {
    setWindowTitle(title_);
    SetItemText(kConnectLabel, Text(texts_, "IDS_TO_CONNECT"));
    SetItemText(kReadLabel, Text(texts_, "IDS_TO_READ"));
    SetItemText(kSendLabel, Text(texts_, "IDS_TO_WRITE"));
    SetItemText(kRestartWaitLabel, Text(texts_, "IDS_TO_RESTART_WAIT"));
    SetItemText(kOkButton, Text(texts_, "IDS_OK"));
    SetItemText(kCancelButton, Text(texts_, "IDS_CANCEL"));
    SetItemInt(kConnectEdit, connect_);
    SetItemInt(kReadEdit, read_);
    SetItemInt(kSendEdit, send_);
    SetItemInt(kRestartWaitEdit, restartWait_);
    // Focus starts on the connect field.
    Item(kConnectEdit)->setFocus();
}

bool CTimeoutsDialog::Validate() {
    int32_t values[4] = {};
    const int ids[4] = {kConnectEdit, kReadEdit, kSendEdit, kRestartWaitEdit};
    // 60000 ms for the three time-outs and 3600 s for the restart wait: a read time-out of 70000
    // fails and the message names the range 0 to 60000.
    const int limits[4] = {kMaxTimeoutMs, kMaxTimeoutMs, kMaxTimeoutMs, kMaxRestartWaitS};
    for (int i = 0; i < 4; ++i) {
        values[i] = GetItemInt(ids[i]);
        // Taken as unsigned, so -1 (empty or not a number) and every negative value fail.
        if (static_cast<uint32_t>(values[i]) > static_cast<uint32_t>(limits[i])) {
            UiMessageBox::Show(this, FormatText(Text(texts_, "IDS_TIMEOUT_RANGE"), {0, limits[i]}),
                               QMessageBox::Warning);
            Item(ids[i])->setFocus();
            return false;
        }
    }
    // Reached only when all four fields pass, so a rejected entry leaves every member unchanged.
    connect_ = values[0];
    read_ = values[1];
    send_ = values[2];
    restartWait_ = values[3];
    return true;
}

// A failed check keeps the dialog open on the offending field; Cancel goes to reject with no
// check.
void CTimeoutsDialog::accept() {
    if (Validate()) {
        CMyDialog::accept();
    }
}
