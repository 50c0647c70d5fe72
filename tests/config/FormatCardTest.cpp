// The card format around the formatter, with the folder double standing in for a card, and the
// way in from the main window.
#include "ConfigTestUtil.h"
#include "../platform/FileFaults.h"
#include "UiDriver.h"

#include "config/FormatCardDlg.h"
#include "config/KeptSettings.h"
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

#include <algorithm>
#include <functional>
#include <future>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Walks the whole tree and returns each entry's path relative to root, with a trailing slash on
// folders, so a card's full layout compares as one set. For example, a card holding only
// DRIVING/a.AVI gives {"DRIVING/", "DRIVING/a.AVI"}. The iterator is used without an error_code,
// so a missing root throws instead of returning an empty set.
std::set<std::string> Tree(const fs::path& root)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    return entries;
}

// The layout a completed format must leave: the five folders and the settings file put back.
// SetUp's recordings and junk.txt at the root are all gone, so an exact match proves the old
// contents were wiped.
const std::set<std::string> kFormattedCard = {"DRIVING/", "EVENT/", "PARKING/", "USER/", "SETTING/", "SETTING/blackbox.cfg"};

// Reads XDG_CONFIG_HOME on every call, so a test that points the variable elsewhere also moves
// where kept copies are looked for.
fs::path KeptFolder() { return fs::path(getenv("XDG_CONFIG_HOME")) / "qt350-viewer" / "kept-settings"; }

// The kept copies of settings files, oldest first.
std::vector<fs::path> Kept()
{
    std::vector<fs::path> files;
    // The error_code overload turns a missing folder into an empty list instead of an exception;
    // SetUp deletes the folder, so "nothing kept" is usually this case.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(KeptFolder(), error))
        files.push_back(entry.path());
    // directory_iterator gives no order, so the paths are sorted to make Kept()[0] and
    // whole-vector comparisons repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// A folder that cannot be written, as a card that comes back read-only: a read-only tmpfs for
// root (who writes through permission bits), the permission bits otherwise.
class CReadOnlyFolder {
public:
    // bKeepContents: the folder's own files stay visible (a read-only bind mount over it);
    // otherwise an empty read-only file system covers them.
    explicit CReadOnlyFolder(const fs::path& folder, bool bKeepContents = false) : m_folder(folder)
    {
        // Only root can mount; the bind mount keeps the folder's files readable, which a later
        // put-back check needs.
        if (geteuid() == 0 && bKeepContents) {
            // The folder is bind-mounted onto itself first, because a read-only flag passed with
            // the first bind mount is not applied; the second call remounts that bind read-only.
            m_bMounted = mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
            // If the read-only remount fails, Release runs while m_bMounted is still true, so it
            // unmounts the plain bind mount; the comma then leaves Ok() false, and the test skips.
            if (m_bMounted && mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                Release(), m_bMounted = false;
        } else if (geteuid() == 0) {
            // An empty read-only tmpfs hides whatever the folder held, so the card looks empty and
            // nothing can be created on it; 64k is enough because nothing is ever written.
            m_bMounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        } else {
            // Without root only the write bit can be taken away; m_bMounted is set so that Release
            // knows to give the bits back.
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            m_bMounted = true;
        }
    }
    // Releasing on destruction matters for order: the object is declared after its CScratchCard,
    // so it is destroyed first and the folder is writable again before the scratch folder is
    // removed.
    ~CReadOnlyFolder() { Release(); }
    bool Ok() const { return m_bMounted; }
    // Safe to call twice: the first call clears m_bMounted, so the destructor does nothing after
    // an explicit Release.
    void Release()
    {
        if (!m_bMounted)
            return;
        m_bMounted = false;
        // Root undoes the mount; everyone else gets full owner permissions back, not necessarily
        // the bits the folder had before.
        if (geteuid() == 0)
            umount(m_folder.c_str());
        else
            fs::permissions(m_folder, fs::perms::owner_all);
    }

private:
    fs::path m_folder;
    bool m_bMounted = false;
};

// Each test starts from one card with a settings file, two recordings and a stray file, and a
// settings dialog already initialised on it with the folder formatter plugged in.
class FormatCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Besides the settings file, the card holds content the format must remove, so a completed
        // format is told apart from nothing happening by comparing against kFormattedCard.
        WriteAll(m_card.SettingsFile(), SampleSettings());
        WriteAll(m_card.Root() / "DRIVING" / "REC_20240309_070503_F.AVI", std::string(4096, 'v'));
        WriteAll(m_card.Root() / "EVENT" / "EVT_20240309_070603_F.AVI", std::string(512, 'e'));
        WriteAll(m_card.Root() / "junk.txt", "junk");
        // A snapshot of the untouched card; tests where the format must not happen compare against
        // it.
        m_before = Tree(m_card.Root());
        // Clears copies left by earlier tests so Kept() sees only what this test produced.
        fs::remove_all(KeptFolder());
        m_path = m_card.SettingsFile().string();
        // The drive text carries a trailing " SD CARD" after the root path; the format dialog is
        // expected to show the root alone as its device.
        m_drive = m_card.RootText() + " SD CARD";
        // The dialog keeps raw pointers into m_path and m_drive, so those strings must live as
        // long as the dialog and must not change unless the pointers are set again, as this method
        // does.
        m_dlg.m_pszConfigPath = m_path.c_str();
        m_dlg.m_pszDrive = m_drive.c_str();
        m_dlg.SetFormatter(&m_formatter);
        // Loads the sample settings into the dialog's controls before any button is pressed.
        m_dlg.OnInitDialog();
    }
    // Drains recorded messages so a test that stopped at a failed ASSERT leaves nothing for the
    // next test to read.
    void TearDown() override { TakeShownMessages(); }

    static std::vector<QString> Texts(const std::vector<CShownMessage>& shown)
    {
        std::vector<QString> texts;
        for (const CShownMessage& message : shown)
            texts.push_back(message.strText);
        return texts;
    }

    // Declared first, so it is destroyed last, after the dialog and the strings that point into
    // the card folder.
    CScratchCard m_card{"format"};
    std::set<std::string> m_before;
    std::string m_path, m_drive;
    CFolderCardFormatter m_formatter;
    CSettingDlg m_dlg;
};

