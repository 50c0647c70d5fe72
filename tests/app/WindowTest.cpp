// The main window at start-up, its preferences, its quit question, the recording list and the
// drive dialog.
#include "tests/app/ViewerTestUtil.h"

#include "app/SelectDriveDlg.h"
#include "library/ResString.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "resources/WindowControls.h"
#include "tests/platform/FakeSysfs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTest>

using namespace viewer_test;

namespace {

// Finds a main-window control by its object name, which is its decimal id. A missing control
// records a non-fatal failure naming the id and returns an empty QRect, so the caller's comparison
// fails instead of crashing.
QRect Geometry(CSamplePlayerDlg& dlg, int nId)
{
    QWidget* pWidget = dlg.findChild<QWidget*>(QString::number(nId));
    EXPECT_NE(pWidget, nullptr) << nId;
    return pWidget ? pWidget->geometry() : QRect();
}

// Uses isVisibleTo the dialog, so the answer depends only on the control and its ancestors up to
// the dialog, not on whether the dialog is on screen. A control that doesn't exist counts as not
// visible.
bool Visible(CSamplePlayerDlg& dlg, int nId)
{
    QWidget* pWidget = dlg.findChild<QWidget*>(QString::number(nId));
    return pWidget && pWidget->isVisibleTo(&dlg);
}

// The drive dialog's controls, by their names.
template <class T>
T* DriveControl(CSelectDriveDlg& dialog, const char* pszName)
{
    // findChild searches all descendants by type and object name and returns null when nothing
    // matches. The callers below dereference the result, so each named control must exist in the
    // drive dialog.
    return dialog.findChild<T*>(QString::fromLatin1(pszName));
}
QComboBox* DriveCombo(CSelectDriveDlg& dialog) { return DriveControl<QComboBox>(dialog, "drive"); }
QLabel* DriveLabel(CSelectDriveDlg& dialog) { return DriveControl<QLabel>(dialog, "label"); }
QLabel* DriveNote(CSelectDriveDlg& dialog) { return DriveControl<QLabel>(dialog, "note"); }
QPushButton* DriveOk(CSelectDriveDlg& dialog) { return DriveControl<QPushButton>(dialog, "ok"); }
QPushButton* DriveFolder(CSelectDriveDlg& dialog) { return DriveControl<QPushButton>(dialog, "folder"); }

// Reads one key of the [config] section through the profile-file call. "missing" comes back when
// the key is absent, and the 32-byte buffer bounds the value, which is ample for the slider
// numbers compared here.
std::string ReadConfig(const fs::path& file, const char* key)
{
    char buffer[32] = {};
    GetPrivateProfileString("config", key, "missing", buffer, sizeof buffer, file.c_str());
    return buffer;
}

} // namespace

// Checks the start-up state: fixed size, frameless flag and title, every table control at its
// rectangle and visibility, play shown with pause hidden, four raw-id controls disabled, blank
// panes, and only the map timer running with no row playing.
TEST_F(ViewerTest, StartsFramelessAtItsSizeWithEveryControlInPlace)
{
    CSamplePlayerDlg& dlg = Start();
    EXPECT_EQ(dlg.size(), QSize(975, 635));
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Orvale QT350 PC Viewer"));

    // Every control at its place in the window's table; the sliders keep their channel's height.
    for (const WindowControl& control : WindowControls()) {
        SCOPED_TRACE(control.pszMember);
        // Controls whose layout is neither Shown nor Placed get no geometry check. Hidden ones are
        // checked only for being invisible.
        if (control.kind == WindowControlKind::Slider) {
            EXPECT_EQ(Geometry(dlg, control.nId).topLeft(), control.rcNormal.topLeft());
        } else if (control.layout == WindowControlLayout::Shown || control.layout == WindowControlLayout::Placed) {
            EXPECT_EQ(Geometry(dlg, control.nId), control.rcNormal);
        }
        if (control.layout == WindowControlLayout::Shown) {
            EXPECT_TRUE(Visible(dlg, control.nId));
        }
        if (control.layout == WindowControlLayout::Hidden) {
            EXPECT_FALSE(Visible(dlg, control.nId));
        }
    }
    EXPECT_TRUE(Visible(dlg, IDC_BUTTON_PLAY));
    EXPECT_FALSE(Visible(dlg, IDC_BUTTON_PAUSE));
    // These four controls are looked up by raw id and dereferenced directly, so each must exist as
    // a child of the window.
    for (int nId : {1097, 1101, 1099, 1100})
        EXPECT_FALSE(dlg.findChild<QWidget*>(QString::number(nId))->isEnabled()) << nId;
    // Nothing is playing: both panes are blank.
    EXPECT_EQ(FrontPane(dlg).size(), QSize(0, 0));
    EXPECT_EQ(RearPane(dlg).size(), QSize(0, 0));
    // Only the map timer runs at start-up, while the playback timer stays off until something
    // plays. A PlayingRow of -1 means no list row is marked as playing.
    EXPECT_TRUE(dlg.IsTimerRunning(CSamplePlayerDlg::kTimerMap));
    EXPECT_FALSE(dlg.IsTimerRunning(CSamplePlayerDlg::kTimerPlayback));
    EXPECT_EQ(TestView::PlayingRow(dlg), -1);
}

