/*
 * Builds page 3: a step title, status and detail lines, a progress bar, the version after the
 * update, MAC address lines, a hint, and the log's path and button. Each activation resets these,
 * hides everything but the step title, status and progress, and asks the sheet's run to start the
 * update. The log controls appear only through ShowLogFileControls. The button opens the log with
 * the system viewer and reports a failure on the path line.
 */
#include "ui/UpdaterUpdatePropertyPage.h"

#include "ui/CLabel.h"
#include "ui/CXColorStatic.h"
#include "ui/PageLines.h"
#include "ui/SystemViewer.h"
#include "ui/TextFormat.h"
#include "ui/UiText.h"
#include "ui/UpdateProgressBar.h"
#include "workflow/UpdaterPropertySheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

UpdaterUpdatePropertyPage::UpdaterUpdatePropertyPage(QWidget* parent)
    : UpdaterPropertyPage(kIndex, parent) {
    stepTitle_ = new CLabel(this);
    status_ = new CXColorStatic(this);
    detail_ = MakeWrappedLabel(this);
    currentVersionLabel_ = new QLabel(this);
    currentVersion_ = new CXColorStatic(this);
    mac_ = new CXColorStatic(this);
    macDetail_ = MakeWrappedLabel(this);
    hint_ = MakeWrappedLabel(this);
    showLog_ = new QPushButton(this);
    showLog_->setObjectName(QStringLiteral("showLogButton"));
    logPath_ = new CXColorStatic(this);
    // The path can be selected with the mouse to copy it.
    logPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setObjectName(QStringLiteral("statusLine"));
    detail_->setObjectName(QStringLiteral("detailLine"));
    mac_->setObjectName(QStringLiteral("macLine"));
    macDetail_->setObjectName(QStringLiteral("macDetailLine"));
    hint_->setObjectName(QStringLiteral("hintLine"));
    logPath_->setObjectName(QStringLiteral("logPathLine"));
    // Not auto-default, so it does not become the default button when focused.
    showLog_->setAutoDefault(false);
    progress_ = new UpdateProgressBar(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(stepTitle_, 0, 0, 1, 3);
    grid->addWidget(status_, 1, 0, 1, 3);
    grid->addWidget(detail_, 2, 0, 1, 3);
    grid->setRowMinimumHeight(3, 8);
    grid->addWidget(progress_, 3, 0, 1, 3);
    grid->addWidget(currentVersionLabel_, 4, 0);
    grid->addWidget(currentVersion_, 4, 1, 1, 2);
    grid->addWidget(mac_, 5, 0, 1, 3);
    grid->addWidget(macDetail_, 6, 0, 1, 3);
    grid->addWidget(hint_, 7, 0, 1, 3);
    // Row 8 takes the spare height, pushing the log path and button to the bottom; column 1 takes
    // the spare width.
    grid->setRowStretch(8, 1);
    grid->addWidget(logPath_, 9, 0, 1, 2);
    grid->addWidget(showLog_, 9, 2, Qt::AlignRight | Qt::AlignBottom);
    grid->setColumnStretch(1, 1);

    connect(showLog_, &QPushButton::clicked, this, &UpdaterUpdatePropertyPage::ShowLogFile);
}

void UpdaterUpdatePropertyPage::RefreshLabels() {
    currentVersionLabel_->setText(UiText("IDS_CURRENT_FIRMWARE_VERSION"));
    showLog_->setText(UiText("IDS_SHOW_LOGFILE"));
}

void UpdaterUpdatePropertyPage::OnSetActive() {
    RefreshTexts();
    stepTitle_->SetFontBold(true);
    // Emptied here, since each step's title is set later.
    stepTitle_->SetText(QString());
    status_->setText(UiText("IDS_START_UPDATELOADER"));
    status_->SetTextColor(kPageTextColour);
    status_->SetBold(false);
    detail_->clear();
    progress_->Reset();
    currentVersion_->SetBold(true);
    mac_->SetTextColor(kPageTextColour);
    mac_->SetBold(false);
    logPath_->SetTextColor(kPageTextColour);
    // Hidden on every activation, so a previous run's results and log controls do not linger.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{detail_, showLog_, currentVersionLabel_, currentVersion_,
                                         mac_, macDetail_, hint_, logPath_}) {
        widget->hide();
    }
    if (Sheet() != nullptr) {
        Sheet()->Run().StartUpdate();
    }
}

void UpdaterUpdatePropertyPage::ShowLogFileControls() {
    // Without a sheet the path is empty, and the line shows the text with an empty path.
    const QString path =
        Sheet() != nullptr ? QString::fromStdString(Sheet()->Run().LogPath()) : QString();
    logPath_->setText(FormatText(UiText("IDS_LOG_FILE_PATH"), {path}));
    logPath_->SetTextColor(kPageTextColour);
    logPath_->show();
    showLog_->show();
}

void UpdaterUpdatePropertyPage::ShowLogFile() {
    if (Sheet() == nullptr) {
        return;
    }
    const QString path = QString::fromStdString(Sheet()->Run().LogPath());
    // On failure the path line switches to the warning colour with the failure text. It is shown
    // even if ShowLogFileControls never ran, and a later ShowLogFileControls restores the normal
    // colour.
    if (!OpenWithSystemViewer(path)) {
        logPath_->setText(FormatText(UiText("IDS_LOG_VIEWER_FAILED"), {path}));
        logPath_->SetTextColor(kPageWarningColour);
        logPath_->show();
    }
}
