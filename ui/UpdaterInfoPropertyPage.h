#pragma once

#include "ui/UpdaterPropertyPage.h"

#include <QString>

#include <string>

class CXColorStatic;
class QLabel;

// Page 1: what the device and the firmware file are. Becoming active it resets its lines and
// has the sheet connect and query the module; the sheet fills the lines with the result.
class UpdaterInfoPropertyPage : public UpdaterPropertyPage {
    Q_OBJECT

public:
    static constexpr int kIndex = 1;

    explicit UpdaterInfoPropertyPage(QWidget* parent = nullptr);

    void OnSetActive() override;

    // 1006: progress and result line.
    CXColorStatic* StatusLine() const { return status_; }
    // 1007: the transport's error text, or the note that the loader runs.
    QLabel* DetailLine() const { return detail_; }
    // Under a failure: its likely cause and what to do ("hintLine").
    QLabel* HintLine() const { return hint_; }
    // 1013 / 1015, 1014 / 1016, 1008 / 1011, 1009 / 1012.
    QLabel* DeviceTypeLabel() const { return deviceTypeLabel_; }
    CXColorStatic* DeviceTypeValue() const { return deviceType_; }
    QLabel* SerialNumberLabel() const { return serialNumberLabel_; }
    CXColorStatic* SerialNumberValue() const { return serialNumber_; }
    QLabel* CurrentVersionLabel() const { return currentVersionLabel_; }
    CXColorStatic* CurrentVersionValue() const { return currentVersion_; }
    QLabel* FlashVersionLabel() const { return flashVersionLabel_; }
    CXColorStatic* FlashVersionValue() const { return flashVersion_; }
    // The image's SHA-256 in short form (the whole one as tool tip) and its verification:
    // object names "imageSha256Label", "imageSha256Value", "verificationLine".
    QLabel* ImageSha256Label() const { return sha256Label_; }
    CXColorStatic* ImageSha256Value() const { return sha256_; }
    CXColorStatic* VerificationLine() const { return verification_; }
    // The device family the firmware file is built for ("firmwareFamilyValue").
    QLabel* FirmwareFamilyLabel() const { return firmwareFamilyLabel_; }
    CXColorStatic* FirmwareFamilyValue() const { return firmwareFamily_; }
    // 1010: what "Next >" does.
    QLabel* InstructionLine() const { return instruction_; }
    // 1017: the family warning.
    CXColorStatic* WarningLine() const { return warning_; }

    // "be3a1c2d…9f01ab23": the first and the last eight hex digits.
    static QString ShortSha256(const std::string& sha256);

    // Shows the labels and values of the device and the firmware file.
    void ShowValues(bool show);
    // Shows or hides the device's rows (type, serial number, current version) alone.
    void ShowDeviceValues(bool show);

protected:
    void RefreshLabels() override;

private:
    CXColorStatic* status_;
    QLabel* detail_;
    QLabel* deviceTypeLabel_;
    CXColorStatic* deviceType_;
    QLabel* serialNumberLabel_;
    CXColorStatic* serialNumber_;
    QLabel* currentVersionLabel_;
    CXColorStatic* currentVersion_;
    QLabel* flashVersionLabel_;
    CXColorStatic* flashVersion_;
    QLabel* sha256Label_;
    CXColorStatic* sha256_;
    CXColorStatic* verification_;
    QLabel* firmwareFamilyLabel_;
    CXColorStatic* firmwareFamily_;
    QLabel* hint_;
    QLabel* instruction_;
    CXColorStatic* warning_;
};
