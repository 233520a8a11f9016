/*
 * A Qt wizard that drives one UpdateRun through four pages (connection, device information, loader
 * check and update) and serves as the run's observer, so every run report arrives here on the
 * sheet's thread through dispatcher_. Page changes pass the connection page's settings to the run
 * and call each page's OnSetActive; the run's callbacks fill the page lines and then recompute the
 * buttons with ApplyButtonRules. Because QWizard resets button states on its own, an event filter
 * applies those rules again after every enabled-state change. When a run ends, the button row
 * switches to an end layout with Finish and, where allowed, "<< Start". OnMoveTo advances the
 * pages automatically through next(), with selectingPage_ set so that validateCurrentPage lets the
 * step through.
 */
#include "workflow/UpdaterPropertySheet.h"

#include "ui/CLabel.h"
#include "ui/CMyFileDialog.h"
#include "ui/CXColorStatic.h"
#include "ui/ImageListAnimation.h"
#include "ui/PageLines.h"
#include "ui/ResourceImages.h"
#include "ui/SystemMenu.h"
#include "ui/TextFormat.h"
#include "ui/UiText.h"
#include "ui/UpdateProgressBar.h"
#include "ui/UpdaterCheckPropertyPage.h"
#include "ui/UpdaterConnectPropertyPage.h"
#include "ui/UpdaterInfoPropertyPage.h"
#include "ui/UpdaterUpdatePropertyPage.h"
#include "ui/VersionInfo.h"
#include "workflow/FailureHints.h"
#include "workflow/TrustedKeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Page ids as ints, compared with currentId() and with the ids QWizard reports in OnPageChanged.
constexpr int kConnection = static_cast<int>(RunPage::Connection);
constexpr int kInformation = static_cast<int>(RunPage::Information);
constexpr int kCheck = static_cast<int>(RunPage::Check);
constexpr int kUpdate = static_cast<int>(RunPage::Update);

// "<< Start" at the end of a run.
constexpr QWizard::WizardButton kStartButton = QWizard::CustomButton1;
// The window menu's button at the end of the row.
constexpr QWizard::WizardButton kMenuButton = QWizard::CustomButton2;

// A function-local static, so one prompt is shared by every sheet in the process and created on
// first use; while it is empty, AskForFirmwareFile shows the file dialog instead.
FirmwarePathPrompt& PromptHook() {
    static FirmwarePathPrompt hook;
    return hook;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Failure lines get the warning colour in bold and normal lines the page colour without bold; the
// line is shown in both cases.
void SetLine(CXColorStatic* line, const QString& text, bool failure) {
    line->setText(text);
    line->SetTextColor(failure ? kPageWarningColour : kPageTextColour);
    line->SetBold(failure);
    line->show();
}

// The hint under a failure text; hidden when the failure has none.
void SetHint(QLabel* line, const std::string& hintId) {
    line->setText(hintId.empty() ? QString() : UiText(hintId));
    line->setVisible(!hintId.empty());
}

// What the device page calls the family a firmware file is built for.
QString FamilyName(const DeviceReport& device) {
    // A family that was only guessed from the file name's default is shown as unknown rather than
    // under the default family's name.
    if (device.firmwareFamilyGuessed) {
        return UiText("IDS_FAMILY_NAME_UNKNOWN");
    }
    switch (device.firmwareFamily) {
    case kFirmwareFamilyBRN:
        return UiText("IDS_FAMILY_NAME_BRN");
    case kFirmwareFamilyWenlo:
        return UiText("IDS_FAMILY_NAME_WENLO");
    case kFirmwareFamilyFND:
        return UiText("IDS_FAMILY_NAME_FND");
    default:
        return UiText("IDS_FAMILY_NAME_UNKNOWN");
    }
}

} // namespace