TEST_F(FormatCardTest, AnsweringNoChangesNothing)
{
    // Answers are taken in the order message boxes appear; the first box is the "are you sure"
    // question, and No should stop everything.
    PushMessageBoxAnswer(IDNO);
    m_dlg.OnBnClickedButtonFormat();
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strText, "Are you sure you want to format?");
    EXPECT_EQ(shown[0].strCaption, "SD Card Format");
    // The low four bits of the flags hold the button set, so this checks for a Yes/No question
    // whatever icon bits are also set.
    EXPECT_EQ(shown[0].nFlags & 0x0F, MB_YESNO);
    EXPECT_EQ(m_dlg.m_bFormatted, 0);
    EXPECT_EQ(m_formatter.m_nFormats, 0);
    EXPECT_EQ(Tree(m_card.Root()), m_before);
    EXPECT_TRUE(Kept().empty());
}

TEST_F(FormatCardTest, ACompletedFormatLeavesTheFiveFoldersAndTheSettingsFile)
{
    // Yes confirms the format, and OK dismisses the completion message; CFormatDialogPress presses
    // the named button on the format dialog and records what it showed.
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    EXPECT_EQ(Texts(TakeShownMessages()),
              (std::vector<QString>{"Are you sure you want to format?", "SD Card format has been completed."}));
    // The device field is the card root alone, without the " SD CARD" suffix the dialog was given.
    EXPECT_EQ(press.shown["device"], QString::fromStdString(m_card.RootText()));
    EXPECT_EQ(press.shown["label"], "QT350");
    EXPECT_EQ(press.shown["filesystem"], "folder");
    // m_bFormatted records that a format was attempted; the failure and cancel tests expect it to
    // be 1 as well.
    EXPECT_EQ(m_dlg.m_bFormatted, 1);
    EXPECT_EQ(Tree(m_card.Root()), kFormattedCard);
    // Byte-for-byte equality shows that the file put back is the pre-format copy.
    EXPECT_EQ(ReadAll(m_card.SettingsFile()), SampleSettings());
    // Back on the card, the kept copy is no longer needed.
    EXPECT_TRUE(Kept().empty());
}

