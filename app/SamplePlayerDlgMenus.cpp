// The main window's right-click menus: one on the big pane, one on the recording list. They reach
// what the window does beyond its buttons (export, stills, study tools); each room adds its own
// entries. Menus take the skin's colours.

#include "app/SamplePlayerDlg.h"
#include "app/AppStrings.h"

#include "library/ResString.h"
#include "resources/WindowControls.h"

#include <QMenu>

// Makes a menu parented to this window that deletes itself once closed. Its colours come from the
// skin palette, as the palette and as a style sheet, which uses the Light colour for both the
// border and the separators.
QMenu* CSamplePlayerDlg::MakeSkinMenu()
{
    auto* pMenu = new QMenu(this);
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    pMenu->setPalette(SkinPalette());
    const QPalette skin = SkinPalette();
    pMenu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                                        "QMenu::item:selected { background: %4; }"
                                        "QMenu::item:disabled { color: %5; }"
                                        "QMenu::separator { height: 1px; background: %3; }")
                             .arg(skin.color(QPalette::Window).name(), skin.color(QPalette::ButtonText).name(),
                                  skin.color(QPalette::Light).name(), skin.color(QPalette::Highlight).name(),
                                  skin.color(QPalette::Midlight).name()));
    return pMenu;
}

QMenu* CSamplePlayerDlg::BuildPaneMenu()
{
    QMenu* pMenu = MakeSkinMenu();
    // Each part adds its own entries in this order. The separator goes in only if one of them
    // added something, so the keys entry always ends the menu.
    AddEvidencePaneEntries(*pMenu);
    AddStudyPaneEntries(*pMenu);
    AddEventsPaneEntries(*pMenu);
    m_archive.AddPaneEntries(*pMenu, m_evidence.ProgressDelayMs());
    // The keys, which the window shows nowhere else.
    if (!pMenu->isEmpty())
        pMenu->addSeparator();
    pMenu->addAction(LoadLangString(IDS_KEYS_ENTRY_KO, IDS_KEYS_ENTRY_EN), this, [this] { ShowKeyList(); });
    return pMenu;
}

QMenu* CSamplePlayerDlg::BuildListMenu(int nRow)
{
    // nRow is -1 when the click fell on no row; it is passed unchanged to the evidence entries.
    QMenu* pMenu = MakeSkinMenu();
    AddEvidenceListEntries(*pMenu, nRow);
    AddEventsListEntries(*pMenu);
    return pMenu;
}

void CSamplePlayerDlg::ShowPaneMenu(const QPoint& ptGlobal)
{
    QMenu* pMenu = BuildPaneMenu();
    // A menu with no entries is deleted here rather than shown. It was never opened, so its
    // delete-on-close never runs.
    if (pMenu->isEmpty()) {
        delete pMenu;
        return;
    }
    // popup returns at once, and the menu frees itself when it closes.
    pMenu->popup(ptGlobal);
}

void CSamplePlayerDlg::ShowListMenu(const QPoint& ptGlobal, int nRow)
{
    QMenu* pMenu = BuildListMenu(nRow);
    if (pMenu->isEmpty()) {
        delete pMenu;
        return;
    }
    pMenu->popup(ptGlobal);
}

void CSamplePlayerDlg::ConnectMenus()
{
    // Both picture panes open the same pane menu. The point is mapped to global through whichever
    // pane asked.
    for (CPictureStatic* pPicture : {&m_staticFront, &m_staticRear}) {
        pPicture->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(pPicture, &QWidget::customContextMenuRequested, this,
                [this, pPicture](const QPoint& pt) { ShowPaneMenu(pPicture->mapToGlobal(pt)); });
    }
    m_listFilename.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_listFilename, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
        // The point is in viewport coordinates. Over empty space indexAt is invalid, which becomes
        // row -1.
        const QModelIndex index = m_listFilename.indexAt(pt);
        ShowListMenu(m_listFilename.viewport()->mapToGlobal(pt), index.isValid() ? index.row() : -1);
    });
}
