// The window's keys as a user finds them: tooltips that name them, the key list (F1, menu), the
// keys of the buttons, the Tab walk through the controls and Esc.
#include "tests/app/ViewerTestUtil.h"

#include "library/ResString.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QMenu>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace viewer_test;

namespace {

// What the help text and the README promise: each button's key.
struct SButtonKey {
    int nId;
    const char* pszKey;
};
const SButtonKey kButtonKeys[] = {
    {1006, "Space"}, {1120, "Space"}, {1009, "Left"}, {1010, "Right"}, {1005, "Page Down"}, {1008, "Page Up"},
    {1007, "End"}, {1023, "M"}, {1018, "Enter"}, {1025, "Enter"}, {1017, "C"}, {1097, "R"}, {1100, "V"},
    {1099, "A"}, {1101, "X"}, {1236, "F"}, {1121, "Z"}, {1152, "1"}, {1150, "2"}, {1151, "3"}, {1153, "4"},
    {1154, "5"}, {1012, "F2"}, {1016, "F3"}, {1000, "-"}, {1001, "Q"},
};

QWidget* Control(CSamplePlayerDlg& dlg, int nId) { return dlg.findChild<QWidget*>(QString::number(nId)); }

QString FocusId(CSamplePlayerDlg& dlg)
{
    QWidget* pFocus = dlg.focusWidget();
    return pFocus ? pFocus->objectName() : QString();
}

} // namespace

// In both languages every button's tooltip names its key, and the key list holds that key with
// the same words; F1 shows the list and Esc closes it.
TEST_F(ViewerTest, EveryButtonNamesItsKeyAndTheKeyListShowsThemAll)
{
    for (const char* pszLang : {"C", "ko_KR.UTF-8"}) {
        SCOPED_TRACE(pszLang);
        SetLanguage(pszLang);
        m_pDlg.reset();
        CSamplePlayerDlg& dlg = Start();
        const auto rows = CSamplePlayerDlg::KeyListRows();
        for (const SButtonKey& button : kButtonKeys) {
            SCOPED_TRACE(button.nId);
            const QString strTip = Control(dlg, button.nId)->toolTip();
            const QString strSuffix = QStringLiteral(" (%1)").arg(QLatin1String(button.pszKey));
            ASSERT_TRUE(strTip.endsWith(strSuffix)) << strTip.toStdString();
            const QString strAction = strTip.chopped(strSuffix.size());
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                return row.first == QLatin1String(button.pszKey) && row.second == strAction;
            })) << strTip.toStdString();
        }
        // The study and evidence keys, F1, Tab and Esc are listed too.
        for (const char* pszKey : {", .", "[ ]", "B", "G", "I", "O", "E", "S", "T", "F1", "Tab", "Esc", "Up", "Down"})
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.first == QLatin1String(pszKey); }))
                << pszKey;

        QTest::keyClick(&dlg, Qt::Key_F1);
        ASSERT_TRUE(TestView::KeyListDialog(dlg));
        EXPECT_TRUE(TestView::KeyListDialog(dlg)->isVisible());
        EXPECT_EQ(TestView::KeyListDialog(dlg)->windowTitle(), LoadLangString(854, 855));
        auto* pTable = TestView::KeyListDialog(dlg)->findChild<QTableWidget*>();
        ASSERT_NE(pTable, nullptr);
        EXPECT_EQ(pTable->rowCount(), static_cast<int>(rows.size()));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(TestView::KeyListDialog(dlg) && TestView::KeyListDialog(dlg)->isVisible());
        EXPECT_TRUE(dlg.isVisible());

        // The big picture's menu reaches it as well.
        std::unique_ptr<QMenu> pMenu(dlg.BuildPaneMenu());
        QAction* pKeys = nullptr;
        for (QAction* pAction : pMenu->actions())
            if (pAction->text() == LoadLangString(856, 857))
                pKeys = pAction;
        ASSERT_NE(pKeys, nullptr);
        pKeys->trigger();
        EXPECT_TRUE(TestView::KeyListDialog(dlg) && TestView::KeyListDialog(dlg)->isVisible());
        TestView::KeyListDialog(dlg)->close();
    }
}