TEST_F(FormatCardTest, AFailureAtAnyStepIsReportedAndNothingIsRecreated)
{
    // Each case makes the double fail at one step. Only a failed Mount comes after the wipe, so
    // only that case leaves an empty card and a kept copy.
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
        // Rebuilds the card and re-initialises the dialog for each case, since the previous case
        // may have wiped the card.
        SetUp();
        // Resetting the flag means the check below proves that this case's attempt set it.
        m_dlg.m_bFormatted = 0;
        m_formatter.m_eFailAt = c.failAt;
        // Three answers for three boxes: the confirmation, the step's reason, and the final
        // failure notice.
        PushMessageBoxAnswer(IDYES);
        PushMessageBoxAnswer(IDOK);
        PushMessageBoxAnswer(IDOK);
        CFormatDialogPress press("start");
        m_dlg.OnBnClickedButtonFormat();
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 3u);
        // Only the first line is compared, since the reason may be followed by further detail
        // lines.
        EXPECT_EQ(shown[1].strText.section('\n', 0, 0), c.reason);
        EXPECT_EQ(shown[1].strCaption, "SD Card Format");
        EXPECT_EQ(shown[2].strText.section('\n', 0, 0), "SD Card format has been failed.");
        EXPECT_EQ(m_dlg.m_bFormatted, 1);
        if (c.emptied) {
            // Wiped and not mounted again: the settings were kept aside, and the user is told where.
            EXPECT_TRUE(fs::is_empty(m_card.Root()));
            ASSERT_EQ(Kept().size(), 1u);
            EXPECT_EQ(ReadAll(Kept()[0]), SampleSettings());
            EXPECT_TRUE(shown[2].strText.contains("could not be mounted again, so its folders and settings file were not put back"));
            EXPECT_TRUE(shown[2].strText.contains("The settings file is kept at:\n" + QString::fromStdString(Kept()[0].string())))
                << shown[2].strText.toStdString();
            // Removes this case's copy so the next case's Kept().empty() check holds.
            fs::remove_all(KeptFolder());
        } else {
            // The card still holds its settings: nothing needs keeping.
            EXPECT_EQ(Tree(m_card.Root()), m_before);
            EXPECT_EQ(shown[2].strText, "SD Card format has been failed.");
            EXPECT_TRUE(Kept().empty());
        }
    }
}

TEST_F(FormatCardTest, CancellingTheFormatDialogCountsAsAFailedAttempt)
{
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    // Cancel closes the format dialog before the formatter's Format is ever called, yet the
    // attempt still sets m_bFormatted.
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
    // Makes the double report that the formatted card came back at another folder, so the dialog
    // has to move its drive and settings path there.
    m_formatter.m_strRemountAt = other.Root().string();
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    // The dialog's pointers now name the other card, which is where the folders and settings file
    // were recreated.
    EXPECT_EQ(std::string(m_dlg.m_pszDrive), other.RootText());
    EXPECT_EQ(std::string(m_dlg.m_pszConfigPath), other.SettingsFile().string());
    EXPECT_EQ(Tree(other.Root()), kFormattedCard);
    EXPECT_EQ(ReadAll(other.SettingsFile()), SampleSettings());
}

