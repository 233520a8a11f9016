#include "ui/UpdaterPropertyPage.h"

#include "ui/UiText.h"

#include <QEvent>
#include <QLayout>
#include <QWizard>

#include <string>

namespace {

// The narrowest page, in average characters: long texts wrap into a few lines, not dozens.
constexpr int kMinimumWidthChars = 64;

} // namespace

UpdaterPropertyPage::UpdaterPropertyPage(int index, QWidget* parent)
    : QWizardPage(parent), index_(index) {
    setMinimumWidth(fontMetrics().averageCharWidth() * kMinimumWidthChars);
}

void UpdaterPropertyPage::RefreshTexts() {
    setTitle(UiText("IDS_HEADER_TITLE"));
    setSubTitle(UiText("IDS_HEADER_SUBTITLE" + std::to_string(index_ + 1)));
    RefreshLabels();
}

bool UpdaterPropertyPage::event(QEvent* event) {
    const bool handled = QWizardPage::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        FitHeightToWidth();
    }
    return handled;
}

void UpdaterPropertyPage::resizeEvent(QResizeEvent* event) {
    QWizardPage::resizeEvent(event);
    FitHeightToWidth();
}

void UpdaterPropertyPage::FitHeightToWidth() {
    QLayout* grid = layout();
    if (grid == nullptr || !grid->hasHeightForWidth() || width() <= 0) {
        return;
    }
    const int needed = grid->totalHeightForWidth(width());
    if (needed <= 0) {
        return;
    }
    if (needed == minimumHeight()) {
        return;
    }
    setMinimumHeight(needed);
    // The wizard sets its own minimum size from its pages' only when its layout changes
    // (a new page, a new title format): it is told here.
    QWizard* sheet = wizard();
    if (sheet != nullptr && sheet->currentPage() == this) {
        sheet->setTitleFormat(sheet->titleFormat());
    }
}
