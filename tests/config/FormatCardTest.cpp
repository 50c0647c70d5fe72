// The card format around the formatter, with the folder double standing in for a card, and the
// way in from the main window.
#include "ConfigTestUtil.h"
#include "UiDriver.h"

#include "config/FormatCardDlg.h"
#include "config/OpenSettings.h"
#include "config/SettingDlg.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>
#include <sys/stat.h>

namespace {

std::set<std::string> Tree(const fs::path& root)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    return entries;
}

const std::set<std::string> kFormattedCard = {"DRIVING/", "EVENT/", "PARKING/", "USER/", "SETTING/", "SETTING/blackbox.cfg"};

class FormatCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAll(m_card.SettingsFile(), SampleSettings());
        WriteAll(m_card.Root() / "DRIVING" / "REC_20240309_070503_F.AVI", std::string(4096, 'v'));
        WriteAll(m_card.Root() / "EVENT" / "EVT_20240309_070603_F.AVI", std::string(512, 'e'));
        WriteAll(m_card.Root() / "junk.txt", "junk");
        m_before = Tree(m_card.Root());
        m_localCopy = fs::path(getenv("XDG_CONFIG_HOME")) / "qt350-viewer" / "blackbox.cfg";
        fs::remove(m_localCopy);
        m_path = m_card.SettingsFile().string();
        m_drive = m_card.RootText() + " SD CARD";
        m_dlg.m_pszConfigPath = m_path.c_str();
        m_dlg.m_pszDrive = m_drive.c_str();
        m_dlg.SetFormatter(&m_formatter);
        m_dlg.OnInitDialog();
    }
    void TearDown() override { TakeShownMessages(); }

    static std::vector<QString> Texts(const std::vector<CShownMessage>& shown)
    {
        std::vector<QString> texts;
        for (const CShownMessage& message : shown)
            texts.push_back(message.strText);
        return texts;
    }

    CScratchCard m_card{"format"};
    std::set<std::string> m_before;
    fs::path m_localCopy;
    std::string m_path, m_drive;
    CFolderCardFormatter m_formatter;
    CSettingDlg m_dlg;
};

TEST_F(FormatCardTest, AnsweringNoChangesNothing)
{
    PushMessageBoxAnswer(IDNO);
    m_dlg.OnBnClickedButtonFormat();
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strText, "Are you sure you want to format?");
    EXPECT_EQ(shown[0].strCaption, "SD Card Format");
    EXPECT_EQ(shown[0].nFlags & 0x0F, MB_YESNO);
    EXPECT_EQ(m_dlg.m_bFormatted, 0);
    EXPECT_EQ(m_formatter.m_nFormats, 0);
    EXPECT_EQ(Tree(m_card.Root()), m_before);
    EXPECT_FALSE(fs::exists(m_localCopy));
}

TEST_F(FormatCardTest, ACompletedFormatLeavesTheFiveFoldersAndTheSettingsFile)
{
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    EXPECT_EQ(Texts(TakeShownMessages()),
              (std::vector<QString>{"Are you sure you want to format?", "SD Card format has been completed."}));
    EXPECT_EQ(press.shown["device"], QString::fromStdString(m_card.RootText()));
    EXPECT_EQ(press.shown["label"], "QT350");
    EXPECT_EQ(press.shown["filesystem"], "folder");
    EXPECT_EQ(m_dlg.m_bFormatted, 1);
    EXPECT_EQ(Tree(m_card.Root()), kFormattedCard);
    EXPECT_EQ(ReadAll(m_card.SettingsFile()), SampleSettings());
    EXPECT_EQ(ReadAll(m_localCopy), SampleSettings());
}