TEST_F(FormatCardTest, UnsavedEditsAreNotInTheRestoredFileButASaveWritesThem)
{
    // Changes two controls without saving. The format restores the copy kept before it, so the
    // edits must not appear until SaveSettings writes them with the card's \r\n line ends.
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
    // A regular file named as the config home means the kept-settings folder cannot be created
    // under it, so keeping the settings aside fails before anything on the card is touched.
    const fs::path blocker = m_card.Root().parent_path() / ("not-a-folder-" + std::to_string(getpid()));
    WriteAll(blocker, "x");
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    PushMessageBoxAnswer(IDOK);
    m_dlg.OnBnClickedButtonFormat();
    // The environment is restored before any assertion, so a failing ASSERT cannot leave later
    // tests writing copies under the blocker.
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
    // Wraps the progress callback and blocks the worker thread when it reports the Format step,
    // until the test sets m_release.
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

// Holds the worker in its format step, then tries to close the dialog and start a second format.
// While the dialog works both buttons are disabled, the close is ignored and only one format runs.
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
        // Returns false until the dialog is on screen, so nothing is clicked before exec() has
        // shown it.
        if (!dialog.isVisible())
            return false;
        dialog.m_btnStart->click();
        // Wait on the event loop until the worker reports the format step.
        QTimer* watch = new QTimer(&dialog);
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
            // "Formatting..." means the worker has reached the Format step and is now blocked in
            // CHeldFormatter.
            if (dialog.m_labelState->text() != "Formatting...")
                return;
            watch->stop();
            // Records whether Start and Cancel are enabled while the format is held; both are
            // expected to read 0.
            seen << QString::number(dialog.m_btnStart->isEnabled()) << QString::number(dialog.m_btnCancel->isEnabled());
            dialog.reject(); // Esc or the close box: ignored while the card is being formatted
            dialog.m_btnStart->click();
            // Still visible and still working after the reject and the second click gives "1","1".
            seen << QString::number(dialog.isVisible()) << QString::number(dialog.IsWorking());
            // Lets the worker finish, so the dialog can complete and exec() can return Accepted.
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
    // A finished format leaves the progress bar full and the label reading "Done".
    EXPECT_EQ(dialog.m_progress->value(), dialog.m_progress->maximum());
    EXPECT_EQ(formatter.m_nFormats, 1);
}

TEST_F(FormatCardTest, ACardThatComesBackReadOnlyIsNotCalledFormattedAndItsSettingsAreOfferedLater)
{
    CScratchCard other("format-readonly");
    // Without bKeepContents the card is replaced by an empty read-only file system for root, or
    // made unwritable by permission bits otherwise. Either way nothing can be created there after
    // the remount.
    CReadOnlyFolder readOnly(other.Root());
    if (!readOnly.Ok())
        GTEST_SKIP() << "cannot make a read-only folder here";
    m_formatter.m_strRemountAt = other.Root().string();
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    const QString message = shown[1].strText;
    // Each missing folder is named with its full path, followed by its reason in parentheses;
    // DRIVING comes first.
    EXPECT_TRUE(message.startsWith("The SD card was formatted, but it lacks what the camera needs.\nFolders not created:\n" +
                                   QString::fromStdString(other.RootText()) + "DRIVING ("))
        << message.toStdString();
    for (const char* folder : {"EVENT", "PARKING", "USER", "SETTING"})
        EXPECT_TRUE(message.contains(QString::fromStdString(other.RootText()) + folder + " (")) << folder;
    EXPECT_TRUE(message.contains("The settings file was not put back on the card."));
    EXPECT_FALSE(message.contains("completed"));
    // The settings could not go back on the card, so exactly one copy was kept, and the message
    // names its path.
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_TRUE(message.contains("The settings file is kept at:\n" + QString::fromStdString(Kept()[0].string())));
    EXPECT_EQ(ReadAll(Kept()[0]), SampleSettings());
    EXPECT_EQ(m_dlg.m_bFormatted, 1);

    // The card is writable again, still without its settings file: opening its settings offers
    // the kept copy. No leaves everything as it is.
    readOnly.Release();
    // No declines the offer, and OK dismisses the "not found" message that follows, because there
    // is still no file to open.
    PushMessageBoxAnswer(IDNO);
    PushMessageBoxAnswer(IDOK);
    EXPECT_FALSE(OpenSettings(other.RootText(), nullptr, &m_formatter).bOpened);
    auto offered = TakeShownMessages();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(offered[0].strText.startsWith("This card has no settings file. A settings file was kept aside at a card format:\n"));
    EXPECT_TRUE(offered[0].strText.contains(QString::fromStdString(Kept()[0].string())));
    EXPECT_TRUE(offered[0].strText.endsWith("Put it back on this card?"));
    EXPECT_EQ(offered[0].nFlags & 0x0F, MB_YESNO);
    EXPECT_EQ(offered[1].strText, "Blackbox info not found.\nPlease check location of drive");
    // Declining keeps the copy and writes nothing to the card.
    EXPECT_EQ(Kept().size(), 1u);
    EXPECT_FALSE(fs::exists(other.SettingsFile()));

    // Yes puts it back and opens the dialog on it.
    PushMessageBoxAnswer(IDYES);
    // Closes the settings dialog as soon as it appears, so OpenSettings returns once the put-back
    // has been checked.
    CUiDriver close([] {
        auto* dialog = VisibleTopLevel<CSettingDlg>();
        if (dialog)
            dialog->reject();
        return dialog != nullptr;
    });
    EXPECT_TRUE(OpenSettings(other.RootText(), nullptr, &m_formatter).bOpened);
    // Only the offer is shown: putting the file back raises no message of its own.
    EXPECT_EQ(TakeShownMessages().size(), 1u);
    EXPECT_EQ(ReadAll(other.SettingsFile()), SampleSettings());
    // A copy that is back on its card is removed from the kept folder.
    EXPECT_TRUE(Kept().empty());
}

