// The main window's recording list and card: scanning the card's folders into the list, asking
// for the card, the folder buttons and the settings button.

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "app/SelectDriveDlg.h"
#include "config/OpenSettings.h"
#include "library/RecordingScan.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"
#include "platform/VolumeList.h"

std::string CSamplePlayerDlg::CardFolder(const char* pszFolder) const
{
    return CardRootOf(m_strDrive) + pszFolder;
}

bool CSamplePlayerDlg::ScanFolder(const std::string& strFolder)
{
    std::vector<CRecordingRow> rows;
    m_listFilename.setUpdatesEnabled(false);
    const bool bOk = ScanRecordingFolder(strFolder, &rows);
    if (bOk) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            m_listFilename.InsertRow(static_cast<int>(i), rows[i]);
        m_study.OnListFilled(static_cast<int>(rows.size()));
        m_archive.MarkRows();
    }
    m_listFilename.setUpdatesEnabled(true);
    return bOk;
}

void CSamplePlayerDlg::ShowCardNotFound()
{
    m_strDrive.clear();
    ShowMessageBox(this, LoadLangString(IDS_CARD_NOT_FOUND_KO, IDS_CARD_NOT_FOUND_EN), LoadResString(IDS_APP_TITLE), MB_OK);
}

bool CSamplePlayerDlg::AskDrive()
{
    CSelectDriveDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return false;
    // Confirmed with nothing chosen or typed: no card, said as for a folder without one.
    if (QString::fromStdString(dialog.Drive()).trimmed().isEmpty()) {
        ShowCardNotFound();
        return false;
    }
    m_strDrive = dialog.Drive();
    return true;
}

bool CSamplePlayerDlg::SelectDrive()
{
    if (!AskDrive())
        return false;
    OnBnClickedButtonDriving();
    return true;
}

void CSamplePlayerDlg::OnBnClickedButtonOpen()
{
    if (m_strDrive.empty()) {
        SelectDrive();
        return;
    }
    m_listFilename.DeleteAllItems();
    OnBnClickedButtonDriving();
}

void CSamplePlayerDlg::ShowFolderView(const char* pszFolder)
{
    // With no card remembered, the card is asked for first; cancelled, nothing is listed.
    if (m_strDrive.empty() && !AskDrive())
        return;
    m_listFilename.DeleteAllItems();
    if (!ScanFolder(CardFolder(pszFolder))) {
        ShowCardNotFound();
        return;
    }
    m_listFilename.SelectOnly(0);
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::OnBnClickedButtonDriving() { ShowFolderView("DRIVING"); }
void CSamplePlayerDlg::OnBnClickedButtonEvent() { ShowFolderView("EVENT"); }
void CSamplePlayerDlg::OnBnClickedButtonParking() { ShowFolderView("PARKING"); }
void CSamplePlayerDlg::OnBnClickedButtonManual() { ShowFolderView("USER"); }

void CSamplePlayerDlg::OnBnClickedButtonAll()
{
    if (m_strDrive.empty() && !AskDrive())
        return;
    m_listFilename.DeleteAllItems();
    if (!ScanFolder(CardFolder("DRIVING"))) {
        ShowCardNotFound();
        return;
    }
    // Each scan inserts at the top: the user recordings end up first, the driving ones last.
    ScanFolder(CardFolder("EVENT"));
    ScanFolder(CardFolder("PARKING"));
    ScanFolder(CardFolder("USER"));
    m_listFilename.SelectOnly(0);
    m_listFilename.viewport()->update();
}

void CSamplePlayerDlg::OnBnClickedButtonSetting()
{
    if (IsPlayerOpen())
        OnBnClickedButtonPause();
    if (m_strDrive.empty() && !AskDrive())
        return;
    // A recording left open on the card would keep the format from unmounting it.
    const CSettingsOutcome outcome =
        OpenSettings(m_strDrive, this, nullptr, [this] { OnBnClickedButtonStop(); });
    if (!outcome.bOpened) {
        m_strDrive.clear();
        return;
    }
    if (outcome.bFormatted) {
        if (!outcome.strDrive.empty())
            m_strDrive = outcome.strDrive;
        OnBnClickedButtonDriving();
    }
}

