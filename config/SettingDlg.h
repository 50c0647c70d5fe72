#pragma once
// The camera settings dialog: edits SETTING/blackbox.cfg on the card, sets the camera's clock from
// the PC, and formats the card while keeping the settings file.

#include "platform/CardFormatter.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QSlider;

class CSettingDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSettingDlg(QWidget* pParent = nullptr);
    ~CSettingDlg() override;

    // OnInitDialog, then runs the dialog modally.
    int DoModal();
    virtual bool OnInitDialog();
    virtual void LoadSettings();
    // Validates and writes the card file; false means nothing was written.
    virtual bool SaveSettings();

    QWidget* GetDlgItem(int nId) const;
    bool IsDlgButtonChecked(int nId) const;

    void OnBnClickedButtonSave();
    void OnBnClickedButtonFormat();
    void OnBnClickedCheckVoltage();
    void OnBnClickedCheckTimeSync();
    void OnBnClickedCheckMic();
    void OnBnClickedCheckSpeaker();
    void FormatCard();
    // Creates the five folders at the card root; returns the ones that could not be created,
    // each with its reason.
    QStringList CreateCardFolders();

    // The formatter used by the card format; by default UDisks2 on the system bus. Not owned.
    void SetFormatter(VCardFormatter* pFormatter) { m_pFormatter = pFormatter; }
    // Called once the user has confirmed a format, before the card is touched: the opener closes
    // whatever it has open on the card.
    void SetBeforeFormat(std::function<void()> fnBeforeFormat) { m_fnBeforeFormat = std::move(fnBeforeFormat); }

    // Hand-over from the opener (owned by it); after a format that mounted the card elsewhere
    // both point at texts kept by the dialog.
    const char* m_pszConfigPath = nullptr;
    const char* m_pszDrive = nullptr;
    int m_bFormatted = 0;

    QComboBox* m_cbDriving = nullptr;
    int m_nDriving = 0;
    QComboBox* m_cbParking = nullptr;
    int m_nParking = 0;
    QComboBox* m_cbEvent = nullptr;
    int m_nEvent = 0;
    QComboBox* m_cbUser = nullptr;
    int m_nUser = 0;
    QComboBox* m_cbVoltage = nullptr;
    int m_nVoltage = 0;
    QSlider* m_sliderMic = nullptr;
    QSlider* m_sliderSpeaker = nullptr;
    QSlider* m_sliderMotion = nullptr;
    QSlider* m_sliderGSensor = nullptr;
    QComboBox* m_cbYear = nullptr;
    int m_nYear = 0;
    QComboBox* m_cbMonth = nullptr;
    int m_nMonth = 0;
    QComboBox* m_cbDay = nullptr;
    int m_nDay = 0;
    QComboBox* m_cbHour = nullptr;
    int m_nHour = 0;
    QComboBox* m_cbMinute = nullptr;
    int m_nMinute = 0;
    QComboBox* m_cbSecond = nullptr;
    int m_nSecond = 0;
    QString m_strViewerVersion = QStringLiteral("2.2.0");
    QString m_strFirmware;
    QSlider* m_sliderBrightness = nullptr;
    QSlider* m_sliderContrast = nullptr;

protected:
    // The PC's local time that presets the clock combos.
    virtual QDateTime CurrentLocalTime() const;

private:
    void CreateControls();
    QString MissingChoice() const;
    void FillYears(int nCurrentYear);
    void FollowCard(const std::string& newRoot);

    std::map<int, QWidget*> m_items;
    bool m_bKorean = false;
    std::string m_strMovedDrive;
    std::string m_strMovedConfigPath;
    std::unique_ptr<VCardFormatter> m_pDefaultFormatter;
    VCardFormatter* m_pFormatter = nullptr;
    QString m_strMissingChoice; // the field a refused save named
    QString m_strSaveError;     // why the file could not be written
    std::function<void()> m_fnBeforeFormat;
};