TEST_F(FormatCardTest, AFolderThatCannotBeCreatedIsNamed)
{
    CScratchCard other("format-blocked");
    // A regular file named EVENT blocks that folder, so the reason shown is the system's "File
    // exists" text.
    WriteAll(other.Root() / "EVENT", "a file where the folder goes");
    m_formatter.m_strRemountAt = other.Root().string();
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].strText.startsWith("The SD card was formatted, but it lacks what the camera needs.\n"
                                            "Folders not created:\n" + QString::fromStdString(other.RootText()) + "EVENT (File exists)"))
        << shown[1].strText.toStdString();
    // Two line breaks means the two header lines and the EVENT line, with nothing after it; the
    // settings file went back, so no line about it is added.
    EXPECT_EQ(shown[1].strText.count('\n'), 2) << "only EVENT is missing";
    // The settings file went back, so no copy needs keeping.
    EXPECT_EQ(ReadAll(other.SettingsFile()), SampleSettings());
    EXPECT_TRUE(Kept().empty());
}

TEST_F(FormatCardTest, ASettingsFileThatCannotBePutBackStaysKeptThroughTheFormatOfAnotherCard)
{
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    {
        // While this object lives, renames on the card fail with a read-only error, so the
        // settings file cannot be put back; the braces end the fault before the second card's
        // format.
        CFaultyCalls readOnlyCard({"rename", CFault::Rename, 0.0}, m_card.RootText());
        CFormatDialogPress press("start");
        m_dlg.OnBnClickedButtonFormat();
    }
    auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(Kept().size(), 1u);
    const fs::path kept = Kept()[0];
    // The full message names the reason for the failed put-back, the kept path, and when the copy
    // will be offered again.
    EXPECT_EQ(shown[1].strText, "The SD card was formatted, but it lacks what the camera needs.\n"
                                "The settings file was not put back on the card. (Read-only file system)\n\n"
                                "The settings file is kept at:\n" + QString::fromStdString(kept.string()) +
                                "\nWhen the settings are next opened for a card without a settings file, the viewer "
                                "offers to put it back.");
    // The folders were recreated, but SETTING is empty.
    EXPECT_EQ(Tree(m_card.Root()), (std::set<std::string>{"DRIVING/", "EVENT/", "PARKING/", "USER/", "SETTING/"}));
    EXPECT_EQ(ReadAll(kept), SampleSettings());

    // Another card's format keeps and puts back its own settings; the first card's copy stays whole.
    CScratchCard second("format-second");
    // Different content from the sample, so a mix-up between the two cards' copies would show in
    // the comparisons below.
    const std::string secondSettings = "[capacity]\r\nconst=80\r\nevent=5\r\nmanual=5\r\npark=5\r\n";
    WriteAll(second.SettingsFile(), secondSettings);
    const std::string path = second.SettingsFile().string(), drive = second.RootText();
    CSettingDlg dlg;
    dlg.m_pszConfigPath = path.c_str();
    dlg.m_pszDrive = drive.c_str();
    dlg.SetFormatter(&m_formatter);
    dlg.OnInitDialog();
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    dlg.OnBnClickedButtonFormat();
    shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].strText, "SD Card format has been completed.");
    EXPECT_EQ(ReadAll(second.SettingsFile()), secondSettings);
    // The second card's own copy was removed after it went back, and the first card's copy is
    // still the only one, unchanged.
    EXPECT_EQ(Kept(), std::vector<fs::path>{kept});
    EXPECT_EQ(ReadAll(kept), SampleSettings());
}

