// The viewer's command line, and the program run end to end on a sample card.
#include "tests/app/ViewerTestUtil.h"

#include "app/SamplePlayerApp.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace viewer_test;

TEST(ViewerCommandLine, ReadsCardFileAndHelpAndRejectsTheRest)
{
    // A folder whose name is not UTF-8 (a Latin-1 byte) is a folder all the same.
    const std::string strDir = QDir::tempPath().toStdString();
    const fs::path latin = fs::path(strDir) / ("qt350-caf\xe9-" + std::to_string(getpid()));
    fs::create_directories(latin);
    const std::string strLatin = latin.string();
    struct Case {
        std::vector<std::string> args;
        bool bHelp;
        std::string strCard;
        std::string strFile;
        bool bError;
    };
    const Case cases[] = {
        {{}, false, {}, {}, false},
        {{"--help"}, true, {}, {}, false},
        {{"--card", strDir}, false, strDir, {}, false},
        {{"--card=" + strDir, "x.AVI"}, false, strDir, "x.AVI", false},
        {{strDir}, false, strDir, {}, false},
        {{"x.AVI"}, false, {}, "x.AVI", false},
        {{"--card", strLatin}, false, strLatin, {}, false},
        {{strLatin, strLatin + "/REC_\xe9.AVI"}, false, strLatin, strLatin + "/REC_\xe9.AVI", false},
        {{"--card"}, false, {}, {}, true},
        {{"--card", "/no/such/folder"}, false, "/no/such/folder", {}, true},
        {{"--card", strLatin + "/no\xe9"}, false, strLatin + "/no\xe9", {}, true},
        {{"--frobnicate"}, false, {}, {}, true},
        {{"a.AVI", "b.AVI"}, false, {}, "a.AVI", true},
        {{"--after", "soon"}, false, {}, {}, true},
    };
    for (const Case& c : cases) {
        std::string strTrace;
        for (const std::string& arg : c.args)
            strTrace += arg + ' ';
        SCOPED_TRACE(strTrace);
        const CViewerCommandLine line = ParseViewerCommandLine(c.args);
        EXPECT_EQ(line.bHelp, c.bHelp);
        EXPECT_EQ(line.strCard, c.strCard);
        EXPECT_EQ(line.strFile, c.strFile);
        EXPECT_EQ(!line.strError.isEmpty(), c.bError);
    }
    fs::remove_all(latin);
}

TEST_F(ViewerTest, StartCardListsItsDrivingRecordingsNewestFirst)
{
    const fs::path card = SampleCard("card", "");
    CSamplePlayerDlg& dlg = Start();
    dlg.SetStartCard(card.string());
    dlg.RunStartActions();
    ASSERT_EQ(List(dlg).GetItemCount(), 2);
    EXPECT_EQ(List(dlg).GetItemText(0, 0), QStringLiteral("REC_20240309_070506_D.AVI"));
    EXPECT_EQ(List(dlg).GetItemText(1, 0), QStringLiteral("REC_20240309_070503_D.AVI"));
    EXPECT_EQ(List(dlg).GetFirstSelected(), 0);
}

// A recording handed over alone (by a file manager) lists its card's folder, is the marked row
// and plays; names and folders that are not UTF-8 keep their bytes all the way.
TEST_F(ViewerTest, StartFileListsItsCardFolderAndPlaysItWhateverTheBytesOfItsName)
{
    const fs::path plain = SampleCard("card", "");
    const fs::path latin = SampleCard("card-caf\xe9", "");
    // The older recording of the Latin-1 card gets a Latin-1 byte in its own name too.
    const fs::path renamed = latin / "EVENT" / "EVENT_20240309_070504_\xe9.AVI";
    if (!fs::exists(renamed))
        fs::rename(latin / "EVENT" / "EVENT_20240309_070504_D.AVI", renamed);
    struct Case {
        fs::path file;
        bool bStartCard;   // --card given as well, as the card's folder itself
        int nRow;          // the row marked: the card maker writes two a folder, newest first
    };
    const Case cases[] = {
        {plain / "DRIVING" / "REC_20240309_070503_D.AVI", false, 1},
        {latin / "DRIVING" / "REC_20240309_070506_D.AVI", false, 0},
        {renamed, false, 1},
        {latin / "DRIVING" / "REC_20240309_070503_D.AVI", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        m_pDlg.reset();
        CSamplePlayerDlg& dlg = Start();
        if (c.bStartCard)
            dlg.SetStartCard(c.file.parent_path().parent_path().string());
        dlg.SetStartFile(c.file.string());
        dlg.RunStartActions();
        EXPECT_EQ(List(dlg).GetItemCount(), 2);
        EXPECT_EQ(List(dlg).GetFirstSelected(), c.nRow);
        EXPECT_EQ(TestView::PlayingRow(dlg), c.nRow);
        EXPECT_EQ(List(dlg).GetItemPath(c.nRow).toStdString(), c.file.string());
        EXPECT_TRUE(dlg.IsPlayerOpen());
        EXPECT_EQ(TestView::Player(dlg).GetPath(), c.file.string());
        EXPECT_EQ(TestView::Card(dlg), c.file.parent_path().parent_path().string());
        EXPECT_TRUE(TakeShownMessages().empty());
    }
}

// A recording that is not there says so instead of showing nothing.
TEST_F(ViewerTest, StartFileThatCannotBeOpenedSaysSo)
{
    CSamplePlayerDlg& dlg = Start();
    TakeShownMessages();
    dlg.SetStartFile((TestRoot() / "gone\xe9.AVI").string());
    PushMessageBoxAnswer(IDOK);
    dlg.RunStartActions();
    EXPECT_FALSE(dlg.IsPlayerOpen());
    const std::vector<CShownMessage> shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].strText.startsWith(QStringLiteral("This recording cannot be opened:"))) << shown[0].strText.toStdString();
}