// The sheet passes itself as the run's observer, so the run's callbacks (OnQueryDone, OnMoveTo and
// the rest) land in this class through dispatcher_.
UpdaterPropertySheet::UpdaterPropertySheet(const std::string& firmwarePath, const std::string& host,
                                           uint16_t port, bool unattended, AppSettings& settings,
                                           QWidget* parent)
    : CWizard97PropertySheet(parent), run_(firmwarePath, unattended, *this, dispatcher_) {
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowTitle(ProductWindowTitle());
    setWindowIcon(ApplicationIcon());
    // Next stays in its place, disabled, on the update page.
    setOption(QWizard::HaveNextButtonOnLastPage, true);
    // Custom button 1 is "<< Start", which appears in the row only once ShowEndButtons puts it in
    // the layout.
    setOption(QWizard::HaveCustomButton1, true);

    // The wizard takes the checksum file beside the image and the keys of the key directories.
    VerificationRequest verification;
    // Only the trusted keys are set; the request's other fields keep their defaults, which the run
    // treats as the checksum file beside the image with nothing required.
    verification.trustedKeys = LoadTrustedKeys({}, TrustedKeyDirectories()).keys;
    run_.SetVerification(std::move(verification));

    connectPage_ = new UpdaterConnectPropertyPage(settings);
    connectPage_->SetCommandLineAddress(host, port);
    infoPage_ = new UpdaterInfoPropertyPage;
    checkPage_ = new UpdaterCheckPropertyPage;
    updatePage_ = new UpdaterUpdatePropertyPage;
    // Each page is registered under its own PageIndex and receives the sheet as its back pointer.
    const std::initializer_list<UpdaterPropertyPage*> pages{connectPage_, infoPage_, checkPage_,
                                                            updatePage_};
    for (UpdaterPropertyPage* page : pages) {
        page->SetSheet(this);
        setPage(page->PageIndex(), page);
    }

    // The busy animation stays hidden until a worker runs (StartBusyAnimation).
    animation_ = new ImageListAnimation(this);
    animation_->hide();
    CreateSystemMenu(settings);

    // These buttons are filtered so eventFilter can apply the rules again each time QWizard
    // changes their enabled state; the menu button is not included.
    for (QWizard::WizardButton which :
         {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton,
          kStartButton}) {
        button(which)->installEventFilter(this);
    }
    SetNormalButtonLayout();

    connect(this, &QWizard::currentIdChanged, this, &UpdaterPropertySheet::OnPageChanged);
    // The connection page's completeness decides Next on that page, so every change to it applies
    // the rules again.
    connect(connectPage_, &QWizardPage::completeChanged, this,
            &UpdaterPropertySheet::ApplyButtonRules);
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        // The click only restarts while the end layout is shown and "<< Start", which is then
        // BackRoleButton, is enabled.
        if (which == kStartButton && endButtons_ && BackRoleButton()->isEnabled()) {
            RestoreButtons();
        }
    });

    RefreshTexts();
}

UpdaterPropertySheet::~UpdaterPropertySheet() {
    // No worker or transport thread may reach the sheet while it is torn down.
    run_.Shutdown();
    animation_->Stop();
}

FirmwarePathPrompt UpdaterPropertySheet::SetFirmwarePromptHook(FirmwarePathPrompt hook) {
    // The previous hook is handed back so a caller can restore it; the hook is process-wide, not
    // per sheet.
    FirmwarePathPrompt previous = std::move(PromptHook());
    PromptHook() = std::move(hook);
    return previous;
}

QAbstractButton* UpdaterPropertySheet::BackRoleButton() const {
    // In the end layout "<< Start" takes over Back's role, so the page's back rule enables it
    // instead of Back.
    return button(endButtons_ ? kStartButton : QWizard::BackButton);
}

// --- Buttons -----------------------------------------------------------------------------------

void UpdaterPropertySheet::SetNormalButtonLayout() {
    // The normal row has neither Finish nor "<< Start"; ShowEndButtons swaps it for the end
    // layout.
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                     QWizard::CancelButton, kMenuButton});
}

void UpdaterPropertySheet::CreateSystemMenu(AppSettings& settings) {
    // The menu is shown both from the button at the end of the row (custom button 2) and from the
    // header; a language change in it refreshes every text of the sheet.
    systemMenu_ = new SystemMenu(this, settings);
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    menuButton_->setIcon(windowIcon());
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setMenu(systemMenu_);
    menuButton_->setFocusPolicy(Qt::TabFocus);
    setOption(QWizard::HaveCustomButton2, true);
    setButton(kMenuButton, menuButton_);
    SetHeaderMenu(systemMenu_);
    connect(systemMenu_, &SystemMenu::LanguageChanged, this, &UpdaterPropertySheet::RefreshTexts);
}