TEST_F(FormatCardTest, AFailedCopyAsideLeavesTheOlderKeptCopyWhole)
{
    // A copy kept for another card at an earlier format.
    CCardDevice earlier;
    // A different label marks this copy as another card's, kept one day before this format.
    earlier.strLabel = "OTHER";
    const std::string olderText = "[capacity]\r\nconst=80\r\n";
    WriteAll(m_card.Root().parent_path() / "older.cfg", olderText);
    std::string older;
    QString why;
    // KeepSettings returns the kept file's path in older, and a reason in why on failure.
    ASSERT_TRUE(KeepSettings((m_card.Root().parent_path() / "older.cfg").string(), earlier,
                             QDateTime::currentDateTime().addDays(-1), older, why));
    fs::remove(m_card.Root().parent_path() / "older.cfg");
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    PushMessageBoxAnswer(IDOK);
    {
        // Writes into the kept folder fail half way through, so the new copy cannot be completed.
        // Kept() then equals only the older copy, showing that the failed copy left no partial
        // file and the older one stays readable.
        CFaultyCalls full({"half way", CFault::Write, 0.5}, KeptFolder().string());
        m_dlg.OnBnClickedButtonFormat();
    }
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[1].strText.startsWith("The settings file could not be kept aside")) << shown[1].strText.toStdString();
    EXPECT_EQ(shown[2].strText, "SD Card format has been failed.");
    // The failed keep-aside stops the format before the card is formatted.
    EXPECT_EQ(m_formatter.m_nFormats, 0);
    EXPECT_EQ(Tree(m_card.Root()), m_before);
    EXPECT_EQ(Kept(), std::vector<fs::path>{older});
    EXPECT_EQ(ReadAll(older), olderText);
}

TEST_F(FormatCardTest, ACardWithoutASettingsFileGetsNoOtherCardsSettings)
{
    CCardDevice earlier;
    earlier.strLabel = "OTHER";
    std::string older;
    QString why;
    // Keeps this card's settings under another label, then deletes them from the card; the format
    // must find no file of its own and put back no other card's copy.
    ASSERT_TRUE(KeepSettings(m_card.SettingsFile().string(), earlier, QDateTime::currentDateTime(), older, why));
    fs::remove(m_card.SettingsFile());
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    EXPECT_EQ(Texts(TakeShownMessages()),
              (std::vector<QString>{"Are you sure you want to format?",
                                    "SD Card format has been completed.\nThe card had no settings file before the format, so "
                                    "none was put back."}));
    // No settings file after the format, and the other card's copy stays where it was.
    EXPECT_EQ(Tree(m_card.Root()), (std::set<std::string>{"DRIVING/", "EVENT/", "PARKING/", "USER/", "SETTING/"}));
    EXPECT_EQ(Kept(), std::vector<fs::path>{older});
}

