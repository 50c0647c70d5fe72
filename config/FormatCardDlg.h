#pragma once
// Our own card format dialog: shows the device, its size, label and file system, starts or
// cancels the format, shows progress while the formatter works on a worker thread, and tells
// whether the format completed.

#include "platform/CardFormatter.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

class CFormatCardDlg : public QDialog {
    Q_OBJECT
public:
    CFormatCardDlg(QWidget* pParent, VCardFormatter& formatter, const CCardDevice& device, bool bKorean);
    ~CFormatCardDlg() override;

    void OnBnClickedStart();
    void reject() override; // not while the formatter works
    bool IsWorking() const { return m_pThread != nullptr; }

    bool m_bCompleted = false;
    std::string m_strNewRoot;
    CFormatResult m_result;

    QPushButton* m_btnStart = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_labelState = nullptr;

private:
    void OnStep(EFormatStep step);
    void OnFinished();

    VCardFormatter& m_formatter;
    CCardDevice m_device;
    bool m_bKorean;
    QThread* m_pThread = nullptr;
};

// Text for a size in bytes, e.g. "600 MB" or "31.9 GB".
QString FormatSizeText(std::uint64_t nBytes);

// Runs the format dialog for a device that passed the formatter's checks; a failure is explained
// in a message box owned by the dialog. True when the format completed; newRoot then holds the
// card's (possibly new) mount point ending in "/". result holds the formatter's failure, if any.
bool RunCardFormat(QWidget* pParent, VCardFormatter& formatter, const CCardDevice& device, bool bKorean,
                   std::string& newRoot, CFormatResult& result);
