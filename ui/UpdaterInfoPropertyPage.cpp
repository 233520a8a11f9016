/*
 * Lays out page 1: a status line, a detail and hint block, a label and value grid for the device
 * and the firmware file, a verification line, and instruction and warning lines. Each activation
 * resets every line, hides the grid, and asks the sheet's run to start the query. The grid's rows
 * stay hidden until ShowValues or ShowDeviceValues reveals them. ShortSha256 shortens a digest for
 * display.
 */
#include "ui/UpdaterInfoPropertyPage.h"

#include "ui/CXColorStatic.h"
#include "ui/PageLines.h"
#include "ui/UiText.h"
#include "workflow/UpdaterPropertySheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

UpdaterInfoPropertyPage::UpdaterInfoPropertyPage(QWidget* parent)
    : UpdaterPropertyPage(kIndex, parent) {
    status_ = new CXColorStatic(this);
    detail_ = MakeWrappedLabel(this);
    deviceTypeLabel_ = new QLabel(this);
    deviceType_ = new CXColorStatic(this);
    serialNumberLabel_ = new QLabel(this);
    serialNumber_ = new CXColorStatic(this);
    currentVersionLabel_ = new QLabel(this);
    currentVersion_ = new CXColorStatic(this);
    flashVersionLabel_ = new QLabel(this);
    flashVersion_ = new CXColorStatic(this);
    sha256Label_ = new QLabel(this);
    sha256Label_->setObjectName(QStringLiteral("imageSha256Label"));
    sha256_ = new CXColorStatic(this);
    sha256_->setObjectName(QStringLiteral("imageSha256Value"));
    verification_ = new CXColorStatic(this);
    verification_->setObjectName(QStringLiteral("verificationLine"));
    // The verification line spans both columns and wraps, unlike the single-line values.
    verification_->setWordWrap(true);
    instruction_ = MakeWrappedLabel(this);
    warning_ = new CXColorStatic(this);
    firmwareFamilyLabel_ = new QLabel(this);
    firmwareFamily_ = new CXColorStatic(this);
    hint_ = MakeWrappedLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    detail_->setObjectName(QStringLiteral("detailLine"));
    hint_->setObjectName(QStringLiteral("hintLine"));
    deviceType_->setObjectName(QStringLiteral("deviceTypeValue"));
    serialNumber_->setObjectName(QStringLiteral("serialNumberValue"));
    currentVersion_->setObjectName(QStringLiteral("currentVersionValue"));
    flashVersion_->setObjectName(QStringLiteral("flashVersionValue"));
    firmwareFamily_->setObjectName(QStringLiteral("firmwareFamilyValue"));
    instruction_->setObjectName(QStringLiteral("instructionLine"));
    warning_->setObjectName(QStringLiteral("warningLine"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(status_, 0, 0, 1, 2);
    // The detail and hint lines share grid row 1 through a nested column.
    auto* details = new QVBoxLayout;
    details->addWidget(detail_);
    details->addWidget(hint_);
    grid->addLayout(details, 1, 0, 1, 2);
    // Row 2 is an 8-pixel gap between the messages and the values.
    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(deviceTypeLabel_, 3, 0);
    grid->addWidget(deviceType_, 3, 1);
    grid->addWidget(serialNumberLabel_, 4, 0);
    grid->addWidget(serialNumber_, 4, 1);
    grid->addWidget(currentVersionLabel_, 5, 0);
    grid->addWidget(currentVersion_, 5, 1);
    grid->addWidget(flashVersionLabel_, 6, 0);
    grid->addWidget(flashVersion_, 6, 1);
    grid->addWidget(firmwareFamilyLabel_, 7, 0);
    grid->addWidget(firmwareFamily_, 7, 1);
    grid->addWidget(sha256Label_, 8, 0);
    grid->addWidget(sha256_, 8, 1);
    grid->addWidget(verification_, 9, 0, 1, 2);
    // An 8-pixel top margin sets the instruction apart from the verification line above it.
    instruction_->setContentsMargins(0, 8, 0, 0);
    grid->addWidget(instruction_, 10, 0, 1, 2);
    grid->addWidget(warning_, 11, 0, 1, 2);
    // Column 1 gives the values the spare width, and row 12 takes the spare height so the rows
    // stay at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(12, 1);
}

void UpdaterInfoPropertyPage::RefreshLabels() {
    deviceTypeLabel_->setText(UiText("IDS_DEVICE_TYPE"));
    serialNumberLabel_->setText(UiText("IDS_SERIAL_NUMBER"));
    currentVersionLabel_->setText(UiText("IDS_CURRENT_FIRMWARE_VERSION"));
    flashVersionLabel_->setText(UiText("IDS_FIRMWARE_VERSION_TO_FLASH"));
    firmwareFamilyLabel_->setText(UiText("IDS_FIRMWARE_FAMILY"));
    sha256Label_->setText(UiText("IDS_IMAGE_SHA256"));
}

QString UpdaterInfoPropertyPage::ShortSha256(const std::string& sha256) {
    const QString hex = QString::fromStdString(sha256);
    // Up to 16 characters are shown whole. A longer digest keeps its first 8 and last 8 characters
    // around an ellipsis (U+2026), so a 64-digit digest becomes 17 characters. An empty string
    // stays empty.
    if (hex.size() <= 16) {
        return hex;
    }
    return hex.left(8) + QChar(0x2026) + hex.right(8);
}

void UpdaterInfoPropertyPage::ShowValues(bool show) {
    // The status, detail, hint, instruction and warning lines are not included.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             deviceTypeLabel_, deviceType_, serialNumberLabel_, serialNumber_, currentVersionLabel_,
             currentVersion_, flashVersionLabel_, flashVersion_, firmwareFamilyLabel_,
             firmwareFamily_, sha256Label_, sha256_, verification_}) {
        widget->setVisible(show);
    }
}

// The flash version, family and digest rows keep their visibility.
void UpdaterInfoPropertyPage::ShowDeviceValues(bool show) {
    for (QWidget* widget :
         std::initializer_list<QWidget*>{deviceTypeLabel_, deviceType_, serialNumberLabel_,
                                         serialNumber_, currentVersionLabel_, currentVersion_}) {
        widget->setVisible(show);
    }
}

void UpdaterInfoPropertyPage::OnSetActive() {
    RefreshTexts();
    status_->setText(UiText("IDS_CONNECTING_TO_ZELTA"));
    status_->SetTextColor(kPageTextColour);
    status_->SetBold(false);
    status_->show();
    detail_->clear();
    detail_->show();
    hint_->clear();
    hint_->hide();
    // Cleared and styled here; its text comes later.
    warning_->clear();
    warning_->SetTextColor(kPageWarningColour);
    warning_->SetBold(true);
    warning_->hide();
    instruction_->setText(UiText("IDS_START_UPDATE_FROM_BRIDGE"));
    instruction_->hide();
    // All values stay hidden until a result arrives. The digest, its tool tip and the verification
    // are cleared so a previous query's values do not reappear.
    ShowValues(false);
    sha256_->clear();
    sha256_->setToolTip(QString());
    verification_->clear();
    // The digest and verification lines are not set bold here.
    for (CXColorStatic* value :
         {deviceType_, serialNumber_, currentVersion_, flashVersion_, firmwareFamily_}) {
        value->SetBold(true);
    }
    // Without a sheet no query starts.
    if (Sheet() != nullptr) {
        Sheet()->Run().StartQuery();
    }
}
