// The viewer's command line, and the program run end to end on a sample card.
#include "tests/app/ViewerTestUtil.h"

#include "app/SamplePlayerApp.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

using namespace viewer_test;

TEST(ViewerCommandLine, ReadsCardFileAndHelpAndRejectsTheRest)
{
    const QString strDir = QDir::tempPath();
    struct Case {
        QStringList args;
        bool bHelp;
        QString strCard;
        QString strFile;
        bool bError;
    };
    const Case cases[] = {
        {{}, false, {}, {}, false},
        {{"--help"}, true, {}, {}, false},
        {{"--card", strDir}, false, strDir, {}, false},
        {{"--card=" + strDir, "x.AVI"}, false, strDir, "x.AVI", false},
        {{strDir}, false, strDir, {}, false},
        {{"x.AVI"}, false, {}, "x.AVI", false},
        {{"--card"}, false, {}, {}, true},
        {{"--card", "/no/such/folder"}, false, "/no/such/folder", {}, true},
        {{"--frobnicate"}, false, {}, {}, true},
        {{"a.AVI", "b.AVI"}, false, {}, "a.AVI", true},
        {{"--after", "soon"}, false, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CViewerCommandLine line = ParseViewerCommandLine(c.args);
        EXPECT_EQ(line.bHelp, c.bHelp);
        EXPECT_EQ(line.strCard, c.strCard);
        EXPECT_EQ(line.strFile, c.strFile);
        EXPECT_EQ(!line.strError.isEmpty(), c.bError);
    }
}

TEST_F(ViewerTest, StartCardListsItsDrivingRecordingsNewestFirst)
{
    const fs::path card = SampleCard("card", "");
    CSamplePlayerDlg& dlg = Start();
    dlg.SetStartCard(QString::fromStdString(card.string()));
    dlg.RunStartActions();
    ASSERT_EQ(dlg.m_listFilename.GetItemCount(), 2);
    EXPECT_EQ(dlg.m_listFilename.GetItemText(0, 0), QStringLiteral("REC_20240309_070506_D.AVI"));
    EXPECT_EQ(dlg.m_listFilename.GetItemText(1, 0), QStringLiteral("REC_20240309_070503_D.AVI"));
    EXPECT_EQ(dlg.m_listFilename.GetFirstSelected(), 0);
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