// One language's expected header texts and widths for the six list columns. A width of 0 means the
// column must be hidden rather than sized.
struct ColumnCase {
    const char* pszLang;
    const char* pszHeaders[6];
    int nWidths[6];
};

class ViewerColumnsTest : public ViewerTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(ViewerColumnsTest, ColumnsFollowTheLanguage)
{
    const ColumnCase& c = GetParam();
    // The language is set before Start, so the window is built under that locale.
    SetLanguage(c.pszLang);
    CSamplePlayerDlg& dlg = Start();
    CRecordingListCtrl& list = List(dlg);
    ASSERT_EQ(list.columnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.headerItem()->text(i), QString::fromUtf8(c.pszHeaders[i])) << i;
        // Hidden columns are checked only for being hidden, because a hidden column's width is not
        // compared.
        if (c.nWidths[i] == 0)
            EXPECT_TRUE(list.isColumnHidden(i)) << i;
        else
            EXPECT_EQ(list.columnWidth(i), c.nWidths[i]) << i;
    }
    // Headers can't be clicked, and exactly one whole row can be selected at a time.
    EXPECT_FALSE(list.header()->sectionsClickable());
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    // The window title is the same in every language.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Orvale QT350 PC Viewer"));
}

// ja_JP expects the same English headers and widths as "C". Only Korean has its own texts and
// narrower Type, Date and Rear columns (40, 130 and 40 instead of 60, 180 and 60). In every case
// the first and last columns are hidden. Test names take the locale's first two characters: "C",
// "ja" and "ko".
INSTANTIATE_TEST_SUITE_P(
    Languages, ViewerColumnsTest,
    ::testing::Values(ColumnCase{"C", {"FileName", "Type", "Date", "Rear", "Size", "Path"}, {0, 60, 180, 60, 90, 0}},
                      ColumnCase{"ja_JP.UTF-8", {"FileName", "Type", "Date", "Rear", "Size", "Path"}, {0, 60, 180, 60, 90, 0}},
                      ColumnCase{"ko_KR.UTF-8", {"파일이름", "종류", "날짜", "후방", "크기", "경로"}, {0, 40, 130, 40, 90, 0}}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.pszLang).substr(0, 2); });

// Korean is the camera users' first language: its texts must show as letters, not boxes. Every
// character must have a glyph in the font its widget draws with. Pictures of the Korean window
// and drive dialog are left in the test data folder for the README.
// The normal window is drawn for one size: a window manager's resize, larger or smaller, is
// refused, and full screen still fills the screen and comes back to that size.
TEST_F(ViewerTest, TheNormalWindowKeepsItsDesignedSize)
{
    // Minimum and maximum both equal the designed size, which locks the normal window.
    // processEvents lets each resize request be handled before the check. The three sizes cover
    // larger, smaller, and a change in height only.
    const QSize designed(975, 635);
    CSamplePlayerDlg& dlg = Start();
    EXPECT_EQ(dlg.minimumSize(), designed);
    EXPECT_EQ(dlg.maximumSize(), designed);
    for (const QSize size : {QSize(1400, 900), QSize(500, 300), QSize(975, 300)}) {
        dlg.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(dlg.size(), designed) << size.width() << "x" << size.height();
    }
    // Full screen fills the screen's available geometry. Restore must bring back both the size and
    // the maximum, so a later resize is refused again.
    Click(dlg, IDC_BUTTON_FULLSCREEN);
    QApplication::processEvents();
    const QRect rcScreen = dlg.screen()->availableGeometry();
    EXPECT_EQ(dlg.size(), rcScreen.size());
    Click(dlg, IDC_BUTTON_RESTORE);
    QApplication::processEvents();
    EXPECT_EQ(dlg.size(), designed);
    EXPECT_EQ(dlg.maximumSize(), designed);
}