// Copies kept for two cards: each card is offered its own, however the formats followed each
// other, and a third card none.
TEST_F(FormatCardTest, EachCardIsOfferedItsOwnKeptCopyAndNoOther)
{
    CCardDevice mine;
    // Inspect gives the device details the double reports for this card, so a copy kept under them
    // counts as this card's own.
    ASSERT_TRUE(m_formatter.Inspect(m_card.RootText(), mine).Ok());
    CCardDevice other = mine;
    other.strLabel = "OTHER";
    const std::string otherText = "[capacity]\r\nconst=80\r\n";
    WriteAll(m_card.Root().parent_path() / "other.cfg", otherText);
    std::string ownKept, otherKept;
    QString why;
    // The card's own copy is kept one day earlier than the other card's, so "latest copy" alone
    // would pick the wrong one.
    ASSERT_TRUE(KeepSettings(m_path, mine, QDateTime::currentDateTime().addDays(-1), ownKept, why));
    ASSERT_TRUE(KeepSettings((m_card.Root().parent_path() / "other.cfg").string(), other,
                             QDateTime::currentDateTime(), otherKept, why));
    fs::remove(m_card.SettingsFile());

    // A card of neither: nothing is offered.
    m_formatter.m_strLabel = "THIRD";
    PushMessageBoxAnswer(IDOK);
    EXPECT_FALSE(OpenSettings(m_card.RootText(), nullptr, &m_formatter).bOpened);
    EXPECT_EQ(Texts(TakeShownMessages()), std::vector<QString>{"Blackbox info not found.\nPlease check location of drive"});

    // Back to this card's label: exactly one offer appears, and it names ownKept.
    m_formatter.m_strLabel = mine.strLabel;
    PushMessageBoxAnswer(IDYES);
    CUiDriver close([] {
        auto* dialog = VisibleTopLevel<CSettingDlg>();
        if (dialog)
            dialog->reject();
        return dialog != nullptr;
    });
    EXPECT_TRUE(OpenSettings(m_card.RootText(), nullptr, &m_formatter).bOpened);
    const auto offered = TakeShownMessages();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].strText.contains(QString::fromStdString(ownKept))) << offered[0].strText.toStdString();
    EXPECT_EQ(ReadAll(m_card.SettingsFile()), SampleSettings());
    // Only the other card's copy remains after this card's copy went back.
    EXPECT_EQ(Kept(), std::vector<fs::path>{otherKept});
}

// Put back is judged by what the card holds: a kept copy that cannot be removed afterwards does
// not make the put-back a failure.
TEST_F(FormatCardTest, SettingsPutBackAreCalledPutBackWhenTheKeptCopyCannotBeRemoved)
{
    CCardDevice mine;
    ASSERT_TRUE(m_formatter.Inspect(m_card.RootText(), mine).Ok());
    std::string kept;
    QString why;
    ASSERT_TRUE(KeepSettings(m_path, mine, QDateTime::currentDateTime(), kept, why));
    fs::remove(m_card.SettingsFile());
    // Read-only with its contents still visible, so the kept copy can be read and put back but not
    // deleted afterwards.
    CReadOnlyFolder keptFolder(KeptFolder(), true);
    if (!keptFolder.Ok())
        GTEST_SKIP() << "cannot make a read-only folder here";
    PushMessageBoxAnswer(IDYES);
    CUiDriver close([] {
        auto* dialog = VisibleTopLevel<CSettingDlg>();
        if (dialog)
            dialog->reject();
        return dialog != nullptr;
    });
    EXPECT_TRUE(OpenSettings(m_card.RootText(), nullptr, &m_formatter).bOpened);
    // The card now holds the file, so the put-back counts as done even though the copy could not
    // be removed.
    EXPECT_EQ(TakeShownMessages().size(), 1u) << "the offer alone, no failure";
    EXPECT_EQ(ReadAll(m_card.SettingsFile()), SampleSettings());
}

TEST_F(FormatCardTest, ALabelFatCannotHoldIsRefusedBeforeAnythingIsTouched)
{
    // A non-ASCII label, one of twelve characters where a FAT label holds at most eleven, and one
    // with a character FAT does not allow; each is refused before the card is touched.
    for (const char* label : {"블랙박스", "QT350 CARD12", "CARD*1"}) {
        SCOPED_TRACE(label);
        m_formatter.m_strLabel = label;
        PushMessageBoxAnswer(IDYES);
        PushMessageBoxAnswer(IDOK);
        PushMessageBoxAnswer(IDOK);
        m_dlg.OnBnClickedButtonFormat();
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_TRUE(shown[1].strText.startsWith("The card's label cannot be written to a FAT file system, so the card was "
                                                "not formatted."));
        // Everything after the first line of the reason is the label itself.
        EXPECT_EQ(shown[1].strText.section('\n', 1), QString::fromUtf8(label));
        EXPECT_EQ(shown[2].strText, "SD Card format has been failed.");
        EXPECT_EQ(m_formatter.m_nFormats, 0);
        EXPECT_EQ(Tree(m_card.Root()), m_before);
        EXPECT_TRUE(Kept().empty());
    }
}

