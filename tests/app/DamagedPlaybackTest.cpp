// Crash footage in the window: recordings the camera never finished play to their last whole
// picture, the end of a recording is reached by the reader rather than guessed by time, and the
// automatic advance survives unreadable rows.
#include "tests/app/ViewerTestUtil.h"

#include "media/AVIExtractor.h"
#include "tools/FrameMarker.h"

#include <QImage>
#include <QTest>
#include <QTreeWidgetItem>

#include <string>

using namespace viewer_test;

namespace {

// Reads the marker from the pane as painted on the screen.
int PaneFrame(QWidget& pane, int* pChannel = nullptr)
{
    const QImage img = pane.grab().toImage().convertToFormat(QImage::Format_BGR888);
    int nFrame = -1, nChannel = -1;
    if (!ReadFrameMarker(img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()), &nFrame,
                         &nChannel))
        return -1;
    if (pChannel)
        *pChannel = nChannel;
    return nFrame;
}

// A card folder holding one driving recording made with the card maker's options.
fs::path OneRecordingCard(const std::string& name, const std::string& options)
{
    const fs::path card = TestRoot() / name;
    const fs::path file = card / "DRIVING" / "REC_20240309_070503_D.AVI";
    if (!fs::exists(file)) {
        fs::create_directories(file.parent_path());
        const std::string command = std::string(QT350_BIN_DIR) + "/qt350-make-card --recording '" + file.string() +
                                    "' --seconds 4 --front 320x180 --rear 160x90 " + options + " > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return card;
}

int FrontPictures(const fs::path& file)
{
    CAVIExtractor reader;
    CMediaInfo info;
    reader.ParseMedia(file.c_str(), &info);
    return info.frameCount[0];
}

class DamagedPlaybackTest : public ViewerTest {
protected:
    // Waits for the newest recording to end: the timer stops and PLAY shows again.
    static bool WaitForEnd(CSamplePlayerDlg& dlg, int nMs)
    {
        return QTest::qWaitFor([&] { return !dlg.IsTimerRunning(CSamplePlayerDlg::kTimerPlayback); }, nMs);
    }
};

struct DamageCase {
    const char* name;
    const char* options;
    bool repaired; // what the card maker damaged: the list must say so
};

class DamagedRecordingPlays : public DamagedPlaybackTest, public testing::WithParamInterface<DamageCase> {};

// Each damaged recording plays from the list, shows a duration, is marked repaired in its row (an
// intact one is not), can be sought with the slider and reaches its last whole picture, which
// stays on the screen with PLAY showing.
TEST_P(DamagedRecordingPlays, ToItsLastWholePicture)
{
    const DamageCase& c = GetParam();
    const fs::path card = OneRecordingCard(c.name, c.options);
    const int nPictures = FrontPictures(card / "DRIVING" / "REC_20240309_070503_D.AVI");
    ASSERT_GT(nPictures, 30);

    CSamplePlayerDlg& dlg = StartOn(card);
    ASSERT_EQ(List(dlg).GetItemCount(), 1);
    PlayRow(dlg, 0);
    ASSERT_TRUE(dlg.IsPlayerOpen());
    const int nDurationMs = TestView::Player(dlg).m_nDurationMs.load();
    EXPECT_EQ(nDurationMs, nPictures * 1000 / 30);
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_POSITION).GetSliderMax(), nDurationMs / 1000);
    EXPECT_NE(Label(dlg, IDC_STATIC_TOTAL).text(), QStringLiteral("00:00:00"));
    const QTreeWidgetItem* pRow = List(dlg).topLevelItem(0);
    ASSERT_NE(pRow, nullptr);
    bool bMarked = false;
    for (int i = 0; i < pRow->columnCount(); ++i)
        bMarked = bMarked || pRow->text(i).endsWith(QStringLiteral(" (repaired)"));
    EXPECT_EQ(bMarked, c.repaired);
    EXPECT_EQ(pRow->toolTip(0).contains(QStringLiteral("repaired on reading")), c.repaired) << pRow->toolTip(0).toStdString();

    // Sought to its last second with the slider: the pictures of that second play, then it ends.
    MoveSlider(dlg, IDC_SLIDER_POSITION, nDurationMs / 1000);
    ASSERT_TRUE(WaitForEnd(dlg, 10000)) << "the recording never ended";
    EXPECT_FALSE(dlg.IsPlayerOpen());
    EXPECT_TRUE(Button(dlg, IDC_BUTTON_PLAY).isVisible());
    EXPECT_FALSE(Button(dlg, IDC_BUTTON_PAUSE).isVisible());
    EXPECT_EQ(Slider(dlg, IDC_SLIDER_POSITION).GetSliderPos(), Slider(dlg, IDC_SLIDER_POSITION).GetSliderMax());
    int nChannel = -1;
    EXPECT_EQ(PaneFrame(FrontPane(dlg), &nChannel), nPictures - 1);
    EXPECT_EQ(nChannel, 0);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedRecordingPlays,
                         testing::Values(DamageCase{"intact", "", false}, DamageCase{"noindex", "--no-index", true},
                                         DamageCase{"cut", "--cut 75", true}, DamageCase{"unfinished", "--unfinished", true},
                                         DamageCase{"unfinishedcut", "--unfinished --cut 60", true}),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// The tick that comes straight after opening must find the recording playing, not the stopped
// state of the one closed before it.
TEST_F(DamagedPlaybackTest, TickRightAfterOpeningDoesNotPause)
{
    CSamplePlayerDlg& dlg = StartOn(TwoCameraCard());
    for (int i = 0; i < 10; ++i) {
        const int nRow = i % 3;
        ASSERT_TRUE(dlg.PlayFile(List(dlg).GetItemPath(nRow)));
        TestView::SetPlayingRow(dlg, nRow);
        dlg.UpdatePlayback();
        ASSERT_TRUE(dlg.IsPlayerOpen()) << i;
        ASSERT_TRUE(TestView::Player(dlg).IsRunning()) << i;
        ASSERT_TRUE(Button(dlg, IDC_BUTTON_PAUSE).isVisible()) << i;
    }
    const int nBefore = TestView::Player(dlg).GetPositionMs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestView::Player(dlg).GetPositionMs() > nBefore + 500; }, 5000));
}

// An unreadable row is skipped upward, and the advance goes on from the row that played.
TEST_F(DamagedPlaybackTest, AdvanceGoesOnAfterSkippingAnUnreadableRow)
{
    const fs::path card = TestRoot() / "skip";
    if (!fs::exists(card / "DRIVING")) {
        const std::string command = std::string(QT350_BIN_DIR) + "/qt350-make-card '" + card.string() +
                                    "' --seconds 3 --recordings 3 --front 320x180 --rear 160x90 > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    CSamplePlayerDlg& dlg = StartOn(card);
    ASSERT_EQ(List(dlg).GetItemCount(), 3);
    // The oldest row becomes unreadable (not an AVI file at all).
    const std::string oldest = List(dlg).GetItemPath(2).toStdString();
    std::ofstream(oldest, std::ios::binary | std::ios::trunc) << "not a recording";

    PlayRow(dlg, 2);
    ASSERT_TRUE(dlg.IsPlayerOpen());
    EXPECT_EQ(TestView::PlayingRow(dlg), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestView::PlayingRow(dlg) == 0; }, 10000)) << "the advance stopped after row 1";
    EXPECT_TRUE(dlg.IsPlayerOpen());
}

} // namespace
