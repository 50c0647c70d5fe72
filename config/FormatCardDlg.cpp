/*
 * Shows a card's device, size, label and file system, then formats it on a worker thread. Start
 * hands the card to the formatter inside a QThread. Each step the formatter reports is queued back
 * to the dialog's thread as OnStep, which moves the bar and status text. The thread's finished
 * signal is queued to OnFinished, which frees the thread and either accepts or explains the
 * failure and rejects. While the thread exists, reject and a second Start do nothing.
 * RunCardFormat wraps all of this in a modal run and copies the outcome out.
 */
#include "config/FormatCardDlg.h"

#include "config/ConfigStrings.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

// Uses binary units. 629145600 bytes (600 MiB) gives "600 MB", and 1610612736 bytes (1.5 GiB)
// gives "1.5 GB", with one decimal from 1024 MB up.
QString FormatSizeText(std::uint64_t nBytes)
{
    const double megabytes = static_cast<double>(nBytes) / (1024.0 * 1024.0);
    if (megabytes >= 1024.0)
        return QStringLiteral("%1 GB").arg(megabytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(megabytes, 0, 'f', 0);
}

CFormatCardDlg::CFormatCardDlg(QWidget* pParent, VCardFormatter& formatter, const CCardDevice& device, bool bKorean)
    : QDialog(pParent), m_formatter(formatter), m_device(device), m_bKorean(bKorean)
{
    const auto text = [&](unsigned int ko, unsigned int en) { return LoadResString(m_bKorean ? ko : en); };
    setWindowTitle(LoadResString(m_bKorean ? 434 : 435));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each value label is selectable and carries an object name, so it can be found by that name.
    const auto row = [&](unsigned int ko, unsigned int en, const QString& value, const char* name) {
        auto* label = new QLabel(value, this);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(text(ko, en), label);
    };
    row(IDS_FMT_DEVICE_KO, IDS_FMT_DEVICE_EN, QString::fromStdString(device.strDevice), "device");
    row(IDS_FMT_SIZE_KO, IDS_FMT_SIZE_EN, FormatSizeText(device.nSize), "size");
    row(IDS_FMT_LABEL_KO, IDS_FMT_LABEL_EN, QString::fromStdString(device.strLabel), "label");
    row(IDS_FMT_FILESYSTEM_KO, IDS_FMT_FILESYSTEM_EN, QString::fromStdString(device.strFileSystem), "filesystem");
    layout->addLayout(form);

    auto* warning = new QLabel(text(IDS_FMT_WARNING_KO, IDS_FMT_WARNING_EN), this);
    warning->setWordWrap(true);
    layout->addWidget(warning);

    m_progress = new QProgressBar(this);
    // There are four positions: OnStep sets 0, 1 and 2 for unmount, format and mount, and
    // OnFinished sets 3 only on success.
    m_progress->setRange(0, 3);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    m_labelState = new QLabel(this);
    m_labelState->setObjectName(QStringLiteral("state"));
    layout->addWidget(m_labelState);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnStart = new QPushButton(text(IDS_FMT_START_KO, IDS_FMT_START_EN), this);
    m_btnStart->setObjectName(QStringLiteral("start"));
    m_btnCancel = new QPushButton(text(IDS_FMT_CANCEL_KO, IDS_FMT_CANCEL_EN), this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    // Cancel is the default: Enter alone must not wipe a card.
    m_btnCancel->setDefault(true);
    // With autoDefault off, giving Start the focus does not make it the default, so Enter still
    // reaches Cancel.
    m_btnStart->setAutoDefault(false);
    buttons->addWidget(m_btnStart);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);

    connect(m_btnStart, &QPushButton::clicked, this, &CFormatCardDlg::OnBnClickedStart);
    // Cancel goes through the overridden reject, so it is ignored while a format runs.
    connect(m_btnCancel, &QPushButton::clicked, this, &CFormatCardDlg::reject);
}

CFormatCardDlg::~CFormatCardDlg()
{
    // The worker's lambda uses this, so the dialog must outlive the thread; wait blocks until the
    // thread has returned.
    if (m_pThread) {
        m_pThread->wait();
        delete m_pThread;
    }
}

void CFormatCardDlg::OnBnClickedStart()
{
    // This guards against a second click while a format is running.
    if (m_pThread)
        return;
    m_btnStart->setEnabled(false);
    m_btnCancel->setEnabled(false);
    // The progress callback runs on the worker thread, so it only queues OnStep to the dialog's
    // thread. m_result is written on the worker and read only after finished.
    m_pThread = QThread::create([this] {
        CFormatResult result = m_formatter.Format(m_device, m_strNewRoot, [this](EFormatStep step) {
            QMetaObject::invokeMethod(this, [this, step] { OnStep(step); }, Qt::QueuedConnection);
        });
        m_result = result;
    });
    // With a queued connection, OnFinished runs on the dialog's thread after the worker's function
    // has returned.
    connect(m_pThread, &QThread::finished, this, &CFormatCardDlg::OnFinished, Qt::QueuedConnection);
    m_pThread->start();
}

void CFormatCardDlg::OnStep(EFormatStep step)
{
    const auto text = [&](unsigned int ko, unsigned int en) { return LoadResString(m_bKorean ? ko : en); };
    switch (step) {
    case EFormatStep::Unmount:
        m_progress->setValue(0);
        m_labelState->setText(text(IDS_FMT_UNMOUNTING_KO, IDS_FMT_UNMOUNTING_EN));
        break;
    case EFormatStep::Format:
        m_progress->setValue(1);
        m_labelState->setText(text(IDS_FMT_FORMATTING_KO, IDS_FMT_FORMATTING_EN));
        break;
    case EFormatStep::Mount:
        m_progress->setValue(2);
        m_labelState->setText(text(IDS_FMT_MOUNTING_KO, IDS_FMT_MOUNTING_EN));
        break;
    // Steps other than the three shown leave the bar and text unchanged.
    default:
        break;
    }
}

void CFormatCardDlg::OnFinished()
{
    // Waiting here makes sure the thread has fully stopped before it is deleted. The pointer is
    // cleared afterwards so that reject works again.
    m_pThread->wait();
    delete m_pThread;
    m_pThread = nullptr;
    if (m_result.Ok()) {
        m_bCompleted = true;
        m_progress->setValue(3);
        m_labelState->setText(LoadResString(m_bKorean ? IDS_FMT_DONE_KO : IDS_FMT_DONE_EN));
        accept();
        return;
    }
    m_labelState->setText(FormatErrorText(m_bKorean, m_result));
    ShowMessageBox(this, FormatErrorText(m_bKorean, m_result), windowTitle(), MB_OK | MB_ICONERROR);
    // Both buttons stay disabled; the dialog closes directly through the base reject.
    QDialog::reject();
}

void CFormatCardDlg::reject()
{
    // Escape, Cancel and the close button are all refused while the formatter works.
    if (m_pThread)
        return;
    QDialog::reject();
}

bool RunCardFormat(QWidget* pParent, VCardFormatter& formatter, const CCardDevice& device, bool bKorean,
                   std::string& newRoot, CFormatResult& result)
{
    CFormatCardDlg dialog(pParent, formatter, device, bKorean);
    // exec blocks until accept or reject. result is copied whether the format completed, failed or
    // was cancelled, but newRoot is set only on completion.
    dialog.exec();
    result = dialog.m_result;
    if (!dialog.m_bCompleted)
        return false;
    newRoot = dialog.m_strNewRoot;
    return true;
}