TEST_F(FormatCardTest, ACardStillInUseIsSaidToBeBusyAndTheOpenerClosesItsRecordingFirst)
{
    std::vector<std::string> events;
    // Logs each Inspect call, so the test can check that the before-format hook runs before the
    // card is inspected.
    class CWatchedFormatter : public CFolderCardFormatter {
    public:
        explicit CWatchedFormatter(std::vector<std::string>& events) : m_events(events) {}
        CFormatResult Inspect(const std::string& cardRoot, CCardDevice& device) override
        {
            m_events.push_back("inspect");
            return CFolderCardFormatter::Inspect(cardRoot, device);
        }
        std::vector<std::string>& m_events;
    } formatter(events);
    // The double reports the card as busy; the format must stop with the "still in use" reason and
    // leave the card as it was.
    formatter.m_bBusy = true;
    m_dlg.SetFormatter(&formatter);
    m_dlg.SetBeforeFormat([&] { events.push_back("close the recording"); });

    // Answering No must run neither the hook nor Inspect.
    PushMessageBoxAnswer(IDNO);
    m_dlg.OnBnClickedButtonFormat();
    TakeShownMessages();
    EXPECT_TRUE(events.empty());

    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    PushMessageBoxAnswer(IDOK);
    CFormatDialogPress press("start");
    m_dlg.OnBnClickedButtonFormat();
    // After Yes, the recording is closed first and the card is inspected second.
    EXPECT_EQ(events, (std::vector<std::string>{"close the recording", "inspect"}));
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].strText.section('\n', 0, 0),
              "The card is still in use: a program has a file on it open. Close that program and try again.");
    EXPECT_EQ(shown[2].strText, "SD Card format has been failed.");
    EXPECT_EQ(Tree(m_card.Root()), m_before);
    EXPECT_TRUE(Kept().empty());
}

TEST(OpenSettings, ASettingsFileOverOneMebibyteIsRefusedWithAMessage)
{
    CScratchCard card("open-large");
    // The file is the sample followed by one more separator byte and kMaxProfileFileBytes filler
    // bytes, so it is over the limit by the whole sample plus one.
    WriteAll(card.SettingsFile(), std::string(SampleSettings()) + ";" + std::string(kMaxProfileFileBytes, 'x'));
    PushMessageBoxAnswer(IDOK);
    EXPECT_FALSE(OpenSettings(card.RootText()).bOpened);
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].strText, "The settings file is larger than 1 MiB, so it is not read as the camera's settings file.\n" +
                                    QString::fromStdString(card.SettingsFile().string()));
}

TEST(OpenSettings, ACardWithoutItsSettingsFileIsReportedAndNoDialogOpens)
{
    // No kept copies, so OpenSettings goes straight to "not found" instead of offering one.
    fs::remove_all(KeptFolder()); // nothing to offer
    CScratchCard card("open-missing");
    fs::create_directories(card.Root() / "SETTING");
    const fs::path fifoCard = card.Root() / "fifo";
    WriteAll(fifoCard / "SETTING" / "x", "");
    // A named pipe in place of the settings file would block a plain read; the test expects the
    // same "not found" message instead of a hang.
    ASSERT_EQ(mkfifo((fifoCard / "SETTING" / "blackbox.cfg").c_str(), 0600), 0);
    WriteAll(card.Root() / "dir" / "SETTING" / "blackbox.cfg" / "x", "");
    // A card whose SETTING folder is empty, an empty drive text, an overlong one, the pipe, and a
    // folder named like the settings file: each must be reported as not found.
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
        // Closing without Save must leave bFormatted false and the file unchanged, and the outcome
        // gives back the drive text it was called with.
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
            // Answers are queued before the click, because the confirmation box appears during it.
            PushMessageBoxAnswer(IDYES);
            PushMessageBoxAnswer(IDOK);
            // After this click the card is formatted and the dialog is closed; bFormatted then
            // tells the caller that a format was attempted.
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