void UpdaterPropertySheet::ShowEndButtons() {
    endButtons_ = true;
    // Finish belongs to the last page only; the check page ends a run too.
    checkPage_->setFinalPage(true);
    // "<< Start" is offered only when the run's FirmwareGiven() is false; otherwise the row is
    // just the stretch, Finish and the menu button.
    QList<QWizard::WizardButton> layout{QWizard::Stretch};
    if (!run_.FirmwareGiven()) {
        layout << kStartButton;
    }
    layout << QWizard::FinishButton << kMenuButton;
    setButtonLayout(layout);
    RefreshTexts();
    // In the end layout Back stays disabled, Finish is enabled, and "<< Start" follows the current
    // page's back rule.
    ApplyButtonRules();
}

void UpdaterPropertySheet::RestoreButtons() {
    endButtons_ = false;
    // The check page stops being final, so it shows Next again after the restart.
    checkPage_->setFinalPage(false);
    SetNormalButtonLayout();
    // A new run starts from the connection page.
    restart();
    ApplyButtonRules();
}

void UpdaterPropertySheet::RefreshTexts() {
    for (UpdaterPropertyPage* page : std::initializer_list<UpdaterPropertyPage*>{
             connectPage_, infoPage_, checkPage_, updatePage_}) {
        page->RefreshTexts();
    }
    // Runs at construction and on every language change, so the custom "<< Start" text is kept
    // current together with the standard buttons.
    setButtonText(QWizard::BackButton, UiText("IDS_WIZBACK"));
    setButtonText(QWizard::NextButton, UiText("IDS_WIZNEXT"));
    setButtonText(QWizard::FinishButton, UiText("IDS_FINISH"));
    setButtonText(QWizard::CancelButton, UiText("IDS_CANCEL"));
    setButtonText(kStartButton, UiText("IDS_START"));
    systemMenu_->RefreshTexts();
    menuButton_->setToolTip(UiText("IDS_TOOLTIP_MENU"));
    menuButton_->setAccessibleName(UiText("IDS_TOOLTIP_MENU"));
}

// On the connection page only the page's own completeness counts. An image that cannot be flashed
// blocks Next on the information page. Everywhere else Next needs that no worker runs and that the
// run's DeviceReady() is true, which a query sets when it finds the application or the loader
// running.
bool UpdaterPropertySheet::NextAllowed() const {
    if (currentId() == kConnection) {
        return connectPage_->isComplete();
    }
    if (currentId() == kInformation && !run_.ImageAcceptable()) {
        return false; // nothing is started with a file that cannot be flashed
    }
    return !run_.WorkerRunning() && run_.DeviceReady();
}

void UpdaterPropertySheet::ApplyButtonRules() {
    // setEnabled below sends EnabledChange events to the filtered buttons; this guard and the flag
    // checked in eventFilter stop those events from re-entering.
    if (applyingRules_) {
        return;
    }
    applyingRules_ = true;
    bool back = false;
    // Back is enabled on the information page once the query has ended, on the check page only
    // when no check runs and the device is no longer ready, and on the update page once the update
    // has ended; on the connection page it is never enabled.
    switch (currentId()) {
    case kInformation:
        back = !run_.QueryRunning();
        break;
    case kCheck:
        back = !run_.LoaderCheckRunning() && !run_.DeviceReady();
        break;
    case kUpdate:
        back = !run_.UpdateRunning();
        break;
    default:
        break;
    }
    BackRoleButton()->setEnabled(back);
    if (endButtons_) {
        button(QWizard::BackButton)->setEnabled(false);
    }
    button(QWizard::NextButton)->setEnabled(NextAllowed());
    // Finish is always enabled. Cancel is disabled while a worker runs, matching reject, which
    // does nothing then.
    button(QWizard::FinishButton)->setEnabled(true);
    button(QWizard::CancelButton)->setEnabled(!run_.WorkerRunning());
    applyingRules_ = false;
}

bool UpdaterPropertySheet::eventFilter(QObject* watched, QEvent* event) {
    // QWizard sets the buttons again after page changes and completeness changes; the rules
    // are applied after it.
    if (event->type() == QEvent::EnabledChange && !applyingRules_ &&
        qobject_cast<QAbstractButton*>(watched) != nullptr) {
        ApplyButtonRules();
    }
    return CWizard97PropertySheet::eventFilter(watched, event);
}

