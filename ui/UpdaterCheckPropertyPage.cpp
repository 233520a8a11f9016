/*
 * Builds page 2's four lines. Each activation resets them to their starting texts and colours,
 * hides all but the status line, and asks the sheet's run to start the loader check. RefreshLabels
 * supplies only the instruction text; the status and warning texts are set on activation.
 */
#include "ui/UpdaterCheckPropertyPage.h"

#include "ui/CXColorStatic.h"
#include "ui/PageLines.h"
#include "ui/UiText.h"
#include "workflow/UpdaterPropertySheet.h"

#include <QLabel>
#include <QVBoxLayout>

UpdaterCheckPropertyPage::UpdaterCheckPropertyPage(QWidget* parent)
    : UpdaterPropertyPage(kIndex, parent) {
    status_ = new CXColorStatic(this);
    hint_ = MakeWrappedLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    hint_->setObjectName(QStringLiteral("hintLine"));
    warning_ = new CXColorStatic(this);
    instruction_ = MakeWrappedLabel(this);
    warning_->setObjectName(QStringLiteral("warningLine"));
    instruction_->setObjectName(QStringLiteral("instructionLine"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(hint_);
    layout->addSpacing(8);
    layout->addWidget(warning_);
    layout->addSpacing(8);
    layout->addWidget(instruction_);
    layout->addStretch(1);
}

void UpdaterCheckPropertyPage::RefreshLabels() {
    instruction_->setText(UiText("IDS_START_UPDATELOADER_UPDATE"));
}

void UpdaterCheckPropertyPage::OnSetActive() {
    // RefreshTexts runs first, so the header and the instruction are in the current language
    // before the lines are reset.
    RefreshTexts();
    status_->setText(UiText("IDS_START_UPDATELOADER"));
    status_->SetTextColor(kPageTextColour);
    status_->SetBold(false);
    hint_->clear();
    hint_->hide();
    warning_->setText(UiText("IDS_UPDATELOADER_UPDATE_NEEDED"));
    warning_->SetTextColor(kPageWarningColour);
    warning_->SetBold(true);
    warning_->hide();
    instruction_->hide();
    // Without a sheet the page only resets its lines and starts nothing.
    if (Sheet() != nullptr) {
        Sheet()->Run().StartLoaderCheck();
    }
}