TEST_F(ViewerTest, KoreanTextsHaveTheirGlyphsInTheFontsTheyAreDrawnWith)
{
    SetLanguage("ko_KR.UTF-8");
    // Collects every non-space character that the font's metrics report as absent. An empty result
    // means every glyph exists, and comparing as std::string prints the missing characters when
    // the check fails.
    const auto missing = [](const QFont& font, const QString& text) {
        const QFontMetrics metrics(font);
        QString out;
        for (const QChar ch : text)
            if (!ch.isSpace() && !metrics.inFont(ch))
                out += ch;
        return out;
    };
    // True when at least one character is in the Hangul script. This keeps a text that came out in
    // English from passing the glyph check trivially.
    const auto isKorean = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.script() == QChar::Script_Hangul; });
    };
    // Messages from start-up are taken away here, so the count below covers only the EVENT click.
    CSamplePlayerDlg& dlg = StartOn(SampleCard("card", ""));
    TakeShownMessages();

    QHeaderView* pHeader = List(dlg).header();
    for (int i = 0; i < List(dlg).columnCount(); ++i) {
        const QString text = List(dlg).headerItem()->text(i);
        EXPECT_TRUE(isKorean(text)) << i;
        EXPECT_EQ(missing(pHeader->font(), text).toStdString(), "") << "header " << i << " in " << pHeader->font().family().toStdString();
    }

    // A card folder that doesn't exist makes EVENT show the not-found message. The queued IDOK
    // answers it, and its text is checked in the font QMessageBox takes from the application.
    TestView::SetCard(dlg, (TestRoot() / "nowhere").string());
    PushMessageBoxAnswer(IDOK);
    Click(dlg, IDC_BUTTON_EVENT);
    const std::vector<CShownMessage> shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(isKorean(shown[0].strText));
    EXPECT_EQ(missing(QApplication::font("QMessageBox"), shown[0].strText).toStdString(), "");

    // Every Korean text of the tables, in the font the dialogs inherit.
    for (unsigned int nId = 300; nId < 800; ++nId) {
        const QString text = LoadResString(nId);
        if (isKorean(text)) {
            EXPECT_EQ(missing(QApplication::font(), text).toStdString(), "") << nId;
        }
    }

    QImage dialogPicture;
    // The script runs in place of the dialog's own interaction. It checks the label, note and both
    // button texts, types a long path, shows the dialog so it paints, grabs it, and returns
    // IDCANCEL so no card is chosen.
    CSelectDriveDlg::SetScript([&](CSelectDriveDlg& dialog) {
        for (QWidget* pWidget : std::initializer_list<QWidget*>{DriveLabel(dialog), DriveNote(dialog), DriveOk(dialog),
                                                                DriveFolder(dialog)}) {
            const QString text = pWidget->property("text").toString();
            EXPECT_TRUE(isKorean(text)) << pWidget->metaObject()->className();
            EXPECT_EQ(missing(pWidget->font(), text).toStdString(), "") << text.toStdString();
        }
        DriveCombo(dialog)->setEditText(QStringLiteral("/media/driver/QT350 SD CARD"));
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialogPicture = dialog.grab().toImage();
        dialog.hide();
        return IDCANCEL;
    });
    // With no card remembered, OPEN asks through the drive dialog, so the script above runs. The
    // script is cleared right after, so later clicks don't reuse it.
    TestView::SetCard(dlg, {});
    Click(dlg, IDC_BUTTON_OPEN);
    CSelectDriveDlg::SetScript(nullptr);

    TestView::SetCard(dlg, SampleCard("card", "").string());
    Click(dlg, IDC_BUTTON_ALL);
    // The 200 ms wait lets the listed window paint before its picture is grabbed.
    QTest::qWait(200);
    const fs::path pictures = fs::path(QT350_TEST_DATA_DIR);
    EXPECT_TRUE(dlg.GrabWindow().save(QString::fromStdString((pictures / "viewer-korean.png").string())));
    EXPECT_TRUE(dialogPicture.save(QString::fromStdString((pictures / "drive-dialog-korean.png").string())));
}

// File content written before start, and the slider positions expected after reading it. The same
// values must be written back when the quit question is asked.
struct ConfigCase {
    const char* pszContent;   // nullptr: no file at all
    int nVolume;
    int nBrightness;
};

std::string ConfigCaseName(const ::testing::TestParamInfo<ConfigCase>& info)
{
    // Names are picked by case index, so this array must list one name per case, in the order of
    // the Values below.
    static const char* const names[] = {"NoFile", "Substitutes", "TooLarge", "TooSmall", "CaseSpacesCrlfText",
                                        "NoFinalNewline"};
    return names[info.index];
}

class ViewerConfigTest : public ViewerTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ViewerConfigTest, PreferencesAreReadClampedAndSavedOnQuit)
{
    const ConfigCase& c = GetParam();
    // With content, the file is written before Start. With none, start must create the file and
    // leave it empty, as checked below.
    if (c.pszContent) {
        fs::create_directories(ConfigFile().parent_path());
        std::ofstream(ConfigFile()) << c.pszContent;
    }
    CSamplePlayerDlg& dlg = Start();
    ASSERT_TRUE(fs::exists(ConfigFile()));
    if (!c.pszContent) {
        EXPECT_EQ(fs::file_size(ConfigFile()), 0u);
    }
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_VOLUME).GetSliderPos(), c.nVolume);
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_BRIGHTNESS).GetSliderPos(), c.nBrightness);

    // Close is answered No, yet the file is read back afterwards. So the preferences are saved
    // when the question is asked, not only when the window really goes away.
    TakeShownMessages();
    PushMessageBoxAnswer(IDNO);
    Button(dlg, IDC_BUTTON_CLOSE).click();
    EXPECT_EQ(ReadConfig(ConfigFile(), "volume"), std::to_string(c.nVolume));
    EXPECT_EQ(ReadConfig(ConfigFile(), "brightness"), std::to_string(c.nBrightness));
}

// Traces: no file gives the defaults 50 and 0. -200 for both also gives 50 and 0, not the limits.
// 150 and 9 clamp to 99 and 5, and -3 and -9 clamp to 0 and -5. An upper-case section, spaced key
// and CRLF still read volume 20, while brightness "x" reads as 0. A last line without a newline
// still reads 7.
INSTANTIATE_TEST_SUITE_P(Values, ViewerConfigTest,
                         ::testing::Values(ConfigCase{nullptr, 50, 0},
                                           ConfigCase{"[config]\nvolume=-200\nbrightness=-200\n", 50, 0},
                                           ConfigCase{"[config]\nvolume=150\nbrightness=9\n", 99, 5},
                                           ConfigCase{"[config]\nvolume=-3\nbrightness=-9\n", 0, -5},
                                           ConfigCase{"[CONFIG]\r\nVolume = 20\r\nbrightness=x\r\n", 20, 0},
                                           ConfigCase{"; mine\n[config]\nmap_host=\nvolume=7", 7, 0}),
                         ConfigCaseName);

