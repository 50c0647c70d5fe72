/*
 * A modal dialog for choosing the card's drive. The constructor builds and lays out the controls,
 * and DoModal fills them through OnInitDialog. DoModal then either runs the static script on the
 * dialog or shows it with exec. The combo lists the removable volumes from the static sources, and
 * each entry keeps its raw bytes as item data. ChosenDrive turns the selection, or the typed text,
 * back into bytes, which end in m_strDrive. The three statics are shared by every dialog.
 */
#include "app/SelectDriveDlg.h"
#include "app/AppStrings.h"

#include "library/ResString.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {
// Read afresh by each OnInitDialog, so a change applies to the next dialog.
CVolumeSources g_sources;
std::function<int(CSelectDriveDlg&)> g_script;
bool g_bLastShown = false;
} // namespace

void CSelectDriveDlg::SetVolumeSources(const CVolumeSources& sources)
{
    g_sources = sources;
}

void CSelectDriveDlg::SetScript(std::function<int(CSelectDriveDlg&)> script)
{
    g_script = std::move(script);
}

bool CSelectDriveDlg::LastWasShown()
{
    return g_bLastShown;
}

CSelectDriveDlg::CSelectDriveDlg(QWidget* pParent) : QDialog(pParent)
{
    // Laid out by the texts rather than at fixed places: the label and the entries read in full
    // in both languages, and long mount paths widen the combo instead of being cut.
    m_staticLabel = new QLabel(this);
    m_staticLabel->setObjectName(QStringLiteral("label"));
    m_cbDrive = new QComboBox(this);
    m_cbDrive->setObjectName(QStringLiteral("drive"));
    m_cbDrive->setEditable(true);
    // Typed text never becomes an entry, so ChosenDrive can tell a typed path from a listed one by
    // comparing texts.
    m_cbDrive->setInsertPolicy(QComboBox::NoInsert);
    m_cbDrive->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cbDrive->setMinimumContentsLength(24);
    m_cbDrive->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_staticLabel->setBuddy(m_cbDrive);
    m_btnFolder = new QPushButton(this);
    m_btnFolder->setObjectName(QStringLiteral("folder"));
    // Enter goes to OK, the default button, and not to the folder button.
    m_btnFolder->setAutoDefault(false);
    m_staticNote = new QLabel(this);
    m_staticNote->setObjectName(QStringLiteral("note"));
    m_staticNote->setAlignment(Qt::AlignCenter);
    m_staticNote->setWordWrap(false);
    m_btnOk = new QPushButton(this);
    m_btnOk->setObjectName(QStringLiteral("ok"));
    m_btnOk->setDefault(true);

    auto* pLayout = new QGridLayout(this);
    // The dialog takes the layout's size, which OnInitDialog recomputes once the texts and entries
    // are in.
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    pLayout->setHorizontalSpacing(8);
    pLayout->setVerticalSpacing(10);
    pLayout->addWidget(m_staticLabel, 0, 0);
    pLayout->addWidget(m_cbDrive, 0, 1);
    pLayout->addWidget(m_btnFolder, 0, 2);
    pLayout->addWidget(m_staticNote, 1, 0, 1, 3);
    pLayout->addWidget(m_btnOk, 2, 0, 1, 3, Qt::AlignHCenter);
    pLayout->setColumnStretch(1, 1);

    connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnFolder, &QPushButton::clicked, this, [this] { OnBnClickedButtonFolder(); });
}

bool CSelectDriveDlg::OnInitDialog()
{
    const bool bKorean = IsKoreanLanguage();
    setWindowTitle(LoadResString(bKorean ? IDS_SELECT_DRIVE_KO : IDS_SELECT_DRIVE_EN));
    m_staticLabel->setText(LoadResString(bKorean ? IDS_SELECT_DRIVE_KO : IDS_SELECT_DRIVE_EN));
    m_staticNote->setText(LoadResString(bKorean ? IDS_SELECT_DRIVE_NOTE_KO : IDS_SELECT_DRIVE_NOTE_EN));
    m_btnOk->setText(LoadResString(bKorean ? IDS_OK_KO : IDS_OK_EN));
    m_btnFolder->setText(LoadResString(bKorean ? IDS_FOLDER_KO : IDS_FOLDER_EN));

    std::vector<std::string> entries;
    for (const std::string& mountPoint : ListRemovableVolumes(g_sources))
        entries.push_back(DriveEntryText(mountPoint));
    // The combo keeps its entries sorted by text.
    std::sort(entries.begin(), entries.end());
    // Cleared first so that a second DoModal on the same dialog does not list the entries twice.
    m_cbDrive->clear();
    // The shown text may stand in for bytes that are not UTF-8; the entry keeps the bytes.
    for (const std::string& entry : entries)
        m_cbDrive->addItem(QString::fromLocal8Bit(entry), QByteArray::fromStdString(entry));
    // With no volume the combo stays empty for a typed or picked folder.
    if (m_cbDrive->count() > 0)
        m_cbDrive->setCurrentIndex(0);
    // The combo grows with its longest entry up to three quarters of the screen; longer scrolls.
    if (const QScreen* pScreen = screen())
        m_cbDrive->setMaximumWidth(pScreen->availableGeometry().width() * 3 / 4);
    layout()->activate();
    adjustSize();
    return true;
}

void CSelectDriveDlg::OnBnClickedButtonFolder()
{
    // The picker starts at the card root of the current choice, or at the home folder when
    // CardRootOf returns empty. A cancelled picker leaves the text as it was.
    const std::string root = CardRootOf(ChosenDrive());
    const QString strStart = root.empty() ? QDir::homePath() : QString::fromStdString(root);
    const QString strFolder = GetExistingDirectory(this, LoadLangString(IDS_CHOOSE_CARD_FOLDER_KO, IDS_CHOOSE_CARD_FOLDER_EN), strStart);
    if (!strFolder.isEmpty())
        m_cbDrive->setEditText(strFolder);
}

std::string CSelectDriveDlg::ChosenDrive() const
{
    const int nIndex = m_cbDrive->currentIndex();
    // The item's stored bytes count only while the edit text still equals that item's text. Once
    // the user edits it, the text goes through QFile::encodeName instead.
    if (nIndex >= 0 && m_cbDrive->currentText() == m_cbDrive->itemText(nIndex))
        return m_cbDrive->itemData(nIndex).toByteArray().toStdString();
    return QFile::encodeName(m_cbDrive->currentText()).toStdString();
}

void CSelectDriveDlg::OnOK()
{
    m_strDrive = ChosenDrive();
    done(IDOK);
}

int CSelectDriveDlg::DoModal()
{
    // Cleared first so that a failed initialisation reports the dialog as not shown.
    g_bLastShown = false;
    if (!OnInitDialog())
        return IDCANCEL;
    g_bLastShown = true;
    // The script replaces exec, so OnOK never runs. The drive is therefore read here, and only for
    // IDOK.
    if (g_script) {
        const int nResult = g_script(*this);
        if (nResult == IDOK)
            m_strDrive = ChosenDrive();
        return nResult;
    }
    const int nResult = exec();
    // Any other end of exec, such as closing the window (QDialog::Rejected, 0), comes back as
    // IDCANCEL.
    return nResult == IDOK ? IDOK : IDCANCEL;
}
