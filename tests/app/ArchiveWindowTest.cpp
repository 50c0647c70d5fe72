// "Save card to PC..." in the window: the folder asked through the dialog seam, the archive on
// its own thread with its progress line, the closing message, the list's marks for what the
// archive holds (and not for a recording changed since), and a failure said as such.
#include "tests/app/ViewerTestUtil.h"
#include "tests/evidence/ArchiveTestUtil.h"

#include "app/EvidenceTools.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace viewer_test;

namespace {

QAction* SaveEntry(QMenu* pMenu)
{
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->text() == QStringLiteral("Save card to PC..."))
            return pAction;
    }
    return nullptr;
}

// Runs the menu entry with the folder answered, waits for the archive and its message.
QString SaveCard(CSamplePlayerDlg& dlg, const QString& strFolder, QString* pStatus = nullptr, bool bCancel = false)
{
    TakeShownMessages();
    QMenu* pMenu = dlg.BuildPaneMenu();
    QAction* pSave = SaveEntry(pMenu);
    EXPECT_TRUE(pSave && pSave->isEnabled());
    if (!pSave) {
        delete pMenu;
        return {};
    }
    PushFileDialogAnswer(strFolder);
    PushMessageBoxAnswer(IDOK);
    pSave->trigger();
    delete pMenu;
    if (pStatus && TestView::ArchiveJob(dlg) && TestView::ArchiveJob(dlg)->ProgressDialog()) {
        if (auto* pLabel = TestView::ArchiveJob(dlg)->ProgressDialog()->findChild<QLabel*>(QStringLiteral("status")))
            *pStatus = pLabel->text();
    }
    if (bCancel && TestView::ArchiveJob(dlg) && TestView::ArchiveJob(dlg)->ProgressDialog()) {
        if (auto* pButton = TestView::ArchiveJob(dlg)->ProgressDialog()->findChild<QPushButton*>(QStringLiteral("cancel")))
            pButton->click();
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return TestView::ArchiveJob(dlg) && TestView::ArchiveJob(dlg)->IsDone() && PendingMessageBoxAnswers() == 0; }, 60000));
    const std::vector<CShownMessage> shown = TakeShownMessages();
    return shown.empty() ? QString() : shown.back().strText;
}

} // namespace

TEST(ArchiveRules, ProgressLineGivesFilesMegabytesSpeedAndTimeLeft)
{
    struct {
        int files, total;
        std::int64_t bytes, allBytes, ms;
        const char* text;
    } const cases[] = {
        {2, 9, 50000000, 100000000, 10000, "File 3 of 9,  50.0 of 100.0 MB\n5.0 MB/s,  0:10 left"},
        {9, 9, 100000000, 100000000, 20000, "File 9 of 9,  100.0 of 100.0 MB\n5.0 MB/s,  0:00 left"},
        {0, 4, 0, 3000000000, 0, "File 1 of 4,  0.0 of 3000.0 MB\n0.0 MB/s,  - left"},
        {1, 4, 1000000, 181000000, 1000, "File 2 of 4,  1.0 of 181.0 MB\n1.0 MB/s,  3:00 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CArchiveTools::ProgressText(c.files, c.total, c.bytes, c.allBytes, c.ms).toStdString(), c.text);
}

class ArchiveWindowTest : public ViewerTest {};

TEST_F(ArchiveWindowTest, SavesTheCardMarksTheListAndSaysWhatFailed)
{
    {
        // No card chosen: nothing to save.
        CSamplePlayerDlg& dlg = Start();
        QMenu* pMenu = dlg.BuildPaneMenu();
        ASSERT_NE(SaveEntry(pMenu), nullptr);
        EXPECT_FALSE(SaveEntry(pMenu)->isEnabled());
        delete pMenu;
        m_pDlg.reset();
    }
    const fs::path card = SampleCard("QT350SD", "--seconds 1 --recordings 2 --front 256x144 --rear 128x72 --crf 35 --preset ultrafast");
    CSamplePlayerDlg& dlg = StartOn(card);
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(List(dlg).IsArchived(i));

    CScratchFolder dest("window-archive");
    dlg.SetProgressDelayMs(0);
    QString strStatus;
    const QString strSaved = SaveCard(dlg, QString::fromStdString(dest.Path().string()), &strStatus);
    const std::string archive = dest / "QT350SD";
    EXPECT_TRUE(strStatus.startsWith(QStringLiteral("File "))) << strStatus.toStdString();
    EXPECT_EQ(strSaved, QStringLiteral("The card is saved in %1\n\nCopied and checked: 9 file(s)\nAlready saved and unchanged: 0 file(s)")
                            .arg(QString::fromStdString(archive)));
    ArchiveTest::ExpectWholeArchive(archive, card.string());
    EXPECT_NE(ArchiveTest::ReadText(ConfigFile()).find("archive_folder=" + dest.Path().string()), std::string::npos);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(List(dlg).IsArchived(i)) << i;
        EXPECT_TRUE(List(dlg).GetItemText(i, CRecordingListCtrl::kColumnSize).endsWith(QStringLiteral(" \u2713")));
    }

    // A recording that changed on the card since is no longer marked; the event view is.
    const std::string changed = List(dlg).GetItemPath(0).toStdString();
    {
        std::ofstream(changed, std::ios::app | std::ios::binary) << "more";
    }
    Click(dlg, IDC_BUTTON_DRIVING);
    EXPECT_FALSE(List(dlg).IsArchived(0));
    EXPECT_TRUE(List(dlg).IsArchived(1));
    Click(dlg, IDC_BUTTON_EVENT);
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_TRUE(List(dlg).IsArchived(0));

    // The archive opens like a card, and holds what it lists.
    TestView::SetCard(dlg, archive);
    Click(dlg, IDC_BUTTON_ALL);
    ASSERT_EQ(List(dlg).GetItemCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(List(dlg).IsArchived(i)) << i;
    TestView::SetCard(dlg, card.string());

    // A folder that cannot take the archive: the message says it stopped and what is not saved.
    const std::string blocked = dest / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    const QString strFailed = SaveCard(dlg, QString::fromStdString(blocked));
    EXPECT_TRUE(strFailed.startsWith(QStringLiteral("Saving stopped: cannot make the folder"))) << strFailed.toStdString();
    EXPECT_NE(strFailed.indexOf(QStringLiteral("Not copied: 9 file(s).")), -1) << strFailed.toStdString();

    // Cancel while a long recording is copied: nothing of it stays, and the message says so.
    const fs::path big = TestRoot() / "BIGSD";
    WriteFile(big / "DRIVING/REC_20240101_000000_D.AVI", std::size_t{512} << 20);
    TestView::SetCard(dlg, big.string());
    const QString strCancelled = SaveCard(dlg, QString::fromStdString(dest.Path().string()), nullptr, true);
    EXPECT_TRUE(strCancelled.startsWith(QStringLiteral("Saving stopped: cancelled"))) << strCancelled.toStdString();
    EXPECT_NE(strCancelled.indexOf(QStringLiteral("Not copied: 1 file(s).")), -1) << strCancelled.toStdString();
    EXPECT_TRUE(ArchiveTest::ArchiveFiles(dest / "BIGSD").empty());
    EXPECT_TRUE(fs::is_empty(dest / "BIGSD/DRIVING"));
}