TEST_F(FormatCardTest, AFailureAtAnyStepIsReportedAndNothingIsRecreated)
{
    const struct {
        EFormatStep failAt;
        const char* reason;
        bool emptied;
    } cases[] = {
        {EFormatStep::Inspect, "This is not a removable device (USB, SD card); it will not be formatted.", false},
        {EFormatStep::Unmount, "The card could not be unmounted.", false},
        {EFormatStep::Format, "The card could not be formatted.", false},
        {EFormatStep::Mount, "The formatted card could not be mounted again.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        SetUp();
        m_dlg.m_bFormatted = 0;
        m_formatter.m_eFailAt = c.failAt;
        PushMessageBoxAnswer(IDYES);
        PushMessageBoxAnswer(IDOK);
        PushMessageBoxAnswer(IDOK);
        CFormatDialogPress press("start");
        m_dlg.OnBnClickedButtonFormat();
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[1].strText.section('\n', 0, 0), c.reason);
        EXPECT_EQ(shown[1].strCaption, "SD Card Format");
        EXPECT_EQ(shown[2].strText, "SD Card format has been failed.");
        EXPECT_EQ(m_dlg.m_bFormatted, 1);
        if (c.emptied)
            EXPECT_TRUE(fs::is_empty(m_card.Root()));
        else
            EXPECT_EQ(Tree(m_card.Root()), m_before);
        // The settings were kept aside before anything happened to the card.
        EXPECT_EQ(ReadAll(m_localCopy), SampleSettings());
    }
}

TEST_F(FormatCardTest, CancellingTheFormatDialogCountsAsAFailedAttempt)
{
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("cancel");
    m_dlg.OnBnClickedButtonFormat();
    EXPECT_EQ(Texts(TakeShownMessages()),
              (std::vector<QString>{"Are you sure you want to format?", "SD Card format has been failed."}));
    EXPECT_EQ(m_formatter.m_nFormats, 0);
    EXPECT_EQ(m_dlg.m_bFormatted, 1);
    EXPECT_EQ(Tree(m_card.Root()), m_before);
}

TEST_F(FormatCardTest, ACardMountedElsewhereAfterTheFormatIsFollowed)
{
    CScratchCard other("format-remount");
    m_formatter.m_strRemountAt = other.Root().string();
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    EXPECT_EQ(std::string(m_dlg.m_pszDrive), other.RootText());
    EXPECT_EQ(std::string(m_dlg.m_pszConfigPath), other.SettingsFile().string());
    EXPECT_EQ(Tree(other.Root()), kFormattedCard);
    EXPECT_EQ(ReadAll(other.SettingsFile()), SampleSettings());
}

TEST_F(FormatCardTest, UnsavedEditsAreNotInTheRestoredFileButASaveWritesThem)
{
    qobject_cast<QComboBox*>(m_dlg.GetDlgItem(1178))->setCurrentText("5");
    qobject_cast<QComboBox*>(m_dlg.GetDlgItem(1174))->setCurrentText("20");
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    EXPECT_EQ(ReadAll(m_card.SettingsFile()), SampleSettings());
    ASSERT_TRUE(m_dlg.SaveSettings());
    const std::string saved = ReadAll(m_card.SettingsFile());
    EXPECT_NE(saved.find("manual=5\r\n"), std::string::npos);
    EXPECT_NE(saved.find("park=20\r\n"), std::string::npos);
}

TEST_F(FormatCardTest, RefusesWhenTheSettingsFileCannotBeKeptAside)
{
    const std::string config = getenv("XDG_CONFIG_HOME");
    const fs::path blocker = m_card.Root().parent_path() / ("not-a-folder-" + std::to_string(getpid()));
    WriteAll(blocker, "x");
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    PushMessageBoxAnswer(IDOK);
    m_dlg.OnBnClickedButtonFormat();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::remove(blocker);
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[1].strText.startsWith("The settings file could not be kept aside")) << shown[1].strText.toStdString();
    EXPECT_EQ(shown[2].strText, "SD Card format has been failed.");
    EXPECT_EQ(m_formatter.m_nFormats, 0);
    EXPECT_EQ(Tree(m_card.Root()), m_before);
}

// A formatter that holds its format step until released, to look at the dialog while it works.
class CHeldFormatter : public CFolderCardFormatter {
public:
    CFormatResult Format(const CCardDevice& device, std::string& newRoot, const FormatProgress& progress) override
    {
        return CFolderCardFormatter::Format(device, newRoot, [&](EFormatStep step) {
            progress(step);
            if (step == EFormatStep::Format)
                m_release.get_future().wait();
        });
    }
    std::promise<void> m_release;
};