// The keys of the buttons that had none do what a click does.
TEST_F(ViewerTest, TheButtonsKeysDoWhatTheirClicksDo)
{
    const fs::path card = SampleCard("card", "");
    CSamplePlayerDlg& dlg = StartOn(card);
    struct Case {
        Qt::Key key;
        const char* pszFirstRow;   // the list's first row afterwards (the card maker's names)
        int nRows;
    };
    for (const Case& c : {Case{Qt::Key_2, "EVENT_", 2}, Case{Qt::Key_3, "PARKING_", 2}, Case{Qt::Key_4, "USER_", 2},
                          Case{Qt::Key_5, "USER_", 8}, Case{Qt::Key_1, "REC_", 2}}) {
        QTest::keyClick(&dlg, c.key);
        EXPECT_EQ(List(dlg).GetItemCount(), c.nRows) << c.pszFirstRow;
        EXPECT_TRUE(List(dlg).GetItemText(0, 0).startsWith(QLatin1String(c.pszFirstRow))) << c.pszFirstRow;
    }

    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MUTE).GetCheck(), 0);
    QTest::keyClick(&dlg, Qt::Key_M);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MUTE).GetCheck(), 1);
    QTest::keyClick(&dlg, Qt::Key_M);
    EXPECT_EQ(SkinButton(dlg, IDC_BUTTON_MUTE).GetCheck(), 0);

    PlayRow(dlg, 0);
    ASSERT_TRUE(dlg.IsPlayerOpen());
    TakeAskedSaveFileNames();
    PushFileDialogAnswer(QString());
    QTest::keyClick(&dlg, Qt::Key_C);
    EXPECT_EQ(TakeAskedSaveFileNames().size(), 1) << "C asks where to save the capture";
    QTest::keyClick(&dlg, Qt::Key_End);
    EXPECT_FALSE(dlg.IsPlayerOpen());

    TakeShownMessages();
    PushMessageBoxAnswer(IDNO);
    QTest::keyClick(&dlg, Qt::Key_Q);
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strText, QStringLiteral("Are you sure you want to quit?"));
    EXPECT_TRUE(dlg.isVisible());

    // Esc leaves full screen.
    QTest::keyClick(&dlg, Qt::Key_Return);
    ASSERT_EQ(TestView::ViewMode(dlg), 2);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(TestView::ViewMode(dlg), 1);
    EXPECT_TRUE(dlg.isVisible());
}

// Tab walks the list, the kinds of recording and the controls left to right, skipping what is
// disabled; Shift+Tab walks back. Space presses the button reached, and in the list Down and
// Enter choose and play a row. Esc ends the walk: the keys belong to the window again.
TEST_F(ViewerTest, TabWalksTheControlsInOrderAndSpaceAndEnterActOnThem)
{
    const fs::path card = SampleCard("card", "");
    CSamplePlayerDlg& dlg = StartOn(card);
    List(dlg).setFocus();
    // No recording is open: the pane buttons are disabled and skipped.
    const QStringList expected = {"1152", "1150", "1151", "1153", "1154", "1012", "1007", "1005", "1009", "1006",
                                  "1010", "1008", "1017", "1016", "1023", "1236", "1018", "1000", "1001"};
    QStringList walked;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
        walked << FocusId(dlg);
    }
    EXPECT_EQ(walked, expected);
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(FocusId(dlg), "1000");
    QWidget* pFrame = dlg.findChild<QWidget*>("focusFrame");
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_TRUE(pFrame->geometry().contains(Button(dlg, IDC_BUTTON_MINIMIZE).geometry())) << "the frame shows where the focus is";

    // Back to the event button and press it with Space: the event recordings are listed.
    while (FocusId(dlg) != "1150")
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Space);
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_TRUE(List(dlg).GetItemText(0, 0).startsWith("EVENT_"));

    // Into the list: Down moves to the second row, Enter plays it.
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(FocusId(dlg), "1013");
    List(dlg).setCurrentItem(List(dlg).topLevelItem(0));
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Down);
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(TestView::PlayingRow(dlg), 1);
    EXPECT_TRUE(dlg.IsPlayerOpen());
    EXPECT_EQ(TestView::ViewMode(dlg), 1) << "Enter in the list plays the row, not full screen";

    // Esc ends the walk: Up is the volume again, not the list.
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(pFrame->isVisible());
    const int nVolume = Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos();
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Down);
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos(), std::max(nVolume - 5, 0));
    EXPECT_EQ(TestView::PlayingRow(dlg), 1);
}