// Only volume is rewritten (10 becomes 33), and the absent brightness is appended as 0. The
// comment line, the empty map_host line and their order stay as they were, and the file ends with
// a newline.
TEST_F(ViewerTest, SavingKeepsTheOtherLinesOfThePreferences)
{
    fs::create_directories(ConfigFile().parent_path());
    std::ofstream(ConfigFile()) << "; kept\n[config]\nmap_host=\nvolume=10\n";
    CSamplePlayerDlg& dlg = Start();
    Slider(dlg, IDC_SLIDER_VOLUME).SetSliderPos(33);
    PushMessageBoxAnswer(IDNO);
    Click(dlg, IDC_BUTTON_CLOSE);
    std::ifstream in(ConfigFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "; kept\n[config]\nmap_host=\nvolume=33\nbrightness=0\n");
}

struct QuitCase {
    const char* pszLang;
    int nAnswer;
    const char* pszText;
    const char* pszCaption;
};

class ViewerQuitTest : public ViewerTest, public ::testing::WithParamInterface<QuitCase> {};

// The question must appear exactly once, in the locale's text and caption, with the exact flag
// value compared below. Only Yes hides the window. The config file exists whatever the answer.
TEST_P(ViewerQuitTest, TheQuestionDecides)
{
    const QuitCase& c = GetParam();
    SetLanguage(c.pszLang);
    CSamplePlayerDlg& dlg = Start();
    TakeShownMessages();
    PushMessageBoxAnswer(c.nAnswer);
    Button(dlg, IDC_BUTTON_CLOSE).click();
    const std::vector<CShownMessage> shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strText, QString::fromUtf8(c.pszText));
    EXPECT_EQ(shown[0].strCaption, QString::fromUtf8(c.pszCaption));
    EXPECT_EQ(shown[0].nFlags, 0x84);
    EXPECT_EQ(dlg.isVisible(), c.nAnswer != IDYES);
    // Nothing was played, so the playback timer is off in every case.
    EXPECT_FALSE(dlg.IsTimerRunning(CSamplePlayerDlg::kTimerPlayback));
    // Yes tears the window down: its timers stop with it.
    EXPECT_EQ(dlg.IsTimerRunning(CSamplePlayerDlg::kTimerMap), c.nAnswer != IDYES);
    EXPECT_TRUE(fs::exists(ConfigFile()));
}

INSTANTIATE_TEST_SUITE_P(Answers, ViewerQuitTest,
                         ::testing::Values(QuitCase{"C", IDYES, "Are you sure you want to quit?", "Select"},
                                           QuitCase{"C", IDNO, "Are you sure you want to quit?", "Select"},
                                           QuitCase{"ko_KR.UTF-8", IDYES, "종료 하시겠습니까?", "선택"}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             // Builds names such as "C_Yes", "C_No" and "ko_Yes" from the locale
                             // prefix and the answer.
                             return std::string(info.param.pszLang).substr(0, 2) +
                                    (info.param.nAnswer == IDYES ? "_Yes" : "_No");
                         });

