#include "ui/UpdaterConnectPropertyPage.h"

#include "app/AppSettings.h"
#include "ui/CMaskEdit.h"
#include "ui/CTimeoutsDialog.h"
#include "ui/UiText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// This host leaves the host field untouched and keeps the stored port from being read.
constexpr const char* kNoAddress = "0.0.0.0";

// A time-out read from the settings: values the timeouts dialog would refuse keep the current
// one.
uint32_t StoredTimeout(const AppSettings& settings, SettingKey key, uint32_t current) {
    // The current value is the default, so a missing setting also keeps it; a stored -1 returns
    // current.
    const int stored = settings.ReadInt(key, static_cast<int>(current));
    if (stored < 0 || stored > CTimeoutsDialog::kMaxTimeoutMs) {
        return current;
    }
    return static_cast<uint32_t>(stored);
}

} // namespace

UpdaterConnectPropertyPage::UpdaterConnectPropertyPage(AppSettings& settings, QWidget* parent)
    : UpdaterPropertyPage(kIndex, parent), settings_(settings),
      params_(TCP_ConnectionParams::kDefaultHost, TCP_ConnectionParams::kDefaultPort) {
    // The default host is cleared, so the first activation counts the host as not given and reads
    // the stored address.
    params_.SetHost("");

    addressLabel_ = new QLabel(this);
    host_ = new CMaskEdit(this);
    host_->setObjectName(QStringLiteral("hostEdit"));
    // One less than kHostSize, so the text and its terminating character fit the parameters' host.
    host_->setMaxLength(TCP_ConnectionParams::kHostSize - 1);
    addressLabel_->setBuddy(host_);
    // The template's own texts, the same in every language.
    auto* portLabel = new QLabel(QStringLiteral("Port"), this);
    port_ = new CMaskEdit(this);
    port_->setObjectName(QStringLiteral("portEdit"));
    portLabel->setBuddy(port_);
    timeouts_ = new QPushButton(QStringLiteral("Timeouts..."), this);
    timeouts_->setObjectName(QStringLiteral("timeoutsButton"));
    timeouts_->setAutoDefault(false);

    // Seven zeros' width plus 12 pixels fits any five-digit port with room for the frame.
    const int portWidth = port_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12;
    port_->setFixedWidth(portWidth);

    auto* grid = new QGridLayout(this);
    grid->addWidget(addressLabel_, 0, 0);
    grid->addWidget(host_, 0, 1, 1, 2);
    grid->addWidget(portLabel, 1, 0);
    grid->addWidget(port_, 1, 1);
    grid->addWidget(timeouts_, 3, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 0);
    // Column 2 takes the spare width, so the host edit spans it and the button sits at the right
    // edge; row 2 is a 12-pixel gap and row 4 takes the spare height.
    grid->setColumnStretch(2, 1);
    grid->setRowMinimumHeight(2, 12);
    grid->setRowStretch(4, 1);

    // Each edit makes the wizard ask isComplete again, so Next is enabled or disabled as the
    // operator types.
    connect(host_, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    connect(port_, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    connect(timeouts_, &QPushButton::clicked, this, &UpdaterConnectPropertyPage::EditTimeouts);
}

void UpdaterConnectPropertyPage::SetCommandLineAddress(const std::string& host, uint16_t port) {
    // Set before activation, these take precedence over the settings there; an empty host and port
    // 0 leave the settings in charge.
    params_.SetHost(host.c_str());
    params_.port = port;
}

void UpdaterConnectPropertyPage::RefreshLabels() {
    addressLabel_->setText(UiText("IDS_IPADDRESS_LABEL"));
    host_->setToolTip(UiText("IDS_TOOLTIP_IPADDRESS"));
    port_->setToolTip(UiText("IDS_TOOLTIP_PORT"));
    timeouts_->setToolTip(UiText("IDS_TOOLTIP_TIMEOUTS"));
}

void UpdaterConnectPropertyPage::OnSetActive() {
    RefreshTexts();
    port_->SetAllowedCharacters(QStringLiteral("0123456789"));
    port_->SetMaskEnabled(true);

    const std::string given = params_.host;
    std::string host;
    if (given.empty()) {
        host = settings_.ReadString(SettingKey::IPAddress);
    } else if (given != kNoAddress) {
        host = given;
    }
    if (!host.empty()) {
        host_->setText(QString::fromStdString(host));
    }

    int port = params_.port;
    if (port == 0 && given != kNoAddress) {
        const AppSettings::StoredPort stored = settings_.ReadPort();
        port = stored.port;
        storedPortReplaced_ = stored.replaced;
    }
    if (port != 0) {
        port_->setText(QString::number(port));
    }

    params_.connectTimeout =
        StoredTimeout(settings_, SettingKey::ConnectTimeout, params_.connectTimeout);
    params_.readTimeout = StoredTimeout(settings_, SettingKey::ReadTimeout, params_.readTimeout);
    params_.sendTimeout = StoredTimeout(settings_, SettingKey::SendTimeout, params_.sendTimeout);
    // Out-of-range waits fall back to 0; a stored -5 gives 0.
    const int restartWait = settings_.ReadInt(SettingKey::RestartWait, 0);
    restartWaitS_ = restartWait >= 0 && restartWait <= CTimeoutsDialog::kMaxRestartWaitS
                        ? static_cast<uint32_t>(restartWait)
                        : 0;
}

bool UpdaterConnectPropertyPage::validatePage() {
    if (!isComplete()) {
        return false;
    }
    // Reached only with an acceptable address and a port, so the copied port comes from real
    // digits.
    TakeFields(true);
    return true;
}

bool UpdaterConnectPropertyPage::isComplete() const {
    return IsAcceptableAddress(host_->text()) && PortFromText(port_->text()).has_value();
}

void UpdaterConnectPropertyPage::TakeFields(bool writeSettings) {
    // Read before SetHost overwrites it: after the first Next the host holds the field's text, so
    // later calls no longer store host and port.
    const bool hostGiven = params_.host[0] != '\0';
    const std::string host = host_->text().toStdString();
    params_.SetHost(host.c_str());
    // A field that gives no port stores 0; "  80x" gives 80.
    params_.port = PortFromText(port_->text()).value_or(0);
    if (!writeSettings) {
        return;
    }
    if (!hostGiven) {
        settings_.WriteString(SettingKey::IPAddress, params_.host);
        settings_.WriteInt(SettingKey::Port, params_.port);
    }
    settings_.WriteInt(SettingKey::ConnectTimeout, static_cast<int>(params_.connectTimeout));
    settings_.WriteInt(SettingKey::ReadTimeout, static_cast<int>(params_.readTimeout));
    settings_.WriteInt(SettingKey::SendTimeout, static_cast<int>(params_.sendTimeout));
    // Written once the operator has set it, so that a store without it keeps the usual wait.
    if (restartWaitS_ != 0 || settings_.ReadInt(SettingKey::RestartWait, -1) != -1) {
        settings_.WriteInt(SettingKey::RestartWait, static_cast<int>(restartWaitS_));
    }
    settings_.Sync();
}

bool UpdaterConnectPropertyPage::IsAcceptableAddress(const QString& text) {
    // Only the first kAddressCheckLength characters are judged; empty text is refused.
    const QString address = text.left(kAddressCheckLength);
    if (address.isEmpty()) {
        return false;
    }
    // Any character besides digits and "." makes it a host name, accepted at once: "my-host" and
    // even "1.2.x" pass.
    for (const QChar c : address) {
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('.')) {
            return true;
        }
    }
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            return false;
        }
    }
    return true;
}

std::optional<uint16_t> UpdaterConnectPropertyPage::PortFromText(const QString& text) {
    // An empty field gives no port, which keeps Next disabled.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qsizetype i = 0;
    // Leading blanks are skipped, then digits are read until the first other character: "
    // 8080abc" gives 8080, and " x" gives port 0.
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i].unicode() - '0');
        // Checked after each digit, so the value never grows past 655359 and stays well inside
        // uint32_t; "65536" gives nothing.
        if (value > 0xFFFF) {
            return std::nullopt;
        }
    }
    return static_cast<uint16_t>(value);
}

void UpdaterConnectPropertyPage::EditTimeouts() {
    CTimeoutsDialog dialog(window());
    // The dialog receives the parameters and the restart wait directly; the settings are written
    // only by TakeFields on Next.
    dialog.Edit(params_, restartWaitS_, UiText("IDS_TCP_TIMEOUT_SETTINGS", "OrbelDialogs"));
}
