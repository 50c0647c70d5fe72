#include "app/SelectDriveDlg.h"

#include "library/ResString.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {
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
    // The template's layout in pixels (dialog units at this font are about 1.5 pixels).
    setFixedSize(270, 110);
    m_staticLabel = new QLabel(this);
    m_staticLabel->setGeometry(20, 15, 50, 14);
    m_cbDrive = new QComboBox(this);
    m_cbDrive->setEditable(true);
    m_cbDrive->setInsertPolicy(QComboBox::NoInsert);
    m_cbDrive->setGeometry(70, 11, 188, 22);
    m_staticNote = new QLabel(this);
    m_staticNote->setAlignment(Qt::AlignCenter);
    m_staticNote->setGeometry(10, 48, 250, 14);
    m_btnOk = new QPushButton(this);
    m_btnOk->setDefault(true);
    m_btnOk->setGeometry(97, 76, 75, 23);
    connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool CSelectDriveDlg::OnInitDialog()
{
    const bool bKorean = IsKoreanLanguage();
    setWindowTitle(LoadResString(bKorean ? 403 : 404));
    m_staticLabel->setText(LoadResString(bKorean ? 403 : 404));
    m_staticNote->setText(LoadResString(bKorean ? 429 : 430));
    m_btnOk->setText(LoadResString(bKorean ? 432 : 433));

    std::vector<std::string> entries;
    for (const std::string& mountPoint : ListRemovableVolumes(g_sources))
        entries.push_back(DriveEntryText(mountPoint));
    // The combo keeps its entries sorted by text.
    std::sort(entries.begin(), entries.end());
    m_cbDrive->clear();
    for (const std::string& entry : entries)
        m_cbDrive->addItem(QString::fromStdString(entry));
    if (m_cbDrive->count() == 0)
        return false;
    m_cbDrive->setCurrentIndex(0);
    return true;
}

void CSelectDriveDlg::OnOK()
{
    m_strDrive = m_cbDrive->currentText();
    done(IDOK);
}

int CSelectDriveDlg::DoModal()
{
    g_bLastShown = false;
    if (!OnInitDialog())
        return IDCANCEL;   // no removable volume: the user sees nothing
    g_bLastShown = true;
    if (g_script) {
        const int nResult = g_script(*this);
        if (nResult == IDOK)
            m_strDrive = m_cbDrive->currentText();
        return nResult;
    }
    const int nResult = exec();
    return nResult == IDOK ? IDOK : IDCANCEL;
}