TEST_F(ViewerTest, EscapeDoesNotCloseTheWindow)
{
    CSamplePlayerDlg& dlg = Start();
    // Escape is sent both to the focused list and to the window itself. Neither may close it.
    QTest::keyClick(&List(dlg), Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(ViewerTest, DraggingTheBackgroundMovesTheWindowAndControlsDoNot)
{
    // The window is placed at a known position first, so the drag's delta can be checked exactly.
    CSamplePlayerDlg& dlg = Start();
    dlg.move(100, 100);
    const QPoint start = dlg.pos();
    // A press on the background and a move drag the window along.
    QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(300, 20));
    // The move carries the held left button in its button mask and a global position mapped from
    // the window. The press at (300,20) and the move to (330,45) must shift the window by (30,25).
    QMouseEvent move(QEvent::MouseMove, QPointF(330, 45), dlg.mapToGlobal(QPointF(330, 45)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &move);
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(330, 45));
    EXPECT_EQ(dlg.pos(), start + QPoint(30, 25));
    // A press on a button is the button's.
    const QPoint before = dlg.pos();
    // The same gesture started inside the STOP button, from (5,5) to (40,40), must leave the
    // window where it was.
    QTest::mousePress(&Button(dlg, IDC_BUTTON_STOP), Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move2(QEvent::MouseMove, QPointF(40, 40), Button(dlg, IDC_BUTTON_STOP).mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Button(dlg, IDC_BUTTON_STOP), &move2);
    QTest::mouseRelease(&Button(dlg, IDC_BUTTON_STOP), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(dlg.pos(), before);
}

// ---- the recording list ----------------------------------------------------------------------

TEST_F(ViewerTest, ListShowsRecordingsOnlyNewestFirstWithTheirColumns)
{
    // Builds a card of odd entries. The text file and the directory named x.AVI must be left out,
    // and names without the prefix-date pattern still list, with their whole name as kind and an
    // empty date.
    const fs::path card = TestRoot() / "odd-card";
    fs::remove_all(card);
    WriteFile(card / "DRIVING" / "b.AVI", 1023);
    WriteFile(card / "DRIVING" / "a.mp4", 1024000);
    WriteFile(card / "DRIVING" / "c.txt", 10);
    fs::create_directories(card / "DRIVING" / "x.AVI");
    WriteFile(card / "DRIVING" / "EVENT_20140714_153012_D.AVI", 10485760);
    WriteFile(card / "DRIVING" / "user_20131231_235959_F.mp4", 2048);
    WriteFile(card / "DRIVING" / "noname.avi", 0);

    CSamplePlayerDlg& dlg = Start();
    TakeShownMessages();
    TestView::SetCard(dlg, card.string());
    Click(dlg, IDC_BUTTON_DRIVING);
    // An existing folder lists without any message.
    EXPECT_TRUE(TakeShownMessages().empty());

    struct Row {
        const char* pszName;
        const char* pszKind;
        const char* pszDate;
        const char* pszRear;
        const char* pszSize;
    };
    // Byte order, descending: lower case after upper case.
    const Row rows[] = {
        {"user_20131231_235959_F.mp4", "MAN", "2013.12.31 23:59:59", "", "2"},
        {"noname.avi", "noname.avi", ".. ::", "", "0"},
        {"b.AVI", "b.AVI", ".. ::", "", "0"},
        {"a.mp4", "a.mp4", ".. ::", "", "1,000"},
        {"EVENT_20140714_153012_D.AVI", "EVT", "2014.07.14 15:30:12", "0", "10,240"},
    };
    // Traces: sizes are shown in units of 1024 bytes, rounded down, with a thousands comma. So
    // 1023 gives "0", 2048 gives "2", 1024000 gives "1,000" and 10485760 gives "10,240".
    // "EVENT_20140714_153012_D" gives kind EVT and date "2014.07.14 15:30:12", and "user_" gives
    // MAN despite its lower case.
    CRecordingListCtrl& list = List(dlg);
    ASSERT_EQ(list.GetItemCount(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < list.GetItemCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.GetItemText(i, 0), QString::fromUtf8(rows[i].pszName));
        EXPECT_EQ(list.GetItemText(i, 1), QString::fromUtf8(rows[i].pszKind));
        EXPECT_EQ(list.GetItemText(i, 2), QString::fromUtf8(rows[i].pszDate));
        EXPECT_EQ(list.GetItemText(i, 3), QString::fromUtf8(rows[i].pszRear));
        EXPECT_EQ(list.GetItemText(i, 4), QString::fromUtf8(rows[i].pszSize));
        // The hidden path column holds the full path, made from the card, the DRIVING folder and
        // the name.
        EXPECT_EQ(list.GetItemText(i, CRecordingListCtrl::kColumnPath), QString::fromStdString((card / "DRIVING" / rows[i].pszName).string()));
        // The kind column is drawn white on black in every row.
        EXPECT_EQ(list.topLevelItem(i)->foreground(1).color(), QColor(Qt::white));
        EXPECT_EQ(list.topLevelItem(i)->background(1).color(), QColor(Qt::black));
    }
    // The first row, the top of the list, is selected after listing.
    EXPECT_EQ(list.GetFirstSelected(), 0);
}

TEST_F(ViewerTest, EmptyFolderIsNoFailureAndMissingFolderForgetsTheDrive)
{
    const fs::path card = TestRoot() / "empty-card";
    fs::remove_all(card);
    // A DRIVING folder that exists but is empty lists nothing. It is not a failure, and the card
    // stays remembered.
    fs::create_directories(card / "DRIVING");
    CSamplePlayerDlg& dlg = Start();
    TakeShownMessages();
    TestView::SetCard(dlg, card.string());
    Click(dlg, IDC_BUTTON_DRIVING);
    EXPECT_EQ(List(dlg).GetItemCount(), 0);
    EXPECT_TRUE(TakeShownMessages().empty());
    EXPECT_FALSE(TestView::Card(dlg).empty());

    // For both EVENT and ALL, a folder that doesn't exist shows the not-found message with an
    // OK-only button set and forgets the card. The queued IDOK answers that message.
    for (int nButton : {IDC_BUTTON_EVENT, IDC_BUTTON_ALL}) {
        TestView::SetCard(dlg, (card / "nowhere").string());
        PushMessageBoxAnswer(IDOK);
        Click(dlg, nButton);
        EXPECT_EQ(List(dlg).GetItemCount(), 0);
        EXPECT_TRUE(TestView::Card(dlg).empty());
        const std::vector<CShownMessage> shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].strText, QStringLiteral("Blackbox info not found.\nPlease check location of drive"));
        // Only the low four bits, the button set, are compared, so other flag bits may vary.
        EXPECT_EQ(shown[0].nFlags & 0x0F, MB_OK);
    }
}

// ALL lists the groups in a fixed order: USER, then PARKING, EVENT and REC. Each group is sorted
// newest first by the time in its names, for example 070508 before 070505.
TEST_F(ViewerTest, AllViewListsUserParkingEventDrivingEachNewestFirst)
{
    const fs::path card = SampleCard("card", "");
    CSamplePlayerDlg& dlg = Start();
    TestView::SetCard(dlg, card.string());
    Click(dlg, IDC_BUTTON_ALL);
    QStringList names;
    for (int i = 0; i < List(dlg).GetItemCount(); ++i)
        names << List(dlg).GetItemText(i, 0);
    EXPECT_EQ(names, QStringList({"USER_20240309_070508_D.AVI", "USER_20240309_070505_D.AVI",
                                  "PARKING_20240309_071512_F.AVI", "PARKING_20240309_071509_F.AVI",
                                  "EVENT_20240309_070507_D.AVI", "EVENT_20240309_070504_D.AVI",
                                  "REC_20240309_070506_D.AVI", "REC_20240309_070503_D.AVI"}));
    EXPECT_EQ(List(dlg).GetFirstSelected(), 0);

    // The single views list one folder each.
    struct View {
        int nButton;
        const char* pszFirst;
    };
    // Each single view lists only its own folder. Its two recordings come newest first, so the
    // expected first row is the newer one.
    for (const View& view : {View{IDC_BUTTON_DRIVING, "REC_20240309_070506_D.AVI"},
                             View{IDC_BUTTON_EVENT, "EVENT_20240309_070507_D.AVI"},
                             View{IDC_BUTTON_PARKING, "PARKING_20240309_071512_F.AVI"},
                             View{IDC_BUTTON_MANUAL, "USER_20240309_070508_D.AVI"}}) {
        Click(dlg, view.nButton);
        ASSERT_EQ(List(dlg).GetItemCount(), 2);
        EXPECT_EQ(List(dlg).GetItemText(0, 0), QString::fromUtf8(view.pszFirst));
    }
}

// ---- the drive dialog ------------------------------------------------------------------------

class ViewerDriveTest : public ViewerTest {
protected:
    // Installs the fake sysfs as the drive dialog's volume source before any test starts the
    // window. Sources and volume sources are static on the dialog class, so they must be set per
    // test.
    void SetUp() override
    {
        ViewerTest::SetUp();
        m_pSys = std::make_unique<fake_sysfs::CFakeSysfs>("viewer-sysfs");
        CSelectDriveDlg::SetVolumeSources(m_pSys->Sources());
    }
    void TearDown() override
    {
        // The script and the sources are reset before the base teardown. The fake is destroyed
        // last, after the dialog's sources have been replaced.
        CSelectDriveDlg::SetScript(nullptr);
        CSelectDriveDlg::SetVolumeSources(CVolumeSources());
        TakeAskedSaveFileNames(); // drops unused answers too
        ViewerTest::TearDown();
        m_pSys.reset();
    }
    // A disk with one partition numbered partition, at a typical sysfs place.
    void AddPartition(const std::string& disk, const std::string& partition, const std::string& path,
                      const fake_sysfs::CDiskInfo& info = {false, false, "0"})
    {
        // The partition's name comes from the disk's file name: names starting with "mmcblk" take
        // "p1", others take "1". For example "mmcblk0" gives "mmcblk0p1" and "sda" gives "sda1".
        const std::string name = fs::path(path).filename().string();
        m_pSys->AddPartition(m_pSys->AddDisk(disk, path, info), partition,
                             name + (name.rfind("mmcblk", 0) == 0 ? "p1" : "1"));
    }
    void WriteMounts(const std::string& lines) { m_pSys->WriteMounts(lines); }

    std::unique_ptr<fake_sysfs::CFakeSysfs> m_pSys;
};

TEST_F(ViewerDriveTest, OffersRemovableVolumesSortedAndListsTheChosenCard)
{
    using namespace fake_sysfs;
    const fs::path card = SampleCard("card", "");
    // The two SATA disks hold / and /home, sdc is a USB stick, mmcblk0 is an SD card mounted at
    // the sample card, and sr0 is a CD drive with a disc. Only the SD card and the USB stick may
    // be offered.
    AddPartition("8:0", "8:1", SataDisk(1, "sda"));
    AddPartition("8:16", "8:17", SataDisk(2, "sdb"));
    AddPartition("8:32", "8:33", UsbDisk(2, "sdc"));
    AddPartition("179:0", "179:1", MmcDisk(0, "mmcblk0"), {false, false, "SD"});
    m_pSys->AddDisk("11:0", SataDisk(3, "sr0"), {true, true, "5"});
    // The lines follow the mountinfo layout: the third field is the device number and the fifth is
    // the mount point.
    WriteMounts("20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "22 20 8:17 / /home rw - ext4 /dev/sdb1 rw\n"
                "23 20 8:33 / /zz-stick rw - vfat /dev/sdc1 rw\n"
                "24 20 179:1 / " + card.string() + " rw - vfat /dev/mmcblk0p1 rw\n"
                "25 20 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n");
    QStringList entries;
    CSelectDriveDlg::SetScript([&](CSelectDriveDlg& dialog) {
        for (int i = 0; i < DriveCombo(dialog)->count(); ++i)
            entries << DriveCombo(dialog)->itemText(i);
        EXPECT_TRUE(DriveCombo(dialog)->isEditable());
        EXPECT_EQ(DriveCombo(dialog)->currentIndex(), 0);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Drive"));
        return IDOK;
    });
    CSamplePlayerDlg& dlg = Start();
    Click(dlg, IDC_BUTTON_OPEN);
    // Each entry gets " SD CARD" appended, and the card's entry sorts before "/zz-stick". The
    // remembered card keeps the suffix, yet its DRIVING folder still lists its two recordings.
    EXPECT_EQ(entries, QStringList({QString::fromStdString(card.string()) + " SD CARD", "/zz-stick SD CARD"}));
    EXPECT_EQ(TestView::Card(dlg), card.string() + " SD CARD");
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_EQ(List(dlg).GetItemText(0, 0), QStringLiteral("REC_20240309_070506_D.AVI"));

    // With a card remembered, OPEN lists it again without asking.
    entries.clear();
    // The list is emptied so the second OPEN must fill it again. The script never runs, which
    // leaves entries empty.
    List(dlg).DeleteAllItems();
    Click(dlg, IDC_BUTTON_OPEN);
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(List(dlg).GetItemCount(), 2);
}

// A card mounted at a folder whose name is not UTF-8 (a Latin-1 byte): the entry shows a stand-in
// character but keeps the mount table's bytes, so the chosen card lists.
TEST_F(ViewerDriveTest, AMountPointThatIsNotUtf8IsListedByItsBytes)
{
    using namespace fake_sysfs;
    const fs::path card = SampleCard("card-caf\xe9", "");
    AddPartition("179:0", "179:1", MmcDisk(0, "mmcblk0"), {false, false, "SD"});
    WriteMounts("20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "24 20 179:1 / " + card.string() + " rw - vfat /dev/mmcblk0p1 rw\n");
    QStringList entries;
    CSelectDriveDlg::SetScript([&](CSelectDriveDlg& dialog) {
        for (int i = 0; i < DriveCombo(dialog)->count(); ++i)
            entries << DriveCombo(dialog)->itemText(i);
        return IDOK;
    });
    CSamplePlayerDlg& dlg = Start();
    TakeShownMessages();
    Click(dlg, IDC_BUTTON_OPEN);
    // Only the entry's suffix is compared, because its displayed text need not match the mount
    // bytes. The remembered card and the item path are compared byte for byte.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral(" SD CARD")));
    EXPECT_EQ(TestView::Card(dlg), card.string() + " SD CARD");
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_EQ(List(dlg).GetItemPath(0).toStdString(), (card / "DRIVING" / "REC_20240309_070506_D.AVI").string());
    EXPECT_TRUE(TakeShownMessages().empty());
}

TEST_F(ViewerDriveTest, WithNoRemovableVolumeTheDialogStillOpensAndItsButtonPicksAFolder)
{
    using namespace fake_sysfs;
    // The system's own removable disk and a CD drive with a disc: nothing to offer.
    AddPartition("8:0", "8:1", UsbDisk(1, "sda"), {true, false, "0"});
    // F2 opens the same drive dialog as OPEN. The script checks the empty, editable combo and the
    // folder button's text.
    m_pSys->AddDisk("11:0", SataDisk(4, "sr0"), {true, true, "5"});
    WriteMounts("20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "26 20 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n");
    const fs::path card = SampleCard("card", "");
    int nShown = 0;
    CSelectDriveDlg::SetScript([&](CSelectDriveDlg& dialog) {
        ++nShown;
        EXPECT_EQ(DriveCombo(dialog)->count(), 0);
        EXPECT_TRUE(DriveCombo(dialog)->isEditable());
        EXPECT_TRUE(DriveCombo(dialog)->currentText().isEmpty());
        EXPECT_EQ(DriveFolder(dialog)->text(), QStringLiteral("Folder..."));
        // Cancelled in the folder dialog: the combo stays as it was.
        PushFileDialogAnswer(QString());
        DriveFolder(dialog)->click();
        EXPECT_TRUE(DriveCombo(dialog)->currentText().isEmpty());
        PushFileDialogAnswer(QString::fromStdString(card.string()));
        DriveFolder(dialog)->click();
        EXPECT_EQ(DriveCombo(dialog)->currentText(), QString::fromStdString(card.string()));
        return IDOK;
    });
    CSamplePlayerDlg& dlg = Start();
    TakeShownMessages();
    QTest::keyClick(&dlg, Qt::Key_F2);
    // The dialog was shown once, and the folder picked through it is taken as the card and listed.
    EXPECT_EQ(nShown, 1);
    EXPECT_TRUE(CSelectDriveDlg::LastWasShown());
    EXPECT_EQ(TestView::Card(dlg), card.string());
    EXPECT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_TRUE(TakeShownMessages().empty());

    // Confirmed empty: no card, the message says so and nothing is listed or remembered.
    CSelectDriveDlg::SetScript([](CSelectDriveDlg&) { return IDOK; });
    // With no card and an empty combo confirmed by OK, no card is set. The not-found message
    // appears, answered by the queued IDOK.
    TestView::SetCard(dlg, {});
    List(dlg).DeleteAllItems();
    PushMessageBoxAnswer(IDOK);
    Click(dlg, IDC_BUTTON_OPEN);
    EXPECT_TRUE(TestView::Card(dlg).empty());
    EXPECT_EQ(List(dlg).GetItemCount(), 0);
    const std::vector<CShownMessage> shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strText, QStringLiteral("Blackbox info not found.\nPlease check location of drive"));
}

// The label and the entry read in full, in both languages, however long the mount path.
class ViewerDriveLayoutTest : public ViewerDriveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ViewerDriveLayoutTest, LabelAndLongEntryReadInFull)
{
    using namespace fake_sysfs;
    // The mount point contains spaces, which mountinfo writes as \040. The entry must show them as
    // spaces again.
    SetLanguage(GetParam());
    AddPartition("8:32", "8:33", UsbDisk(2, "sdc"));
    const std::string mountPoint = "/media/a-driver-with-a-long-name/QT350 DASH CAMERA CARD 2024-03-09";
    std::string escaped = mountPoint;
    // Replaces each space in turn, for example "a b" becomes "a\040b". The search restarts from
    // the beginning each time, which works because the replacement contains no space.
    for (size_t at; (at = escaped.find(' ')) != std::string::npos;)
        escaped.replace(at, 1, "\\040");
    WriteMounts("23 20 8:33 / " + escaped + " rw - vfat /dev/sdc1 rw\n");
    CSelectDriveDlg::SetScript([&](CSelectDriveDlg& dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString entry = QString::fromStdString(mountPoint) + " SD CARD";
        EXPECT_EQ(DriveCombo(dialog)->currentText(), entry);
        // Checks the layout: the label fits its text, the label, combo and folder button sit left
        // to right without overlap, and every control lies inside the dialog. The line edit fits
        // the whole entry, the note fits its text, and OK does not cover the note.
        const QRect label = DriveLabel(dialog)->geometry();
        const QRect combo = DriveCombo(dialog)->geometry();
        const QRect folder = DriveFolder(dialog)->geometry();
        EXPECT_GE(label.width(), DriveLabel(dialog)->fontMetrics().horizontalAdvance(DriveLabel(dialog)->text()));
        EXPECT_LT(label.right(), combo.left());
        EXPECT_LT(combo.right(), folder.left());
        EXPECT_LE(folder.right(), dialog.width());
        EXPECT_GE(DriveFolder(dialog)->width(), DriveFolder(dialog)->sizeHint().width());
        const QLineEdit* pEdit = DriveCombo(dialog)->lineEdit();
        EXPECT_GE(pEdit->width(), pEdit->fontMetrics().horizontalAdvance(entry)) << "the entry is cut";
        EXPECT_GE(DriveNote(dialog)->width(),
                  DriveNote(dialog)->fontMetrics().horizontalAdvance(DriveNote(dialog)->text()));
        for (QWidget* pWidget : {static_cast<QWidget*>(DriveLabel(dialog)), static_cast<QWidget*>(DriveCombo(dialog)),
                                 static_cast<QWidget*>(DriveFolder(dialog)), static_cast<QWidget*>(DriveNote(dialog)),
                                 static_cast<QWidget*>(DriveOk(dialog))})
            EXPECT_TRUE(dialog.rect().contains(pWidget->geometry())) << pWidget->metaObject()->className();
        EXPECT_FALSE(DriveOk(dialog)->geometry().intersects(DriveNote(dialog)->geometry()));
        dialog.hide();
        return IDCANCEL;
    });
    CSamplePlayerDlg& dlg = Start();
    Click(dlg, IDC_BUTTON_OPEN);
    EXPECT_TRUE(CSelectDriveDlg::LastWasShown());
}

// Runs once in Korean and once in US English.
INSTANTIATE_TEST_SUITE_P(Languages, ViewerDriveLayoutTest, ::testing::Values("ko_KR.UTF-8", "en_US.UTF-8"));

TEST_F(ViewerDriveTest, ATypedFolderIsTakenAsItIs)
{
    const fs::path card = SampleCard("card", "");
    AddPartition("8:32", "8:33", fake_sysfs::UsbDisk(2, "sdc"));
    WriteMounts("23 20 8:33 / /media/stick rw - vfat /dev/sdc1 rw\n");
    CSelectDriveDlg::SetScript([&](CSelectDriveDlg& dialog) {
        // A path typed into the editable combo is taken as the card exactly as typed, without the
        // " SD CARD" suffix.
        DriveCombo(dialog)->setEditText(QString::fromStdString(card.string()));
        return IDOK;
    });
    CSamplePlayerDlg& dlg = Start();
    // EVENT with no card remembered first asks through the dialog, then lists the event folder,
    // whose rows show kind EVT.
    Click(dlg, IDC_BUTTON_EVENT);
    EXPECT_EQ(TestView::Card(dlg), card.string());
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_EQ(List(dlg).GetItemText(0, 1), QStringLiteral("EVT"));

    // Cancelled: nothing is listed and nothing remembered.
    CSelectDriveDlg::SetScript([](CSelectDriveDlg&) { return IDCANCEL; });
    // With the card cleared and the dialog cancelled, PARKING lists nothing and leaves no card
    // remembered.
    TestView::SetCard(dlg, {});
    List(dlg).DeleteAllItems();
    Click(dlg, IDC_BUTTON_PARKING);
    EXPECT_EQ(List(dlg).GetItemCount(), 0);
    EXPECT_TRUE(TestView::Card(dlg).empty());
}
