// The main window's key list and what makes the keys findable: the list itself (F1, the big
// picture's menu), each button's tooltip naming its key, the Tab order and the frame around the
// control Tab reached.

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "library/ResString.h"
#include "resources/WindowControls.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The buttons each key presses; the key's row of the key list gives the tooltip's text.
struct SKeyTip {
    const char* pszKey;   // as the key list's first column writes it
    int nIds[2];
};

constexpr SKeyTip kKeyTips[] = {
    {"Space", {IDC_BUTTON_PLAY, IDC_BUTTON_PAUSE}},
    {"Left", {IDC_BUTTON_BACKWARD, 0}},
    {"Right", {IDC_BUTTON_FORWARD, 0}},
    {"Page Down", {IDC_BUTTON_PREV, 0}},
    {"Page Up", {IDC_BUTTON_NEXT, 0}},
    {"End", {IDC_BUTTON_STOP, 0}},
    {"M", {IDC_BUTTON_MUTE, 0}},
    {"Enter", {IDC_BUTTON_FULLSCREEN, IDC_BUTTON_RESTORE}},
    {"C", {IDC_BUTTON_CAPTURE, 0}},
    {"R", {IDC_BUTTON_FRONTREAR, 0}},
    {"V", {IDC_BUTTON_VIDEOTAB, 0}},
    {"A", {IDC_BUTTON_MAPTAB, 0}},
    {"X", {IDC_BUTTON_MAPSIZE, 0}},
    {"F", {IDC_BUTTON_REARFLIP, 0}},
    {"Z", {IDC_BUTTON_ZOOM, 0}},
    {"1", {IDC_BUTTON_DRIVING, 0}},
    {"2", {IDC_BUTTON_EVENT, 0}},
    {"3", {IDC_BUTTON_PARKING, 0}},
    {"4", {IDC_BUTTON_MANUAL, 0}},
    {"5", {IDC_BUTTON_ALL, 0}},
    {"F2", {IDC_BUTTON_OPEN, 0}},
    {"F3", {IDC_BUTTON_SETTING, 0}},
    {"-", {IDC_BUTTON_MINIMIZE, 0}},
    {"Q", {IDC_BUTTON_CLOSE, 0}},
};

} // namespace

std::vector<std::pair<QString, QString>> CSamplePlayerDlg::KeyListRows()
{
    std::vector<std::pair<QString, QString>> rows;
    for (const QString& strLine : LoadLangString(IDS_KEY_LIST_TEXT_KO, IDS_KEY_LIST_TEXT_EN).split(QLatin1Char('\n'))) {
        const int nTab = strLine.indexOf(QLatin1Char('\t'));
        if (nTab > 0)
            rows.emplace_back(strLine.left(nTab), strLine.mid(nTab + 1));
    }
    return rows;
}

void CSamplePlayerDlg::ApplyKeyTips()
{
    const std::vector<std::pair<QString, QString>> rows = KeyListRows();
    for (const SKeyTip& tip : kKeyTips) {
        const QString strKey = QString::fromLatin1(tip.pszKey);
        for (const auto& [strRowKey, strAction] : rows) {
            if (strRowKey != strKey)
                continue;
            for (int nId : tip.nIds) {
                if (QWidget* pWidget = nId ? ControlWidget(nId) : nullptr)
                    pWidget->setToolTip(QStringLiteral("%1 (%2)").arg(strAction, strKey));
            }
        }
    }
}

void CSamplePlayerDlg::SetTabOrder()
{
    // The list, the kinds of recording, then the controls from left to right, the panes' buttons
    // and the window's own buttons last.
    QWidget* const chain[] = {
        &m_listFilename, &m_btnDriving, &m_btnEvent, &m_btnParking, &m_btnManual, &m_btnAll,
        &m_btnOpen, &m_btnStop, &m_btnPrev, &m_btnBackward, &m_btnPlay, &m_btnPause, &m_btnForward,
        &m_btnNext, &m_btnCapture, &m_btnSetting, &m_btnMute, &m_btnRearFlip, &m_btnFrontRear,
        &m_btnMapSize, &m_btnVideoTab, &m_btnMapTab, &m_btnFullScreen, &m_btnRestore, &m_btnMinimize, &m_btnClose,
    };
    // Tab reaches them; a click still leaves the focus where it was.
    for (QWidget* pWidget : chain) {
        if (pWidget != &m_listFilename)
            pWidget->setFocusPolicy(Qt::TabFocus);
    }
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);

    m_pFocusFrame = new QFrame(this);
    m_pFocusFrame->setObjectName(QStringLiteral("focusFrame"));
    m_pFocusFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pFocusFrame->setFocusPolicy(Qt::NoFocus);
    m_pFocusFrame->setStyleSheet(QStringLiteral("#focusFrame { border: 2px solid #ffc000; background: transparent; }"));
    m_pFocusFrame->hide();
    connect(qApp, &QApplication::focusChanged, this, [this] { ShowFocusFrame(); });
}

void CSamplePlayerDlg::ShowFocusFrame()
{
    if (!m_pFocusFrame)
        return;
    QWidget* pFocus = focusWidget();
    if (!m_bKeyboardFocus || !pFocus || pFocus == this || !isAncestorOf(pFocus) || !pFocus->isVisible()) {
        m_pFocusFrame->hide();
        return;
    }
    // Around the control, under it: the skinned buttons' transparent corners show the frame.
    m_pFocusFrame->setGeometry(pFocus->geometry().adjusted(-3, -3, 3, 3));
    m_pFocusFrame->stackUnder(pFocus);
    m_pFocusFrame->show();
}

void CSamplePlayerDlg::ShowKeyList()
{
    if (m_pKeyListDlg) {
        m_pKeyListDlg->raise();
        m_pKeyListDlg->activateWindow();
        return;
    }
    auto* pDialog = new QDialog(this);
    pDialog->setAttribute(Qt::WA_DeleteOnClose);
    pDialog->setObjectName(QStringLiteral("keyList"));
    pDialog->setWindowTitle(LoadLangString(IDS_KEYS_TITLE_KO, IDS_KEYS_TITLE_EN));
    const std::vector<std::pair<QString, QString>> rows = KeyListRows();
    auto* pTable = new QTableWidget(static_cast<int>(rows.size()), 2, pDialog);
    pTable->horizontalHeader()->hide();
    pTable->verticalHeader()->hide();
    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pTable->setSelectionMode(QAbstractItemView::NoSelection);
    pTable->setWordWrap(true);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        pTable->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        pTable->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
    pTable->resizeColumnToContents(0);
    pTable->horizontalHeader()->setStretchLastSection(true);
    pTable->resizeRowsToContents();
    auto* pClose = new QPushButton(LoadResString(IsKoreanLanguage() ? IDS_OK_KO : IDS_OK_EN), pDialog);
    connect(pClose, &QPushButton::clicked, pDialog, &QDialog::accept);
    auto* pLayout = new QVBoxLayout(pDialog);
    pLayout->addWidget(pTable);
    pLayout->addWidget(pClose, 0, Qt::AlignRight);
    pDialog->resize(520, 560);
    m_pKeyListDlg = pDialog;
    pDialog->show();
}