bool UpdaterPropertySheet::validateCurrentPage() {
    if (endButtons_) {
        // Finish.
        return true;
    }
    if (selectingPage_) {
        // The run moves on by itself: the connection page hands over its fields but stores
        // nothing.
        if (currentId() == kConnection) {
            connectPage_->TakeFields(false);
        }
        return true;
    }
    // A manual Next is checked once more against the same rule that enables the button, before the
    // base class validates the page.
    if (!NextAllowed()) {
        return false;
    }
    return CWizard97PropertySheet::validateCurrentPage();
}

void UpdaterPropertySheet::reject() {
    // reject can also come from the Escape key or from closing the window, so a running worker is
    // checked here too and not only through the Cancel button's state.
    if (run_.WorkerRunning()) {
        return;
    }
    // A module this run switched into its update loader goes back to its application.
    run_.LeaveLoaderOnCancel();
    CWizard97PropertySheet::reject();
}

// --- Pages -------------------------------------------------------------------------------------

void UpdaterPropertySheet::OnPageChanged(int id) {
    // A negative id means that no page is current; there is nothing to activate then.
    if (id < 0) {
        return;
    }
    const int previous = previousPage_;
    previousPage_ = id;
    // Going back from the information page to the connection page ends the run's current log and
    // connection.
    if (previous == kInformation && id == kConnection) {
        run_.CloseLogAndConnection();
    }
    // The connection settings and the restart wait are handed to the run before the page's
    // OnSetActive below, so a step started from there already uses them.
    if (id == kInformation) {
        run_.SetConnectionParams(connectPage_->Params());
        // Zero keeps the run's existing restart wait; for example 30 sets a 30-second wait.
        if (connectPage_->RestartWaitSeconds() > 0) {
            WorkflowTimings timings = run_.Timings();
            timings.SetRestartWait(std::chrono::seconds(connectPage_->RestartWaitSeconds()));
            run_.SetTimings(timings);
        }
    }
    if (auto* page = qobject_cast<UpdaterPropertyPage*>(currentPage())) {
        page->OnSetActive();
    }
    // A worker may be running after activation, in which case the animation shows it.
    if (run_.WorkerRunning()) {
        StartBusyAnimation();
    }
    ApplyButtonRules();
    // The file choice is deferred by a zero timer until the page change has finished;
    // ChooseFirmwareIfNeeded checks the conditions again when it runs.
    if (id == kConnection && run_.FirmwareVersion().empty() && !run_.Unattended()) {
        QTimer::singleShot(0, this, &UpdaterPropertySheet::ChooseFirmwareIfNeeded);
    }
}

void UpdaterPropertySheet::OnMoveTo(RunPage page) {
    // Connection means starting over: the normal buttons come back and the wizard restarts. Any
    // other page is taken only when it directly follows the current one; for example Check (2)
    // from Information (1) calls next(), while Update from Information is ignored.
    const int target = static_cast<int>(page);
    if (target == kConnection) {
        RestoreButtons();
        return;
    }
    if (target != currentId() + 1) {
        return;
    }
    // While this flag is set, validateCurrentPage accepts the step without checking NextAllowed.
    selectingPage_ = true;
    next();
    selectingPage_ = false;
}

void UpdaterPropertySheet::ChooseFirmwareIfNeeded() {
    // choosingFirmware_ keeps a second call from starting while the dialog of the first one is
    // open; nothing happens either once a file is chosen, off the connection page, or while the
    // sheet is hidden.
    if (choosingFirmware_ || !run_.FirmwareVersion().empty() || currentId() != kConnection ||
        !isVisible()) {
        return;
    }
    choosingFirmware_ = true;
    const FirmwareChoice choice = run_.ChooseFirmwareFile();
    choosingFirmware_ = false;
    // Cancelling the choice closes the whole sheet as rejected.
    if (choice == FirmwareChoice::Cancelled) {
        // No file, no update: the program ends.
        done(QDialog::Rejected);
        return;
    }
    ApplyButtonRules();
}

void UpdaterPropertySheet::StartUnattended() {
    // In an unattended run the connection page is never shown; the file is chosen directly, and
    // moving from Connection (0) to Information (1) passes OnMoveTo's next-page check.
    if (run_.ChooseFirmwareFile() == FirmwareChoice::Cancelled) {
        done(QDialog::Rejected);
        return;
    }
    OnMoveTo(RunPage::Information);
}