TEST(FormatCardDlg, WhileWorkingItShowsProgressAndCannotBeClosedOrStartedTwice)
{
    CScratchCard card("format-held");
    WriteAll(card.Root() / "DRIVING" / "a.AVI", "x");
    CHeldFormatter formatter;
    CCardDevice device;
    ASSERT_TRUE(formatter.Inspect(card.RootText(), device).Ok());
    CFormatCardDlg dialog(nullptr, formatter, device, false);
    QStringList seen;
    CUiDriver driver([&] {
        if (!dialog.isVisible())
            return false;
        dialog.m_btnStart->click();
        // Wait on the event loop until the worker reports the format step.
        QTimer* watch = new QTimer(&dialog);
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
            if (dialog.m_labelState->text() != "Formatting...")
                return;
            watch->stop();
            seen << QString::number(dialog.m_btnStart->isEnabled()) << QString::number(dialog.m_btnCancel->isEnabled());
            dialog.reject(); // Esc or the close box: ignored while the card is being formatted
            dialog.m_btnStart->click();
            seen << QString::number(dialog.isVisible()) << QString::number(dialog.IsWorking());
            formatter.m_release.set_value();
        });
        watch->start(5);
        return true;
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, (QStringList{"0", "0", "1", "1"}));
    EXPECT_TRUE(dialog.m_bCompleted);
    EXPECT_EQ(dialog.m_strNewRoot, card.RootText());
    EXPECT_EQ(dialog.m_labelState->text(), "Done");
    EXPECT_EQ(dialog.m_progress->value(), dialog.m_progress->maximum());
    EXPECT_EQ(formatter.m_nFormats, 1);
}

TEST(OpenSettings, ACardWithoutItsSettingsFileIsReportedAndNoDialogOpens)
{
    CScratchCard card("open-missing");
    fs::create_directories(card.Root() / "SETTING");
    const fs::path fifoCard = card.Root() / "fifo";
    WriteAll(fifoCard / "SETTING" / "x", "");
    ASSERT_EQ(mkfifo((fifoCard / "SETTING" / "blackbox.cfg").c_str(), 0600), 0);
    WriteAll(card.Root() / "dir" / "SETTING" / "blackbox.cfg" / "x", "");
    const std::string drives[] = {
        card.RootText() + " SD CARD", "", std::string(5000, 'x'),
        fifoCard.string() + " SD CARD",                     // a pipe must not hang the window
        (card.Root() / "dir").string(),                     // nor a folder pass for the file
    };
    for (const std::string& drive : drives) {
        SCOPED_TRACE(drive.substr(0, 80));
        PushMessageBoxAnswer(IDOK);
        const CSettingsOutcome outcome = OpenSettings(drive);
        EXPECT_FALSE(outcome.bOpened);
        EXPECT_FALSE(outcome.bFormatted);
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].strText, "Blackbox info not found.\nPlease check location of drive");
    }
}

TEST(OpenSettings, RunsTheDialogAndTellsWhetherAFormatWasAttempted)
{
    CScratchCard card("open");
    WriteAll(card.SettingsFile(), SampleSettings());
    const std::string drive = card.RootText() + " SD CARD";
    {
        CUiDriver close([] {
            auto* dialog = VisibleTopLevel<CSettingDlg>();
            if (dialog)
                dialog->reject();
            return dialog != nullptr;
        });
        const CSettingsOutcome outcome = OpenSettings(drive);
        EXPECT_TRUE(outcome.bOpened);
        EXPECT_FALSE(outcome.bFormatted);
        EXPECT_EQ(outcome.strDrive, drive);
        EXPECT_EQ(ReadAll(card.SettingsFile()), SampleSettings()); // closed without Save: nothing written
    }
    {
        CFolderCardFormatter formatter;
        CFormatDialogPress press("start");
        CUiDriver formatThenClose([] {
            auto* dialog = VisibleTopLevel<CSettingDlg>();
            if (!dialog)
                return false;
            PushMessageBoxAnswer(IDYES);
            PushMessageBoxAnswer(IDOK);
            qobject_cast<QPushButton*>(dialog->GetDlgItem(1235))->click();
            dialog->reject();
            return true;
        });
        const CSettingsOutcome outcome = OpenSettings(drive, nullptr, &formatter);
        EXPECT_TRUE(outcome.bOpened);
        EXPECT_TRUE(outcome.bFormatted);
        EXPECT_EQ(Tree(card.Root()), kFormattedCard);
        TakeShownMessages();
    }
}

} // namespace