// The program itself: started on a sample card, it lists and shows it; the picture of its window
// is kept as the test's artefact.
TEST_F(ViewerTest, ProgramRunsOnASampleCardAndLeavesAScreenshot)
{
    const fs::path card = SampleCard("card", "");
    const QString strShot = QString(QT350_TEST_DATA_DIR) + "/viewer-end-to-end.png";
    QFile::remove(strShot);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.string()));
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-background-networking");
    // In the sanitizer build the program gets what this test program has for the browser
    // engine's own objects (see the tests' main).
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":new_delete_type_mismatch=0");
    if (env.value("DISPLAY").isEmpty() && env.value("WAYLAND_DISPLAY").isEmpty())
        env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QString(QT350_BIN_DIR) + "/qt350-viewer",
                  {"--card", QString::fromStdString(card.string()), "--screenshot", strShot, "--after", "2"});
    ASSERT_TRUE(process.waitForFinished(60000)) << "the viewer did not end";
    const QString strOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << strOut.toStdString() << process.readAllStandardError().toStdString();
    EXPECT_TRUE(strOut.contains("InitConfig")) << strOut.toStdString();
    const QImage shot(strShot);
    ASSERT_FALSE(shot.isNull()) << strOut.toStdString();
    EXPECT_EQ(shot.size(), QSize(975, 635));
    EXPECT_TRUE(fs::exists(ConfigFile()));
}

namespace {

// Whether the running process has a library of this name mapped (as the system lists it).
bool ProcessMaps(qint64 nPid, const std::string& strLibrary)
{
    std::ifstream maps("/proc/" + std::to_string(nPid) + "/maps");
    std::string strLine;
    while (std::getline(maps, strLine))
        if (strLine.find(strLibrary) != std::string::npos)
            return true;
    return false;
}

std::string RunTool(const QString& strProgram, const QStringList& args)
{
    QProcess tool;
    tool.start(strProgram, args);
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput().toStdString();
}

} // namespace

// The program itself, as a user starts it: the browser engine is not in the process while the map
// is hidden, and is loaded (and draws no complaint) when the map tab is clicked.
TEST_F(ViewerTest, ProgramLoadsTheBrowserEngineOnlyWhenTheMapIsShown)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || RunTool("xdotool", {"version"}).empty())
        GTEST_SKIP() << "needs an X display and xdotool to click the window";
    // A recording opened as a file manager opens it: it plays, with the map hidden.
    fs::path recording;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SampleCard("card", "")))
        if (entry.path().extension() == ".AVI")
            recording = entry.path();
    ASSERT_FALSE(recording.empty());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.string()));
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-background-networking");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":new_delete_type_mismatch=0");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString(QT350_BIN_DIR) + "/qt350-viewer", {QString::fromStdString(recording.string())});
    ASSERT_TRUE(process.waitForStarted(10000));
    const qint64 nPid = process.processId();
    auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished(10000);
    });

    // The window as the X server has it, and where its map tab is (161x24 at (810, 246)).
    std::string strWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::istringstream ids(RunTool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(nPid)}));
            std::string strId;
            while (ids >> strId)
                if (RunTool("xdotool", {"getwindowgeometry", QString::fromStdString(strId)}).find("975x635") !=
                    std::string::npos)
                    strWindow = strId;
            return !strWindow.empty();
        },
        30000))
        << "the viewer's window did not appear";
    QTest::qWait(3000);
    EXPECT_TRUE(ProcessMaps(nPid, "libQt6Widgets"));
    EXPECT_FALSE(ProcessMaps(nPid, "libQt6WebEngineCore")) << "the browser engine is loaded with the map hidden";
    EXPECT_FALSE(ProcessMaps(nPid, "libLLVM")) << "OpenGL is started with the map hidden";

    RunTool("xdotool", {"mousemove", "--window", QString::fromStdString(strWindow), "890", "258", "click", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessMaps(nPid, "libQt6WebEngineCore"); }, 20000))
        << "the map tab did not load the browser engine";
    EXPECT_TRUE(ProcessMaps(nPid, "libqt350_browser.so"));
    QTest::qWait(1000);
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAll().toStdString();
    const std::string strOut = process.readAll().toStdString();
    EXPECT_EQ(strOut.find("The map cannot be shown"), std::string::npos) << strOut;
}