void UpdaterPropertySheet::OnFinished() {
    // Only an unattended run that succeeded arrives here; it closes the sheet as accepted.
    accept();
}

std::optional<std::string>
UpdaterPropertySheet::AskForFirmwareFile(const std::string& initialDirectory) {
    // A set hook replaces the dialog completely; its empty result counts as cancelled.
    if (PromptHook()) {
        return PromptHook()(initialDirectory);
    }
    CMyFileDialog dialog(true, this);
    dialog.SetFilterText(UiText("IDS_FIRMWARE_FILTER"));
    dialog.setWindowTitle(UiText("IDS_FIRMWARE_PROMPT"));
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    dialog.setDirectory(QString::fromStdString(initialDirectory));
    dialog.setSizeGripEnabled(true);
    dialog.SetPlacesBarVisible(false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The first selected path is returned; a closed dialog or an empty selection gives nullopt,
    // which means cancelled.
    return dialog.selectedFiles().first().toStdString();
}

// --- Results -----------------------------------------------------------------------------------

void UpdaterPropertySheet::OnProgressText(const std::string& text, int target) {
    const QString line = Text(text);
    switch (target) {
    case kProgressInfoStatus:
        infoPage_->StatusLine()->setText(line);
        break;
    case kProgressCheckStatus:
        checkPage_->StatusLine()->setText(line);
        break;
    // A new step title or phase status resets the progress bar, because each bar belongs to one
    // phase. Targets without a case go to the detail line, which is hidden while its text is
    // empty.
    case kProgressUpdateStepTitle:
        updatePage_->StepTitle()->SetText(line);
        updatePage_->Progress()->Reset();
        break;
    case kProgressUpdateStatus:
        // Each phase of a step announces itself here; the progress bar belongs to one phase.
        updatePage_->StatusLine()->setText(line);
        updatePage_->Progress()->Reset();
        break;
    default:
        updatePage_->DetailLine()->setText(line);
        updatePage_->DetailLine()->setVisible(!line.isEmpty());
        break;
    }
}

void UpdaterPropertySheet::OnTransferProgress(const TransferProgress& progress) {
    const std::size_t sent = progress.sent;
    const std::size_t total = progress.total;
    updatePage_->Progress()->ShowTransfer(sent, total);
}

void UpdaterPropertySheet::OnFlashPoll(int poll, int maxPolls) {
    updatePage_->Progress()->ShowFlashPoll(poll, maxPolls);
}

void UpdaterPropertySheet::OnQueryDone(const QueryReport& report) {
    const QueryResult result = report.result;
    const std::string& errorText = report.errorText;
    StopBusyAnimation();
    UpdaterInfoPropertyPage& page = *infoPage_;
    // Any result other than loader running or application running is a failure: a failed
    // connection gets the connection-error text and every other failure the communication-problems
    // text. Below it come the raw error text, when there is any, and a hint.
    if (result != kQueryLoaderRunning && result != kQueryApplicationRunning) {
        SetLine(page.StatusLine(),
                UiText(result == kQueryConnectFailed ? "IDS_CONNECTIONERROR"
                                                     : "IDS_COMMUNICATION_PROBLEMS"),
                true);
        page.DetailLine()->setText(Text(errorText));
        page.DetailLine()->setVisible(!errorText.empty());
        SetHint(page.HintLine(), QueryFailureHintId(result, HintReader::Wizard));
        ApplyButtonRules();
        return;
    }

    const TCP_ConnectionParams& params = connectPage_->Params();
    // The connected line names the host and port of the connection page's parameters.
    SetLine(page.StatusLine(),
            FormatText(UiText("IDS_ZELTA_CONNECTED"),
                       {QString::fromUtf8(params.host), static_cast<int>(params.port)}),
            false);
    if (result == kQueryLoaderRunning) {
        // The device's values cannot be read from the loader: one line says where the run
        // stands instead.
        page.DetailLine()->setText(UiText("IDS_LOADER_WAITING"));
        page.DetailLine()->show();
        page.InstructionLine()->setText(UiText("IDS_START_UPDATE_FROM_UPDATELOADER"));
    } else {
        page.DetailLine()->hide();
        page.InstructionLine()->setText(UiText("IDS_START_UPDATE_FROM_BRIDGE"));
    }
    page.InstructionLine()->show();
    // The device values are filled in for both results, but ShowDeviceValues hides them while the
    // loader runs.
    page.DeviceTypeValue()->setText(Text(run_.Device().typeName));
    page.SerialNumberValue()->setText(Text(run_.Device().serialNumber));
    page.CurrentVersionValue()->setText(Text(run_.CurrentFirmwareVersion()));
    page.FlashVersionValue()->setText(Text(run_.FirmwareVersion()));
    page.FirmwareFamilyValue()->setText(FamilyName(report.device));
    page.ShowValues(true);
    page.ShowDeviceValues(result != kQueryLoaderRunning);
    ShowVerification(report.device);
    const std::optional<VerificationOutcome>& verification = report.device.verification;
    const bool refusedByVerification = verification && !verification->accepted;
    // A refused verification names its reason on its own line; the warning says what to do.
    const std::string warning = run_.ImageAcceptable()  ? run_.FamilyWarningTextId()
                                : refusedByVerification ? verification->hintId
                                                        : run_.ImageProblemTextId();
    if (!warning.empty()) {
        SetLine(page.WarningLine(), UiText(warning), true);
    }
    ApplyButtonRules();
}

void UpdaterPropertySheet::ShowVerification(const DeviceReport& device) {
    UpdaterInfoPropertyPage& page = *infoPage_;
    // The label and the shortened hash are hidden when there is no hash; the tooltip carries the
    // full value.
    page.ImageSha256Value()->setText(UpdaterInfoPropertyPage::ShortSha256(device.imageSha256));
    page.ImageSha256Value()->setToolTip(QString::fromStdString(device.imageSha256));
    page.ImageSha256Label()->setVisible(!device.imageSha256.empty());
    page.ImageSha256Value()->setVisible(!device.imageSha256.empty());
    CXColorStatic* line = page.VerificationLine();
    if (!device.verification) {
        line->hide();
        return;
    }
    const VerificationOutcome& outcome = *device.verification;
    QString text = UiText(outcome.messageId);
    // A positive line number points into a file: the signature file for a malformed signature when
    // its name is known, otherwise the checksum file. A key id is added after that.
    if (outcome.line > 0) {
        const std::string& file =
            outcome.messageId == "IDS_VERIFY_MALFORMED_SIGNATURE" && !outcome.signatureFile.empty()
                ? outcome.signatureFile
                : outcome.sumsFile;
        text = UiText("IDS_VERIFY_AT_LINE")
                   .arg(text, QString::fromStdString(file), QString::number(outcome.line));
    }
    if (!outcome.keyId.empty()) {
        text = UiText("IDS_VERIFY_WITH_KEY").arg(text, QString::fromStdString(outcome.keyId));
    }
    line->setText(text);
    // Verified or a matching checksum in the page's colour, nothing to check against as a
    // caution, a refusal as a failure.
    const bool refused = !outcome.accepted;
    // A refusal is shown in the warning colour and bold, Unverified in the caution colour, and
    // anything else in the page colour.
    line->SetTextColor(refused                                            ? kPageWarningColour
                       : outcome.status == VerificationStatus::Unverified ? kPageCautionColour
                                                                          : kPageTextColour);
    line->SetBold(refused);
    line->show();
}

void UpdaterPropertySheet::OnLoaderCheckDone(const LoaderCheckReport& report) {
    const UpdateResult result = report.result;
    const LoaderCheckOutcome outcome = report.outcome;
    StopBusyAnimation();
    UpdaterCheckPropertyPage& page = *checkPage_;
    // Failed and DowngradeRefused both end the run. LoaderUpdateNeeded shows the warning and the
    // instruction and then leaves the decision to Next; any other outcome shows only the loader
    // version.
    if (outcome == LoaderCheckOutcome::Failed) {
        SetLine(page.StatusLine(), Text(run_.ResultText(result)), true);
        SetHint(page.HintLine(), UpdateFailureHintId(result, HintReader::Wizard));
        EndOfRun();
        return;
    }
    SetLine(page.StatusLine(), Text(run_.ProgressText("IDS_UPDATELOADER_VERSION")), false);
    if (outcome == LoaderCheckOutcome::LoaderUpdateNeeded) {
        SetLine(page.WarningLine(), UiText(run_.LoaderWarningTextId()), true);
        page.InstructionLine()->show();
    } else if (outcome == LoaderCheckOutcome::DowngradeRefused) {
        SetLine(page.WarningLine(), UiText(run_.DowngradeTextId()), true);
        EndOfRun();
        return;
    }
    ApplyButtonRules();
}

void UpdaterPropertySheet::OnUpdateDone(const UpdateReport& report) {
    const UpdateResult result = report.result;
    UpdaterUpdatePropertyPage& page = *updatePage_;
    page.Progress()->Reset();
    // A MAC address left uncorrected still counts as a successful update; it is shown as a failure
    // line with its detail, a hint and the log-file controls.
    if (UpdateSucceeded(result)) {
        if (result == kUpdateMacCorrected) {
            page.MacLine()->setText(UiText("IDS_MAC_CORRECTED"));
            page.MacLine()->show();
        } else if (MacLeftUncorrected(result)) {
            SetLine(page.MacLine(), UiText("IDS_MAC_UNCORRECTED"), true);
            page.MacDetailLine()->setText(Text(run_.ResultText(result)));
            page.MacDetailLine()->show();
            SetHint(page.HintLine(), UpdateFailureHintId(result, HintReader::Wizard));
            page.ShowLogFileControls();
        }
        SetLine(page.StatusLine(), UiText("IDS_SUCCESS"), false);
        page.CurrentVersionValue()->setText(Text(run_.CurrentFirmwareVersion()));
        page.CurrentVersionLabel()->show();
        page.CurrentVersionValue()->show();
    } else {
        SetLine(page.StatusLine(), UiText("IDS_FLASHING_FAILED"), true);
        QString detail = Text(run_.ResultText(result));
        // When something was already erased, the detail adds that the module stays in its loader.
        if (report.erased) {
            detail += QStringLiteral("\n") + UiText("IDS_MODULE_STAYS_IN_LOADER");
        }
        page.DetailLine()->setText(detail);
        page.DetailLine()->show();
        SetHint(page.HintLine(), UpdateFailureHintId(result, HintReader::Wizard));
        page.ShowLogFileControls();
    }
    // Every update result, success or failure, ends the run.
    EndOfRun();
}

void UpdaterPropertySheet::EndOfRun() {
    StopBusyAnimation();
    ShowEndButtons();
}

// --- Busy animation ----------------------------------------------------------------------------

void UpdaterPropertySheet::StartBusyAnimation() {
    PlaceBusyAnimation();
    animation_->raise();
    animation_->Start();
}

void UpdaterPropertySheet::StopBusyAnimation() {
    animation_->Stop();
    animation_->hide();
}

void UpdaterPropertySheet::PlaceBusyAnimation() {
    // Left of the buttons, centred on the button row.
    for (QWizard::WizardButton which : {QWizard::BackButton, kStartButton, QWizard::NextButton,
                                        QWizard::FinishButton, QWizard::CancelButton}) {
        // The first visible button in this order gives the row's height; if none is visible, the
        // animation keeps its place. For example, a top of 400, a button height of 30 and a size
        // of 16 give y = 400 + 7 + 1 = 408.
        QAbstractButton* b = button(which);
        if (b->isVisible()) {
            const int top = b->mapTo(this, QPoint(0, 0)).y();
            animation_->setGeometry(kAnimationX, top + (b->height() - kAnimationSize) / 2 + 1,
                                    kAnimationSize, kAnimationSize);
            return;
        }
    }
}

void UpdaterPropertySheet::showEvent(QShowEvent* event) {
    CWizard97PropertySheet::showEvent(event);
    // The animation is placed again on every show, but the unattended start happens only on the
    // first one, deferred until after showEvent has returned.
    PlaceBusyAnimation();
    if (!initialized_) {
        initialized_ = true;
        if (run_.Unattended()) {
            QTimer::singleShot(0, this, &UpdaterPropertySheet::StartUnattended);
        }
    }
}

void UpdaterPropertySheet::resizeEvent(QResizeEvent* event) {
    CWizard97PropertySheet::resizeEvent(event);
    // The button row moves with the window, so the animation is placed again.
    PlaceBusyAnimation();
}
